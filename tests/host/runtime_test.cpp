// Our string and division routines against the host's.
#include <gtest/gtest.h>

#include "runtime/division.h"
#include "tests/support/bytes.h"

extern "C" {
void* runtime_memmove(void*, const void*, size_t);
void* runtime_memset(void*, int, size_t);
int runtime_memcmp(const void*, const void*, size_t);
void* runtime_memchr(const void*, int, size_t);
size_t runtime_strlen(const char*);
size_t runtime_strnlen(const char*, size_t);
int runtime_strcmp(const char*, const char*);
char* runtime_strrchr(const char*, int);
}

struct divided_by_zero {};

// Division by zero ends here. The host's version throws through the division routine, so that a
// test can see it was reached.
void __aeabi_idiv0() {
    throw divided_by_zero{};
}

namespace {

// Moving downwards goes through memcpy. The sanitizer objects to an unaligned word.
TEST(Strings, MoveAtEveryAlignmentAndOverlap) {
    // Offsets up to 9 on both sides give every pairing of alignments within a word, and overlaps
    // in both directions. The furthest byte touched is 9 + 18 = 27, inside the 32.
    for (size_t to = 0; to < 10; ++to) {
        for (size_t from = 0; from < 10; ++from) {
            for (size_t size = 0; size < 20; ++size) {
                bytes ours = noise(32);
                bytes theirs = ours;
                EXPECT_EQ(runtime_memmove(&ours[to], &ours[from], size), &ours[to]);
                std::memmove(&theirs[to], &theirs[from], size);
                // Comparing the whole buffers also catches a write outside the moved range.
                ASSERT_EQ(ours, theirs) << to << " " << from << " " << size;
            }
        }
    }
}

TEST(Strings, FillSearchAndCompareByUnsignedBytes) {
    // Where char is signed, the last byte is negative. It sorts after 'c' (0x63) only if it is
    // compared as the unsigned 0xE9.
    char text[] = "a/b/\xE9";
    EXPECT_EQ(runtime_strlen(text), 5);
    EXPECT_EQ(runtime_strnlen(text, 3), 3);
    EXPECT_EQ(runtime_strrchr(text, '/'), text + 3);
    // The terminator counts as part of the string here.
    EXPECT_EQ(runtime_strrchr(text, '\0'), text + 5);
    EXPECT_EQ(runtime_strrchr(text, 'x'), nullptr);
    EXPECT_EQ(runtime_memchr(text, 0xE9, 5), text + 4);
    EXPECT_EQ(runtime_memchr(text, 0xE9, 4), nullptr);
    EXPECT_GT(runtime_memcmp(text, "a/b/c", 5), 0);
    EXPECT_EQ(runtime_memcmp(text, "a/b/c", 4), 0);
    EXPECT_GT(runtime_strcmp(text, "a/b/c"), 0);
    EXPECT_LT(runtime_strcmp("a/b", text), 0);
    EXPECT_EQ(runtime_strcmp(text, "a/b/\xE9"), 0);
    runtime_memset(text + 1, '-', 3);
    EXPECT_STREQ(text, "a---\xE9");
}

TEST(Division, AgreesWithTheProcessor) {
    const uint32_t values[] = {0, 1, 2, 3, 48, 1000, 0x7FFFFFFF, 0x80000000, 0x80000001, ~6U, ~0U};
    // Packs both results as the routines return them, the quotient in the low word and the
    // remainder in the high one: 1000 / 48 gives 20 and 40, so 0x2800000014.
    const auto pair = [](auto quotient, auto remainder) {
        return uint64_t{static_cast<uint32_t>(remainder)} << 32 | static_cast<uint32_t>(quotient);
    };
    for (const uint32_t a : values) {
        for (const uint32_t b : values) {
            const auto x = static_cast<int32_t>(a);
            const auto y = static_cast<int32_t>(b);
            if (b == 0) {
                EXPECT_THROW(__aeabi_uidiv(a, b), divided_by_zero);
                EXPECT_THROW(__aeabi_idiv(x, y), divided_by_zero);
            } else {
                EXPECT_EQ(__aeabi_uidivmod(a, b), pair(a / b, a % b));
                // Widened because 0x80000000 / -1 does not fit in 32 bits and would be undefined
                // on the host. In 64 bits it is 2147483648, which the cast in pair turns back into
                // 0x80000000, with remainder 0.
                EXPECT_EQ(__aeabi_idivmod(x, y), pair(int64_t{x} / y, int64_t{x} % y));
            }
        }
    }
}

}  // namespace

#include "uefi_stub/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/support/bytes.h"

namespace {

template <typename... Arguments>
std::string format(const char* text, Arguments... arguments) {
    char buffer[128];
    const int length = format_to_buffer(buffer, sizeof buffer, text, arguments...);
    EXPECT_EQ(buffer[length], '\0');
    return {buffer, static_cast<size_t>(length)};
}

// What is stored in a buffer of that size, with '.' for a byte that was not touched, and the
// result.
template <typename... Arguments>
std::pair<bytes, int> cut(uint32_t size, const char* text, Arguments... arguments) {
    std::vector<char> buffer(size, '.');
    const int length = format_to_buffer(buffer.data(), size, text, arguments...);
    std::ranges::replace(buffer, '\0', '$');
    return {{buffer.begin(), buffer.end()}, length};
}

TEST(Format, IntegersAgreeWithTheCLibrary) {
    std::mt19937_64 random(1);
    const auto pick = [&](std::initializer_list<const char*> choices) {
        return std::string(choices.begin()[random() % choices.size()]);
    };
    for (int i = 0; i < 50'000; ++i) {
        const uint64_t special[] = {0, 1, UINT64_MAX, uint64_t{1} << 63, 1U << 31, 10'000};
        const uint64_t value = i % 4 == 0 ? special[random() % 6] : random() >> random() % 64;
        const std::string flags = pick({"", "-", "+", " ", "0", "#", "-0", "+ ", "#0", "+0"});
        const std::string length = pick({"", "h", "hh", "ll"});
        const std::string text = "%" + flags + pick({"", "1", "7", "25"}) +
                                 pick({"", "", ".", ".0", ".3", ".23"}) + length +
                                 pick({"d", "i", "u", "o", "x", "X"});
        const auto word = static_cast<uint32_t>(value);
        char expected[64];
        if (length == "ll") {
            snprintf(expected, sizeof expected, text.c_str(), value);
        } else {
            snprintf(expected, sizeof expected, text.c_str(), word);
        }
        // Unlike the C library, ours gives 0 a prefix too.
        if (flags[0] != '#' || static_cast<uint8_t>(value) != 0) {
            ASSERT_EQ(length == "ll" ? format(text.c_str(), value) : format(text.c_str(), word),
                      expected)
                << text << " of " << value;
        }
    }
}

TEST(Format, WhereItGoesItsOwnWay) {
    void* pointer = reinterpret_cast<void*>(0xAB);
    EXPECT_EQ(format("%#x|%#.0x|%#o|%#.0o", 0, 0, 0, 0), "0x0||0|0");
    EXPECT_EQ(format("%lx %ld", 0xFFFFFFFF, -2), "ffffffff -2");
    EXPECT_EQ(format("%p %#012p %.1p", pointer, pointer, pointer), "000000ab 0x00000000ab ab");
    EXPECT_EQ(format("%*d|%0*.*d|", -5, 42, 4, -1, 7), "42   |0007|");
    EXPECT_EQ(format("100%%"), "100%");
    for (const char* unknown : {"ab%5%cd", "ab%fcd", "ab%hld", "ab%", "ab%-"}) {
        EXPECT_EQ(format(unknown, 1), "ab") << unknown;
    }
}

TEST(Format, TextsAndCharacters) {
    const char* null = nullptr;
    const char unterminated[] = {'a', 'b'};
    EXPECT_EQ(format("%5.2s|%-*.*s|%.s|%03s|%lls", unterminated, 4, 2, "hello", "x", "y", "z"),
              "   ab|he  ||  y|z");
    EXPECT_EQ(format("%8s|%.5s|%.6s|%ls", null, null, null, null), "  (null)||(null)|(null)");
    EXPECT_EQ(format("%-3c|%03c|%llc|%c", 'a', 'b', 0x141, 0), bytes("a  |  b|A|\0", 11));
}

TEST(Format, Utf16BecomesWholeCharactersOfUtf8) {
    EXPECT_EQ(format("%ls", u"a\u00E9\u07FF\u0800\u20AC\U0001F600\U0010FFFF"),
              "a\u00E9\u07FF\u0800\u20AC\U0001F600\U0010FFFF");
    EXPECT_EQ(format("%.*ls|%.3ls|%.*ls", 4, u"a\u20ACb", u"a\u20ACb", -1, u"a\u20ACb"),
              "a\u20AC|a|a\u20ACb");
    EXPECT_EQ(format("%.3ls|%.4ls", u"\U0001F600", u"\U0001F600"), "|\U0001F600");
    EXPECT_EQ(format("%ls|%.3ls|%.3ls",
                     u"\xD800"
                     "A",
                     u"\xD800"
                     "A",
                     u"\xDC00"),
              "\uFFFDA||\uFFFD");
    EXPECT_EQ(format("%5lc|%lc|%lc|%.0lc", 0x20AC, 0, 0xD800, 0xE9), "  \u20AC||\uFFFD|\u00E9");
}

TEST(Format, ACutTextIsTerminatedAndCountedWhole) {
    using result = std::pair<bytes, int>;
    EXPECT_EQ(cut(0, "abcdef"), result("", 6));
    EXPECT_EQ(cut(1, "abcdef"), result("$", 6));
    EXPECT_EQ(cut(3, "%#x", 0xAB), result("0x$", 4));
    EXPECT_EQ(cut(4, "%ls", u"a\u20ACb"), result("a$.$", 5));
    EXPECT_EQ(cut(5, "%ls", u"a\u20AC"), result("a\u20AC$", 4));
}

}  // namespace

// The arena, the CRC and the glue. The driver runs on the traced core.
#include <gmock/gmock.h>
#include <xz.h>

#include "startup/arena.h"
#include "startup/xz_glue.h"
#include "tests/support/image.h"

namespace {

// Outside the fixture because the error callback is a lambda without captures.
std::string reported;

class Unpacker : public testing::Test {
protected:
    Unpacker() { use_arena_of(0x10000); }

    // The globals must be set again whenever memory_ is replaced. An arena_next of 0 makes the
    // next allocation begin at arena_start.
    void use_arena_of(size_t size) {
        memory_ = std::vector<char>(size, '\xA5');
        arena_start = reinterpret_cast<uintptr_t>(memory_.data());
        arena_end = arena_start + size;
        arena_next = 0;
        arena_live_blocks = 0;
    }

    // Gives offsets from the arena's start, so that expected values do not depend on where the
    // vector lies, and -1 for a refusal.
    static ptrdiff_t take(int32_t size) {
        void* block = arena_alloc(size);
        return block == nullptr
                   ? -1
                   : static_cast<ptrdiff_t>(reinterpret_cast<uintptr_t>(block) - arena_start);
    }

    // The output, or the error's message. Both buffers are exactly as long as they need to be.
    static bytes unpack(const bytes& stream, size_t size) {
        // The decompressor is not told the output's size as an argument; it travels in these last
        // four bytes.
        const bytes payload = stream + le32(static_cast<uint32_t>(size));
        const std::vector<uint8_t> input(payload.begin(), payload.end());
        std::vector<uint8_t> output(size);
        reported.clear();
        const int result = decompress_xz_buffer(input.data(), input.size(), output.data(),
                                                [](const char* message) { reported = message; });
        EXPECT_EQ(result, reported.empty() ? 0 : -1);
        // Blocks must be released after an error as well as after success.
        EXPECT_EQ(arena_live_blocks, 0);
        return result == 0 ? bytes(output.begin(), output.end()) : reported;
    }

private:
    std::vector<char> memory_;
};

TEST_F(Unpacker, TheArenaBumpsAndRewindsWithTheLastRelease) {
    EXPECT_EQ(take(5), 0);
    // Five bytes are rounded up to 8. A block of zero bytes counts as live too, otherwise the next
    // release would rewind the arena and take(1) would give 0.
    EXPECT_EQ(take(0), 8);
    arena_free(nullptr);
    EXPECT_EQ(take(1), 8);
    // A refused request is not counted, so the two releases below reach zero and rewind.
    EXPECT_EQ(take(-1), -1);
    arena_free(nullptr);
    arena_free(nullptr);
    // A request for the whole arena is refused, while one byte less fits.
    EXPECT_EQ(take(0x10000), -1);
    EXPECT_EQ(take(0xFFFF), 0);
    EXPECT_EQ(arena_live_blocks, 1);

    // An end of 0 means no limit. The block starts at 0xFFFF rounded up to 0x10000, and the test
    // does not touch it.
    arena_end = 0;
    EXPECT_EQ(take(0x100000), 0x10000);
}

TEST_F(Unpacker, TheCrcIsTheSameAtEveryAlignment) {
    // Prepares what xz_crc32 works from, so it has to come first.
    xz_crc32_init();
    const std::string text = "The quick brown fox jumps over the lazy dog";
    for (size_t offset = 0; offset < 4; ++offset) {
        const std::string placed = std::string(offset, '-') + text;
        const auto* data = reinterpret_cast<const uint8_t*>(placed.data()) + offset;
        // Feeding in three bytes first and passing their result on must give the CRC of the whole
        // text.
        EXPECT_EQ(xz_crc32(data + 3, text.size() - 3, xz_crc32(data, 3, 0)), 0x414FA339);
    }
}

TEST_F(Unpacker, DecodesEveryKindOfStreamThatItShould) {
    const bytes data = demo_image().kernel + noise(70'001);  // the end is stored, not packed
    // With EXPECT_TRUE a failure does not print both buffers.
    EXPECT_TRUE(unpack(xz(data), data.size()) == data);
    EXPECT_TRUE(unpack(xz(data, {"--check=none"}), data.size()) == data);
    EXPECT_EQ(unpack(xz("k"), 1), "k");
    EXPECT_EQ(arena_next, arena_start);
}

TEST_F(Unpacker, ReportsAnArenaThatIsTooSmall) {
    use_arena_of(20'000);
    EXPECT_EQ(unpack(xz("k"), 1), "XZ decompressor ran out of memory");
}

TEST_F(Unpacker, DamageYieldsNoWrongBytesAndStaysInBounds) {
    const bytes data = demo_image().kernel.substr(0, 1500);
    const bytes stream = xz(data);
    const std::string corrupt = "XZ-compressed data is corrupt";
    // Starts behind the six bytes of the xz magic.
    for (size_t at = 6; at < stream.size(); ++at) {
        bytes damaged = stream;
        // The flipped bit moves with the position: bit 6 in byte 6, bit 0 in byte 8.
        damaged[at] = static_cast<char>(damaged[at] ^ 1 << at % 8);
        // The range coder has a few bits that do not matter.
        const bytes result = unpack(damaged, data.size());
        ASSERT_TRUE(result == corrupt || result == data) << "a bit flipped at " << at;
        // The size word now directly follows the cut, in place of the stream's next bytes, and the
        // result must still be an error.
        ASSERT_EQ(unpack(stream.substr(0, at), data.size()), corrupt) << "cut at " << at;
    }
}

}  // namespace

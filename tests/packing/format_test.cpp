// The file, as boot loaders and firmware read it.
#include <gmock/gmock.h>

#include "startup/startup.h"
#include "tests/support/image.h"

namespace {

// Rounds up: 0x1001 with a unit of 0x1000 gives 0x2000, while 0x1000 stays. The sum must not pass
// 32 bits.
uint32_t round_to(uint32_t value, uint32_t unit) {
    return (value + unit - 1) / unit * unit;
}

bytes words(std::initializer_list<uint32_t> values) {
    bytes result;
    for (const uint32_t value : values) {
        result += le32(value);
    }
    return result;
}

TEST(Format, HeadersHoldExactlyTheirFields) {
    const packed_image& image = demo_image();
    const uint32_t data = round_to(image["payload_end"], 0x1000);
    const uint32_t text_size = data - 0x1000;
    const uint32_t arena_end = data + 0x200 + 1048 + 0x1000 + 0x10000;
    const uint32_t data_size = round_to(arena_end, 0x200) - data;
    const uint32_t nop = 0xE1A00000;

    // The first two bytes are the MZ that a PE loader wants. To a CPU that starts at offset 0, the
    // word is an exclusive-or on r5, which the second one undoes. The branch at 0x20 goes to 0x20
    // + 8 + 4 * 0x3F6 = 0x1000, the start of .text.
    bytes expected = words({0xE2255A4D, 0xE2255A4D, nop, nop, nop, nop, nop, nop, 0xEA0003F6});
    // The last of these words lands at 0x3C, where PE loaders look for the offset of the PE
    // header.
    expected += words(
        {0x016F2818, 0, data + 0x200, 0x04030201, 0x45454545, image["extension_table"], 0x40});
    expected +=
        bytes("PE\0\0", 4) + le16(0x1C2) + le16(2) + words({0, 0, 0}) + le16(0x90) + le16(0x306);
    // The optional header is 4 + 23 * 4 + 48 = 144 bytes, the 0x90 announced above; the 48 are six
    // empty data directories.
    expected +=
        le16(0x10B) + "\x02\x14" +
        words({text_size, data_size, 0, image["stub_entry"], 0x1000, data, 0,  0x1000, 0x200, 0,
               1,         0,         0, data + data_size,    0x1000, 0,    10, 0,      0,     0,
               0,         0,         6}) +
        bytes(48, '\0');
    expected += bytes(".text\0\0\0", 8) +
                words({text_size, 0x1000, text_size, 0x1000, 0, 0, 0, 0x60000020});
    // Only 0x200 bytes are in the file; a PE loader fills the rest of data_size with zeros.
    expected +=
        bytes(".data\0\0\0", 8) + words({data_size, data, 0x200, data, 0, 0, 0, 0xC0000040});
    expected += words({0xE320F000, 0xE320F000});
    // The zeros are part of the comparison, so a stray byte in the header page fails too.
    expected.resize(0x1000);

    for (size_t offset = 0; offset < expected.size(); offset += 4) {
        EXPECT_EQ(hex(load(image.file, offset)), hex(load(expected, offset))) << hex(offset);
    }
    EXPECT_EQ(image.file.size(), data + 0x200);
    EXPECT_EQ(image["got_start"], data);
}

TEST(Format, TheExtensionTableLeadsToThePayload) {
    const packed_image& image = demo_image();
    const auto header = load<boot_image_header>(image.file);
    const uint32_t size_word =
        load<extension_table>(image.file, header.ext_table_offset).size_word_offset;

    EXPECT_EQ(image.file.substr(header.ext_table_offset, 32),
              le32(6) + "KLSZ" + words({size_word, 0, 0x8000, 0x10000, 0, 0x000A0DFF}));
    EXPECT_EQ(header.ext_table_offset, image["text_end"]);
    EXPECT_EQ(load(image.file, size_word), image.kernel.size());

    // Stream header with CRC32; block header without sizes, with the ARM filter and 32 MiB LZMA2.
    const bytes stream =
        image.file.substr(image["payload_start"], size_word - image["payload_start"]);
    EXPECT_EQ(stream.substr(0, 8), bytes("\xFD"
                                         "7zXZ\0\0\1",
                                         8));
    EXPECT_EQ(stream.substr(12, 7), bytes("\x02\x01\x07\x00\x21\x01\x1A", 7));
    const scratch_folder folder;
    EXPECT_TRUE(must_run({"xz", "-dc", "--single-stream", folder.write("s.xz", stream)}) ==
                image.kernel);
    // With --single-stream, xz ignores what follows the stream. This check for the end mark is the
    // one that shows the size word coming right behind it.
    EXPECT_TRUE(stream.ends_with("YZ"));
}

TEST(Format, TheCodeIsA32WithoutInterworkingBranches) {
    const std::string listing = must_run({"arm-none-eabi-objdump", "-d", "--no-show-raw-insn",
                                          "--no-addresses", ARM_BUILD_DIR "/demo.img.elf"});
    // Shows that there is code in the listing; the next check would pass on an empty one.
    EXPECT_THAT(listing, testing::HasSubstr("<stub_entry>:"));
    // Matches bx and blx, also with a condition as in bxne; plain ARMv4 has neither.
    EXPECT_FALSE(testing::Value(listing, testing::ContainsRegex("\tbl?x([a-z][a-z])?\t")));

    const std::string attributes =
        must_run({"arm-none-eabi-readelf", "-A", ARM_BUILD_DIR "/demo.img.elf"});
    EXPECT_THAT(attributes, testing::HasSubstr("Tag_CPU_arch: v4\n"));
}

}  // namespace

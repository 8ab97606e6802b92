// Trees from outside, on both roads.
#include "startup/ram_start.h"
#include "tests/host/fake_firmware.h"
#include "tests/support/tree.h"
#include "third_party/libfdt.h"

namespace {

// The start of RAM that the caller assumes. Getting it back means that the tree was not believed.
constexpr uint32_t guess = 0x80000000;
constexpr uint32_t memory_base = 0x10000000;

// Puts `gap` bytes before the block that a header field points to, and corrects the header.
bytes with_gap_before(bytes tree, fdt32_t fdt_header::*block, uint32_t gap) {
    auto header = load<fdt_header>(tree);
    // Read before the loop, which raises this field too.
    const uint32_t place = fdt32_to_cpu(header.*block);
    for (fdt32_t* field : {&header.totalsize, &header.off_mem_rsvmap, &header.off_dt_struct,
                           &header.off_dt_strings}) {
        // Blocks at or behind the gap move with it, as does the total size; those in front keep
        // their offsets.
        if (fdt32_to_cpu(*field) >= place) {
            *field = cpu_to_fdt32(fdt32_to_cpu(*field) + gap);
        }
    }
    return tree.insert(place, gap, '\0').replace(0, sizeof header, bytes_of(header));
}

bytes with_word(bytes tree, size_t offset, uint32_t value) {
    return tree.replace(offset, 4, cells({value}));
}

// Version 2 has a header of eight words, whole paths as names, and long values at multiples of 8.
// Where later headers have the size of the strings, this tree has a reservation's high word.
bytes tree_of_version_2() {
    // One reservation and the zero entry that ends the list fill 32 bytes, so with the 32 of the
    // header the structure block starts at 64.
    const bytes reservations = cells({0xFF, 0, 0, 0x1000}) + bytes(16, '\0');
    // The value of reg is 8 bytes long. It would start at 64 + 52 = 116, and the padding word
    // moves it to 120, a multiple of 8. Its name offset, 12, skips "device_type" and the
    // terminator.
    const bytes structure = cells({FDT_BEGIN_NODE}) + bytes("/\0\0\0", 4) +
                            cells({FDT_BEGIN_NODE}) + text_value("/memory") +
                            cells({FDT_PROP, 7, 0}) + bytes("memory\0\0", 8) +
                            cells({FDT_PROP, 8, 12, /* padding */ 0, memory_base, 0x1000}) +
                            cells({FDT_END_NODE, FDT_END_NODE, FDT_END});
    const bytes strings = text_value("device_type") + text_value("reg");
    const auto strings_offset = static_cast<uint32_t>(64 + structure.size());
    return cells({FDT_MAGIC, strings_offset + 16, 64, strings_offset, 32, 2, 1, 0}) + reservations +
           structure + strings;
}

TEST(TreeCheck, ADamagedTreeGivesTheGuessOrFailsTheConstruction) {
    const bytes good = tree_with_memory(memory_base, 0x1000);
    // The strings directly follow the structure block in this tree, so the word before them is the
    // end tag.
    const uint32_t end_tag = fdt_off_dt_strings(good.data()) - 4;
    // 0xFFFFFFF4 is -12, and a property's tag, length and name offset take 12 bytes, so a walk
    // that adds the two comes back to the same property for ever. In the cut-off row the last
    // closing tag becomes a property whose length is the block's final word.
    const std::pair<const char*, bytes> rows[] = {
        {"a length that leads back to its property", with_property_length(good, "reg", 0xFFFFFFF4)},
        {"a length that overflows an int", with_property_length(good, "reg", 0x7FFFFFFF)},
        {"a length that passes the block's end", with_property_length(good, "reg", 24)},
        {"a property cut off after its length",
         with_word(with_word(good, end_tag - 4, FDT_PROP), end_tag, 0xFFFFFFF4)},
        {"no end tag", with_word(good, end_tag, FDT_NOP)},
        {"a misaligned structure block", with_gap_before(good, &fdt_header::off_dt_struct, 1)},
        {"a misaligned reservation block", with_gap_before(good, &fdt_header::off_mem_rsvmap, 4)},
    };
    for (const auto& [what, tree] : rows) {
        SCOPED_TRACE(what);
        // The same tree goes down both roads: this one falls back on the guess, while the UEFI
        // stub below gives up with an error.
        EXPECT_EQ(validate_ram_start(guess, tree.data()), guess);

        fake_firmware firmware;
        firmware.add_table(guids::device_tree, tree);
        EXPECT_EQ(firmware.boot(), EFI_LOAD_ERROR);
        EXPECT_EQ(firmware.complaints(),
                  "ERROR: Unable to construct new device tree.\n"
                  "ERROR: Failed to update FDT and exit boot services\n");
        // A failed boot has to give back its pool blocks and pages.
        EXPECT_EQ(firmware.loose_pool_blocks(), 0);
        EXPECT_EQ(firmware.loader_pages(), page_runs{});
    }
}

TEST(TreeCheck, JunkAfterTheMagicIsNotFollowed) {
    // The offsets read as 0x10101010, which is within the claimed size of 0x70000000 but far
    // outside these 40 bytes.
    const bytes junk = cells({FDT_MAGIC, 0x70000000}) + bytes(32, '\x10');
    EXPECT_EQ(validate_ram_start(guess, junk.data()), guess);
}

TEST(TreeCheck, UnusualAndOlderTreesAreRead) {
    const bytes usual = tree_with_memory(memory_base, 0x1000);
    // A header of version 16 has no size for the structure block, so the zero must not be taken
    // for one.
    const bytes version_16 = with_word(with_word(usual, offsetof(fdt_header, version), 16),
                                       offsetof(fdt_header, size_dt_struct), 0);
    // These gaps keep the alignment that the blocks need, 4 bytes for the structure and 8 for the
    // reservations. The rejected trees above use 1 and 4.
    for (const bytes& tree : {version_16, with_gap_before(usual, &fdt_header::off_dt_struct, 4),
                              with_gap_before(usual, &fdt_header::off_mem_rsvmap, 8)}) {
        EXPECT_EQ(validate_ram_start(guess, tree.data()), memory_base);

        fake_firmware firmware;
        firmware.add_table(guids::device_tree, tree);
        EXPECT_EQ(firmware.boot(), EFI_SUCCESS);
        EXPECT_EQ(firmware.complaints(), "");
    }
    // libfdt reads this version, but cannot edit it.
    EXPECT_EQ(validate_ram_start(guess, tree_of_version_2().data()), memory_base);
}

}  // namespace

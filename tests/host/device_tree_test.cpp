#include "uefi_stub/device_tree.h"

#include "tests/host/fake_firmware.h"
#include "tests/support/tree.h"
#include "third_party/libfdt.h"

namespace {

class FinalTree : public testing::Test {
protected:
    bool build(const bytes& source, const char* cmdline = nullptr, uint64_t initrd_size = 0) {
        return build_final_fdt(
            tree, {source.empty() ? nullptr : source.data(), static_cast<uint32_t>(source.size()),
                   cmdline, 0xFFFFF000, initrd_size});
    }

    fake_firmware firmware;
    bytes buffer = bytes(0x200000, '\xA5');
    void* tree = buffer.data();
};

TEST_F(FinalTree, IsBuiltFromNothing) {
    ASSERT_TRUE(build("", "quiet", 0x1000));
    EXPECT_EQ(property(tree, "/", "#address-cells"), cells({2}));
    EXPECT_EQ(property(tree, "/", "#size-cells"), cells({2}));
    EXPECT_EQ(property(tree, "/chosen", "bootargs"), text_value("quiet"));
    EXPECT_EQ(chosen_number(tree, "pelmor,initrd-start", 8), 0xFFFFF000);
    EXPECT_EQ(chosen_number(tree, "pelmor,initrd-end", 8), 0x100000000);
    EXPECT_EQ(chosen_number(tree, "pelmor,uefi-system-table", 8), address_of(&firmware.system));
    EXPECT_EQ(chosen_number(tree, "pelmor,uefi-mmap-start", 8), UINT64_MAX);
    EXPECT_LT(fdt_totalsize(tree), 1000);
}

TEST_F(FinalTree, KeepsOfItsSourceAllButTheReservationsAndWhatItWrites) {
    const node chosen = {"chosen",
                         {{"bootargs", text_value("old")},
                          {"pelmor,initrd-start", cells({5})},
                          {"pelmor,uefi-mmap-size", cells({1, 2})}}};
    const bytes source = flatten({.children = {memory_node(cells({1, 2})), chosen}}, 3);
    ASSERT_TRUE(build(source, ""));
    EXPECT_EQ(fdt_num_mem_rsv(tree), 0);
    EXPECT_EQ(property(tree, "/memory", "reg"), cells({1, 2}));
    EXPECT_EQ(property(tree, "/", "#address-cells"), std::nullopt);
    EXPECT_EQ(property(tree, "/chosen", "bootargs"), text_value("old"));
    EXPECT_EQ(property(tree, "/chosen", "pelmor,initrd-start"), cells({5}));
    EXPECT_EQ(property(tree, "/chosen", "pelmor,uefi-mmap-size"), cells({~0U}));

    ASSERT_TRUE(build(source, "new"));
    EXPECT_EQ(property(tree, "/chosen", "bootargs"), text_value("new"));
}

TEST_F(FinalTree, IsNotBuiltFromABadSource) {
    const bytes good = tree_with_memory(0, 1);
    const auto of_size = [](size_t size) { return flatten({"", {{"big", bytes(size, 'x')}}}); };
    // Large enough that libfdt finds the blocks out of order and copies them one by one.
    bytes endless_reservations = of_size(1000);
    fdt_set_off_mem_rsvmap(endless_reservations.data(),
                           fdt_totalsize(endless_reservations.data()) & ~7U);

    const std::pair<bytes, const char*> rows[] = {
        {noise(100), "ERROR: Device Tree header not valid!\n"},
        {good.substr(0, 20), "ERROR: Device Tree header not valid!\n"},
        {good.substr(0, good.size() - 1), "ERROR: Truncated device tree! foo!\n"},
        {of_size(0x200000), ""},
        {of_size(0x200000 - 150), ""},  // fits, but not with /chosen
        {endless_reservations, ""},
    };
    for (const auto& [source, message] : rows) {
        firmware.console.clear();
        EXPECT_FALSE(build(source));
        EXPECT_EQ(firmware.complaints(), message);
    }
    EXPECT_TRUE(build_final_fdt(tree, {.source = good.data(), .source_size = 0}));
}

TEST_F(FinalTree, IsNotBuiltFromBlocksWhoseSizesAddUpTo2GiB) {
    bytes source = tree_with_memory(0, 1);
    fdt_set_totalsize(source.data(), 0x50000000);
    fdt_set_size_dt_struct(source.data(), 0x40000000);
    fdt_set_size_dt_strings(source.data(), 0x40000000);
    EXPECT_FALSE(build_final_fdt(tree, {.source = source.data(), .source_size = 0}));
}

}  // namespace

#include "uefi_stub/exit_boot.h"

#include "tests/host/fake_firmware.h"
#include "tests/support/tree.h"

namespace {

using addresses = std::vector<uint64_t>;

addresses virtual_starts(const bytes& map) {
    addresses starts;
    for (size_t offset = 0; offset < map.size(); offset += descriptor_size) {
        const auto one = load<EFI_MEMORY_DESCRIPTOR>(map, offset);
        if ((one.Attribute & EFI_MEMORY_RUNTIME) != 0) {
            starts.push_back(one.VirtualStart);
        }
    }
    return starts;
}

class Exit : public testing::Test {
protected:
    void add_runtime_region(uint64_t start, uint64_t pages) {
        firmware.map.push_back(region(EfiRuntimeServicesData, start, pages, EFI_MEMORY_RUNTIME));
    }

    // The map that the tree leads the kernel to.
    bytes kernels_map() {
        const void* tree = pointer_to<void>(firmware.handed_over.value().fdt);
        EXPECT_EQ(chosen_number(tree, "pelmor,uefi-mmap-desc-size", 4), descriptor_size);
        EXPECT_EQ(chosen_number(tree, "pelmor,uefi-mmap-desc-ver", 4), 1);
        return bytes_at(chosen_number(tree, "pelmor,uefi-mmap-start", 8),
                        chosen_number(tree, "pelmor,uefi-mmap-size", 4));
    }

    // Lets the map grow just before the first attempt to exit.
    void grow_map_late(int regions) {
        firmware.before["ExitBootServices"] = [this, regions]() mutable {
            for (; regions > 0; --regions, ++firmware.map_key) {
                firmware.map.push_back(region(EfiACPIReclaimMemory, 0x60000000, 1));
            }
        };
    }

    fake_firmware firmware;  // has five runtime pages at 0x50003000
};

TEST_F(Exit, LaysOutTheRuntimeRegions) {
    add_runtime_region(0x60200000, 511);   // aligned but small
    add_runtime_region(0x70100000, 1024);  // large but not aligned
    add_runtime_region(0x180000000, 512);  // both
    add_runtime_region(0x9000000, 1);
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);

    const addresses expected = {0x20003000, 0x20010000, 0x20210000, 0x20800000, 0x20A00000};
    EXPECT_EQ(virtual_starts(kernels_map()), expected);
    EXPECT_EQ(firmware.virtual_map,
              kernels_map().substr(kernels_map().size() - 5 * size_t{descriptor_size}));
}

TEST_F(Exit, SetsAnEmptyMapIfThereAreNoRuntimeRegions) {
    firmware.map.pop_back();
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(firmware.virtual_map, "");
}

TEST_F(Exit, KeepsPhysicalAddressesForFirmwareThatSplitsItsDrivers) {
    firmware.add_table(guids::properties, le64(0) + le64(1));
    firmware.add_table(guids::runtime_properties, le32(0) + le32(0x80));
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(virtual_starts(firmware.virtual_map.value()), addresses{0x50003000});
}

TEST_F(Exit, SetsNoMapIfTheFirmwareCannot) {
    firmware.add_table(guids::runtime_properties, le32(0) + le32(~0x80U));
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(firmware.virtual_map, std::nullopt);
    EXPECT_EQ(virtual_starts(kernels_map()), addresses{0x50003000});
}

TEST_F(Exit, ShowsTheKernelThatSettingTheMapFailed) {
    firmware.fail("SetVirtualAddressMap");
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(virtual_starts(kernels_map()), addresses{0});
}

TEST_F(Exit, TriesOnceMoreWithTheNewMap) {
    grow_map_late(8);
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(
        names(std::ranges::find(firmware.calls, "ExitBootServices"), firmware.calls.end()),
        (names{"ExitBootServices", "GetMemoryMap", "ExitBootServices", "SetVirtualAddressMap"}));
    EXPECT_EQ(kernels_map().size(), firmware.map.size() * descriptor_size);
    EXPECT_EQ(virtual_starts(kernels_map()), addresses{0x20003000});
    EXPECT_EQ(virtual_starts(firmware.virtual_map.value()), addresses{0x20003000});
}

TEST_F(Exit, GivesUpIfTheNewMapDoesNotFit) {
    grow_map_late(30);
    EXPECT_EQ(firmware.boot(), EFI_LOAD_ERROR);
    EXPECT_EQ(firmware.count("ExitBootServices"), 1);
}

TEST_F(Exit, GivesUpAfterTheSecondRefusal) {
    firmware.before["ExitBootServices"] = [this] { ++firmware.map_key; };
    EXPECT_EQ(firmware.boot(), EFI_LOAD_ERROR);
    EXPECT_EQ(firmware.count("ExitBootServices"), 2);
}

TEST_F(Exit, IsNotTriedWithATreeThatCannotTakeTheMap) {
    EFI_MEMORY_DESCRIPTOR* map = nullptr;
    UINTN size = 0, stride = 0, version = 0, key = 0, buffer_size = 0, count = 0;
    EFI_MEMORY_DESCRIPTOR runtime_map[2];
    bytes tree = flatten({.children = {{"chosen"}}});
    EXPECT_EQ(leave_boot_services(nullptr, {&map, &size, &stride, &version, &key, &buffer_size},
                                  {runtime_map, &count, tree.data()}, on_final_memory_map),
              EFI_LOAD_ERROR);
    EXPECT_EQ(firmware.count("ExitBootServices"), 0);
    EXPECT_EQ(firmware.loose_pool_blocks(), 0);
}

}  // namespace

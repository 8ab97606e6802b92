// The firmware's memory services, and the kernel's place.
#include "tests/host/fake_firmware.h"
#include "uefi_stub/kernel_placement.h"

namespace {

constexpr uint32_t pages_in_34_mib = 8704;

EFI_MEMORY_DESCRIPTOR free_region(uint64_t start, uint64_t pages) {
    return region(EfiConventionalMemory, start, pages);
}

TEST(MemoryMap, IsReadWithRoomForEightMoreDescriptors) {
    const struct {
        UINTN descriptors, buffer_size;
        int reads;
    } rows[] = {{18, 1280, 1}, {19, 27 * 48, 2}, {100, 108 * 48, 2}};
    for (const auto& row : rows) {
        fake_firmware firmware;
        firmware.map.resize(row.descriptors, firmware.map.back());
        EFI_MEMORY_DESCRIPTOR* map = nullptr;
        UINTN size = 0, stride = 0, version = 0, key = 0, buffer_size = 0;
        ASSERT_EQ(read_memory_map({&map, &size, &stride, &version, &key, &buffer_size}),
                  EFI_SUCCESS);
        EXPECT_EQ(size, row.descriptors * 48);
        EXPECT_EQ(buffer_size, row.buffer_size);
        EXPECT_EQ(firmware.pool.at(map).size, row.buffer_size);
        EXPECT_EQ(key, firmware.map_key);
        EXPECT_EQ(firmware.count("GetMemoryMap"), row.reads);
        EXPECT_EQ(firmware.loose_pool_blocks(), 1);
    }
}

TEST(Pages, EndBelowTheirLimitAndAreCountedWithoutWrapping) {
    fake_firmware firmware;
    uint32_t address = 0;
    ASSERT_EQ(alloc_pages_below(4097, &address, ram_start + 0x10000), EFI_SUCCESS);
    EXPECT_EQ(firmware.loader_pages(), (page_runs{{ram_start + 0xE000, 2}}));
    free_pages_of(0, address);
    free_pages_of(4097, address);
    EXPECT_EQ(firmware.count("FreePages"), 1);
    EXPECT_EQ(firmware.loader_pages(), page_runs{});

    firmware.map = {free_region(0, 0x200000)};
    ASSERT_EQ(alloc_pages_below(0xFFFFF001, &address, 0xFFFFFFFF), EFI_SUCCESS);
    EXPECT_EQ(firmware.loader_pages(), (page_runs{{0, 0x100000}}));
}

TEST(Placement, KeepsExactlyTheReservation) {
    const struct {
        uint32_t free_from, kernel_base;
        const char* says;
    } rows[] = {
        {0, 0, ""},
        {0x40003000, 0x40000000, ""},
        {0x40004000, 0x40200000,
         "EFI stub: Free memory starts at 0x40004000, setting kernel_base to 0x40200000\n"},
        {0x401FF000, 0x40200000,
         "EFI stub: Free memory starts at 0x401ff000, setting kernel_base to 0x40200000\n"},
        {0xFDE00000, 0xFDE00000, ""},
    };
    for (const auto& row : rows) {
        fake_firmware firmware;
        firmware.map = {free_region(row.free_from, pages_in_34_mib)};
        uint32_t image = 0, reservation = 0, size = 0;
        ASSERT_EQ(place_kernel(&image, &reservation, &size), EFI_SUCCESS);
        EXPECT_EQ(image, row.kernel_base + 0x8000);
        EXPECT_EQ(reservation, image - 0x5000);
        EXPECT_EQ(size, 32 << 20);
        EXPECT_EQ(firmware.loader_pages(), (page_runs{{reservation, 8192}}));
        EXPECT_EQ(firmware.console, row.says);
    }
}

TEST(FirstFit, TakesTheFirstRegionOfTheMapThatServes) {
    const struct {
        const char* what;
        EFI_MEMORY_DESCRIPTOR first;
        uint32_t alignment, lowest, expected;
    } rows[] = {
        {"though a later one is lower", free_region(0x80001000, 3), 1, 0, 0x80001000},
        {"aligned", free_region(0x80001000, 18), 0x10000, 0, 0x80010000},
        {"from the lowest address", free_region(0x80000000, 5), 1, 0x80001001, 0x80002000},
        {"too small", free_region(0x80000000, 2), 1, 0, ram_start},
        {"too small once aligned", free_region(0x80001000, 17), 0x10000, 0, ram_start},
        {"not free", region(EfiACPIReclaimMemory, 0x80000000, 9), 1, 0, ram_start},
        {"above 4 GiB", free_region(0x140000000, 9), 1, 0, ram_start},
        {"across 4 GiB", free_region(0xFFFFE000, 9), 1, 0, ram_start},
        {"up to 4 GiB", free_region(0xFFFFD000, 9), 1, 0, 0xFFFFD000},
    };
    for (const auto& row : rows) {
        fake_firmware firmware;
        firmware.map.insert(firmware.map.begin(), row.first);
        uint32_t address = 0;
        EXPECT_EQ(alloc_first_fit(0x2001, row.alignment, &address, row.lowest), EFI_SUCCESS);
        EXPECT_EQ(firmware.loader_pages(), (page_runs{{row.expected, 3}})) << row.what;
        EXPECT_EQ(address, row.expected);
    }
}

TEST(FirstFit, GoesOnAfterARefusal) {
    fake_firmware firmware;
    firmware.map = {free_region(0x1000, 1), free_region(0x5000, 1)};
    firmware.fail("AllocatePages");
    uint32_t address = 0;
    EXPECT_EQ(alloc_first_fit(1, 1, &address, 0), EFI_SUCCESS);
    EXPECT_EQ(address, 0x5000);
}

TEST(CopyImage, PrefersItsAddressAndFallsBackOnFirstFit) {
    fake_firmware firmware;
    const bytes image = noise(100);
    const uint32_t original = address_of(firmware.put_in_pool(image));
    const uint32_t preferred = ram_start + 0x100000;
    uint32_t address = original;
    for (const uint32_t expected : {preferred, ram_start + 0x10000}) {
        ASSERT_EQ(copy_image_to_new_region(&address, 100, 5000, preferred, 0x10000, ram_start + 1),
                  EFI_SUCCESS);
        EXPECT_EQ(address, expected);
        EXPECT_EQ(bytes_at(address, 100), image);
        EXPECT_EQ(firmware.loader_pages().at(address), 2);
    }

    EXPECT_EQ(copy_image_to_new_region(nullptr, 1, 1, 0, 1, 0), EFI_INVALID_PARAMETER);
    EXPECT_EQ(copy_image_to_new_region(&address, 0, 1, 0, 1, 0), EFI_INVALID_PARAMETER);
    EXPECT_EQ(copy_image_to_new_region(&address, 2, 1, 0, 1, 0), EFI_INVALID_PARAMETER);
    EXPECT_EQ(copy_image_to_new_region(&address, 1, ram_size, 0, 1, 0), EFI_NOT_FOUND);
    EXPECT_EQ(firmware.complaints(), "ERROR: Failed to allocate usable memory for kernel.\n");
    EXPECT_TRUE(soft_reserve_enabled());
}

}  // namespace

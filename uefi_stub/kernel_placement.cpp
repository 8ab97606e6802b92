#include "uefi_stub/kernel_placement.h"

#include <algorithm>
#include <cstring>

#include "runtime/alignment.h"
#include "startup/startup.h"
#include "uefi_stub/console.h"
#include "uefi_stub/firmware.h"
#include "uefi_stub/scope_guard.h"

namespace {

constexpr uint32_t kernel_alignment = 0x200000;
constexpr bool soft_reserve_disabled = false;

bool alloc_pages_at(EFI_PHYSICAL_ADDRESS address, uint32_t pages) {
    return boot_services().AllocatePages(AllocateAddress, EfiLoaderData, pages, &address) ==
           EFI_SUCCESS;
}

}  // namespace

EFI_STATUS alloc_first_fit(uint32_t size, uint32_t alignment, uint32_t* address, uint32_t lowest) {
    EFI_MEMORY_DESCRIPTOR* map = nullptr;
    UINTN map_size = 0;
    UINTN desc_size = 0;
    UINTN buffer_size = 0;
    const EFI_STATUS status =
        read_memory_map({&map, &map_size, &desc_size, nullptr, nullptr, &buffer_size});
    if (status != EFI_SUCCESS) {
        return status;
    }
    const scope_guard free_map([=] { free_pool(map); });

    constexpr uint64_t four_gib = uint64_t{highest_address} + 1;
    const uint32_t pages = pages_for(size);
    alignment = std::max(alignment, EFI_PAGE_SIZE);

    for (UINTN i = 0; i < map_size / desc_size; ++i) {
        const EFI_MEMORY_DESCRIPTOR& region = *at_byte_offset(map, i * desc_size);
        if (region.Type != EfiConventionalMemory || region.NumberOfPages < pages ||
            region.PhysicalStart >= four_gib) {
            continue;
        }
        const uint64_t start =
            round_up(std::max<uint64_t>(region.PhysicalStart, lowest), alignment);
        const uint64_t limit =
            std::min(region.PhysicalStart + region.NumberOfPages * EFI_PAGE_SIZE, four_gib);
        if (start + uint64_t{pages} * EFI_PAGE_SIZE <= limit && alloc_pages_at(start, pages)) {
            *address = static_cast<uint32_t>(start);
            return EFI_SUCCESS;
        }
    }
    return EFI_NOT_FOUND;
}

EFI_STATUS place_kernel(uint32_t* image_addr, uint32_t* reserve_addr, uint32_t* reserve_size) {
    // Enough to hold the reservation wherever the alignment falls.
    constexpr uint32_t first_size = RESERVATION_SIZE + kernel_alignment;
    // This much above kernel_base is never written, and so need not be ours.
    constexpr uint32_t unused_size = TEXT_OFFSET - RESERVATION_BELOW_KERNEL;

    uint32_t base = 0;
    const EFI_STATUS status = alloc_first_fit(first_size, EFI_PAGE_SIZE, &base, 0);
    if (status != EFI_SUCCESS) {
        log_message(LOG_ERROR "Unable to allocate memory for uncompressed kernel.\n");
        return status;
    }

    uint32_t kernel_base = round_down(base, kernel_alignment);
    if (base - kernel_base > unused_size) {
        kernel_base += kernel_alignment;
        log_message(LOG_INFO "Free memory starts at 0x%lx, setting kernel_base to 0x%lx\n", base,
                    kernel_base);
    }

    const uint32_t reservation = kernel_base + unused_size;
    const uint32_t surplus_below = reservation - base;
    free_pages_of(surplus_below, base);
    free_pages_of(first_size - RESERVATION_SIZE - surplus_below, reservation + RESERVATION_SIZE);

    *image_addr = kernel_base + TEXT_OFFSET;
    *reserve_addr = reservation;
    *reserve_size = RESERVATION_SIZE;
    log_message(LOG_DEBUG "image addr == 0x%lx, reserve_addr == 0x%lx\n", *image_addr, reservation);
    return EFI_SUCCESS;
}

EFI_STATUS copy_image_to_new_region(uint32_t* image_addr, uint32_t image_size, uint32_t alloc_size,
                                    uint32_t preferred, uint32_t alignment, uint32_t lowest) {
    if (image_addr == nullptr || image_size == 0 || image_size > alloc_size) {
        return EFI_INVALID_PARAMETER;
    }
    uint32_t new_addr = preferred;
    if (!alloc_pages_at(preferred, pages_for(alloc_size))) {
        const EFI_STATUS status = alloc_first_fit(alloc_size, alignment, &new_addr, lowest);
        if (status != EFI_SUCCESS) {
            log_message(LOG_ERROR "Failed to allocate usable memory for kernel.\n");
            return status;
        }
    }
    memcpy(pointer_to<void>(new_addr), pointer_to<const void>(*image_addr), image_size);
    *image_addr = new_addr;
    return EFI_SUCCESS;
}

bool soft_reserve_enabled() {
    return !soft_reserve_disabled;
}

#include "uefi_stub/exit_boot.h"

#include <cstring>

#include "runtime/alignment.h"
#include "uefi_stub/console.h"
#include "uefi_stub/device_tree.h"
#include "uefi_stub/options.h"
#include "uefi_stub/pci_dma.h"
#include "uefi_stub/scope_guard.h"

bool identity_runtime_map;

namespace {

template <typename Visit>
void for_each_runtime_region(EFI_MEMORY_DESCRIPTOR* map, UINTN map_size, UINTN desc_size,
                             Visit visit) {
    for (UINTN offset = 0; offset < map_size; offset += desc_size) {
        EFI_MEMORY_DESCRIPTOR& region = *at_byte_offset(map, offset);
        if ((region.Attribute & EFI_MEMORY_RUNTIME) != 0) {
            visit(region);
        }
    }
}

// Takes a virtual range from `next` on, aligned so that a kernel can map the region with pages of
// 64 KiB, or of 2 MiB if it is large enough.
uint64_t take_virtual_range(uint64_t& next, const EFI_MEMORY_DESCRIPTOR& region) {
    constexpr uint32_t small_granule = 0x10000;
    constexpr uint32_t large_granule = 0x200000;

    const uint64_t offset = region.PhysicalStart % small_granule;
    const uint64_t size = region.NumberOfPages * EFI_PAGE_SIZE + offset;
    const bool is_large = region.PhysicalStart % large_granule == 0 && size >= large_granule;
    const uint64_t base = round_up(next, is_large ? large_granule : small_granule);
    next = base + size;
    return base + offset;
}

}  // namespace

void build_runtime_map(EFI_MEMORY_DESCRIPTOR* map, UINTN map_size, UINTN desc_size,
                       EFI_MEMORY_DESCRIPTOR* output, uint32_t* count) {
    uint64_t next = runtime_virt_base;
    *count = 0;
    for_each_runtime_region(map, map_size, desc_size, [&](EFI_MEMORY_DESCRIPTOR& region) {
        region.VirtualStart = virtual_map_disabled || identity_runtime_map
                                  ? region.PhysicalStart
                                  : take_virtual_range(next, region);
        if (!virtual_map_disabled) {
            memcpy(at_byte_offset(output, *count * desc_size), &region, desc_size);
            ++*count;
        }
    });
}

EFI_STATUS on_final_memory_map(const memory_map_request& request, const exit_context& context) {
    build_runtime_map(*request.map, *request.map_size, *request.desc_size, context.runtime_map,
                      context.runtime_count);
    const memory_map_properties map = {address_of(*request.map), *request.map_size,
                                       *request.desc_size, *request.desc_ver};
    return update_memory_map_properties(context.new_fdt, map) ? EFI_SUCCESS : EFI_LOAD_ERROR;
}

EFI_STATUS leave_boot_services(EFI_HANDLE image_handle, const memory_map_request& request,
                               const exit_context& context, exit_callback callback) {
    EFI_STATUS status = read_memory_map(request);
    if (status != EFI_SUCCESS) {
        return status;
    }
    status = callback(request, context);
    if (status != EFI_SUCCESS) {
        free_pool(*request.map);
        return status;
    }
    if (pci_dma_disable_requested) {
        stop_bridge_dma();
    }

    status = boot_services().ExitBootServices(image_handle, *request.map_key);
    if (status != EFI_INVALID_PARAMETER) {
        return status;
    }

    // The map has changed. The firmware may be half shut down by now and no longer able to
    // allocate, so the new map has to fit the old buffer.
    *request.map_size = *request.buffer_size;
    status = boot_services().GetMemoryMap(request.map_size, *request.map, request.map_key,
                                          request.desc_size, request.desc_ver);
    if (status != EFI_SUCCESS) {
        return status;
    }
    status = callback(request, context);
    if (status != EFI_SUCCESS) {
        return status;
    }
    return boot_services().ExitBootServices(image_handle, *request.map_key);
}

EFI_STATUS finalize_fdt_and_exit(EFI_HANDLE image_handle, uint32_t* new_fdt, uint64_t initrd_addr,
                                 uint64_t initrd_size, const char* cmdline, uint32_t fdt_addr,
                                 uint32_t fdt_size) {
    UINTN map_size = 0;
    UINTN desc_size = 0;
    uint32_t desc_ver = 0;
    UINTN map_key = 0;
    UINTN buffer_size = 0;

    // The first map is read only for its buffer: that is sure to hold the runtime descriptors of
    // the final map, when nothing more can be allocated.
    EFI_MEMORY_DESCRIPTOR* runtime_map = nullptr;
    memory_map_request request = {&runtime_map, &map_size, &desc_size,
                                  &desc_ver,    &map_key,  &buffer_size};
    const EFI_STATUS status = read_memory_map(request);
    if (status != EFI_SUCCESS) {
        log_message(LOG_ERROR "Unable to retrieve UEFI memory map.\n");
        return status;
    }
    scope_guard free_runtime_map([=] { free_pool(runtime_map); });

    log_message(LOG_INFO "Exiting boot services...\n");
    EFI_MEMORY_DESCRIPTOR* memory_map = nullptr;
    request.map = &memory_map;

    if (alloc_pages_below(final_fdt_room, new_fdt, highest_address) != EFI_SUCCESS) {
        log_message(LOG_ERROR "Unable to allocate memory for new device tree.\n");
        return EFI_LOAD_ERROR;
    }
    scope_guard free_tree([=] { free_pages_of(final_fdt_room, *new_fdt); });

    void* tree = pointer_to<void>(*new_fdt);
    if (!build_final_fdt(tree, {pointer_to<const void>(fdt_addr), fdt_size, cmdline, initrd_addr,
                                initrd_size})) {
        log_message(LOG_ERROR "Unable to construct new device tree.\n");
        return EFI_LOAD_ERROR;
    }

    uint32_t runtime_count = 0;
    if (leave_boot_services(image_handle, request, {runtime_map, &runtime_count, tree},
                            on_final_memory_map) != EFI_SUCCESS) {
        log_message(LOG_ERROR "Exit boot services failed.\n");
        return EFI_LOAD_ERROR;
    }
    free_tree.dismiss();
    free_runtime_map.dismiss();

    if (!virtual_map_disabled &&
        system_table->RuntimeServices->SetVirtualAddressMap(runtime_count * desc_size, desc_size,
                                                            desc_ver, runtime_map) != EFI_SUCCESS) {
        // There is no firmware left to return to. The zeros tell the kernel that it has to do
        // without runtime services.
        for_each_runtime_region(memory_map, map_size, desc_size,
                                [](EFI_MEMORY_DESCRIPTOR& region) { region.VirtualStart = 0; });
    }
    return EFI_SUCCESS;
}

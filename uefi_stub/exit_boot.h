// The stub's last work under boot services.
#pragma once

#include "uefi_stub/firmware.h"

inline constexpr uint64_t runtime_virt_base = 0x20000000;

// Runtime regions keep their physical addresses as virtual ones.
extern bool identity_runtime_map;

// Builds the final tree from the source at `fdt_addr` (0: from nothing), leaves boot services and
// sets the virtual address map. After a failure the pages at `*new_fdt` are already released.
[[nodiscard]] EFI_STATUS finalize_fdt_and_exit(EFI_HANDLE image_handle, uint32_t* new_fdt,
                                               uint64_t initrd_addr, uint64_t initrd_size,
                                               const char* cmdline, uint32_t fdt_addr,
                                               uint32_t fdt_size);

struct exit_context {
    EFI_MEMORY_DESCRIPTOR* runtime_map;
    uint32_t* runtime_count;
    void* new_fdt;
};

// Runs between reading a map and exiting with its key, so it must not call the firmware.
using exit_callback = EFI_STATUS (*)(const memory_map_request& request,
                                     const exit_context& context);

// Reads the final map, runs the callback and exits. If the map has changed, does it all once more.
[[nodiscard]] EFI_STATUS leave_boot_services(EFI_HANDLE image_handle,
                                             const memory_map_request& request,
                                             const exit_context& context, exit_callback callback);

// The callback of the boot: builds the runtime map and tells the tree where the final map lies.
[[nodiscard]] EFI_STATUS on_final_memory_map(const memory_map_request& request,
                                             const exit_context& context);

// Gives each runtime region of `map` its virtual address, and copies its descriptor to `output`.
void build_runtime_map(EFI_MEMORY_DESCRIPTOR* map, UINTN map_size, UINTN desc_size,
                       EFI_MEMORY_DESCRIPTOR* output, uint32_t* count);

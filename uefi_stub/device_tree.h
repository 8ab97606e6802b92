// The device tree that the kernel receives.
#pragma once

#include "uefi_stub/efi/base.h"

inline constexpr uint32_t final_fdt_room = 0x200000;

// The firmware's tree and its size, or null if there is none with a valid header.
[[nodiscard]] const void* fdt_from_config_table(uint32_t* size);

struct fdt_contents {
    const void* source;    // null: start from nothing
    uint32_t source_size;  // the bytes that are there to read, or 0 if that is not known
    const char* cmdline;   // may be null
    uint64_t initrd_addr;
    uint64_t initrd_size;  // 0: no initrd
};

// Builds the tree in a buffer of final_fdt_room bytes, with placeholders for the memory map.
[[nodiscard]] bool build_final_fdt(void* tree, const fdt_contents& contents);

struct memory_map_properties {
    uint64_t start;
    uint32_t size;
    uint32_t desc_size;
    uint32_t desc_ver;
};

// Overwrites the placeholders. The tree keeps its size, and no firmware service is called.
[[nodiscard]] bool update_memory_map_properties(void* tree, const memory_map_properties& map);

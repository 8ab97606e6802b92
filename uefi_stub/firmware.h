// The stub's way to the firmware: memory, configuration tables and protocols. Nothing here prints.
#pragma once

#include "uefi_stub/address.h"
#include "uefi_stub/efi/system_table.h"

// Set by the entry routine before all else.
extern EFI_SYSTEM_TABLE* system_table;

EFI_BOOT_SERVICES& boot_services();

// The address of a pointer of any type, for the firmware to fill in.
struct pointer_out {
    template <typename T>
    pointer_out(T** pointer) : slot(reinterpret_cast<void**>(pointer)) {}

    void** slot;
};

// How many pages a size spans.
constexpr uint32_t pages_for(uint32_t size) {
    return size / EFI_PAGE_SIZE + (size % EFI_PAGE_SIZE != 0 ? 1 : 0);
}

// Where read_memory_map leaves its results.
struct memory_map_request {
    EFI_MEMORY_DESCRIPTOR** map;
    UINTN* map_size;
    UINTN* desc_size;
    uint32_t* desc_ver;  // may be null
    UINTN* map_key;      // may be null
    UINTN* buffer_size;
};

// Reads the map into a new pool buffer, which has room for at least eight more descriptors.
[[nodiscard]] EFI_STATUS read_memory_map(const memory_map_request& request);

// Loader pages that end at or below `highest`. A failure leaves `address` as it was.
[[nodiscard]] EFI_STATUS alloc_pages_below(uint32_t size, uint32_t* address, uint32_t highest);

// Does nothing for size 0.
void free_pages_of(uint32_t size, uint32_t address);

[[nodiscard]] EFI_STATUS alloc_pool(EFI_MEMORY_TYPE type, UINTN size, pointer_out buffer);

void free_pool(void* buffer);

// The first table with that GUID, or null.
void* find_config_table(const EFI_GUID& guid);

// A null table removes the entry.
EFI_STATUS install_config_table(const EFI_GUID& guid, void* table);

// With no buffer, EFI_BUFFER_TOO_SMALL says that there are handles, and `size` how many bytes.
[[nodiscard]] EFI_STATUS locate_handles(const EFI_GUID& protocol, UINTN* size, EFI_HANDLE* buffer);

[[nodiscard]] EFI_STATUS handle_protocol(EFI_HANDLE handle, const EFI_GUID& guid,
                                         pointer_out interface);

[[nodiscard]] EFI_STATUS locate_protocol(const EFI_GUID& guid, pointer_out interface);

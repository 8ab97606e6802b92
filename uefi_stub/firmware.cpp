#include "uefi_stub/firmware.h"

#include <cstring>
#include <span>

#include "runtime/alignment.h"

EFI_SYSTEM_TABLE* system_table;

// A call is shorter than the three loads that it stands for.
[[gnu::noinline]] EFI_BOOT_SERVICES& boot_services() {
    return *system_table->BootServices;
}

EFI_STATUS read_memory_map(const memory_map_request& request) {
    constexpr UINTN first_guess = 32 * sizeof(EFI_MEMORY_DESCRIPTOR);
    // The map may be read again into the same buffer when allocating is no longer allowed.
    constexpr UINTN spare_descriptors = 8;

    UINTN& map_size = *request.map_size;
    UINTN& desc_size = *request.desc_size;
    UINTN& buffer_size = *request.buffer_size;

    for (map_size = first_guess;; map_size += spare_descriptors * desc_size) {
        buffer_size = map_size;
        EFI_MEMORY_DESCRIPTOR* buffer = nullptr;
        EFI_STATUS status = alloc_pool(EfiLoaderData, buffer_size, &buffer);
        if (status != EFI_SUCCESS) {
            return status;
        }

        desc_size = 0;
        UINTN key = 0;
        uint32_t version = 0;
        status = boot_services().GetMemoryMap(&map_size, buffer, &key, &desc_size, &version);
        if (status == EFI_SUCCESS && (buffer_size - map_size) / desc_size >= spare_descriptors) {
            if (request.map_key != nullptr) {
                *request.map_key = key;
            }
            if (request.desc_ver != nullptr) {
                *request.desc_ver = version;
            }
            *request.map = buffer;
            return EFI_SUCCESS;
        }

        free_pool(buffer);
        if (status != EFI_SUCCESS && status != EFI_BUFFER_TOO_SMALL) {
            return status;
        }
    }
}

EFI_STATUS alloc_pages_below(uint32_t size, uint32_t* address, uint32_t highest) {
    EFI_PHYSICAL_ADDRESS pages = round_down(highest + 1, EFI_PAGE_SIZE) - 1;
    const EFI_STATUS status =
        boot_services().AllocatePages(AllocateMaxAddress, EfiLoaderData, pages_for(size), &pages);
    if (status == EFI_SUCCESS) {
        *address = static_cast<uint32_t>(pages);
    }
    return status;
}

void free_pages_of(uint32_t size, uint32_t address) {
    if (size != 0) {
        boot_services().FreePages(address, pages_for(size));
    }
}

EFI_STATUS alloc_pool(EFI_MEMORY_TYPE type, UINTN size, pointer_out buffer) {
    return boot_services().AllocatePool(type, size, buffer.slot);
}

void free_pool(void* buffer) {
    boot_services().FreePool(buffer);
}

void* find_config_table(const EFI_GUID& guid) {
    for (const EFI_CONFIGURATION_TABLE& entry :
         std::span(system_table->ConfigurationTable, system_table->NumberOfTableEntries)) {
        if (memcmp(&entry.VendorGuid, &guid, sizeof guid) == 0) {
            return entry.VendorTable;
        }
    }
    return nullptr;
}

EFI_STATUS install_config_table(const EFI_GUID& guid, void* table) {
    return boot_services().InstallConfigurationTable(&guid, table);
}

EFI_STATUS locate_handles(const EFI_GUID& protocol, UINTN* size, EFI_HANDLE* buffer) {
    return boot_services().LocateHandle(ByProtocol, &protocol, nullptr, size, buffer);
}

EFI_STATUS handle_protocol(EFI_HANDLE handle, const EFI_GUID& guid, pointer_out interface) {
    return boot_services().HandleProtocol(handle, &guid, interface.slot);
}

EFI_STATUS locate_protocol(const EFI_GUID& guid, pointer_out interface) {
    return boot_services().LocateProtocol(&guid, nullptr, interface.slot);
}

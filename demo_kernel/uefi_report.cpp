/*
 * Follows the addresses in a device tree's /chosen node to the tables that UEFI left in memory,
 * and prints them. Everything hangs on the system table: without its address the report ends
 * before any output. The memory map is printed and also serves as the key for turning the
 * configuration table's virtual address back into a physical one. The entries of that table are
 * then told apart by GUID, while the PCI bridges are found through the tree alone.
 */
#include "demo_kernel/uefi_report.h"

#include <cstring>
#include <span>

#include "demo_kernel/host.h"
#include "third_party/libfdt.h"
#include "uefi_stub/address.h"
#include "uefi_stub/efi/system_table.h"
#include "uefi_stub/kernel_tables.h"

namespace {

struct memory_map {
    const EFI_MEMORY_DESCRIPTOR* first;
    uint32_t size;
    // The stride from one descriptor to the next. Firmware may make it larger than the structure,
    // so the map is walked by byte offset and not by index.
    uint32_t desc_size;
};

// The last cell of a property of /chosen, which is all that a 32-bit kernel needs; 0 if absent.
uint32_t chosen_number(const void* tree, const char* name) {
    int length = 0;
    const auto* cells = static_cast<const fdt32_t*>(
        fdt_getprop(tree, fdt_path_offset(tree, "/chosen"), name, &length));
    // Cells are big-endian. For a property of 8 bytes the index is 8 / 4 - 1 = 1, the low half of
    // a 64-bit number; for one of 4 bytes it is 0.
    return cells == nullptr || length < 4 ? 0 : fdt32_ld(&cells[length / 4 - 1]);
}

void report_chosen(const void* tree) {
    const void* bootargs = fdt_getprop(tree, fdt_path_offset(tree, "/chosen"), "bootargs", nullptr);
    print("  /chosen\n    bootargs \"%s\"\n", bootargs != nullptr ? bootargs : "");
    if (const uint32_t end = chosen_number(tree, chosen_initrd_end); end != 0) {
        print("    initrd 0x%08x to 0x%08x\n", chosen_number(tree, chosen_initrd_start), end);
    }
    print("    system table at 0x%08x\n", chosen_number(tree, chosen_system_table));
}

void report_memory_map(const memory_map& map) {
    print("  memory map at 0x%08x, %u bytes in descriptors of %u\n", address_of(map.first),
          map.size, map.desc_size);
    uint64_t free_pages = 0;
    for (uint32_t offset = 0; offset < map.size; offset += map.desc_size) {
        const EFI_MEMORY_DESCRIPTOR& region = *at_byte_offset(map.first, offset);
        if (region.Type == EfiConventionalMemory) {
            free_pages += region.NumberOfPages;
        } else if ((region.Attribute & EFI_MEMORY_RUNTIME) != 0) {
            print("    runtime region 0x%08llx, virtual 0x%08llx, %llu pages\n",
                  region.PhysicalStart, region.VirtualStart, region.NumberOfPages);
        }
    }
    // A page is 4 KiB, so 32768 pages make 0x8000000 bytes, and the shift leaves 128 MiB. A
    // fraction of a MiB is dropped.
    print("    %llu MiB free\n", free_pages * EFI_PAGE_SIZE >> 20);
}

// SetVirtualAddressMap has made the system table's own pointers virtual.
template <typename T>
const T* to_physical(const memory_map& map, const T* pointer) {
    for (uint32_t offset = 0; offset < map.size; offset += map.desc_size) {
        const EFI_MEMORY_DESCRIPTOR& region = *at_byte_offset(map.first, offset);
        // Unsigned, so a pointer below the region wraps to a huge distance and fails the same test
        // as one beyond its end. With VirtualStart 0x40000000, PhysicalStart 0x7F000000 and 16
        // pages, 0x40001000 is 0x1000 in and becomes 0x7F001000.
        const uint64_t distance = address_of(pointer) - region.VirtualStart;
        // Only runtime regions are given virtual addresses, so VirtualStart means nothing in the
        // others.
        if ((region.Attribute & EFI_MEMORY_RUNTIME) != 0 &&
            distance < region.NumberOfPages * EFI_PAGE_SIZE) {
            return pointer_to<const T>(static_cast<uint32_t>(region.PhysicalStart + distance));
        }
    }
    // An address in no runtime region is returned unchanged.
    return pointer;
}

template <typename T>
const T* table_if(const EFI_CONFIGURATION_TABLE& entry, const EFI_GUID& guid) {
    const bool matches = memcmp(&entry.VendorGuid, &guid, sizeof guid) == 0;
    // The GUID alone vouches for the type. A null VendorTable looks like a mismatch to the
    // callers.
    return matches ? static_cast<const T*>(entry.VendorTable) : nullptr;
}

void report_table(const EFI_CONFIGURATION_TABLE& entry) {
    const EFI_GUID& guid = entry.VendorGuid;
    print("    %08x-%04x-%04x", guid.Data1, guid.Data2, guid.Data3);
    for (size_t i = 0; i < sizeof guid.Data4; ++i) {
        // Dashes before bytes 0 and 2 complete the usual 8-4-4-4-12 grouping.
        print(i == 0 || i == 2 ? "-%02x" : "%02x", guid.Data4[i]);
    }
    print(" at 0x%08x", address_of(entry.VendorTable));

    // VendorTable is read as it stands, without to_physical, unlike the array that holds the
    // entries.
    if (const auto* cpu = table_if<cpu_state_record>(entry, CPU_STATE_TABLE_GUID)) {
        print(": CPU state, mode 0x%x then 0x%x", cpu->cpsr_before & 0x1F, cpu->cpsr_after & 0x1F);
    } else if (table_if<memreserve_header>(entry, MEMRESERVE_TABLE_GUID) != nullptr) {
        print(": memory reservations");
    } else if (const auto* screen = table_if<screen_info_record>(entry, SCREEN_INFO_TABLE_GUID)) {
        print(": screen, %ux%u", screen->fb_width, screen->fb_height);
    } else if (const auto* seed = table_if<random_seed_table>(entry, RANDOM_SEED_TABLE_GUID)) {
        print(": random seed, %u bytes", seed->size);
    } else if (const auto* log = table_if<tpm_event_log_table>(entry, TPM_EVENT_LOG_TABLE_GUID)) {
        print(": TPM event log, %u bytes", log->size);
    }
    print("\n");
}

// Looks at bus 0 of a memory-mapped configuration space, if that lies below 4 GiB.
void report_pci_bridges(const void* tree) {
    const int host = fdt_node_offset_by_compatible(tree, -1, "pci-host-ecam-generic");
    const auto* reg = static_cast<const fdt32_t*>(fdt_getprop(tree, host, "reg", nullptr));
    // This also covers a missing node, whose negative offset makes fdt_getprop return null. reg[0]
    // is the high half of the base address.
    if (reg == nullptr || fdt32_ld(&reg[0]) != 0) {
        return;
    }
    for (uint32_t device = 0; device < 32; ++device) {
        const auto* config =
            pointer_to<const volatile uint32_t>(fdt32_ld(&reg[1]) + (device << 15));
        const uint32_t command = config[1] & 0xFFFF;
        // The upper half of this word is class and subclass, 0x0604 for a PCI-to-PCI bridge. An
        // empty slot reads as all ones and gives 0xFFFF.
        if (config[2] >> 16 == 0x0604) {
            print("  PCI bridge 00:%02x.0, command 0x%04x\n", device, command);
        }
    }
}

}  // namespace

void report_uefi_findings(const void* tree) {
    const auto* system =
        pointer_to<const EFI_SYSTEM_TABLE>(chosen_number(tree, chosen_system_table));
    if (system == nullptr) {
        return;
    }
    const memory_map map = {
        pointer_to<const EFI_MEMORY_DESCRIPTOR>(chosen_number(tree, chosen_mmap_start)),
        chosen_number(tree, chosen_mmap_size), chosen_number(tree, chosen_mmap_desc_size)};

    report_chosen(tree);
    report_memory_map(map);
    print("  configuration tables\n");
    // The system table was reached by its physical address from /chosen, but the pointer inside it
    // must be translated before use.
    for (const EFI_CONFIGURATION_TABLE& entry :
         std::span(to_physical(map, system->ConfigurationTable), system->NumberOfTableEntries)) {
        report_table(entry);
    }
    report_pci_bridges(tree);
}

// The UEFI boot: stub_entry, at the end of this file, is the list of its steps.
//
// All of the stub runs where the firmware loaded it, before anything is rebased or cleared, and
// perhaps with its code read-only. So no static data may hold an address; the link checks that.
#include "uefi_stub/entry.h"

#include <algorithm>
#include <string_view>

#include "runtime/alignment.h"
#include "startup/startup.h"
#include "third_party/libfdt.h"
#include "uefi_stub/command_line.h"
#include "uefi_stub/console.h"
#include "uefi_stub/cpu_state.h"
#include "uefi_stub/device_tree.h"
#include "uefi_stub/display.h"
#include "uefi_stub/exit_boot.h"
#include "uefi_stub/files.h"
#include "uefi_stub/firmware.h"
#include "uefi_stub/initrd.h"
#include "uefi_stub/kernel_placement.h"
#include "uefi_stub/kernel_tables.h"
#include "uefi_stub/options.h"
#include "uefi_stub/random_seed.h"
#include "uefi_stub/scope_guard.h"
#include "uefi_stub/screen_info.h"
#include "uefi_stub/secure_boot.h"
#include "uefi_stub/text.h"
#include "uefi_stub/tpm_event_log.h"

namespace {

struct region {
    uint32_t addr = 0;
    uint32_t size = 0;
};

void release(const region& pages) {
    free_pages_of(pages.size, pages.addr);
}

// The installed record, or null if there is no display to describe.
screen_info_record* describe_display() {
    UINTN size = 0;
    if (locate_handles(EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &size, nullptr) != EFI_BUFFER_TOO_SMALL) {
        return nullptr;
    }
    screen_info_record* si = create_screen_info();
    if (si != nullptr &&
        setup_display(si, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, size) != EFI_SUCCESS) {
        drop_screen_info(si);
        return nullptr;
    }
    return si;
}

// A tree from a file is not signed, so it is taken only when Secure Boot is known to be off.
EFI_STATUS load_dtb_files(const EFI_LOADED_IMAGE_PROTOCOL& image, const char* cmdline,
                          region& files) {
    if (read_secure_boot_state() == secure_boot_state::disabled) {
        constexpr std::u16string_view prefix = u"dtb=";
        return load_files_from_option(image, prefix.data(), prefix.size() * sizeof(char16_t),
                                      highest_address, highest_address, &files.addr, &files.size);
    }
    if (find_substring(cmdline, "dtb=") != nullptr) {
        log_message(LOG_ERROR "Ignoring DTB from command line.\n");
    }
    return EFI_SUCCESS;
}

region choose_source_fdt(const region& files) {
    if (files.addr != 0) {
        log_message(LOG_INFO "Using DTB from command line\n");
        return files;
    }
    region table;
    table.addr = address_of(fdt_from_config_table(&table.size));
    log_message(table.addr != 0 ? LOG_INFO "Using DTB from configuration table\n"
                                : LOG_INFO "Generating empty DTB\n");
    return table;
}

// The kernel needs its initrd in the memory that it maps first: the 512 MiB from about itself on.
region fetch_initrd(const EFI_LOADED_IMAGE_PROTOCOL& image, uint32_t image_addr) {
    constexpr uint32_t reach = 0x20000000;
    const uint32_t base = round_down(image_addr, 0x400000);
    const uint32_t limit = base + std::min(reach, highest_address - base);

    region initrd;
    if (!initrd_disabled &&
        load_initrd(image, &initrd.addr, &initrd.size, highest_address, limit) != EFI_SUCCESS) {
        log_message(LOG_ERROR "Failed to load initrd!\n");
    }
    return initrd;
}

void choose_runtime_map_policy() {
    // Such firmware lists code and data of one driver as separate regions, which must stay as far
    // apart as they are.
    const auto* properties =
        static_cast<const EFI_PROPERTIES_TABLE*>(find_config_table(EFI_PROPERTIES_TABLE_GUID));
    identity_runtime_map = properties != nullptr &&
                           (properties->MemoryProtectionAttribute &
                            EFI_PROPERTIES_RUNTIME_MEMORY_PROTECTION_NON_EXECUTABLE_PE_DATA) != 0;

    const auto* runtime = static_cast<const EFI_RT_PROPERTIES_TABLE*>(
        find_config_table(EFI_RT_PROPERTIES_TABLE_GUID));
    if (runtime != nullptr &&
        (runtime->RuntimeServicesSupported & EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP) == 0) {
        virtual_map_disabled = true;
    }
}

void install_memreserve_table() {
    memreserve_header* header = nullptr;
    if (alloc_pool(EfiLoaderData, sizeof *header, &header) != EFI_SUCCESS) {
        log_message(LOG_ERROR "Failed to allocate memreserve entry!\n");
        return;
    }
    *header = {};
    if (install_config_table(MEMRESERVE_TABLE_GUID, header) != EFI_SUCCESS) {
        log_message(LOG_ERROR "Failed to install memreserve config table!\n");
        free_pool(header);
    }
}

}  // namespace

// Success never returns, so the guards run only after a failure.
EFI_STATUS stub_entry(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* table) {
    system_table = table;
    if (table->Hdr.Signature != EFI_SYSTEM_TABLE_SIGNATURE) {
        return EFI_INVALID_PARAMETER;
    }

    EFI_STATUS status = check_cpu_state();
    if (status != EFI_SUCCESS) {
        return status;
    }

    EFI_LOADED_IMAGE_PROTOCOL* image = nullptr;
    status = handle_protocol(image_handle, EFI_LOADED_IMAGE_PROTOCOL_GUID, &image);
    if (status != EFI_SUCCESS) {
        log_message(LOG_ERROR "Failed to get loaded image protocol\n");
        return status;
    }

    uint32_t cmdline_size = 0;
    char* cmdline = convert_load_options(*image, &cmdline_size);
    if (cmdline == nullptr) {
        log_message(LOG_ERROR "getting command line via LOADED_IMAGE_PROTOCOL\n");
        return EFI_OUT_OF_RESOURCES;
    }
    const scope_guard free_cmdline([=] { free_pool(cmdline); });

    status = apply_command_line_options(cmdline);
    if (status != EFI_SUCCESS) {
        log_message(LOG_ERROR "Failed to parse options\n");
        return status;
    }

    log_message(LOG_INFO "Booting Pelmor Kernel...\n");

    screen_info_record* screen = describe_display();
    const scope_guard drop_screen([=] { drop_screen_info(screen); });

    uint32_t image_addr = 0;
    region reservation;
    status = place_kernel(&image_addr, &reservation.addr, &reservation.size);
    if (status != EFI_SUCCESS) {
        log_message(LOG_ERROR "Failed to relocate kernel\n");
        return status;
    }
    const scope_guard free_reservation([=] { release(reservation); });

    capture_tpm_event_log();

    region dtb_files;
    status = load_dtb_files(*image, cmdline, dtb_files);
    if (status != EFI_SUCCESS) {
        log_message(LOG_ERROR "Failed to load device tree!\n");
        return status;
    }
    const scope_guard free_dtb_files([=] { release(dtb_files); });
    const region source_fdt = choose_source_fdt(dtb_files);

    const region initrd = fetch_initrd(*image, image_addr);
    const scope_guard free_initrd([=] { release(initrd); });

    install_random_seed();
    choose_runtime_map_policy();
    install_memreserve_table();

    uint32_t final_fdt_addr = 0;
    status = finalize_fdt_and_exit(image_handle, &final_fdt_addr, initrd.addr, initrd.size, cmdline,
                                   source_fdt.addr, source_fdt.size);
    if (status != EFI_SUCCESS) {
        log_message(LOG_ERROR "Failed to update FDT and exit boot services\n");
        return status;
    }

    record_cpu_state_after_exit();
    enter_from_uefi_stub(image_addr, final_fdt_addr,
                         fdt_totalsize(pointer_to<const void>(final_fdt_addr)));
}

#include "uefi_stub/secure_boot.h"

#include "uefi_stub/console.h"
#include "uefi_stub/firmware.h"

namespace {

constexpr EFI_GUID MOK_VARIABLE_GUID = {
    0x605dab50, 0xe046, 0x4300, {0xab, 0xb6, 0x3d, 0xd8, 0x10, 0xdd, 0x8b, 0x23}};

EFI_STATUS read_byte_variable(const char16_t* name, const EFI_GUID& vendor, uint8_t* value,
                              uint32_t* attributes = nullptr) {
    UINTN size = sizeof *value;
    return system_table->RuntimeServices->GetVariable(name, &vendor, attributes, &size, value);
}

// The first-stage loader publishes its verdict in a volatile variable. A stored one of that name
// could have been written by anyone on an earlier boot.
bool loader_turned_validation_off() {
    uint8_t mok_state = 0;
    uint32_t attributes = 0;
    const EFI_STATUS status =
        read_byte_variable(u"MokSBStateRT", MOK_VARIABLE_GUID, &mok_state, &attributes);
    return status == EFI_SUCCESS && (attributes & EFI_VARIABLE_NON_VOLATILE) == 0 && mok_state == 1;
}

}  // namespace

secure_boot_state read_secure_boot_state() {
    uint8_t secure_boot = 0;
    const EFI_STATUS status = read_byte_variable(u"SecureBoot", EFI_GLOBAL_VARIABLE, &secure_boot);
    if (status == EFI_NOT_FOUND) {
        return secure_boot_state::disabled;
    }
    if (status != EFI_SUCCESS) {
        log_message(LOG_ERROR "Could not determine UEFI Secure Boot status.\n");
        return secure_boot_state::undetermined;
    }

    uint8_t setup_mode = 0;
    read_byte_variable(u"SetupMode", EFI_GLOBAL_VARIABLE, &setup_mode);
    if (secure_boot == 0 || setup_mode == 1 || loader_turned_validation_off()) {
        return secure_boot_state::disabled;
    }

    log_message(LOG_INFO "UEFI Secure Boot is enabled.\n");
    return secure_boot_state::enabled;
}

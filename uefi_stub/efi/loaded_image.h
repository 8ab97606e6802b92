/*
 * Declares the protocol that tells a running image which device it was loaded from and which
 * options it was given.
 */
#pragma once

#include "uefi_stub/efi/system_table.h"

constexpr EFI_GUID EFI_LOADED_IMAGE_PROTOCOL_GUID = {
    0x5b1b31a1, 0x9562, 0x11d2, {0x8e, 0x3f, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};

struct EFI_LOADED_IMAGE_PROTOCOL {
    uint32_t Revision;
    EFI_HANDLE ParentHandle;
    EFI_SYSTEM_TABLE* SystemTable;
    EFI_HANDLE DeviceHandle;
    EFI_DEVICE_PATH_PROTOCOL* FilePath;
    void* Reserved;
    /* Counts bytes, not characters: four UTF-16 units make 8. */
    uint32_t LoadOptionsSize;
    const void* LoadOptions;
};
EFI_ASSERT_OFFSET(EFI_LOADED_IMAGE_PROTOCOL, DeviceHandle, 0x0C);
EFI_ASSERT_OFFSET(EFI_LOADED_IMAGE_PROTOCOL, LoadOptions, 0x1C);

#pragma once

#include "uefi_stub/efi/system_table.h"

// The PE entry point. It returns only if the boot has failed.
extern "C" EFI_STATUS stub_entry(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* table);

#pragma once

#include "uefi_stub/efi/base.h"

// Installs a random_seed_table of fresh bytes, followed by those of an earlier boot stage's table.
// After a failure the earlier table is still installed.
EFI_STATUS install_random_seed();

// Bytes from the firmware's default algorithm. The boot does not call it, and the linker drops it.
[[nodiscard]] EFI_STATUS read_random_bytes(UINTN length, uint8_t* buffer);

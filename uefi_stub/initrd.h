#pragma once

#include "uefi_stub/efi/loaded_image.h"

// Loads the initrd that is offered on the initrd media device path into pages that end at or below
// `hard_limit`. If none is offered, succeeds with address and size 0. A failure writes neither.
[[nodiscard]] EFI_STATUS load_initrd(const EFI_LOADED_IMAGE_PROTOCOL& image, uint32_t* address,
                                     uint32_t* size, uint32_t soft_limit, uint32_t hard_limit);

#pragma once

#include "uefi_stub/efi/loaded_image.h"

// Reads every file that the load options name after `prefix` (of `prefix_size` bytes) from the
// image's own volume, back to back, into one run of pages. These end at or below `soft_limit` if
// they can, else `hard_limit`. With no file, succeeds with address and size 0. A failure is
// reported, writes neither, and leaves nothing allocated.
[[nodiscard]] EFI_STATUS load_files_from_option(const EFI_LOADED_IMAGE_PROTOCOL& image,
                                                const char16_t* prefix, uint32_t prefix_size,
                                                uint32_t soft_limit, uint32_t hard_limit,
                                                uint32_t* address, uint32_t* size);

// A hook that may replace the options before they are searched. This image leaves them as they are.
inline void adjust_load_options(const void** /*options*/, uint32_t* /*size*/) {}

#pragma once

#include "uefi_stub/efi/loaded_image.h"

// The most bytes that a command line takes, with its NUL.
inline constexpr uint32_t command_line_limit = 1024;

// The load options as UTF-8, in pool memory of `*size` bytes; null if that cannot be had. The text
// ends at the first NUL or line feed. One that is too long is cut between words.
[[nodiscard]] char* convert_load_options(const EFI_LOADED_IMAGE_PROTOCOL& image, uint32_t* size);

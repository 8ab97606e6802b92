#pragma once

#include "uefi_stub/efi/graphics_output.h"

enum class display_kind : uint32_t { none, mode_number, resolution, automatic, list };

inline constexpr EFI_GRAPHICS_PIXEL_FORMAT any_pixel_format = -1;
inline constexpr uint8_t any_depth = 0;

struct display_choice {
    display_kind kind;
    uint32_t mode_or_width;
    uint32_t height;
    EFI_GRAPHICS_PIXEL_FORMAT format;
    uint8_t depth;
};

extern display_choice display_request;

// Reads what follows "video=efifb:" into display_request. The last well-formed item decides:
//   mode=N    WxH    WxH-rgb    WxH-bgr    WxH-DEPTH    auto    list
void parse_video_option(const char* text);

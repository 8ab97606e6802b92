#include "uefi_stub/screen_info.h"

#include <cstring>

#include "uefi_stub/firmware.h"

namespace {

const EFI_PIXEL_BITMASK& masks_of(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& info) {
    static constexpr EFI_PIXEL_BITMASK rgb = {0x0000FF, 0x00FF00, 0xFF0000, 0xFF000000};
    static constexpr EFI_PIXEL_BITMASK bgr = {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000};
    if (info.PixelFormat == PixelBitMask) {
        return info.PixelInformation;
    }
    return info.PixelFormat == PixelRedGreenBlueReserved8BitPerColor ? rgb : bgr;
}

}  // namespace

screen_info_record* create_screen_info() {
    screen_info_record* si = nullptr;
    if (alloc_pool(EfiRuntimeServicesData, sizeof *si, &si) != EFI_SUCCESS) {
        return nullptr;
    }
    memset(si, 0, sizeof *si);
    if (install_config_table(SCREEN_INFO_TABLE_GUID, si) != EFI_SUCCESS) {
        free_pool(si);
        return nullptr;
    }
    return si;
}

void drop_screen_info(screen_info_record* si) {
    if (si != nullptr) {
        install_config_table(SCREEN_INFO_TABLE_GUID, nullptr);
        free_pool(si);
    }
}

void mask_span(uint32_t mask, uint8_t* shift, uint8_t* bits) {
    *shift = 0;
    *bits = 0;
    for (; mask != 0 && (mask & 1) == 0; mask >>= 1) {
        ++*shift;
    }
    for (; mask != 0; mask >>= 1) {
        ++*bits;
    }
}

void fill_screen_info(screen_info_record* si, const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE& mode) {
    const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& info = *mode.Info;
    si->display_type = display_type_uefi;
    si->fb_width = static_cast<uint16_t>(info.HorizontalResolution);
    si->fb_height = static_cast<uint16_t>(info.VerticalResolution);
    si->fb_base_low = static_cast<uint32_t>(mode.FrameBufferBase);
    si->fb_base_high = static_cast<uint32_t>(mode.FrameBufferBase >> 32);
    si->capability_flags =
        capability_always | (si->fb_base_high != 0 ? capability_base_above_4_gib : 0);
    si->page_count = 1;

    const EFI_PIXEL_BITMASK& masks = masks_of(info);
    mask_span(masks.RedMask, &si->red_shift, &si->red_bits);
    mask_span(masks.GreenMask, &si->green_shift, &si->green_bits);
    mask_span(masks.BlueMask, &si->blue_shift, &si->blue_bits);
    mask_span(masks.ReservedMask, &si->reserved_shift, &si->reserved_bits);
    si->fb_depth =
        static_cast<uint16_t>(si->red_bits + si->green_bits + si->blue_bits + si->reserved_bits);

    si->line_length = static_cast<uint16_t>(info.PixelsPerScanLine * si->fb_depth / 8);
    si->fb_size = uint32_t{si->line_length} * si->fb_height;
}

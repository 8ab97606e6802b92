// The configuration table that describes the frame buffer to the kernel.
#pragma once

#include "uefi_stub/efi/graphics_output.h"
#include "uefi_stub/kernel_tables.h"

// A record of zeros, already installed, or null.
[[nodiscard]] screen_info_record* create_screen_info();

// Removes and frees the record, if there is one.
void drop_screen_info(screen_info_record* si);

void fill_screen_info(screen_info_record* si, const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE& mode);

// A mask's lowest set bit, and the bits from there up to its highest. Both are 0 for no mask.
void mask_span(uint32_t mask, uint8_t* shift, uint8_t* bits);

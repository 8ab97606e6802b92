#pragma once

#include "uefi_stub/efi/graphics_output.h"
#include "uefi_stub/kernel_tables.h"

// Chooses a display, sets the mode that display_request asks for, and describes the result in `si`.
// `handles_size` is the room that LocateHandle asked for. A mode that cannot be had is reported
// and is no failure.
[[nodiscard]] EFI_STATUS setup_display(screen_info_record* si, const EFI_GUID& gop_guid,
                                       UINTN handles_size);

// The bits per pixel by which modes are matched and listed. Gaps between the masks count.
uint8_t pixel_depth(EFI_GRAPHICS_PIXEL_FORMAT format, const EFI_PIXEL_BITMASK& masks);

/*
 * Chooses a graphics output, switches it to a suitable mode and describes the outcome for the
 * kernel. setup_display collects the handles, choose_display picks one of them, and choose_mode
 * turns display_request into a mode number. The mode choosers fall back to the current mode when a
 * request cannot be met, so a bad request costs only a message. The firmware's Mode record is
 * shared by all these steps and is read again after SetMode, so that the description fits the mode
 * in force.
 */
#include "uefi_stub/display.h"

#include <span>

#include "uefi_stub/console.h"
#include "uefi_stub/firmware.h"
#include "uefi_stub/scope_guard.h"
#include "uefi_stub/screen_info.h"
#include "uefi_stub/video_option.h"

namespace {

using display = EFI_GRAPHICS_OUTPUT_PROTOCOL;
using mode_info = EFI_GRAPHICS_OUTPUT_MODE_INFORMATION;

// The other formats have no linear frame buffer.
bool is_usable(const mode_info& info) {
    // Relies on the order of the constants: 0 to 2 pass, and PixelBltOnly, which is 3, does not.
    return info.PixelFormat <= PixelBitMask;
}

uint8_t depth_of(const mode_info& info) {
    return pixel_depth(info.PixelFormat, info.PixelInformation);
}

// The firmware allocates the answer from its pool, so it is copied out and freed here. On failure
// `info` stays unset, and callers must test the result before they read it.
bool query_mode(display* gop, uint32_t number, mode_info& info) {
    mode_info* answer = nullptr;
    UINTN size = 0;
    if (gop->QueryMode(gop, number, &size, &answer) != EFI_SUCCESS) {
        return false;
    }
    info = *answer;
    free_pool(answer);
    return true;
}

// Whether a mode is one that could be switched to.
bool query_other_mode(display* gop, uint32_t number, mode_info& info) {
    // The callers have already weighed the current mode, so it is skipped before the firmware is
    // asked. The order also keeps is_usable from reading an `info` that was never filled.
    return number != gop->Mode->Mode && query_mode(gop, number, info) && is_usable(info);
}

// The display that carries the console, or else the first that is usable.
display* choose_display(std::span<const EFI_HANDLE> handles, const EFI_GUID& gop_guid) {
    display* first = nullptr;
    for (EFI_HANDLE handle : handles) {
        display* gop = nullptr;
        // The protocol must be found first, since `gop` is still null if it was not.
        if (handle_protocol(handle, gop_guid, &gop) != EFI_SUCCESS ||
            !is_usable(*gop->Mode->Info)) {
            continue;
        }
        void* unused = nullptr;
        // Only the presence of this protocol on the handle matters; the interface itself is not
        // used.
        if (handle_protocol(handle, EFI_CONSOLE_OUT_DEVICE_GUID, &unused) == EFI_SUCCESS) {
            return gop;
        }
        if (first == nullptr) {
            first = gop;
        }
    }
    return first;
}

uint32_t mode_by_number(display* gop) {
    const uint32_t requested = display_request.mode_or_width;
    // The current mode needs no query and no switch.
    if (requested == gop->Mode->Mode) {
        return requested;
    }
    mode_info info;
    // Modes are numbered from 0 to MaxMode - 1, so a request equal to MaxMode is already out of
    // range.
    if (requested >= gop->Mode->MaxMode) {
        log_message(LOG_ERROR "Requested mode is invalid\n");
    } else if (!query_mode(gop, requested, info)) {
        log_message(LOG_ERROR "Couldn't get mode information\n");
    } else if (!is_usable(info)) {
        log_message(LOG_ERROR "Invalid PixelFormat\n");
    } else {
        return requested;
    }
    return gop->Mode->Mode;
}

bool matches_request(const mode_info& info) {
    // Width and height must match exactly. A negative format, or a depth of any_depth, matches
    // everything.
    return info.HorizontalResolution == display_request.mode_or_width &&
           info.VerticalResolution == display_request.height &&
           (display_request.format < 0 || display_request.format == info.PixelFormat) &&
           (display_request.depth == any_depth || display_request.depth == depth_of(info));
}

uint32_t mode_by_resolution(display* gop) {
    // The current mode wins if it matches, which avoids a needless switch to another mode with the
    // same properties.
    if (matches_request(*gop->Mode->Info)) {
        return gop->Mode->Mode;
    }
    for (uint32_t number = 0, count = gop->Mode->MaxMode; number < count; ++number) {
        mode_info info;
        if (query_other_mode(gop, number, info) && matches_request(info)) {
            return number;
        }
    }
    log_message(LOG_ERROR "Couldn't find requested mode\n");
    return gop->Mode->Mode;
}

// Area counts first, then depth.
uint64_t merit_of(const mode_info& info) {
    const uint32_t area = info.HorizontalResolution * info.VerticalResolution;
    // The depth fits in the low 32 bits and so decides only between equal areas: 1920x1080 gives
    // 2073600 in the upper half and beats 1280x1024, 1310720, at whatever depth.
    return uint64_t{area} << 32 | depth_of(info);
}

uint32_t best_mode(display* gop) {
    uint32_t best = gop->Mode->Mode;
    uint64_t best_merit = merit_of(*gop->Mode->Info);
    for (uint32_t number = 0, count = gop->Mode->MaxMode; number < count; ++number) {
        mode_info info;
        // The comparison is strict, so a tie keeps the current mode, or else the lowest number
        // among the best.
        if (query_other_mode(gop, number, info) && merit_of(info) > best_merit) {
            best = number;
            best_merit = merit_of(info);
        }
    }
    return best;
}

const char* name_of(EFI_GRAPHICS_PIXEL_FORMAT format) {
    switch (format) {
    case PixelRedGreenBlueReserved8BitPerColor:
        return "rgb";
    case PixelBlueGreenRedReserved8BitPerColor:
        return "bgr";
    case PixelBitMask:
        return "";  // the depth is shown in its place
    case PixelBltOnly:
        return "blt";
    default:
        return "xxx";
    }
}

void list_modes(display* gop) {
    const uint32_t count = gop->Mode->MaxMode;
    log_message("Available graphics modes are 0-%u\n", count - 1);
    console_write("  * = current mode\n  - = unusable mode\n");
    for (uint32_t number = 0; number < count; ++number) {
        mode_info info;
        if (query_mode(gop, number, info)) {
            // By the rules of printf, a precision of 0 prints nothing for the value 0. Bit mask
            // modes thus end in their depth, as in "-16", and the others in the name of their
            // format.
            log_message("Mode %3u %c%c: Resolution %ux%u-%s%.0hhu\n", number,
                        number == gop->Mode->Mode ? '*' : ' ', is_usable(info) ? ' ' : '-',
                        info.HorizontalResolution, info.VerticalResolution,
                        name_of(info.PixelFormat),
                        info.PixelFormat == PixelBitMask ? depth_of(info) : 0);
        }
    }

    // Stall counts in microseconds.
    constexpr uint32_t ten_seconds = 10'000'000;
    console_write("\nPress any key to continue (or wait 10 seconds)\n");
    EFI_INPUT_KEY key;
    const EFI_STATUS status = wait_key_or_timeout(ten_seconds, &key);
    // A timeout is a normal end of the wait. After another error the wait may have been cut short,
    // so the stall leaves time to read the list.
    if (status != EFI_SUCCESS && status != EFI_TIMEOUT) {
        log_message(LOG_ERROR "Unable to read key, continuing in 10 seconds\n");
        boot_services().Stall(ten_seconds);
    }
}

uint32_t choose_mode(display* gop) {
    switch (display_request.kind) {
    case display_kind::mode_number:
        return mode_by_number(gop);
    case display_kind::resolution:
        return mode_by_resolution(gop);
    case display_kind::automatic:
        return best_mode(gop);
    case display_kind::list:
        list_modes(gop);
        break;
    case display_kind::none:
        break;
    }
    // Reached for both `list` and `none`: listing the modes changes nothing on the display.
    return gop->Mode->Mode;
}

}  // namespace

uint8_t pixel_depth(EFI_GRAPHICS_PIXEL_FORMAT format, const EFI_PIXEL_BITMASK& masks) {
    // The formats with fixed 8-bit colours take 32 bits, reserved byte included. For a bit mask
    // format the masks are joined first: 0xF800, 0x07E0 and 0x001F with no reserved bits give
    // 0xFFFF, a span of 16.
    uint8_t shift = 0;
    uint8_t bits = 32;
    if (format == PixelBitMask) {
        mask_span(masks.RedMask | masks.GreenMask | masks.BlueMask | masks.ReservedMask, &shift,
                  &bits);
    }
    return bits;
}

EFI_STATUS setup_display(screen_info_record* si, const EFI_GUID& gop_guid, UINTN handles_size) {
    EFI_HANDLE* handles = nullptr;
    EFI_STATUS status = alloc_pool(EfiLoaderData, handles_size, &handles);
    if (status != EFI_SUCCESS) {
        return status;
    }
    // Set up only after the allocation has succeeded; it then frees the array on every return
    // below.
    const scope_guard free_handles([=] { free_pool(handles); });

    // handles_size goes in as the room in bytes and comes back as the bytes filled, hence the
    // division below: 12 bytes are 3 handles of 4 bytes.
    status = locate_handles(gop_guid, &handles_size, handles);
    if (status != EFI_SUCCESS) {
        return status;
    }
    display* gop = choose_display({handles, handles_size / sizeof(EFI_HANDLE)}, gop_guid);
    if (gop == nullptr) {
        return EFI_NOT_FOUND;
    }

    const uint32_t target = choose_mode(gop);
    // A failed switch is only logged, since the screen can still be described from the Mode
    // record.
    if (target != gop->Mode->Mode && gop->SetMode(gop, target) != EFI_SUCCESS) {
        log_message(LOG_ERROR "Failed to set requested mode\n");
    }
    fill_screen_info(si, *gop->Mode);
    return EFI_SUCCESS;
}

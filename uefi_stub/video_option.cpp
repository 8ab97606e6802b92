#include "uefi_stub/video_option.h"

#include "uefi_stub/text.h"

display_choice display_request;

namespace {

bool take_decimal(const char*& text, uint32_t& number) {
    if (!is_in_class(*text, decimal_digit)) {
        return false;
    }
    number = static_cast<uint32_t>(take_number(text, 10));
    return true;
}

bool take_resolution(const char*& text, display_choice& choice) {
    choice.kind = display_kind::resolution;
    choice.format = any_pixel_format;
    choice.depth = any_depth;
    if (!take_decimal(text, choice.mode_or_width) || !take_prefix(text, "x") ||
        !take_decimal(text, choice.height)) {
        return false;
    }

    if (take_prefix(text, "-rgb")) {
        choice.format = PixelRedGreenBlueReserved8BitPerColor;
    } else if (take_prefix(text, "-bgr")) {
        choice.format = PixelBlueGreenRedReserved8BitPerColor;
    } else if (take_prefix(text, "-")) {
        uint32_t depth = 0;
        if (!take_decimal(text, depth)) {
            return false;
        }
        choice.depth = static_cast<uint8_t>(depth);
    }
    return true;
}

// `choice` is worth keeping only if the whole item was well formed.
bool read_item(const char* item, display_choice& choice) {
    if (take_prefix(item, "mode=")) {
        choice.kind = display_kind::mode_number;
        choice.mode_or_width = static_cast<uint32_t>(take_number(item, 0));
    } else if (take_prefix(item, "auto")) {
        choice.kind = display_kind::automatic;
    } else if (take_prefix(item, "list")) {
        choice.kind = display_kind::list;
    } else if (!take_resolution(item, choice)) {
        return false;
    }
    return is_end_of_item(item);
}

}  // namespace

void parse_video_option(const char* text) {
    for (; *text != '\0'; text = next_item(text)) {
        display_choice choice = display_request;
        if (read_item(text, choice)) {
            display_request = choice;
        }
    }
}

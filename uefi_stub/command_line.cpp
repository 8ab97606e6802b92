/*
 * Turns the UTF-16 load options into a UTF-8 command line in two passes. length_to_keep first
 * measures how many bytes fit, and convert_load_options then allocates that many plus a NUL and
 * formats the text into them.
 */
#include "uefi_stub/command_line.h"

#include "uefi_stub/console.h"
#include "uefi_stub/firmware.h"
#include "uefi_stub/format.h"
#include "uefi_stub/text.h"
#include "uefi_stub/unicode.h"

namespace {

// How many bytes of UTF-8 are kept. The options need not be terminated.
uint32_t length_to_keep(const char16_t* options, const char16_t* end) {
    uint32_t length = 0;
    // The length before the latest white space outside quotes. For a "b c" d it ends as 7, so a
    // cut never splits the quoted part; without such a space it is 0 and nothing is kept.
    uint32_t safe_length = 0;
    bool in_quote = false;

    while (options != end && *options != 0 && *options != '\n') {
        // A pair whose second half would lie beyond the end is not decoded; the text stops before
        // it.
        if (is_high_surrogate(*options) && options + 1 == end) {
            break;
        }
        const char32_t character = take_utf16_character(options);
        const int bytes = utf8_length(character);
        if (character == '"') {
            in_quote = !in_quote;
        } else if (bytes == 1 && !in_quote &&
                   is_in_class(static_cast<char>(character), white_space)) {
            safe_length = length;
        }

        length += static_cast<uint32_t>(bytes);
        // The limit includes the NUL, so at most 1023 bytes are kept.
        if (length >= command_line_limit) {
            log_message(LOG_ERROR "Command line is too long: truncated to %d bytes\n", safe_length);
            return safe_length;
        }
    }
    return length;
}

}  // namespace

char* convert_load_options(const EFI_LOADED_IMAGE_PROTOCOL& image, uint32_t* size) {
    const auto* options = static_cast<const char16_t*>(image.LoadOptions);
    // Missing options count as zero units and still give a valid, empty string with a size of 1.
    const uint32_t units = options == nullptr ? 0 : image.LoadOptionsSize / sizeof *options;
    const uint32_t length = length_to_keep(options, options + units);

    char* text = nullptr;
    if (alloc_pool(EfiLoaderData, length + 1, &text) != EFI_SUCCESS) {
        return nullptr;
    }
    // The precision is in bytes of UTF-8, not in UTF-16 units.
    format_to_buffer(text, length + 1, "%.*ls", length, options);
    *size = length + 1;
    return text;
}

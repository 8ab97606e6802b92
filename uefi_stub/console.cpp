/*
 * Prints UTF-8 text on the firmware's UTF-16 console and waits for keys. log_message filters by
 * level and formats into a fixed buffer, console_write converts that in chunks, and
 * console_write_utf16 hands each chunk to the firmware. All of it reaches the firmware through the
 * system table or the boot services.
 */
#include "uefi_stub/console.h"

#include <iterator>

#include "uefi_stub/firmware.h"
#include "uefi_stub/format.h"
#include "uefi_stub/scope_guard.h"
#include "uefi_stub/unicode.h"

int log_level = log_level_normal;

namespace {

char32_t take_utf8_character(const char*& text) {
    const auto lead = static_cast<uint8_t>(*text++);
    const int length = lead >= 0xF8   ? 1
                       : lead >= 0xF0 ? 4
                       : lead >= 0xE0 ? 3
                       : lead >= 0xC0 ? 2
                                      : 1;

    // The shift binds tighter than the mask, so two-byte leads keep five bits: C3 A9 gives 3, then
    // 3 << 6 | 0x29 = 0xE9. For length 1 this value is not used.
    char32_t character = lead & 0x7FU >> length;
    for (int i = 0; i < length - 1; ++i) {
        const auto next = static_cast<uint8_t>(text[i]);
        // A terminating NUL is no continuation byte either, so a sequence cut off by the end of
        // the text is not read past it.
        if ((next & ~continuation_mask) != continuation_marker) {
            return lead;
        }
        character = character << continuation_bits | (next & continuation_mask);
    }
    // Rejects overlong forms too: C0 80 decodes to 0, which needs one byte and not two. Only the
    // lead has been consumed by then, so the bytes after it are decoded afresh.
    if (length == 1 || utf8_length(character) != length || character > last_character ||
        is_surrogate(character)) {
        return lead;
    }
    text += length - 1;
    return character;
}

}  // namespace

EFI_STATUS console_write_utf16(const char16_t* text) {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* console = system_table->ConOut;
    return console == nullptr ? EFI_UNSUPPORTED : console->OutputString(console, text);
}

void console_write(const char* text) {
    constexpr size_t longest_character = 2;  // CR LF, or a surrogate pair
    char16_t units[128];
    size_t pending = 0;

    while (*text != '\0') {
        char32_t character = take_utf8_character(text);
        if (character == '\n') {
            // On a UEFI console a line feed only moves down; the carriage return brings the cursor
            // back to the left.
            units[pending++] = '\r';
        } else if (character >= first_paired_character) {
            // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
            character -= first_paired_character;
            units[pending++] =
                static_cast<char16_t>(first_high_surrogate + (character >> surrogate_bits));
            character = first_low_surrogate + character % (1U << surrogate_bits);
        }
        units[pending++] = static_cast<char16_t>(character);

        // Flushes from 126 units on. A round thus starts with at most 125, adds up to 2 and still
        // finds room for the NUL at index 127.
        if (pending + longest_character >= std::size(units) || *text == '\0') {
            units[pending] = 0;
            console_write_utf16(units);
            pending = 0;
        }
    }
}

int log_message(const char* format, ...) {
    if (format[0] == LOG_LEVEL(0)[0] && format[1] >= '0' && format[1] <= '7') {
        // At the normal level of 7, a message of level 6 is shown and one of level 7 is not.
        if (format[1] - '0' >= log_level) {
            return 0;
        }
        console_write("EFI stub: ");
        format += 2;
    }

    char text[256];
    va_list arguments;
    va_start(arguments, format);
    const int length = vformat_to_buffer(text, sizeof text, format, arguments);
    va_end(arguments);

    console_write(text);
    // The formatter returns the length of the whole text, so 255 still fits beside the NUL and 256
    // means a cut.
    if (length >= std::ssize(text)) {
        console_write("[Message truncated]\n");
        return -1;
    }
    return length;
}

EFI_STATUS wait_key_or_timeout(uint32_t microseconds, EFI_INPUT_KEY* key) {
    // Timer ticks are 100 ns long. The 64-bit constant widens the product, which would overflow 32
    // bits beyond about 429 seconds.
    constexpr uint64_t ticks_per_microsecond = 10;
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL* keyboard = system_table->ConIn;
    if (keyboard == nullptr) {
        return EFI_UNSUPPORTED;
    }

    EFI_EVENT timer = nullptr;
    EFI_STATUS status = boot_services().CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer);
    if (status != EFI_SUCCESS) {
        return status;
    }
    // Closes the timer on every return from here on.
    const scope_guard close_timer([=] { boot_services().CloseEvent(timer); });

    status = boot_services().SetTimer(timer, TimerRelative, microseconds * ticks_per_microsecond);
    if (status != EFI_SUCCESS) {
        return status;
    }
    // The key comes first because WaitForEvent checks in order: if both events are signalled, the
    // key wins over the timeout.
    EFI_EVENT events[] = {keyboard->WaitForKey, timer};
    UINTN first = 0;
    status = boot_services().WaitForEvent(std::size(events), events, &first);
    if (status != EFI_SUCCESS) {
        return status;
    }
    return first == 0 ? keyboard->ReadKeyStroke(keyboard, key) : EFI_TIMEOUT;
}

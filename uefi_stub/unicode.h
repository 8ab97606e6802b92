// What the conversions between the stub's UTF-8 and the firmware's UTF-16 share.
#pragma once

#include <cstdint>

inline constexpr char32_t first_high_surrogate = 0xD800;
inline constexpr char32_t first_low_surrogate = 0xDC00;
inline constexpr char32_t first_paired_character = 0x10000;  // from here on UTF-16 takes two units
inline constexpr char32_t last_character = 0x10FFFF;
inline constexpr char32_t replacement_character = 0xFFFD;
inline constexpr int surrogate_bits = 10;

inline constexpr uint8_t continuation_marker = 0x80;
inline constexpr int continuation_bits = 6;
inline constexpr uint8_t continuation_mask = (1 << continuation_bits) - 1;

constexpr bool is_high_surrogate(char32_t unit) {
    return unit - first_high_surrogate < 1U << surrogate_bits;
}

constexpr bool is_low_surrogate(char32_t unit) {
    return unit - first_low_surrogate < 1U << surrogate_bits;
}

constexpr bool is_surrogate(char32_t unit) {
    return is_high_surrogate(unit) || is_low_surrogate(unit);
}

constexpr int utf8_length(char32_t character) {
    return character < 0x80 ? 1 : character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
}

// Takes one character off a UTF-16 text; a surrogate without its partner becomes U+FFFD.
// The unit after a high surrogate must be readable.
constexpr char32_t take_utf16_character(const char16_t*& text) {
    const char32_t unit = *text++;
    if (is_high_surrogate(unit) && is_low_surrogate(*text)) {
        return first_paired_character + ((unit - first_high_surrogate) << surrogate_bits) +
               (*text++ - first_low_surrogate);
    }
    return is_surrogate(unit) ? replacement_character : unit;
}

// Character classes, and the small scanners that the options are read with.
#pragma once

#include <array>
#include <cstdint>

enum char_class : uint8_t {
    upper_case_letter = 0x01,
    lower_case_letter = 0x02,
    decimal_digit = 0x04,
    control_character = 0x08,
    punctuation = 0x10,
    white_space = 0x20,
    hexadecimal_letter = 0x40,
    hard_space = 0x80,
};

// The classes of each byte, as a character of ISO 8859-1.
extern const std::array<uint8_t, 256> char_class_table;

inline bool is_in_class(char character, unsigned classes) {
    return (char_class_table[static_cast<uint8_t>(character)] & classes) != 0;
}

char* skip_blanks(char* text);

bool starts_with(const char* text, const char* prefix);

// The first place at which `word` stands in `text`, or null.
const char* find_substring(const char* text, const char* word);

// Steps over `prefix` if the text begins with it.
bool take_prefix(const char*& text, const char* prefix);

// Takes the digits at the front of a text; without any, the number is 0. Base 0 means 16 after
// "0x", 8 after any other "0", and otherwise 10.
uint64_t take_number(const char*& text, unsigned base);

// In a list with commas between its items: whether an item ends here, and where the next begins.
inline bool is_end_of_item(const char* text) {
    return *text == ',' || *text == '\0';
}

const char* next_item(const char* list);

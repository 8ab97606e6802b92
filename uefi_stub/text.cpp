#include "uefi_stub/text.h"

namespace {

consteval std::array<uint8_t, 256> make_char_class_table() {
    struct range {
        unsigned first, last, classes;
    };
    // A later range overrides an earlier one.
    constexpr range ranges[] = {
        {0x00, 0x1F, control_character},
        {'\t', '\r', control_character | white_space},
        {' ', ' ', white_space | hard_space},
        {'!', '~', punctuation},
        {'0', '9', decimal_digit},
        {'A', 'Z', upper_case_letter},
        {'A', 'F', upper_case_letter | hexadecimal_letter},
        {'a', 'z', lower_case_letter},
        {'a', 'f', lower_case_letter | hexadecimal_letter},
        {0x7F, 0x7F, control_character},
        {0xA0, 0xA0, white_space | hard_space},
        {0xA1, 0xBF, punctuation},
        {0xC0, 0xDE, upper_case_letter},
        {0xDF, 0xFF, lower_case_letter},
        {0xD7, 0xD7, punctuation},
        {0xF7, 0xF7, punctuation},
    };
    std::array<uint8_t, 256> table = {};
    for (const auto& [first, last, classes] : ranges) {
        for (unsigned byte = first; byte <= last; ++byte) {
            table[byte] = static_cast<uint8_t>(classes);
        }
    }
    return table;
}

char to_lower_case(char letter) {
    return static_cast<char>(letter | ('a' - 'A'));
}

// Above every base for a character that is no digit.
unsigned digit_value(char character) {
    if (is_in_class(character, decimal_digit)) {
        return static_cast<unsigned>(character - '0');
    }
    if (is_in_class(character, hexadecimal_letter)) {
        return static_cast<unsigned>(to_lower_case(character) - 'a' + 10);
    }
    return UINT8_MAX;
}

}  // namespace

constinit const std::array<uint8_t, 256> char_class_table = make_char_class_table();

char* skip_blanks(char* text) {
    while (is_in_class(*text, white_space)) {
        ++text;
    }
    return text;
}

bool take_prefix(const char*& text, const char* prefix) {
    const char* rest = text;
    while (*prefix != '\0') {
        if (*rest++ != *prefix++) {
            return false;
        }
    }
    text = rest;
    return true;
}

bool starts_with(const char* text, const char* prefix) {
    return take_prefix(text, prefix);
}

const char* find_substring(const char* text, const char* word) {
    while (!starts_with(text, word)) {
        if (*text++ == '\0') {
            return nullptr;
        }
    }
    return text;
}

uint64_t take_number(const char*& text, unsigned base) {
    if (base == 0) {
        base = text[0] == '0' ? 8 : 10;
        if (text[0] == '0' && to_lower_case(text[1]) == 'x' && digit_value(text[2]) < 16) {
            base = 16;
            text += 2;
        }
    }
    uint64_t number = 0;
    for (unsigned digit = 0; (digit = digit_value(*text)) < base; ++text) {
        number = number * base + digit;
    }
    return number;
}

const char* next_item(const char* list) {
    while (!is_end_of_item(list)) {
        ++list;
    }
    return *list == ',' ? list + 1 : list;
}

#include "uefi_stub/format.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "uefi_stub/address.h"
#include "uefi_stub/unicode.h"

namespace {

struct output {
    char* buffer;
    uint32_t size;
    uint32_t count;  // of all characters, stored or not
};

enum flag : uint8_t {
    zero_fill = 0x01,
    is_signed = 0x02,
    plus_sign = 0x04,
    space_sign = 0x08,
    left_justify = 0x10,
    lower_case = 0x20,  // ASCII's case bit
    alternate_form = 0x40,
    utf16_source = 0x80,
};

enum class modifier { none, h, hh, l, ll };

struct conversion {
    unsigned flags = 0;
    int width = 0;
    int precision = -1;  // negative: none
    modifier length = modifier::none;
    char letter = '\0';
};

constexpr int max_digits = 22;  // of a 64-bit number in octal

void put(output& out, char character) {
    if (out.count < out.size) {
        out.buffer[out.count] = character;
    }
    ++out.count;
}

void put_repeated(output& out, char character, int times) {
    for (; times > 0; --times) {
        put(out, character);
    }
}

void put_bytes(output& out, const char* bytes, int length) {
    for (int i = 0; i < length; ++i) {
        put(out, bytes[i]);
    }
}

// The spaces that bring `length` characters up to the width go on one side or the other.
void pad_before(output& out, const conversion& how, int length) {
    put_repeated(out, ' ', (how.flags & left_justify) == 0 ? how.width - length : 0);
}

void pad_after(output& out, const conversion& how, int length) {
    put_repeated(out, ' ', (how.flags & left_justify) != 0 ? how.width - length : 0);
}

// Reading a specification

unsigned flag_of(char character) {
    switch (character) {
    case '0':
        return zero_fill;
    case '+':
        return plus_sign;
    case ' ':
        return space_sign;
    case '-':
        return left_justify;
    case '#':
        return alternate_form;
    default:
        return 0;
    }
}

int read_width_or_star(const char*& format, va_list& arguments) {
    if (*format == '*') {
        ++format;
        return va_arg(arguments, int);
    }
    unsigned value = 0;
    for (; *format >= '0' && *format <= '9'; ++format) {
        value = value * 10 + static_cast<unsigned>(*format - '0');
    }
    return static_cast<int>(value);
}

modifier read_modifier(const char*& format) {
    const char letter = *format;
    if (letter != 'h' && letter != 'l') {
        return modifier::none;
    }
    if (*++format != letter) {
        return letter == 'h' ? modifier::h : modifier::l;
    }
    ++format;
    return letter == 'h' ? modifier::hh : modifier::ll;
}

conversion read_conversion(const char*& format, va_list& arguments) {
    conversion how;
    for (unsigned flag = 0; (flag = flag_of(*format)) != 0; ++format) {
        how.flags |= flag;
    }
    how.width = read_width_or_star(format, arguments);
    if (how.width < 0) {
        how.flags |= left_justify;
        how.width = -std::max<int>(how.width, -INT32_MAX);
    }
    if (*format == '.') {
        how.precision = read_width_or_star(++format, arguments);
    }
    if ((how.flags & left_justify) != 0 || how.precision >= 0) {
        how.flags &= ~unsigned{zero_fill};
    }
    how.length = read_modifier(format);
    how.letter = *format++;
    return how;
}

// Numbers. Digits are written backwards from `end`, and nothing is ever divided: the processor may
// have no instruction for it.

void put_four_digits(char* end, uint32_t value) {
    for (int i = 0; i < 3; ++i) {
        const uint32_t tens = value * 3277 >> 15;  // value / 10 for every value below 16,389
        *--end = static_cast<char>('0' + value - 10 * tens);
        value = tens;
    }
    *--end = static_cast<char>('0' + value);
}

// Writes value % 10000 and returns value / 10000, for every value below 1,128,869,999.
uint32_t put_low_four_digits(char* end, uint32_t value) {
    const auto rest = static_cast<uint32_t>(uint64_t{value} * 0x346DC5D7 >> 43);
    put_four_digits(end, value - 10000 * rest);
    return rest;
}

char* put_decimal_digits(char* end, uint64_t value) {
    // 2^0, 2^16, 2^32 and 2^48 in base 10000, a column each, lowest digit on top.
    static constexpr uint16_t weights[4][4] = {
        {1, 5536, 7296, 656},
        {0, 6, 9496, 7671},
        {0, 0, 42, 4749},
        {0, 0, 0, 281},
    };
    char* first = end;
    uint32_t group = 0;
    for (const auto& row : weights) {
        uint64_t limbs = value;
        for (const uint32_t weight : row) {
            group += weight * static_cast<uint16_t>(limbs);
            limbs >>= 16;
        }
        group = put_low_four_digits(first, group);
        first -= 4;
    }
    put_four_digits(first, group);
    first -= 4;

    while (first != end && *first == '0') {
        ++first;
    }
    return first;
}

// Returns the first digit. Zero has none.
char* put_digits(char* end, uint64_t value, unsigned base, unsigned flags) {
    if (base == 10) {
        return put_decimal_digits(end, value);
    }
    for (; value != 0; value = base == 8 ? value >> 3 : value >> 4) {
        const auto digit = static_cast<uint8_t>("0123456789ABCDEF"[value & (base - 1)]);
        *--end = static_cast<char>(digit | (flags & lower_case));
    }
    return end;
}

// Signed values come back in two's complement.
uint64_t take_integer(const conversion& how, va_list& arguments) {
    if (how.letter == 'p') {
        return address_of(va_arg(arguments, void*));
    }
    if (how.length == modifier::ll) {
        return va_arg(arguments, uint64_t);
    }
    const int unused_bits = how.length == modifier::hh ? 24 : how.length == modifier::h ? 16 : 0;
    const uint32_t word = va_arg(arguments, uint32_t) << unused_bits;
    if ((how.flags & is_signed) != 0) {
        return static_cast<uint64_t>(int64_t{static_cast<int32_t>(word) >> unused_bits});
    }
    return word >> unused_bits;
}

void put_integer(output& out, const conversion& how, unsigned base, uint64_t value) {
    char prefix[2] = {};  // a sign, or 0x
    int prefix_length = 0;
    if ((how.flags & is_signed) != 0) {
        if (static_cast<int64_t>(value) < 0) {
            value = 0 - value;
            prefix[prefix_length++] = '-';
        } else if ((how.flags & (plus_sign | space_sign)) != 0) {
            prefix[prefix_length++] = (how.flags & plus_sign) != 0 ? '+' : ' ';
        }
    }

    char area[max_digits];
    const char* digits = put_digits(std::end(area), value, base, how.flags);
    const auto digit_count = static_cast<int>(std::end(area) - digits);
    int total = std::max(how.precision < 0 ? 1 : how.precision, digit_count);

    if ((how.flags & alternate_form) != 0) {
        if (base == 8 && total == digit_count) {
            ++total;
        } else if (base == 16 && total > 0) {
            prefix[prefix_length++] = '0';
            prefix[prefix_length++] = static_cast<char>('X' | (how.flags & lower_case));
        }
    }
    if ((how.flags & zero_fill) != 0) {
        total = std::max(total, how.width - prefix_length);
    }

    pad_before(out, how, prefix_length + total);
    put_bytes(out, prefix, prefix_length);
    put_repeated(out, '0', total - digit_count);
    put_bytes(out, digits, digit_count);
    pad_after(out, how, prefix_length + total);
}

// Texts

void put_padded(output& out, const conversion& how, const char* bytes, int length) {
    pad_before(out, how, length);
    put_bytes(out, bytes, length);
    pad_after(out, how, length);
}

// The UTF-8 length of as many whole characters as fit the budget. The text need not be terminated
// where the budget ends, so no unit is read that the budget could not hold.
int measure_utf16(const char16_t* text, int budget) {
    int length = 0;
    while (length < budget && *text != 0) {
        if (is_high_surrogate(*text) && budget - length < 4) {
            break;
        }
        const int bytes = utf8_length(take_utf16_character(text));
        if (bytes > budget - length) {
            break;
        }
        length += bytes;
    }
    return length;
}

void put_utf8(output& out, char32_t character) {
    int continuations = utf8_length(character) - 1;
    if (continuations == 0) {
        put(out, static_cast<char>(character));
        return;
    }
    if (out.count + static_cast<uint32_t>(continuations) + 1 >= out.size) {
        put(out, '\0');  // the stored text ends before a character that does not fit
        out.count += static_cast<uint32_t>(continuations);
        return;
    }
    for (uint32_t marker = 0x780U >> continuations; continuations >= 0; --continuations) {
        const char32_t bits = character >> continuations * continuation_bits & continuation_mask;
        put(out, static_cast<char>(marker | bits));
        marker = continuation_marker;
    }
}

void put_utf16(output& out, const conversion& how, const char16_t* text, int budget) {
    const int length = measure_utf16(text, budget);
    pad_before(out, how, length);
    const uint32_t end = out.count + static_cast<uint32_t>(length);
    while (out.count != end && *text != 0) {
        put_utf8(out, take_utf16_character(text));
    }
    pad_after(out, how, length);
}

void put_string(output& out, const conversion& how, const void* text) {
    const int limit = how.precision < 0 ? INT32_MAX : how.precision;
    if (text == nullptr) {
        constexpr int whole = sizeof "(null)" - 1;
        put_padded(out, how, "(null)", limit >= whole ? whole : 0);
    } else if ((how.flags & utf16_source) != 0) {
        put_utf16(out, how, static_cast<const char16_t*>(text), limit);
    } else {
        const auto* bytes = static_cast<const char*>(text);
        put_padded(out, how, bytes, static_cast<int>(strnlen(bytes, static_cast<size_t>(limit))));
    }
}

void put_character(output& out, const conversion& how, int character) {
    if ((how.flags & utf16_source) != 0) {
        const char16_t text[] = {static_cast<char16_t>(character), 0};
        put_utf16(out, how, text, INT32_MAX);
    } else {
        const auto byte = static_cast<char>(character);
        put_padded(out, how, &byte, 1);
    }
}

// False if the conversion is unknown.
bool put_conversion(output& out, conversion how, va_list& arguments) {
    if (how.length == modifier::l) {
        how.flags |= utf16_source;
    }
    unsigned base = 16;
    switch (how.letter) {
    case 'c':
        put_character(out, how, va_arg(arguments, int));
        return true;
    case 's':
        put_string(out, how, va_arg(arguments, const void*));
        return true;
    case 'd':
    case 'i':
        how.flags |= is_signed;
        [[fallthrough]];
    case 'u':
        base = 10;
        break;
    case 'o':
        base = 8;
        break;
    case 'p':
        how.precision = how.precision < 0 ? 8 : how.precision;
        [[fallthrough]];
    case 'x':
        how.flags |= lower_case;
        break;
    case 'X':
        break;
    default:
        return false;
    }
    put_integer(out, how, base, take_integer(how, arguments));
    return true;
}

}  // namespace

int vformat_to_buffer(char* buffer, uint32_t size, const char* format, va_list arguments) {
    output out = {buffer, size, 0};
    va_list remaining;  // a parameter of this type cannot be passed on by reference everywhere
    va_copy(remaining, arguments);
    while (*format != '\0') {
        if (*format != '%' || *++format == '%') {
            put(out, *format++);
        } else if (!put_conversion(out, read_conversion(format, remaining), remaining)) {
            break;
        }
    }
    va_end(remaining);

    if (size > 0) {
        buffer[std::min(size - 1, out.count)] = '\0';
    }
    return static_cast<int>(out.count);
}

int format_to_buffer(char* buffer, uint32_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = vformat_to_buffer(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}

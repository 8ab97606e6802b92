// The string routines that the image, its two libraries and the compiler call.
// They may run with the MMU off, so none of them makes an unaligned access.
#include <cstddef>

#include "runtime/alignment.h"

using byte = unsigned char;

extern "C" {

// Copies upwards, which memmove relies on.
void* memcpy(void* destination, const void* source, size_t size) {
    auto* to = static_cast<byte*>(destination);
    const auto* from = static_cast<const byte*>(source);
    const byte* const end = from + size;
    if (is_word_aligned(to) && is_word_aligned(from)) {
        // Of 10 bytes, 8 go as words and 2 are left to the byte loop below. If either pointer is
        // unaligned, that loop copies everything.
        for (const byte* last = end - size % sizeof(aliasing_word); from != last;) {
            *reinterpret_cast<aliasing_word*>(to) = *reinterpret_cast<const aliasing_word*>(from);
            to += sizeof(aliasing_word);
            from += sizeof(aliasing_word);
        }
    }
    while (from != end) {
        *to++ = *from++;
    }
    return destination;
}

void* memmove(void* destination, const void* source, size_t size) {
    // The difference is unsigned, so a destination below the source wraps to a large value and
    // passes, as does one beyond the source's end. Only a destination within the source block,
    // such as 0x1004 for 8 bytes from 0x1000, must be copied from the top down, or its tail would
    // be overwritten before it is read.
    if (reinterpret_cast<uintptr_t>(destination) - reinterpret_cast<uintptr_t>(source) >= size) {
        return memcpy(destination, source, size);
    }
    while (size-- != 0) {
        static_cast<byte*>(destination)[size] = static_cast<const byte*>(source)[size];
    }
    return destination;
}

void* memset(void* destination, int value, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        static_cast<byte*>(destination)[i] = static_cast<byte>(value);
    }
    return destination;
}

int memcmp(const void* left, const void* right, size_t size) {
    const auto* a = static_cast<const byte*>(left);
    const auto* b = static_cast<const byte*>(right);
    for (size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) {
            // The bytes are unsigned, so 0x80 sorts above 0x7F.
            return a[i] - b[i];
        }
    }
    return 0;
}

void* memchr(const void* memory, int value, size_t size) {
    for (const auto* at = static_cast<const byte*>(memory); size != 0; --size, ++at) {
        if (*at == static_cast<byte>(value)) {
            return const_cast<byte*>(at);
        }
    }
    return nullptr;
}

size_t strnlen(const char* text, size_t limit) {
    size_t length = 0;
    // The limit is tested first, so text[limit] is never read.
    while (length < limit && text[length] != '\0') {
        ++length;
    }
    return length;
}

size_t strlen(const char* text) {
    return strnlen(text, SIZE_MAX);
}

int strcmp(const char* left, const char* right) {
    // The end of the right string needs no test of its own, since it differs from any left
    // character that gets this far.
    while (*left != '\0' && *left == *right) {
        ++left;
        ++right;
    }
    return static_cast<byte>(*left) - static_cast<byte>(*right);
}

char* strrchr(const char* text, int value) {
    const char* last = nullptr;
    do {
        // The terminator is compared too, so a search for 0 finds the end of the text.
        if (*text == static_cast<char>(value)) {
            last = text;
        }
    } while (*text++ != '\0');
    return const_cast<char*>(last);
}
}

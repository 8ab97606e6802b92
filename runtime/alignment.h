#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

// A word through which memory of any type may be read and written.
using aliasing_word [[gnu::may_alias]] = uint32_t;

inline bool is_word_aligned(const void* address) {
    return reinterpret_cast<uintptr_t>(address) % sizeof(aliasing_word) == 0;
}

// Both take a power of two as the alignment. Rounding up wraps to 0 past the type's last multiple.
template <std::unsigned_integral T>
constexpr T round_down(T value, std::type_identity_t<T> alignment) {
    return value & ~(alignment - 1);
}

template <std::unsigned_integral T>
constexpr T round_up(T value, std::type_identity_t<T> alignment) {
    return ((value - 1) | (alignment - 1)) + 1;
}

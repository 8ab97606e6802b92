// Firmware maps memory one to one, so a physical address below 4 GiB is a pointer.
#pragma once

#include <cstdint>

inline constexpr uint32_t highest_address = UINT32_MAX;

template <typename T>
T* pointer_to(uintptr_t address) {
    return reinterpret_cast<T*>(address);
}

inline uint32_t address_of(const void* pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// The record that lies `offset` bytes on, in a list whose stride is known only at run time.
template <typename T>
T* at_byte_offset(T* first, uint32_t offset) {
    return pointer_to<T>(reinterpret_cast<uintptr_t>(first) + offset);
}

// The basic types of the UEFI Specification, in its 32-bit binding.
#pragma once

#include <cstddef>
#include <cstdint>

// Sizes and offsets that involve pointers hold on ARM, and mean nothing on a 64-bit host.
#define EFI_ASSERT_SIZE(type, size) static_assert(sizeof(void*) != 4 || sizeof(type) == (size))
#define EFI_ASSERT_OFFSET(type, field, offset) \
    static_assert(sizeof(void*) != 4 || offsetof(type, field) == (offset))

using UINTN = uint32_t;
using EFI_PHYSICAL_ADDRESS = uint64_t;
using EFI_HANDLE = void*;
using EFI_EVENT = void*;
using EFI_UNUSED_FUNCTION = void*;  // holds the place of a service that the stub never calls

using EFI_STATUS = UINTN;
inline constexpr EFI_STATUS EFI_SUCCESS = 0;
inline constexpr EFI_STATUS EFI_LOAD_ERROR = 0x80000001;
inline constexpr EFI_STATUS EFI_INVALID_PARAMETER = 0x80000002;
inline constexpr EFI_STATUS EFI_UNSUPPORTED = 0x80000003;
inline constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = 0x80000005;
inline constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = 0x80000009;
inline constexpr EFI_STATUS EFI_NOT_FOUND = 0x8000000E;
inline constexpr EFI_STATUS EFI_TIMEOUT = 0x80000012;

struct EFI_GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16);

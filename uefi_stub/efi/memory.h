#pragma once

#include "uefi_stub/efi/base.h"

inline constexpr UINTN EFI_PAGE_SIZE = 0x1000;

using EFI_ALLOCATE_TYPE = uint32_t;
inline constexpr EFI_ALLOCATE_TYPE AllocateMaxAddress = 1;
inline constexpr EFI_ALLOCATE_TYPE AllocateAddress = 2;

using EFI_MEMORY_TYPE = uint32_t;
inline constexpr EFI_MEMORY_TYPE EfiLoaderData = 2;
inline constexpr EFI_MEMORY_TYPE EfiRuntimeServicesData = 6;
inline constexpr EFI_MEMORY_TYPE EfiConventionalMemory = 7;
inline constexpr EFI_MEMORY_TYPE EfiACPIReclaimMemory = 9;

inline constexpr uint64_t EFI_MEMORY_RUNTIME = uint64_t{1} << 63;

// In a map, descriptors follow one another at the size that the firmware reports, not at this one.
struct EFI_MEMORY_DESCRIPTOR {
    EFI_MEMORY_TYPE Type;
    EFI_PHYSICAL_ADDRESS PhysicalStart;
    uint64_t VirtualStart;
    uint64_t NumberOfPages;
    uint64_t Attribute;
};
static_assert(sizeof(EFI_MEMORY_DESCRIPTOR) == 40);
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, PhysicalStart) == 8);

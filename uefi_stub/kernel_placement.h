#pragma once

#include "uefi_stub/efi/base.h"

// Chooses the kernel's run address, a multiple of 2 MiB plus TEXT_OFFSET, and allocates the
// reservation around it that the start-up code will write into. A failure writes no output.
[[nodiscard]] EFI_STATUS place_kernel(uint32_t* image_addr, uint32_t* reserve_addr,
                                      uint32_t* reserve_size);

// Loader pages at or above `lowest` and below 4 GiB, from the first free region in the order of the
// firmware's map that has the room. `alignment` is a power of two.
[[nodiscard]] EFI_STATUS alloc_first_fit(uint32_t size, uint32_t alignment, uint32_t* address,
                                         uint32_t lowest);

// The boot calls neither of the following, and the linker drops them.

// Copies an image into new pages, at `preferred` if they can be had, and updates its address.
[[nodiscard]] EFI_STATUS copy_image_to_new_region(uint32_t* image_addr, uint32_t image_size,
                                                  uint32_t alloc_size, uint32_t preferred,
                                                  uint32_t alignment, uint32_t lowest);

bool soft_reserve_enabled();

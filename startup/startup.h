// The image's records, and its contracts with boot loader, UEFI stub and kernel.
// Assembly, C++ and the linker script all read this file.
//
// The image is linked at 0 and runs anywhere, so a link address is also a file offset and a PE
// relative virtual address.
//
// From a boot loader (raw_entry, through offset 0 or 0x20 of the file)
//   r1     machine number, passed on unread
//   r2     boot data: a device tree or any other value, passed on unchanged
//   state  A32, any mode, MMU and caches off; in HYP mode the file lies at a multiple of 32
//
// From the UEFI stub (enter_from_uefi_stub, the stub_handover)
//   r0     kernel address, inside the reservation described below
//   r1     the final device tree
//   r2     that tree's total size
//   state  boot services gone; mode, MMU, caches and interrupt masks as the firmware left them
//
// To the kernel (jump_to_kernel, the kernel_handover)
//   r0     0
//   r1     machine number; 0xFFFFFFFF after UEFI
//   r2     boot data; the final device tree after UEFI
//   pc     the kernel's first byte, with all of its bytes cleaned to memory
//   state  MMU and data cache off; the instruction cache may be on
//   mode   HYP if the image was entered in HYP. Otherwise SVC with IRQ and FIQ masked after a
//          boot loader, and the firmware's mode and masks after UEFI.
#pragma once

#define TEXT_OFFSET 0x8000      // from the start of RAM, or from the stub's base, to the kernel
#define PAGE_TABLE_SIZE 0x4000  // directly below the kernel
#define STACK_SIZE 0x1000       // above the zero-initialised data
#define ARENA_SIZE 0x10000      // above the stack

// What the stub keeps allocated for the page table and the decoded kernel. It begins
// RESERVATION_BELOW_KERNEL bytes below the kernel address.
#define RESERVATION_SIZE 0x2000000
#define RESERVATION_BELOW_KERNEL 0x5000
#define KERNEL_MAX_SIZE (RESERVATION_SIZE - RESERVATION_BELOW_KERNEL)

#define BOOT_MAGIC 0x016F2818
#define ENDIAN_MARKER 0x04030201
#define TABLE_MARKER 0x45454545     // "EEEE"
#define KERNEL_SIZE_TAG 0x5A534C4B  // "KLSZ"

#define PE_SECTION_ALIGNMENT 0x1000
#define PE_FILE_ALIGNMENT 0x200

#ifndef __ASSEMBLER__

#include <cstddef>
#include <cstdint>

// The first bytes of the file, which UEFI firmware takes for a DOS header.
struct boot_image_header {
    uint32_t entry_instructions[8];
    uint32_t entry_branch;
    uint32_t boot_magic;
    uint32_t load_address;  // 0: anywhere
    uint32_t image_end;     // the file's size
    uint32_t endian_marker;
    uint32_t table_marker;
    uint32_t ext_table_offset;
    uint32_t pe_header_offset;
};
static_assert(sizeof(boot_image_header) == 0x40 && offsetof(boot_image_header, boot_magic) == 0x24);

// Tells a boot loader how much room the boot will take: a list with a single entry.
struct extension_table {
    uint32_t entry_words;
    uint32_t tag;
    uint32_t size_word_offset;  // where in the file the kernel's decoded size stands, unaligned
    uint32_t kernel_bss_size;
    uint32_t text_offset;
    uint32_t arena_size;
    uint32_t end_of_table;
};
static_assert(sizeof(extension_table) == 28);

extern "C" [[noreturn]] void enter_from_uefi_stub(uint32_t kernel_address, uint32_t fdt_address,
                                                  uint32_t fdt_size);

#endif

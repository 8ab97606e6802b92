@ What the two kinds of loader read: the boot-image header with its extension table (startup.h has
@ both as records), and the PE32 headers. The linker script supplies every size and offset.

#include "startup/assembly.inc"

        .section .header, "ax"

        .global boot_image_header
boot_image_header:
        @ A PE file has to begin with "MZ", and a boot loader executes those bytes. This
        @ instruction begins with them, and doing it twice undoes it.
        eor     r5, r5, #0x4D000
        eor     r5, r5, #0x4D000
        .rept   6
        mov     r0, r0
        .endr
        b       raw_entry
        .word   BOOT_MAGIC
        .word   0                               @ load_address: anywhere
        .word   image_end
        .word   ENDIAN_MARKER
        .word   TABLE_MARKER
        .word   extension_table
        .word   .Lpe_signature - boot_image_header

.Lpe_signature:
        .ascii  "PE\0\0"

        .short  0x01C2                          @ Machine: 32-bit ARM, as UEFI names it
        .short  2                               @ NumberOfSections
        .word   0                               @ TimeDateStamp
        .word   0, 0                            @ PointerToSymbolTable, NumberOfSymbols
        .short  .Lsection_table - .Loptional_header
        .short  0x0306                          @ executable, 32-bit, no line numbers or debug data

.Loptional_header:
        .short  0x010B                          @ Magic: PE32
        .byte   2, 20                           @ linker version
        .word   text_size                       @ SizeOfCode
        .word   data_virtual_size               @ SizeOfInitializedData
        .word   0                               @ SizeOfUninitializedData
        .word   stub_entry                      @ AddressOfEntryPoint
        .word   text_start                      @ BaseOfCode
        .word   data_start                      @ BaseOfData
        .word   0                               @ ImageBase
        .word   PE_SECTION_ALIGNMENT
        .word   PE_FILE_ALIGNMENT
        .short  0, 0                            @ operating-system version
        .short  1, 0                            @ image version
        .short  0, 0                            @ subsystem version
        .word   0                               @ Win32VersionValue
        .word   memory_end                      @ SizeOfImage
        .word   text_start                      @ SizeOfHeaders
        .word   0                               @ CheckSum
        .short  10                              @ Subsystem: EFI application
        .short  0                               @ DllCharacteristics
        .word   0, 0, 0, 0                      @ stack and heap, reserved and committed
        .word   0                               @ LoaderFlags
        .word   6                               @ NumberOfRvaAndSizes
        .fill   6, 8, 0                         @ no imports, exports, certificates or relocations

.macro pe_section name, start, virtual_size, file_size, characteristics
        .ascii  "\name"
        .balign 8, 0
        .word   \virtual_size, \start
        .word   \file_size, \start
        .word   0, 0, 0                         @ no relocations or line numbers
        .word   \characteristics
.endm

        .equ    readable_code, 0x60000020
        .equ    writable_data, 0xC0000040

.Lsection_table:
        pe_section .text, text_start, text_size, text_size, readable_code
        pe_section .data, data_start, data_virtual_size, data_file_size, writable_data

        armv7   nop
        armv7   nop

        .section .extension_table, "a"

        .balign 4
        .global extension_table, extension_table_end
extension_table:
        .word   (.Lentry_end - extension_table) / 4
        .word   KERNEL_SIZE_TAG
        .word   unpacked_size_word
        .word   kernel_bss_size
        .word   TEXT_OFFSET
        .word   ARENA_SIZE
.Lentry_end:
        .word   0
extension_table_end:

        .byte   0xFF, 0x0D, 0x0A, 0x00          @ belongs to the format; the image does not read it

/* The layout of the file, and of the memory that the image uses above it. */

#include "startup/startup.h"

ENTRY(boot_image_header)

/* The code that runs only after the GOT is rebased and the zero-initialised data is cleared. */
#define UNPACKER *libunpacker.a:*

/* mov r0, r0, as the bytes lie in the file */
#define NO_OPERATION 0x0000A0E1

SECTIONS
{
    .header 0 : {
        KEEP(*(.header))
    }

    .startup PE_SECTION_ALIGNMENT : {
        text_start = .;
        *(.startup.raw_entry)
        *(.startup.restart_point)
        *(.startup.fixup_and_unpack)
        *(.startup.turn_caches_on)
        *(.startup.caches_on)
        *(.startup.cache_dispatch)
        *(.startup.turn_caches_off)
        *(.startup.caches_off)
        *(.startup.clean_caches_range)
        *(.startup.caches_clean)
        cache_routines_end = .;
        *(.startup.handover)
        handover_end = .;
        *(.startup.hyp_stub)
    } =NO_OPERATION

    .unpacker : {
        unpacker_start = .;
        UNPACKER(.text .text.*)
        unpacker_end = .;
    }

    .text : {
        *(.text .text.*)
        text_end = .;
    }

    .extension_table : {
        KEEP(*(.extension_table))
    }

    .rodata : {
        *(SORT_BY_ALIGNMENT(.rodata*))
    }

    .payload : {
        *(.payload)
    }

    .data : ALIGN(PE_SECTION_ALIGNMENT) {
        data_start = .;
        got_start = .;
        *(.got)
        got_end = .;
        *(.data .data.*)
        /* The stub runs before anything is cleared, so its zeros are in the file. */
        EXCLUDE_FILE(UNPACKER) *(.bss .bss.*)
        . = ALIGN(PE_FILE_ALIGNMENT);
        image_end = .;
    }

    .bss (NOLOAD) : {
        bss_start = .;
        UNPACKER(.bss .bss.*)
        bss_end = .;
        . += STACK_SIZE;
        stack_top = .;
        . += ARENA_SIZE;
        /* Firmware keeps its own data right after what the PE image claims. */
        . = ALIGN(PE_FILE_ALIGNMENT);
        memory_end = .;
    }

    /* The three words that the linker sets aside for a dynamic loader stay out of the file. */
    .got.plt (INFO) : {
        *(.got.plt)
    }

    /DISCARD/ : {
        *(.ARM.exidx* .ARM.extab* .comment .note*)
    }
}

/* Plain numbers for the headers and the start-up code. link.sh adds kernel_bss_size. */
text_size = ABSOLUTE(data_start - text_start);
data_file_size = ABSOLUTE(image_end - data_start);
data_virtual_size = ABSOLUTE(memory_end - data_start);
relocation_distance = ABSOLUTE((cache_routines_end - restart_point + 256) & ~255);

/*
 * What the code assumes. A routine's literal pool lies at the end of its own input section, so
 * the order of the routines is that of their pools too.
 */
#define IN_ORDER(a, b, c) (a < b && b < c)

ASSERT(raw_entry == text_start && IN_ORDER(raw_entry, restart_point, fixup_and_unpack),
       "code order: raw_entry, restart_point and fixup_and_unpack must come first")
ASSERT(IN_ORDER(fixup_and_unpack, turn_caches_on, enable_caches_mmu_v7) &&
       IN_ORDER(enable_caches_mmu_v7, run_cpu_cache_op, cpu_cache_ops) &&
       IN_ORDER(cpu_cache_ops, turn_caches_off, disable_caches_mmu_v7) &&
       IN_ORDER(disable_caches_mmu_v7, clean_caches_range, clean_caches_mmu_v7) &&
       clean_caches_mmu_v7 < cache_routines_end,
       "code order: the cache routines must follow fixup_and_unpack as on, table, off, clean")
ASSERT(cache_routines_end <= hyp_handover_vectors &&
       IN_ORDER(hyp_handover_vectors, enter_from_uefi_stub, handover_end),
       "code order: the hand-over must follow the cache routines, inside the first clean")
ASSERT(hyp_stub_vector_table >= handover_end && unpacker_start > hyp_stub_vector_table,
       "code order: the HYP stub and the unpacker must lie where the kernel cannot overwrite them")
ASSERT(hyp_stub_vector_table % 32 == 0 && hyp_handover_vectors % 32 == 0,
       "both HYP vector tables must lie at multiples of 32")

/*
 * The nearest copy is made when the kernel ends one byte past fixup_and_unpack and its address is
 * then rounded down by 255. The copy loop and the clean after it still run from the old place.
 */
ASSERT(ABSOLUTE(fixup_and_unpack) + 1 + relocation_distance - 255 >= ABSOLUTE(cache_routines_end),
       "the relocation distance lets the copy overwrite running code: change the code's size")

ASSERT(text_end - text_start <= 0x100000, "the code must fit the two sections mapped for it")
ASSERT(got_end - got_start == 10 * 4, "the GOT must hold the ten addresses marked IN_GOT")
ASSERT(bss_start == image_end, "the zero-initialised data must begin at the end of the file")
ASSERT(stack_top % 8 == 0, "the stack top must be a multiple of 8")

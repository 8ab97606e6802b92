/* For add_flat_program. */

ENTRY(start)

SECTIONS
{
    .program 0 : {
        *(.start)
        *(.text .text.* .rodata .rodata.* .got .got.plt .data .data.* .bss .bss.*)
        . = ALIGN(4);
        program_end = .;
    }

    /DISCARD/ : {
        *(.ARM.exidx*)
    }
}

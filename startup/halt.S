@ The one way in which the start-up code fails, and the traps that lead to it.
@ Nothing here uses a stack or the GOT, so it serves at any moment of either boot.

#include "startup/assembly.inc"

@ r0 := the address of a text.
.macro text string
        .pushsection .rodata.halt, "a"
.Ltext\@:
        .asciz  "\string"
        .popsection
        run_address r0, .Ltext\@
.endm

        .text

@ The text output. The image owns no device, so the text is read and goes nowhere.
@   in:       r0 a NUL-terminated text
@   clobbers: r0, r1, flags
routine emit_text
        ldrb    r1, [r0], #1
        cmp     r1, #0
        bne     emit_text
        mov     pc, lr

@ Stops for good at `halted`, where a debugger finds the message in r4.
@   in: r0 the message
routine halt_with_message
        mov     r4, r0
        text    "\n\n"
        bl      emit_text
        mov     r0, r4
        bl      emit_text
        text    "\n\n -- System halted"
        bl      emit_text
routine halted
        b       .

routine division_by_zero_trap
        text    "Attempting division by 0!"
        b       halt_with_message

routine stack_guard_trap
        text    "stack-protector: Kernel stack is corrupted\n"
        b       halt_with_message

@   in: r0 the name of the string routine that overran; not used
routine buffer_overflow_trap
        text    "detected buffer overflow"
        b       halt_with_message

@ The names by which the division routines and the compiler know the traps.
        .global __aeabi_idiv0, __stack_chk_fail
        .set    __aeabi_idiv0, division_by_zero_trap
        .set    __stack_chk_fail, stack_guard_trap

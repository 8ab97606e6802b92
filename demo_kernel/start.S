@ The demo kernel's first bytes. It runs wherever it is put, and writes only to its stack, which
@ takes the place of the page table below it.

#include "startup/assembly.inc"

        .equ    semihosting_write_text, 0x04
        .equ    semihosting_exit, 0x18

        .section .start, "ax"

routine start
        mrs     r3, cpsr
        adr     sp, start
        b       kernel_main

@   in: r0 a NUL-terminated text
routine host_write
        mov     r1, r0
        mov     r0, #semihosting_write_text
        push    {lr}                            @ a debug agent may really take the exception
        svc     #SEMIHOSTING_CALL
        pop     {pc}

@   in: r0 the reason
routine host_exit
        mov     r1, r0
        mov     r0, #semihosting_exit
        svc     #SEMIHOSTING_CALL
        b       .

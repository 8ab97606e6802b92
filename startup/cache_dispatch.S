@ Chooses the cache routines by the processor's main ID register.
@
@ The three entry points (turn_caches_on, turn_caches_off, clean_caches_range) need no stack, run
@ with the MMU on or off, keep r4, r5, r7, r8 and sp, and leave the mode, the interrupt masks and
@ every SPSR alone.

#include "startup/assembly.inc"

@ A row of cpu_cache_ops. A slot is an instruction, executed in place.
        .equ    id_value, 0
        .equ    id_mask, 4
        .equ    on_slot, 8
        .equ    off_slot, 12
        .equ    clean_slot, 16
        .equ    row_size, 20

.macro slot prefix, family
        .ifc    \family, none
        mov     pc, lr
        .else
        b       \prefix\family
        .endif
.endm

.macro processor value, mask, on, off, clean
        .word   \value, \mask
        slot    enable_caches_, \on
        slot    disable_caches_, \off
        slot    clean_caches_, \clean
.endm

        .section .startup.turn_caches_on, "ax"

@ Turns the caches on, with the MMU or the protection unit.
@   in:       kernel_address, flag clear; a page table is built below it
@   clobbers: r0-r3, r6, r9-r12, lr, flags
routine turn_caches_on
        mov     r3, #on_slot
        b       run_cpu_cache_op

        .section .startup.cache_dispatch, "ax"

@ Jumps to a slot of the first row that matches this processor. The slot's routine finds MIDR in
@ r9 and the row in r12, and returns to the caller of the entry point.
@   in:       r3 the slot's offset in a row
@   clobbers: r1, r2, r9, r12, flags
routine run_cpu_cache_op
        adr     r12, cpu_cache_ops
        mrc     MIDR(r9)
.Ltry_row:
        ldr     r1, [r12, #id_value]
        ldr     r2, [r12, #id_mask]
        eor     r1, r1, r9
        tst     r1, r2
        addeq   pc, r12, r3
        add     r12, r12, #row_size
        b       .Ltry_row

@ Particular processors stand before their families. The last row matches everything.
        .global cpu_cache_ops
cpu_cache_ops:
        @         value       mask        on      off     clean
        processor 0x41000000, 0xFF00F000, none,   none,   none          @ ARM, before ARM7
        processor 0x41007000, 0xFFF8FE00, none,   none,   none          @ ARM700, ARM710
        processor 0x41807200, 0xFFFFFF00, mmu_v4, mmu_v4, none          @ ARM720T
        processor 0x41007400, 0xFF00FF00, mpu_v3, mpu_v3, mpu_v3        @ ARM740T
        processor 0x41009400, 0xFF00FF00, mpu_v4, mpu_v4, mpu_v4        @ ARM940T, ARM946
        processor 0x41069260, 0xFF0FFFF0, mmu_v4, mmu_v4, mmu_v5tej     @ ARM926
        processor 0x00007000, 0x0000F000, none,   none,   none          @ any other ARM7
        processor 0x4401A100, 0xFFFFFFE0, mmu_v4, mmu_v4, mmu_v4        @ DEC, parts A10 and A11
        processor 0x6901B110, 0xFFFFFFF0, mmu_v4, mmu_v4, mmu_v4        @ Intel, part B11
        processor 0x56056900, 0xFFFFFF00, mmu_v4, mmu_v4, mmu_v4        @ Marvell, parts 69x
        processor 0x56158000, 0xFFFFF000, mmu_v4, mmu_v4, mmu_v5tej     @ Marvell, parts 8xx
        processor 0x56050000, 0xFF0F0000, mmu_v4, mmu_v4, mmu_v5tej     @ any other Marvell v5TE
        processor 0x66015261, 0xFF01FFF1, fa526,  mmu_v4, fa526         @ Faraday FA526
        processor 0x00020000, 0x000F0000, mmu_v4, mmu_v4, mmu_v4        @ ARMv4T
        processor 0x00050000, 0x000F0000, mmu_v4, mmu_v4, mmu_v4        @ ARMv5TE
        processor 0x00060000, 0x000F0000, mmu_v4, mmu_v4, mmu_v5tej     @ ARMv5TEJ
        processor 0x0007B000, 0x000FF000, mmu_v6, mmu_v4, mmu_v6        @ ARMv6
        processor 0x000F0000, 0x000F0000, mmu_v7, mmu_v7, mmu_v7        @ ARMv7, and v6 with CPUID
        processor 0x00000000, 0x00000000, none,   none,   none

        .section .startup.turn_caches_off, "ax"

@ Turns the data cache and the MMU or protection unit off. The instruction cache stays on.
@   clobbers: r0-r3, r9, r12, flags
routine turn_caches_off
        mov     r3, #off_slot
        b       run_cpu_cache_op

        .section .startup.clean_caches_range, "ax"

@ Writes a range back to memory and makes instruction fetch see it. Most families clean the whole
@ cache. The data cache is left alone while caches_never_on_flag is set.
@   in:       r0 start, r1 end (exclusive), kernel_address for its flag
@   clobbers: r0-r3, r9-r12, flags
routine clean_caches_range
        mov     r3, #clean_slot
        mov     r11, r1
        b       run_cpu_cache_op

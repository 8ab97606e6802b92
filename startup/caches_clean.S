@ The clean routine of each processor family, reached through cpu_cache_ops.
@ None needs a stack. Afterwards memory holds every store to the range, and instruction fetch
@ sees them. While the caches have never been on, that takes little or nothing.
@   in: r0 start, r11 end (exclusive), r9 MIDR, kernel_address for its flag

#include "startup/assembly.inc"

.macro return_if_caches_never_on
        tst     kernel_address, #caches_never_on_flag
        movne   pc, lr
.endm

        .section .startup.caches_clean, "ax"

@ Walks the data cache by index: 8 segments of 64 entries.
@   clobbers: r1-r3, flags
routine clean_caches_mpu_v4
        .equ    segment_step, 1 << 5
        .equ    entry_step, 1 << 26
        return_if_caches_never_on
        mov     r1, #7 * segment_step
.Lnext_segment:
        orr     r3, r1, #63 * entry_step
.Lnext_entry:
        mcr     DCACHE_CLEAN_INVALIDATE_INDEX(r3)
        subs    r3, r3, #entry_step
        bhs     .Lnext_entry
        subs    r1, r1, #segment_step
        bhs     .Lnext_segment

        mov     r2, #0
        mcr     ICIALLU(r2)
        mcr     CP15DSB(r2)                     @ the cleaned lines reach memory
        mov     pc, lr

@   clobbers: r1, flags
routine clean_caches_fa526
        return_if_caches_never_on
        mov     r1, #0
        mcr     DCACHE_CLEAN_INVALIDATE(r1)
        mcr     ICIALLU(r1)
        mcr     CP15DSB(r1)                     @ the cleaned lines reach memory
        mov     pc, lr

@   clobbers: r1, flags
routine clean_caches_mmu_v6
        mov     r1, #0
        tst     kernel_address, #caches_never_on_flag
        mcreq   DCACHE_CLEAN_INVALIDATE(r1)
        mcr     ICIALLU(r1)
        mcreq   UNIFIED_CLEAN_INVALIDATE(r1)
        mcr     CP15DSB(r1)                     @ the cleaned lines reach memory
        mov     pc, lr

@ Cleans the range to the point of coherency a line at a time, unless the processor can clean its
@ whole data cache in one operation.
@   clobbers: r0-r2, r10, r11, flags
routine clean_caches_mmu_v7
        enable_cp15_barriers r1
        mov     r10, #0
        tst     kernel_address, #caches_never_on_flag
        bne     .Lsynchronise
        mrc     ID_MMFR1(r1)
        tst     r1, #ID_MMFR1_L1_HARVARD
        mcrne   DCACHE_CLEAN_INVALIDATE(r10)
        bne     .Lsynchronise

        mrc     CTR(r2)
        lsr     r2, r2, #CTR_DMINLINE_SHIFT
        and     r2, r2, #CTR_DMINLINE_MASK
        mov     r1, #4
        lsl     r1, r1, r2                      @ bytes in a line
        sub     r2, r1, #1
        bic     r0, r0, r2                      @ the first line
        sub     r11, r11, #1
        bic     r11, r11, r2                    @ the last, as the one after it may lie at 4 GiB
        cmp     r0, r11
        bhi     .Lsynchronise
.Lnext_line:
        mcr     DCCIMVAC(r0)
        cmp     r0, r11
        add     r0, r0, r1
        bne     .Lnext_line

.Lsynchronise:
        mcr     CP15DSB(r10)                    @ the data is in memory before code is refetched
        mcr     ICIALLU(r10)
        mcr     CP15DSB(r10)                    @ the invalidation completes,
        mcr     CP15ISB(r10)                    @ before anything more is fetched
        mov     pc, lr

@ Has no register to spare for a zero; the last two operations ignore their operand.
@   clobbers: flags
routine clean_caches_mmu_v5tej
        return_if_caches_never_on
.Lstill_dirty:
        mrc     DCACHE_TEST_CLEAN_INVALIDATE(APSR_nzcv)
        bne     .Lstill_dirty
        mcr     ICIALLU(r0)
        mcr     CP15DSB(r0)                     @ the cleaned lines reach memory
        mov     pc, lr

@ These cores share no clean operation, so the dirty lines are pushed out by reading twice as much
@ as the data cache holds.
@   clobbers: r1-r3, r11, flags
routine clean_caches_mmu_v4
        return_if_caches_never_on
        mov     r2, #0x10000                    @ bytes to read
        mov     r11, #32                        @ bytes in a line
        mrc     CTR(r3)
        cmp     r3, r9                          @ a core without CTR answers with MIDR
        beq     .Levict

        lsr     r1, r3, #CTR_DSIZE_SHIFT
        and     r1, r1, #CTR_DSIZE_MASK
        mov     r2, #2 * 512
        lsl     r2, r2, r1
        tst     r3, #CTR_DSIZE_M
        addne   r2, r2, r2, lsr #1
        lsr     r1, r3, #CTR_DLEN_SHIFT
        and     r1, r1, #CTR_DLEN_MASK
        mov     r11, #8
        lsl     r11, r11, r1

.Levict:
        bic     r1, pc, #63
        add     r2, r1, r2
.Lread_line:
        ldr     r3, [r1], r11
        cmp     r1, r2
        bne     .Lread_line

        mov     r1, #0
        mcr     ICIALLU(r1)
        mcr     DCACHE_INVALIDATE(r1)
        mcr     CP15DSB(r1)                     @ the evicted lines reach memory
        mov     pc, lr

@ The cache is write-through: memory is never behind it.
@   clobbers: r1, flags
routine clean_caches_mpu_v3
        return_if_caches_never_on
        mov     r1, #0
        mcr     CACHE_INVALIDATE_V3(r1)
        mov     pc, lr

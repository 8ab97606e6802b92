@ The caches-off routine of each processor family, reached through cpu_cache_ops.
@ Each needs no stack, changes only r0, and leaves the instruction cache on.

#include "startup/assembly.inc"

@ Clears bits of SCTLR, and leaves in r0 the zero that the operations which follow are given.
.macro switch_off bits:vararg
        mrc     SCTLR(r0)
        bic     r0, r0, #\bits
        mcr     SCTLR(r0)
        mov     r0, #0
.endm

        .section .startup.caches_off, "ax"

routine disable_caches_mpu_v4
        switch_off SCTLR_M | SCTLR_C | SCTLR_W
        mcr     CP15DSB(r0)                     @ buffered stores land before the caches are dropped
        mcr     DCACHE_INVALIDATE(r0)
        mcr     ICIALLU(r0)
        mov     pc, lr

routine disable_caches_mpu_v3
        switch_off SCTLR_M | SCTLR_C | SCTLR_W
        mcr     CACHE_INVALIDATE_V3(r0)
        mov     pc, lr

routine disable_caches_mmu_v4
        switch_off SCTLR_M | SCTLR_C | SCTLR_W
        mcr     BOTH_CACHES_INVALIDATE(r0)
        mcr     TLBIALL(r0)
        mov     pc, lr

@ Does not reach HYP mode's own MMU; hyp_mmu_off_then_jump does.
routine disable_caches_mmu_v7
        switch_off SCTLR_M | SCTLR_C
        mcr     TLBIALL(r0)
        mcr     BPIALL(r0)
        mcr     CP15DSB(r0)                     @ both invalidations complete,
        mcr     CP15ISB(r0)                     @ before anything more is fetched
        mov     pc, lr

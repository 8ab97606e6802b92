@ The caches-on routine of each processor family, reached through cpu_cache_ops.
@ None needs a stack. Operations on a whole cache or TLB, and barriers, are given a zero.

#include "startup/assembly.inc"

@ A protection unit gets one region over everything, the one with the highest priority.
        .equ    region_of_4_gib, 0x3F           @ base 0, largest size, enabled
        .equ    region7_bit, 1 << 7
        .equ    region7_full_access, 3 << 14

@ An MMU gets an identity map of short-descriptor sections.
        .equ    section_shift, 20
        .equ    section_size, 1 << section_shift
        .equ    section_type, 2
        .equ    section_bufferable, 1 << 2
        .equ    section_cacheable, 1 << 3
        .equ    section_bit4, 1 << 4            @ must be one before ARMv6, then execute-never
        .equ    section_full_access, 3 << 10

        .equ    uncached, section_type | section_bit4
        .equ    cached_v7, section_type | section_bufferable | section_cacheable
        .equ    cached_v4, cached_v7 | section_bit4

        .equ    page_table_shift, 14
        .equ    window_shift, 18                @ the window starts at a multiple of 256 KiB
        .equ    window_size, 0x10000000

        .section .startup.caches_on, "ax"

@ Protection unit with separate instruction and data sides.
@   clobbers: r0
routine enable_caches_mpu_v4
        mov     r0, #region_of_4_gib
        mcr     MPU_DATA_REGION7(r0)
        mcr     MPU_CODE_REGION7(r0)
        mov     r0, #region7_bit
        mcr     MPU_DATA_CACHEABLE(r0)
        mcr     MPU_CODE_CACHEABLE(r0)
        mcr     MPU_BUFFERABLE(r0)
        mov     r0, #region7_full_access
        mcr     MPU_CODE_ACCESS(r0)
        mcr     MPU_DATA_ACCESS(r0)

        mov     r0, #0
        mcr     CP15DSB(r0)                     @ earlier stores land before the caches come on
        mcr     ICIALLU(r0)
        mcr     DCACHE_INVALIDATE(r0)

        mrc     SCTLR(r0)
        orr     r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W | SCTLR_D
        orr     r0, r0, #SCTLR_I
        mcr     SCTLR(r0)

        mov     r0, #0
        mcr     ICIALLU(r0)
        mcr     DCACHE_INVALIDATE(r0)
        mov     pc, lr

@ Protection unit with one unified cache.
@   clobbers: r0
routine enable_caches_mpu_v3
        mov     r0, #region_of_4_gib
        mcr     MPU_DATA_REGION7(r0)
        mov     r0, #region7_bit
        mcr     MPU_DATA_CACHEABLE(r0)
        mcr     MPU_BUFFERABLE(r0)
        mov     r0, #region7_full_access
        mcr     MPU_DATA_ACCESS(r0)

        mov     r0, #0
        mcr     CACHE_INVALIDATE_V3(r0)

        mrc     SCTLR(r0)
        orr     r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W
        mcr     SCTLR(r0)

        mov     r0, #0
        mcr     CACHE_INVALIDATE_V3(r0)
        mov     pc, lr

@ Writes the identity map below the kernel. Cacheable are a window of 256 MiB from about the table
@ on, and the code, wherever it lies. All else is uncached, for it may be a device.
@   in:       kernel_address, r6 the attributes of a cacheable section
@   out:      r3 the table
@   clobbers: r0-r2, r9, r10, flags
routine build_flat_section_table
        sub     r3, kernel_address, #PAGE_TABLE_SIZE
        lsr     r3, r3, #page_table_shift
        lsl     r3, r3, #page_table_shift
        lsr     r9, r3, #window_shift
        lsl     r9, r9, #window_shift           @ the window's first byte
        mov     r10, #window_size - 1
        adds    r10, r9, r10                    @ and its last,
        mvncs   r10, #0                         @ which is the last of all at the most

        mov     r0, r3
        mov     r1, #0
.Lmap_section:
        cmp     r1, r9
        cmphs   r10, r1
        orrhs   r2, r1, r6
        orrlo   r2, r1, #uncached
        orr     r2, r2, #section_full_access
        str     r2, [r0], #4
        adds    r1, r1, #section_size
        bcc     .Lmap_section

        @ Two sections from the first instruction on hold all of the code.
        run_address r1, raw_entry
        lsr     r1, r1, #section_shift
        add     r0, r3, r1, lsl #2
        orr     r2, r6, r1, lsl #section_shift
        orr     r2, r2, #section_full_access
        orr     r2, r2, #section_bufferable
        str     r2, [r0]
        adds    r2, r2, #section_size
        strcc   r2, [r0, #4]                    @ unless the first was the last of all
        mov     pc, lr

@ ARMv6 without the CPUID scheme: as ARMv4, with unaligned access allowed.
@   in:       kernel_address
@   clobbers: r0-r3, r6, r9, r10, r12, lr, flags
routine enable_caches_mmu_v6
        mrc     SCTLR(r0)
        bic     r0, r0, #SCTLR_A
        orr     r0, r0, #SCTLR_U
        mcr     SCTLR(r0)
        b       enable_caches_mmu_v4

@ ARMv4 and ARMv5 with an MMU.
@   in:       kernel_address
@   clobbers: r0-r3, r6, r9, r10, r12, lr, flags
routine enable_caches_mmu_v4
        mov     r12, lr
        mov     r6, #cached_v4
        bl      build_flat_section_table
        mov     r0, #0
        mcr     CP15DSB(r0)                     @ the table is in memory before it is walked
        mcr     TLBIALL(r0)

        mrc     SCTLR(r0)
        orr     r0, r0, #SCTLR_I | SCTLR_RR
        orr     r0, r0, #SCTLR_P | SCTLR_D
        bl      switch_mmu_on
        mov     r0, #0
        mcr     TLBIALL(r0)
        mov     pc, r12

@ Faraday FA526.
@   in:       kernel_address
@   clobbers: r0-r3, r6, r9, r10, r12, lr, flags
routine enable_caches_fa526
        mov     r12, lr
        mov     r6, #cached_v4
        bl      build_flat_section_table
        mov     r0, #0
        mcr     BOTH_CACHES_INVALIDATE(r0)
        mcr     CP15DSB(r0)                     @ the table is in memory before it is walked
        mcr     TLBIALL(r0)

        mrc     SCTLR(r0)
        orr     r0, r0, #SCTLR_I
        bl      switch_mmu_on
        mov     r0, #0
        mcr     TLBIALL(r0)
        mov     pc, r12

@ Processors with the CPUID scheme. One without an MMU gets its caches and nothing else.
@   in:       kernel_address
@   clobbers: r0-r3, r6, r9-r12, lr, flags
routine enable_caches_mmu_v7
        enable_cp15_barriers r0
        mov     r12, lr
        mrc     ID_MMFR0(r11)
        ands    r11, r11, #ID_MMFR0_VMSA
        movne   r6, #cached_v7
        blne    build_flat_section_table

        mov     r2, #0
        cmp     r11, #0
        mcr     CP15DSB(r2)                     @ the table is in memory before it is walked
        mcrne   TLBIALL(r2)

        mrc     SCTLR(r0)
        bic     r0, r0, #SCTLR_TRE | SCTLR_A
        orr     r0, r0, #SCTLR_C | SCTLR_W | SCTLR_P | SCTLR_CP15BEN
        orr     r0, r0, #SCTLR_I | SCTLR_RR
        orr     r0, r0, #SCTLR_U
        beq     .Lwrite_control

        orr     r0, r0, #SCTLR_M
        mrc     TTBCR(r9)
        bic     r9, r9, #TTBCR_EAE
        bic     r9, r9, #TTBCR_PD0 | TTBCR_N
        mov     r1, #DACR_DOMAIN0_CLIENT        @ a manager would ignore execute-never
        mcr     TTBR0(r3)
        mcr     DACR(r1)
        mcr     TTBCR(r9)

.Lwrite_control:
        mcr     CP15ISB(r2)                     @ the translation registers are in force first
        mcr     SCTLR(r0)
        mrc     SCTLR(r0)
        mcr     CP15ISB(r2)                     @ what follows is fetched under the new settings
        mov     pc, r12

@ Turns the MMU, the data cache and the write buffer on.
@   in:       r0 the other bits of SCTLR, r3 the table
@   clobbers: r0, r1
routine switch_mmu_on
        orr     r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W
        mcr     TTBR0(r3)
        mov     r1, #DACR_ALL_MANAGER
        mcr     DACR(r1)
        b       .Lswitch

        @ These cores have no instruction barrier. The switch lies in one line that is fetched
        @ whole, and the return waits for it by depending on the value read back.
        .balign 32
.Lswitch:
        mcr     SCTLR(r0)
        mrc     SCTLR(r0)
        sub     pc, lr, r0, lsr #32

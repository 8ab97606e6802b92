// The processor's modes, control bits and CP15 operations by name, for assembly and C++ alike.
// An operation expands to the operands of MRC or MCR: `mrc SCTLR(r0)`.
#pragma once

// CPSR and SPSR
#define PSR_MODE_MASK 0x1F
#define PSR_MODE_PRIVILEGED 0x03  // these bits are both clear in user mode only
#define PSR_MODE_SVC 0x13
#define PSR_MODE_HYP 0x1A
#define PSR_MASK_FIQ (1 << 6)
#define PSR_MASK_IRQ (1 << 7)
#define PSR_MASK_ABORT (1 << 8)

// SCTLR and HSCTLR
#define SCTLR_M (1 << 0)        // MMU or protection unit
#define SCTLR_A (1 << 1)        // alignment faults
#define SCTLR_C (1 << 2)        // data or unified cache
#define SCTLR_W (1 << 3)        // write buffer
#define SCTLR_P (1 << 4)        // 32-bit program space
#define SCTLR_D (1 << 5)        // 32-bit data space, before ARMv7
#define SCTLR_CP15BEN (1 << 5)  // CP15 barriers, from ARMv7 on
#define SCTLR_ITD (1 << 7)      // IT instruction disabled
#define SCTLR_SED (1 << 8)      // SETEND instruction disabled
#define SCTLR_I (1 << 12)       // instruction cache
#define SCTLR_RR (1 << 14)      // round-robin replacement
#define SCTLR_WXN (1 << 19)     // writable memory is execute-never
#define SCTLR_UWXN (1 << 20)    // the same for memory that user mode can write
#define SCTLR_U (1 << 22)       // unaligned access
#define SCTLR_TRE (1 << 28)     // TEX remap
#define SCTLR_TE (1 << 30)      // exceptions are taken in Thumb state

#define TTBCR_N 0x7         // how much of the address space TTBR1 takes
#define TTBCR_PD0 (1 << 4)  // no table walks through TTBR0
#define TTBCR_EAE 0x80000000

#define DACR_ALL_MANAGER 0xFFFFFFFF
#define DACR_DOMAIN0_CLIENT 0xFFFFFFFD  // and all others manager

#define HDCR_HPMN 0x1F  // performance counters left to the lower modes

#define ICC_HSRE_SRE (1 << 0)     // system-register access in HYP mode
#define ICC_HSRE_ENABLE (1 << 3)  // the lower modes may turn it on too

// CTR from ARMv7 on
#define CTR_DMINLINE_SHIFT 16  // the smallest data line holds 4 bytes << this field
#define CTR_DMINLINE_MASK 0xF

// CTR before ARMv7
#define CTR_DLEN_SHIFT 12  // a data line holds 8 bytes << this field
#define CTR_DLEN_MASK 0x3
#define CTR_DSIZE_SHIFT 18  // the data cache holds 512 bytes << this field,
#define CTR_DSIZE_MASK 0x7
#define CTR_DSIZE_M (1 << 14)  // and half as much again if this is set

#define ID_MMFR0_VMSA 0xF
#define ID_MMFR1_L1_HARVARD 0xF0000  // whole-cache maintenance of a Harvard level-1 cache
#define ID_PFR1_GIC 0xF0000000       // the interrupt controller has system registers

// Identification
#define MIDR(r) p15, 0, r, c0, c0, 0
#define CTR(r) p15, 0, r, c0, c0, 1
#define MPIDR(r) p15, 0, r, c0, c0, 5
#define ID_PFR1(r) p15, 0, r, c0, c1, 1
#define ID_MMFR0(r) p15, 0, r, c0, c1, 4
#define ID_MMFR1(r) p15, 0, r, c0, c1, 5

// Control and translation
#define SCTLR(r) p15, 0, r, c1, c0, 0
#define TTBR0(r) p15, 0, r, c2, c0, 0
#define TTBCR(r) p15, 0, r, c2, c0, 2
#define DACR(r) p15, 0, r, c3, c0, 0
#define TLBIALL(r) p15, 0, r, c8, c7, 0

// Protection units. One with a unified cache has the data side only.
#define MPU_DATA_CACHEABLE(r) p15, 0, r, c2, c0, 0
#define MPU_CODE_CACHEABLE(r) p15, 0, r, c2, c0, 1
#define MPU_BUFFERABLE(r) p15, 0, r, c3, c0, 0
#define MPU_DATA_ACCESS(r) p15, 0, r, c5, c0, 0
#define MPU_CODE_ACCESS(r) p15, 0, r, c5, c0, 1
#define MPU_DATA_REGION7(r) p15, 0, r, c6, c7, 0
#define MPU_CODE_REGION7(r) p15, 0, r, c6, c7, 1

// Caches and barriers
#define CACHE_INVALIDATE_V3(r) p15, 0, r, c7, c0, 0
#define ICIALLU(r) p15, 0, r, c7, c5, 0
#define CP15ISB(r) p15, 0, r, c7, c5, 4
#define BPIALL(r) p15, 0, r, c7, c5, 6
#define DCACHE_INVALIDATE(r) p15, 0, r, c7, c6, 0
#define BOTH_CACHES_INVALIDATE(r) p15, 0, r, c7, c7, 0
#define CP15DSB(r) p15, 0, r, c7, c10, 4  // "drain the write buffer" before ARMv6
#define DCACHE_CLEAN_INVALIDATE(r) p15, 0, r, c7, c14, 0
#define DCCIMVAC(r) p15, 0, r, c7, c14, 1
#define DCACHE_CLEAN_INVALIDATE_INDEX(r) p15, 0, r, c7, c14, 2
#define DCACHE_TEST_CLEAN_INVALIDATE(r) p15, 0, r, c7, c14, 3
#define UNIFIED_CLEAN_INVALIDATE(r) p15, 0, r, c7, c15, 0

// HYP mode
#define VPIDR(r) p15, 4, r, c0, c0, 0
#define VMPIDR(r) p15, 4, r, c0, c0, 5
#define HSCTLR(r) p15, 4, r, c1, c0, 0
#define HCR(r) p15, 4, r, c1, c1, 0
#define HDCR(r) p15, 4, r, c1, c1, 1
#define HCPTR(r) p15, 4, r, c1, c1, 2
#define HSTR(r) p15, 4, r, c1, c1, 3
#define HVBAR(r) p15, 4, r, c12, c0, 0
#define ICC_HSRE(r) p15, 4, r, c12, c9, 5
#define ICH_HCR(r) p15, 4, r, c12, c11, 0

// Semihosting: a request to a debug agent, with the operation in r0
#define SEMIHOSTING_CALL 0x123456
#define SEMIHOSTING_ENTER_SVC 0x17

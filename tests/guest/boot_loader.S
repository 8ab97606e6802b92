@ Plays a boot loader, or firmware that has just been left, on a bare core. The test writes the
@ words after the first instruction before it starts the machine.

#include "startup/assembly.inc"

        .arch   armv7ve

        .equ    monitor_mode, 0x16
        .equ    non_secure_with_hvc, 0x131
        .equ    masked, PSR_MASK_IRQ | PSR_MASK_FIQ

        .section .start, "ax"

routine start
        b       .Lbegin
.Lregisters:    .word   0, 0, 0                 @ r0 to r2
.Lentry:        .word   0
.Lcpsr:         .word   0                       @ mode and masks
.Lcontrol:      .word   0                       @ bits to set in SCTLR
.Lpage_table:   .word   0                       @ if not 0, the MMU is turned on with it

.Lbegin:
        mrc     SCTLR(r0)
        ldr     r1, .Lcontrol
        orr     r0, r0, r1
        mcr     SCTLR(r0)

        ldr     r6, .Lpage_table
        ldr     r7, .Lcpsr
        and     r0, r7, #PSR_MODE_MASK
        cmp     r0, #PSR_MODE_HYP
        beq     .Lenter_hyp

        cmp     r6, #0
        beq     .Lenter_mode
        mcr     TTBR0(r6)
        mov     r0, #DACR_ALL_MANAGER
        mcr     DACR(r0)
        mrc     SCTLR(r0)
        orr     r0, r0, #SCTLR_M | SCTLR_C
        mcr     SCTLR(r0)
.Lenter_mode:
        msr     cpsr_c, r7
        b       .Ljump

.Lenter_hyp:
        msr     cpsr_c, #monitor_mode | masked
        ldr     r0, =non_secure_with_hvc
        mcr     p15, 0, r0, c1, c1, 0           @ SCR
        msr     spsr_cxsf, r7
        adr     lr, .Lin_hyp
        movs    pc, lr
.Lin_hyp:
        cmp     r6, #0
        beq     .Ljump
        mov     r0, #0
        mcrr    p15, 4, r6, r0, c2              @ HTTBR
        mcr     p15, 4, r0, c2, c0, 2           @ HTCR
        mov     r0, #0xFF
        mcr     p15, 4, r0, c10, c2, 0          @ HMAIR0: attribute 0 is cacheable memory
        ldr     r0, =SCTLR_TE | SCTLR_I | SCTLR_C | SCTLR_M
        mcr     HSCTLR(r0)

.Ljump:
        adr     r0, .Lregisters
        ldm     r0, {r0-r2, pc}

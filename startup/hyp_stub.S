@ The way back to HYP mode for code that has dropped to SVC mode.

#include "startup/assembly.inc"

@ The requests of an HVC, in r0. Their argument is in r1.
        .equ    request_set_vector_base, 0
        .equ    request_restart, 1
        .equ    hyp_stub_error_code, 0x0BADCA11

        .section .startup.hyp_stub, "ax"

        .balign 32
routine hyp_stub_vector_table
        b       .                               @ unused
        b       .                               @ undefined instruction
        b       .                               @ HVC from HYP mode
        b       .                               @ prefetch abort
        b       .                               @ data abort
        b       hyp_stub_handle_hvc             @ HVC from a lower mode
        b       .                               @ IRQ
        b       .                               @ FIQ

@ In HYP mode, installs the stub's vectors and makes the hypervisor invisible to the lower modes.
@ In any other mode, does nothing.
@   clobbers: r4, flags; in HYP mode also r7
@   needs:    no stack
routine hyp_stub_setup
        test_for_hyp cpsr, r4
        movne   pc, lr

        adr     r7, hyp_stub_vector_table
        mcr     HVBAR(r7)

        mov     r7, #0                          @ no traps; HYP MMU and caches off
        mcr     HCR(r7)
        mcr     HCPTR(r7)
        mcr     HSTR(r7)
        mcr     HSCTLR(r7)

        mrc     HDCR(r7)
        and     r7, r7, #HDCR_HPMN
        mcr     HDCR(r7)

        mrc     SCTLR(r7)
        orr     r7, r7, #SCTLR_CP15BEN
        bic     r7, r7, #SCTLR_ITD | SCTLR_SED
        bic     r7, r7, #SCTLR_WXN | SCTLR_UWXN
        mcr     SCTLR(r7)

        mrc     MIDR(r7)                        @ the lower modes read the real identity
        mcr     VPIDR(r7)
        mrc     MPIDR(r7)
        mcr     VMPIDR(r7)

        mrc     ID_PFR1(r7)
        tst     r7, #ID_PFR1_GIC
        moveq   pc, lr

        mrc     ICC_HSRE(r7)
        orr     r7, r7, #ICC_HSRE_SRE | ICC_HSRE_ENABLE
        mcr     ICC_HSRE(r7)
        armv7   isb                             @ the write settles before it is read back
        mrc     ICC_HSRE(r7)
        tst     r7, #ICC_HSRE_SRE               @ secure firmware may have withheld it
        mov     r7, #0
        mcrne   ICH_HCR(r7)
        mov     pc, lr

@ Points HVBAR at another table. In HYP mode itself the HVC goes to that mode's own slot of the
@ table in force.
@   in:       r0 the table, at a multiple of 32
@   out:      r0 0
@   clobbers: r1
routine hyp_set_vector_base
        mov     r1, r0
        mov     r0, #request_set_vector_base
        armv7   hvc 0
        mov     pc, lr

@ Continues at an address in HYP mode.
@   in: r0 the address
routine hyp_restart_at
        mov     r1, r0
        mov     r0, #request_restart
        armv7   hvc 0

@ Serves an HVC from a lower mode.
@   in:    r0 request, r1 argument
@   out:   r0 0, or hyp_stub_error_code for an unknown request
@   needs: no stack, no memory
routine hyp_stub_handle_hvc
        cmp     r0, #request_restart
        moveq   pc, r1
        cmp     r0, #request_set_vector_base
        mcreq   HVBAR(r1)
        armv7   movwne r0, #:lower16:hyp_stub_error_code
        armv7   movtne r0, #:upper16:hyp_stub_error_code
        armv7   eret

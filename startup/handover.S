@ The two ends that face other software: the way out to the kernel, and the way in from the UEFI
@ stub. startup.h has both contracts.

#include "startup/assembly.inc"

        .equ    no_machine_number, 0xFFFFFFFF   @ only the device tree describes the machine

        .section .startup.handover, "ax"

        .balign 32
routine hyp_handover_vectors
        b       .                               @ unused
        b       .                               @ undefined instruction
        b       hyp_mmu_off_then_jump           @ HVC from HYP mode
        b       .                               @ prefetch abort
        b       .                               @ data abort
        b       jump_to_kernel                  @ HVC from a lower mode
        b       .                               @ IRQ
        b       .                               @ FIQ

@ Enters the kernel in the current mode.
@   in:    kernel_address, machine, boot_data
@   needs: MMU and data cache off
routine jump_to_kernel
        mov     r0, #0
        mov     r1, machine
        mov     r2, boot_data
        mov     pc, kernel_address

@ Enters the kernel from HYP mode, whose MMU turn_caches_off does not touch.
@   in:    kernel_address, machine, boot_data
@   needs: the kernel cleaned to memory
routine hyp_mmu_off_then_jump
        mrc     HSCTLR(r0)
        bic     r0, r0, #SCTLR_M | SCTLR_C
        mcr     HSCTLR(r0)
        armv7   isb                             @ the MMU is off before the kernel is fetched
        b       jump_to_kernel

@ Turns the caches off and enters the kernel, in HYP mode if the image was entered in it.
@ It stands here so that what runs with the MMU off is part of the stub entry's first clean.
@   in: kernel_address, machine, boot_data, the entry mode record
routine hand_over
        bl      turn_caches_off
        test_for_hyp spsr, r0
        bne     jump_to_kernel

        adr     r0, hyp_handover_vectors
        bl      hyp_set_vector_base             @ if this is HYP mode, the way to the kernel
        armv7   hvc 0
        b       .

@ The UEFI stub's entry.
@   in:    r0 kernel address, r1 device tree, r2 its size
@   needs: a mode that has an SPSR; MMU on or off
routine enter_from_uefi_stub
        mov     kernel_address, r0
        mov     boot_data, r1
        add     r5, r1, r2                      @ the tree's end

        @ In HYP mode the CP15 barriers obey HSCTLR, where firmware leaves them disabled.
        test_for_hyp cpsr, r0
        bne     .Lclean_own_code
        mrc     HSCTLR(r0)
        orr     r0, r0, #SCTLR_CP15BEN
        mcr     HSCTLR(r0)
        armv7   isb                             @ the bit takes effect before the first barrier

.Lclean_own_code:
        @ The firmware loaded this code through the caches, and it will run with them off.
        run_address r0, run_cpu_cache_op
        run_address r1, handover_end
        bl      clean_caches_range

        mrs     r0, cpsr
        msr     spsr_cxsf, r0
        test_for_hyp cpsr, r0
        beq     .Lin_hyp

        mrc     SCTLR(r0)
        tst     r0, #SCTLR_M
        orreq   kernel_address, kernel_address, #caches_never_on_flag
        b       .Lclean_tree

.Lin_hyp:
        mrc     HSCTLR(r0)
        tst     r0, #SCTLR_M
        beq     .Lin_hyp_with_mmu_off

        @ Stay in HYP mode, on the firmware's translation tables.
        bic     r0, r0, #SCTLR_TE
        mcr     HSCTLR(r0)
        adr     r0, hyp_handover_vectors
        mcr     HVBAR(r0)
        armv7   isb                             @ both take effect before any exception
        b       .Lclean_tree

.Lin_hyp_with_mmu_off:
        @ Our page table is for SVC mode, so go there as after a boot loader.
        mov     r9, kernel_address
        bl      hyp_stub_setup
        switch_to_svc
        mov     r0, #PSR_MODE_HYP
        msr     spsr_cxsf, r0
        orr     kernel_address, r9, #caches_never_on_flag

.Lclean_tree:
        mov     r0, boot_data
        mov     r1, r5
        bl      clean_caches_range              @ the kernel reads it with the data cache off

        reset_stack
        mov     machine, #no_machine_number
        b       fixup_and_unpack

@ The boot, from a boot loader's jump to the decoded kernel:
@
@   raw_entry          leave the entry mode, find RAM, turn the caches on if that is safe yet
@   restart_point      move the image if the kernel would overwrite it
@   fixup_and_unpack   rebase the GOT, clear the zero-initialised data, decode, clean
@   hand_over          caches off, into the kernel (handover.S)
@
@ The UEFI stub joins at fixup_and_unpack. Before that point neither the GOT nor the
@ zero-initialised data may be used. startup.h has the contracts at both ends.

#include "startup/assembly.inc"

        .equ    ram_start_mask, 0xF8000000      @ RAM is guessed to start at a multiple of 128 MiB
        .equ    headroom, 0x100000 + PAGE_TABLE_SIZE - 8
        .equ    copy_unit, 32

@ size := the kernel's decoded size. The word follows the XZ stream and may lie at any address.
@   clobbers: r0, r1
.macro read_unpacked_size size
        run_address r0, unpacked_size_word
        ldrb    \size, [r0]
        .irp    byte, 1, 2, 3
        ldrb    r1, [r0, #\byte]
        orr     \size, \size, r1, lsl #8 * \byte
        .endr
.endm

        .section .startup.raw_entry, "ax"

@ The boot loader's entry.
@   in:    r1 machine number, r2 boot data
@   needs: any mode, MMU and caches off, no stack
routine raw_entry
        @ FIQ mode has r8 to r14 of its own, so nothing goes there until the mode is SVC.
        mrs     r5, cpsr
        bl      hyp_stub_setup
        mov     machine, r1

        tst     r5, #PSR_MODE_PRIVILEGED
        bne     .Lprivileged
        mov     r0, #SEMIHOSTING_ENTER_SVC      @ only a debug agent can lift us out of user mode
        svc     #SEMIHOSTING_CALL
.Lprivileged:
        switch_to_svc
        msr     spsr_cxsf, r5
        mov     boot_data, r2

.Lfind_ram:
        reset_stack
        and     r0, pc, #ram_start_mask
        mov     r1, boot_data
        bl      validate_ram_start
        add     kernel_address, r0, #TEXT_OFFSET

.Ldecide_on_caches:
        @ The page table goes just below the kernel. While that could be inside the image, the
        @ caches have to wait.
        run_address r1, bss_end + headroom
        cmp     pc, kernel_address
        cmplo   kernel_address, r1
        orrlo   kernel_address, kernel_address, #caches_never_on_flag
        blhs    turn_caches_on
        b       restart_point

        .section .startup.restart_point, "ax"

kernel_end      .req r2
source          .req r5
displacement    .req r6                 @ how far the image moves
destination     .req r6                 @ in its place during the copy, which needs all others

@ Moves the image past the end of the decoded kernel if the two would overlap. The copy begins
@ here and resumes here; it finds no overlap, so the image moves at most once.
@   in: kernel_address, machine, boot_data, the entry mode record
routine restart_point
        reset_stack
        add     r0, sp, #ARENA_SIZE + PAGE_TABLE_SIZE
        cmp     kernel_address, r0
        bhs     fixup_and_unpack                @ kernel and page table lie above the arena

        read_unpacked_size r2
        add     kernel_end, kernel_address, r2
        run_address r0, fixup_and_unpack
        cmp     kernel_end, r0
        bls     fixup_and_unpack                @ the kernel ends below all that has still to run

.Lrelocate:
        @ Both ends are multiples of 32, so the HYP vector tables stay aligned.
        ldr     r0, =relocation_distance
        add     r0, kernel_end, r0
        bic     r0, r0, #0xFF                   @ where the copy begins
        adr     source, restart_point
        bic     source, source, #copy_unit - 1
        sub     displacement, r0, source

        test_for_hyp spsr, r0
        run_address r0, hyp_stub_vector_table
        add     r0, r0, displacement
        bleq    hyp_set_vector_base             @ now, for the copy may overwrite the old table

        run_address lr, image_end + copy_unit - 1
        bic     lr, lr, #copy_unit - 1
        add     destination, lr, displacement
.Lcopy_downwards:                               @ the destination lies above and may overlap
        ldmdb   lr!, {r0-r3, r9-r12}
        stmdb   destination!, {r0-r3, r9-r12}
        cmp     lr, source
        bhi     .Lcopy_downwards

        mov     r0, destination
        sub     displacement, destination, source
        add     r1, sp, displacement
        bl      clean_caches_range              @ instruction fetch has to see the copy
        adr     r0, restart_point
        add     pc, r0, displacement
        .ltorg

        .section .startup.fixup_and_unpack, "ax"

@ The tail that both entries share.
@   in:    kernel_address, machine, boot_data, the entry mode record
@   needs: sp at the stack top
routine fixup_and_unpack
        adr     r0, link_time_words
        ldm     r0, {r1, r2, r3, r5, r6}
        subs    r0, r0, r1                      @ where the image runs
        beq     .Lclear

        .irp    bound, r2, r3, r5, r6
        add     \bound, \bound, r0
        .endr
.Lrebase_next:
        ldr     r1, [r5]
        add     r1, r1, r0
        str     r1, [r5], #4
        cmp     r5, r6
        blo     .Lrebase_next

.Lclear:
        .irp    zero, r0, r1, r5, r6
        mov     \zero, #0
        .endr
.Lclear_next:                                   @ may run on into the stack, which is empty
        stm     r2!, {r0, r1, r5, r6}
        cmp     r2, r3
        blo     .Lclear_next

        tst     kernel_address, #caches_never_on_flag
        bic     kernel_address, kernel_address, #caches_never_on_flag
        blne    turn_caches_on

.Lunpack:
        mov     r0, kernel_address
        mov     r1, sp
        add     r2, sp, #ARENA_SIZE
        mov     r3, machine
        bl      unpack_kernel

        read_unpacked_size r2
        mov     r0, kernel_address
        add     r1, kernel_address, r2
        bl      clean_caches_range              @ the kernel starts with the data cache off
        b       hand_over

@ Apart from the GOT, the only link addresses in the program.
link_time_words:
        .word   link_time_words
        .word   bss_start, bss_end
        .word   got_start, got_end
link_time_words_end:

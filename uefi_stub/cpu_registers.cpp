/*
 * Reads single processor registers through inline assembly, with the CP15 operands taken from the
 * macros of startup/cpu.h.
 */
#include "uefi_stub/cpu_registers.h"

#include "startup/cpu.h"

// Variadic because the operand macro has been expanded by then and contains commas.
#define QUOTE(...) #__VA_ARGS__
#define MRC(operands) "mrc " QUOTE(operands)

uint32_t read_cpsr() {
    uint32_t value;
    asm volatile("mrs %0, cpsr" : "=r"(value));
    return value;
}

uint32_t read_sctlr() {
    // Tied to r0 because the instruction's text names that register.
    register uint32_t value asm("r0");
    asm volatile(MRC(SCTLR(r0)) : "=r"(value));
    return value;
}

uint32_t read_hsctlr() {
    register uint32_t value asm("r0");
    asm volatile(MRC(HSCTLR(r0)) : "=r"(value));
    return value;
}

uint32_t read_id_mmfr0() {
    register uint32_t value asm("r0");
    asm volatile(MRC(ID_MMFR0(r0)) : "=r"(value));
    return value;
}

/*
 * Records the processor's mode and control register before and after the exit from boot services
 * and refuses processors without LPAE. check_cpu_state allocates the record and publishes it as a
 * configuration table; record_cpu_state_after_exit fills in the second half through the shared
 * pointer. It may therefore run only after check_cpu_state has succeeded.
 */
#include "uefi_stub/cpu_state.h"

#include "startup/cpu.h"
#include "uefi_stub/console.h"
#include "uefi_stub/cpu_registers.h"
#include "uefi_stub/firmware.h"
#include "uefi_stub/kernel_tables.h"

namespace {

cpu_state_record* cpu_state_table;

bool is_hyp(uint32_t cpsr) {
    return (cpsr & PSR_MODE_MASK) == PSR_MODE_HYP;
}

uint32_t read_control_register(uint32_t cpsr) {
    // HYP mode has a control register of its own, so the mode decides which one is read.
    return is_hyp(cpsr) ? read_hsctlr() : read_sctlr();
}

// The field is signed: 8 and above are negative.
bool has_lpae() {
    const uint32_t vmsa = read_id_mmfr0() & ID_MMFR0_VMSA;
    return vmsa >= 5 && vmsa <= 7;
}

}  // namespace

EFI_STATUS check_cpu_state() {
    const uint32_t cpsr = read_cpsr();
    const uint32_t control = read_control_register(cpsr);
    log_message(LOG_INFO "Entering in %s mode with MMU %sabled\n", is_hyp(cpsr) ? "HYP" : "SVC",
                (control & SCTLR_M) != 0 ? "en" : "dis");

    EFI_STATUS status = alloc_pool(EfiLoaderData, sizeof *cpu_state_table, &cpu_state_table);
    if (status != EFI_SUCCESS) {
        log_message(LOG_ERROR "allocate_pool() failed\n");
        return status;
    }
    cpu_state_table->cpsr_before = cpsr;
    cpu_state_table->sctlr_before = control;

    status = install_config_table(CPU_STATE_TABLE_GUID, cpu_state_table);
    if (status != EFI_SUCCESS) {
        log_message(LOG_ERROR "install_configuration_table() failed\n");
        free_pool(cpu_state_table);
        return status;
    }

    if (!has_lpae()) {
        log_message(LOG_ERROR "This LPAE kernel is not supported by your CPU\n");
        // A null table removes the entry. This must come before the release, or the firmware's
        // list would point to freed memory.
        install_config_table(CPU_STATE_TABLE_GUID, nullptr);
        free_pool(cpu_state_table);
        return EFI_UNSUPPORTED;
    }
    return EFI_SUCCESS;
}

void record_cpu_state_after_exit() {
    // Read afresh, since the mode may differ from the one at entry. Only memory is written here,
    // as boot services are gone.
    const uint32_t cpsr = read_cpsr();
    cpu_state_table->cpsr_after = cpsr;
    cpu_state_table->sctlr_after = read_control_register(cpsr);
}

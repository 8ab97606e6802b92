// The demo kernel: reports what it was handed and powers the machine off.
#include <cstdint>

#include "demo_kernel/host.h"
#include "demo_kernel/uefi_report.h"
#include "startup/cpu.h"
#include "uefi_stub/address.h"
#include "uefi_stub/cpu_registers.h"

extern "C" {
extern const uint8_t start[];
extern const uint32_t program_end[];  // the build appends the CRC-32 of all before it
}

namespace {

bool is_intact() {
    uint32_t crc = UINT32_MAX;
    for (uint32_t address = address_of(start); address != address_of(program_end); ++address) {
        crc ^= *pointer_to<const uint8_t>(address);
        for (int bit = 0; bit < 8; ++bit) {
            crc = crc >> 1 ^ (crc & 1) * 0xEDB88320;
        }
    }
    return ~crc == program_end[0];
}

const char* on_or_off(uint32_t bit) {
    return bit != 0 ? "on" : "off";
}

}  // namespace

extern "C" [[noreturn]] void kernel_main(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t cpsr) {
    const uint32_t mode = cpsr & PSR_MODE_MASK;
    const char* mode_name = mode == PSR_MODE_HYP ? "HYP" : mode == PSR_MODE_SVC ? "SVC" : "other";
    const uint32_t control = read_sctlr() | (mode == PSR_MODE_HYP ? read_hsctlr() : 0);
    const bool intact = is_intact();

    print("demo kernel at 0x%08x, its bytes %s\n", address_of(start),
          intact ? "intact" : "DAMAGED");
    print("  r0 0x%08x, r1 0x%08x, r2 0x%08x\n", r0, r1, r2);
    print("  %s mode, IRQ %s, FIQ %s, aborts %s\n", mode_name, on_or_off(~cpsr & PSR_MASK_IRQ),
          on_or_off(~cpsr & PSR_MASK_FIQ), on_or_off(~cpsr & PSR_MASK_ABORT));
    print("  MMU %s, data cache %s, instruction cache %s\n", on_or_off(control & SCTLR_M),
          on_or_off(control & SCTLR_C), on_or_off(control & SCTLR_I));

    // Only without a machine number is r2 sure to be a device tree.
    if (r1 == UINT32_MAX) {
        report_uefi_findings(pointer_to<const void>(r2));
    }
    power_off(intact);
}

// The configuration table that tells the kernel in what state the firmware left the processor.
#pragma once

#include "uefi_stub/efi/base.h"

// Reports and records the state at entry, and refuses a processor that the kernel cannot run on.
[[nodiscard]] EFI_STATUS check_cpu_state();

// Completes the record. It calls no firmware service, and check_cpu_state must have succeeded.
void record_cpu_state_after_exit();

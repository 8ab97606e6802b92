// The processor's registers, as far as C++ reads them.
#pragma once

#include <cstdint>

uint32_t read_cpsr();
uint32_t read_sctlr();
uint32_t read_hsctlr();  // HYP mode only
uint32_t read_id_mmfr0();

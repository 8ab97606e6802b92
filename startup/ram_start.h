#pragma once

#include <cstdint>

// The first cell of a property of the root node, or 1 if there is none.
uint32_t read_root_cells(const void* tree, const char* name);

// Where RAM starts: the guess if the tree's memory contains it, otherwise the lowest memory rounded
// up to 2 MiB. `tree` is the boot loader's r2 and may be anything; every doubt yields the guess.
extern "C" uint32_t validate_ram_start(uint32_t guess, const void* tree);

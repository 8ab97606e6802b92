// The decoder's memory: blocks from a bump pointer, all given back at once.
#pragma once

#include <cstdint>

#include "startup/got.h"

extern "C" {

IN_GOT extern uintptr_t arena_start;
IN_GOT extern uintptr_t arena_end;   // exclusive; 0 for no limit
IN_GOT extern uintptr_t arena_next;  // 0 until the first request
IN_GOT extern int32_t arena_live_blocks;

// A block aligned to four bytes, or null, in which case nothing has changed. The arena's last byte
// is never handed out.
void* arena_alloc(int32_t size);

// Counts a block as released. The last release rewinds the arena.
void arena_free(void* block);
}

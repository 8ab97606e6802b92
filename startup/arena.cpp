/*
 * Hands out blocks by moving arena_next upwards from arena_start, which must be set first; the
 * count of live blocks tells arena_free when to rewind.
 */
#include "startup/arena.h"

#include "runtime/alignment.h"

uintptr_t arena_start;
uintptr_t arena_end;
uintptr_t arena_next;
int32_t arena_live_blocks;

void* arena_alloc(int32_t size) {
    if (size < 0) {
        return nullptr;
    }
    const uintptr_t block = round_up(arena_next != 0 ? arena_next : arena_start, 4);
    const uintptr_t end = block + static_cast<uintptr_t>(size);
    // An end below block means that the addition wrapped.
    if (end < block || (arena_end != 0 && end >= arena_end)) {
        return nullptr;
    }
    arena_next = end;
    ++arena_live_blocks;
    return reinterpret_cast<void*>(block);
}

void arena_free(void* /*block*/) {
    if (--arena_live_blocks == 0) {
        arena_next = arena_start;
    }
}

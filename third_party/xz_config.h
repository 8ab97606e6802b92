// XZ Embedded's configuration. It is included ahead of the library's files, and its guard keeps the
// library's own sample configuration out.
#ifndef XZ_CONFIG_H
#define XZ_CONFIG_H

#define XZ_DEC_SINGLE  // one call, with the output as the dictionary
#define XZ_DEC_ARM

#include <stdbool.h>
#include <string.h>
#include <xz.h>

#include "runtime/unaligned.h"

// The program that links the decoder supplies its memory.
void* arena_alloc(int32_t size);
void arena_free(void* block);

#define kmalloc(size, flags) arena_alloc(size)
#define kfree(block) arena_free(block)
#define vmalloc(size) NULL  // for a dictionary, which single-call mode does without
#define vfree(block) ((void)0)

#define memeq(a, b, size) (memcmp(a, b, size) == 0)
#define memzero(block, size) memset(block, 0, size)
#define min(a, b) ((a) < (b) ? (a) : (b))
#define min_t(type, a, b) min((type)(a), (type)(b))
#define get_le32 load_le32

#undef __always_inline
#define __always_inline inline __attribute__((always_inline))
#define NOINLINE __attribute__((noinline))
#define noinline_for_stack NOINLINE

#endif

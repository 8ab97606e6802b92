#pragma once

// Whether libfdt can walk a device tree from outside without faulting or going round for ever.
// `tree` is word-aligned and begins with the magic; its total size is taken at its word.
[[nodiscard]] bool is_safe_to_walk(const void* tree);

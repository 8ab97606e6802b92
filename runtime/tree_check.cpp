// Runs before the GOT is rebased and the zero-initialised data is cleared: no globals here.
#include "runtime/tree_check.h"

#include "third_party/libfdt.h"

namespace {

// fdt_next_tag adds a property's length before it tests anything, and the sum may wrap.
bool is_overlong_property(const void* tree, int offset) {
    const auto* tag_and_length =
        static_cast<const fdt32_t*>(fdt_offset_ptr(tree, offset, 2 * sizeof(fdt32_t)));
    if (tag_and_length == nullptr || fdt32_ld(&tag_and_length[0]) != FDT_PROP) {
        return false;
    }
    const int value = offset + int{sizeof(struct fdt_property)};
    return fdt_offset_ptr(tree, value, fdt32_ld(&tag_and_length[1])) == nullptr;
}

}  // namespace

bool is_safe_to_walk(const void* tree) {
    // Asking for the root walks nothing, but tests the address, the version and the total size.
    // fdt_check_header would refuse some valid trees of version 2, whose header is shorter.
    if (fdt_path_offset(tree, "/") < 0) {
        return false;
    }
    // libfdt reads both blocks with aligned loads.
    if (fdt_off_dt_struct(tree) % sizeof(fdt32_t) != 0 ||
        fdt_off_mem_rsvmap(tree) % sizeof(fdt64_t) != 0) {
        return false;
    }
    int offset = 0;
    do {
        if (is_overlong_property(tree, offset)) {
            return false;
        }
    } while (fdt_next_tag(tree, offset, &offset) != FDT_END);
    return offset >= 0;  // it holds an error if the block broke off before its end tag
}

/*
 * Builds flattened device trees from nested nodes and reads properties back, by way of libfdt.
 * flatten() uses the sequential writer, whose calls must come in a fixed order: create,
 * reservations, nodes, finish. Errors while writing become exceptions, whereas property() answers
 * with an empty optional when it finds nothing.
 */
#include "tests/support/tree.h"

#include "third_party/libfdt.h"

namespace {

void check(int result) {
    if (result < 0) {
        throw std::runtime_error("libfdt error " + std::to_string(result));
    }
}

void add(void* tree, const node& one) {
    check(fdt_begin_node(tree, one.name.c_str()));
    // The format wants a node's properties ahead of its subnodes, so this loop has to come first.
    for (const auto& [name, value] : one.properties) {
        check(fdt_property(tree, name.c_str(), value.data(), static_cast<int>(value.size())));
    }
    for (const node& child : one.children) {
        add(tree, child);
    }
    check(fdt_end_node(tree));
}

}  // namespace

bytes cells(std::initializer_list<uint32_t> values) {
    bytes result;
    for (const uint32_t value : values) {
        result += bytes_of(cpu_to_fdt32(value));
    }
    return result;
}

bytes text_value(const std::string& text) {
    return text + '\0';
}

bytes flatten(const node& root, int reservations) {
    bytes tree(3 << 20, '\0');
    check(fdt_create(tree.data(), static_cast<int>(tree.size())));
    for (int i = 1; i <= reservations; ++i) {
        // The first entry covers 0x10000 to 0x10FFF, and the second starts at 0x20000.
        check(fdt_add_reservemap_entry(tree.data(), uint64_t{0x10000} * i, 0x1000));
    }
    check(fdt_finish_reservemap(tree.data()));
    add(tree.data(), root);
    check(fdt_finish(tree.data()));
    // fdt_finish has set the total size to what was used, so the rest of the 3 MiB buffer is
    // dropped.
    return tree.substr(0, fdt_totalsize(tree.data()));
}

node memory_node(const bytes& reg) {
    return {"memory", {{"device_type", text_value("memory")}, {"reg", reg}}};
}

bytes tree_with_memory(uint32_t base, uint32_t size) {
    return flatten({.children = {memory_node(cells({base, size}))}});
}

bytes with_property_length(bytes tree, const std::string& name, uint32_t length) {
    const int memory = fdt_path_offset(tree.data(), "/memory");
    check(memory);
    // Only the length word changes: the value and all that follows stay where they are, so the
    // tree may contradict itself. The property must exist.
    fdt_get_property_w(tree.data(), memory, name.c_str(), nullptr)->len = cpu_to_fdt32(length);
    return tree;
}

std::optional<bytes> property(const void* tree, const std::string& path, const std::string& name) {
    int length = 0;
    const void* value =
        fdt_getprop(tree, fdt_path_offset(tree, path.c_str()), name.c_str(), &length);
    // A missing node ends here too, since fdt_getprop rejects the negative offset. A property
    // without a value gives an empty string instead.
    if (value == nullptr) {
        return std::nullopt;
    }
    return bytes(static_cast<const char*>(value), length);
}

uint64_t chosen_number(const void* tree, const std::string& name, size_t size) {
    const bytes value = property(tree, "/chosen", name).value_or("");
    if (value.size() != size) {
        throw std::runtime_error(name + " has " + std::to_string(value.size()) + " bytes");
    }
    uint64_t number = 0;
    for (const char byte : value) {
        // The cast prevents sign extension where char is signed: the bytes 12 80 give 0x1280.
        number = number << 8 | static_cast<uint8_t>(byte);
    }
    return number;
}

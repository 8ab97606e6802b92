// Device trees, made and read.
#pragma once

#include <optional>
#include <vector>

#include "tests/support/bytes.h"

struct node {
    std::string name;
    std::vector<std::pair<std::string, bytes>> properties;
    std::vector<node> children;
};

bytes cells(std::initializer_list<uint32_t> values);

// With its NUL.
bytes text_value(const std::string& text);

bytes flatten(const node& root, int reservations = 0);

node memory_node(const bytes& reg);

// A tree with one range of memory.
bytes tree_with_memory(uint32_t base, uint32_t size);

// A copy of a tree with another length word in a property of its node /memory.
bytes with_property_length(bytes tree, const std::string& name, uint32_t length);

std::optional<bytes> property(const void* tree, const std::string& path, const std::string& name);

// A property of /chosen as a big-endian number. Throws unless it has that many bytes.
uint64_t chosen_number(const void* tree, const std::string& name, size_t size);

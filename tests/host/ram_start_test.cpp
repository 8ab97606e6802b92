#include "startup/ram_start.h"

#include <gtest/gtest.h>

#include "tests/support/tree.h"

namespace {

constexpr uint32_t guess = 0x80000000;

node root(uint32_t address_cells, uint32_t size_cells, std::initializer_list<uint32_t> reg) {
    return {"",
            {{"#address-cells", cells({address_cells})}, {"#size-cells", cells({size_cells})}},
            {memory_node(cells(reg))}};
}

node with_usable_memory(const bytes& usable) {
    node memory = memory_node(cells({0x10000000, 0x1000}));
    memory.properties.emplace_back("pelmor,usable-memory", usable);
    return {.children = {memory}};
}

TEST(RamStart, KeepsOrCorrectsTheGuess) {
    const node low = memory_node(cells({0x10000000, 0x1000}));
    const struct {
        const char* what;
        node tree;
        uint32_t expected;
    } rows[] = {
        {"contained", root(1, 1, {0x70000000, 0x10000001}), guess},
        {"ends at the guess", root(1, 1, {0x70000000, 0x10000000}), 0x70000000},
        {"rounded up", root(1, 1, {0x80100000, 0x1000000}), 0x80200000},
        {"the lowest entry", root(1, 1, {0x30000000, 1, 0x20000000, 1, 0x40000000, 1}), 0x20000000},
        {"base 0", root(1, 1, {0, 0x1000}), 0},
        {"rounding would wrap", root(1, 1, {0xFFE00001, 0x1000}), guess},
        {"an empty range", root(1, 1, {0x10000000, 0}), guess},
        {"a partial entry", root(1, 1, {0x20000000, 1, 0x10000000}), 0x20000000},
        {"above 4 GiB", root(2, 2, {1, 0, 0, 0x1000, 0, 0x20000000, 0, 1}), 0x20000000},
        {"a size of 4 GiB", root(1, 2, {0x40000000, 1, 0}), guess},
        {"a size of all ones", root(1, 2, {0x40000000, ~0U, ~0U}), guess},
        {"too many cells", root(3, 1, {0, 0, 0x10000000, 1}), guess},
        {"no cells", root(0, 0, {0x10000000, 1}), guess},
        {"no size cells", root(1, 0, {0x10000000, 1}), guess},
        {"a short count is 1", {"", {{"#address-cells", "\2"}}, {low}}, 0x10000000},
        {"a later node contains it", {.children = {low, memory_node(cells({guess, 1}))}}, guess},
        {"a nested node", {.children = {{"bus", {}, {low}}}}, 0x10000000},
        {"not memory", {.children = {{"memory", {{"reg", cells({0x10000000, 1})}}}}}, guess},
        {"usable memory wins", with_usable_memory(cells({0x20000000, 1})), 0x20000000},
        {"even when it is empty", with_usable_memory(""), guess},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(hex(validate_ram_start(guess, flatten(row.tree).data())), hex(row.expected))
            << row.what;
    }
}

TEST(RamStart, ReadsNothingThatIsNotATree) {
    const bytes tree = tree_with_memory(0x10000000, 0x1000);
    const bytes other = "\xD0\x0D\xFE\xEE" + tree.substr(4);
    EXPECT_EQ(validate_ram_start(guess, other.data()), guess);
    EXPECT_EQ(validate_ram_start(guess, nullptr), guess);
    EXPECT_EQ(validate_ram_start(guess, reinterpret_cast<const void*>(2)), guess);
}

}  // namespace

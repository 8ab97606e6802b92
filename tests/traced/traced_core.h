// A core that runs the shipped bytes and records what no emulator models. CP15 operations are
// written down and stepped over, so the MMU stays off and the core can claim any identity. HYP mode
// is played as far as the start-up code can tell: the mode field, HVC and ERET.
#pragma once

#include <unicorn/unicorn.h>

#include <functional>
#include <set>

#include "tests/support/image.h"

inline constexpr uint32_t cortex_a7 = 0x410FC075;

using trace = std::vector<std::string>;

class traced_core {
public:
    explicit traced_core(uint32_t midr = cortex_a7, uint32_t base = 0x42000000,
                         const packed_image& image = demo_image());
    ~traced_core();
    traced_core(const traced_core&) = delete;
    traced_core& operator=(const traced_core&) = delete;

    // A symbol's run address, before any relocation.
    [[nodiscard]] uint32_t at(const std::string& symbol) const { return base_ + image_[symbol]; }

    [[nodiscard]] uint32_t get(int number) const;
    void set(int number, uint32_t value);

    void write(uint32_t address, const bytes& data);
    [[nodiscard]] bytes read(uint32_t address, size_t size) const;

    // Runs until `end` or a branch to itself, and tells where it stopped.
    uint32_t run(uint32_t start, uint32_t end);

    // Calls a routine with every other register marked. Returns those that it changed.
    std::set<int> call(const std::string& routine, const std::map<int, uint32_t>& arguments = {});

    // What reads return; writes land here too. Names are those of the architecture manual.
    std::map<std::string, uint32_t> cp15;
    bool in_hyp = false;
    int dirty_lines = 0;  // for the test-and-clean operation

    // Writes to registers as "SCTLR=0x1005", other operations by their names alone.
    trace operations;
    std::vector<uint32_t> loads;
    std::vector<uint32_t> stores;

    // Called before the instruction at an address.
    std::map<uint32_t, std::function<void()>> watches;

private:
    void before_instruction(uint32_t address);
    void coprocessor_operation(uint32_t instruction);
    void jump(uint32_t address);

    const packed_image& image_;
    uint32_t base_;
    char* memory_;
    uc_engine* engine_ = nullptr;
    uint32_t hyp_return_ = 0;
    uint32_t end_ = 0;
    uint64_t steps_ = 0;
};

inline constexpr int sp = 13;
inline constexpr int lr = 14;
inline constexpr int pc = 15;
inline constexpr int cpsr = 16;

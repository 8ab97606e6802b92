/*
 * Runs ARM code in Unicorn over a flat 4 GiB block of host memory and steps in before each
 * instruction. A test seeds registers, cp15 and watches, then starts run or call; the code hook
 * passes each address to before_instruction, which stops the run, fires a watch or plays an
 * instruction itself. CP15 accesses go on to coprocessor_operation, which looks them up in a
 * table, while a second hook logs loads and stores. These logs grow from run to run, as nothing
 * here clears them.
 */
#include "tests/traced/traced_core.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <utility>

namespace {

constexpr size_t address_space = size_t{1} << 32;
// Nothing is executed here: the run stops as soon as the core arrives.
constexpr uint32_t return_address = 0xE0000000;

struct operation {
    unsigned crn, opc1, crm, opc2;
    const char* name;
    bool has_value;
};

// A protection unit's cacheable and bufferable bits have the encodings of TTBR0, TTBR1 and DACR.
constexpr operation known_operations[] = {
    {0, 0, 0, 0, "MIDR", true},
    {0, 0, 0, 1, "CTR", true},
    {0, 0, 0, 5, "MPIDR", true},
    {0, 0, 1, 1, "ID_PFR1", true},
    {0, 0, 1, 4, "ID_MMFR0", true},
    {0, 0, 1, 5, "ID_MMFR1", true},
    {1, 0, 0, 0, "SCTLR", true},
    {2, 0, 0, 0, "TTBR0", true},
    {2, 0, 0, 1, "TTBR1", true},
    {2, 0, 0, 2, "TTBCR", true},
    {3, 0, 0, 0, "DACR", true},
    {5, 0, 0, 0, "D-access", true},
    {5, 0, 0, 1, "I-access", true},
    {6, 0, 7, 0, "D-region7", true},
    {6, 0, 7, 1, "I-region7", true},
    {7, 0, 0, 0, "inv-v3", false},
    {7, 0, 5, 0, "inv-I", false},
    {7, 0, 5, 4, "CP15ISB", false},
    {7, 0, 5, 6, "BPIALL", false},
    {7, 0, 6, 0, "inv-D", false},
    {7, 0, 7, 0, "inv-both", false},
    {7, 0, 10, 4, "DSB", false},
    {7, 0, 14, 0, "clean-D", false},
    {7, 0, 14, 1, "clean-line", true},
    {7, 0, 14, 2, "clean-index", true},
    {7, 0, 14, 3, "test-clean", false},
    {7, 0, 15, 0, "clean-unified", false},
    {8, 0, 7, 0, "TLBIALL", false},
    {0, 4, 0, 0, "VPIDR", true},
    {0, 4, 0, 5, "VMPIDR", true},
    {1, 4, 0, 0, "HSCTLR", true},
    {1, 4, 1, 0, "HCR", true},
    {1, 4, 1, 1, "HDCR", true},
    {1, 4, 1, 2, "HCPTR", true},
    {1, 4, 1, 3, "HSTR", true},
    {12, 4, 0, 0, "HVBAR", true},
    {12, 4, 9, 5, "ICC_HSRE", true},
    {12, 4, 11, 0, "ICH_HCR", true},
};

unsigned field(uint32_t instruction, int lowest, int bits) {
    // Takes fewer than 32 bits, since a shift by 32 is undefined. With lowest 16 and bits 4,
    // 0xEE110F10 gives 1.
    return instruction >> lowest & ((1U << bits) - 1);
}

int register_id(int number) {
    // Numbers 13 to 16 need a table, because Unicorn does not number these registers in sequence
    // after r12.
    constexpr int special[] = {UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_PC, UC_ARM_REG_CPSR};
    return number < sp ? UC_ARM_REG_R0 + number : special[number - sp];
}

bool condition_holds(uint32_t instruction, uint32_t flags) {
    // Bit 30 is the Z flag. Only EQ, NE and "always" are modelled; another condition fails the
    // test and counts as not met.
    const bool zero = field(flags, 30, 1) != 0;
    switch (field(instruction, 28, 4)) {
    case 0x0:
        return zero;
    case 0x1:
        return !zero;
    case 0xE:
        return true;
    default:
        ADD_FAILURE() << "a condition that is not modelled: " << hex(instruction);
        return false;
    }
}

}  // namespace

// Unicorn keeps a little memory when code has overwritten code.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libunicorn";
}

// Keeps only a reference to the image, which must therefore outlive the core. A CP15 register that
// is neither listed here nor set by a test reads as 0.
traced_core::traced_core(uint32_t midr, uint32_t base, const packed_image& image)
    : cp15{{"MIDR", midr}, {"CTR", 0x84448003}, {"ID_MMFR0", 5}},
      image_(image),
      base_(base),
      memory_(static_cast<char*>(mmap(nullptr, address_space, PROT_READ | PROT_WRITE,
                                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))) {
    // MAP_NORESERVE lets the whole address space be mapped, with pages taking up memory only when
    // touched.
    if (memory_ == MAP_FAILED || uc_open(UC_ARCH_ARM, UC_MODE_ARM, &engine_) != UC_ERR_OK) {
        throw std::runtime_error("cannot create the core");
    }
    // Guest address a is memory_ + a, which is why read and write can go around the emulator.
    for (const size_t half : {size_t{0}, address_space / 2}) {
        uc_mem_map_ptr(engine_, half, address_space / 2, UC_PROT_ALL, memory_ + half);
    }

    const uc_cb_hookcode_t on_code = [](uc_engine*, uint64_t address, uint32_t, void* self) {
        static_cast<traced_core*>(self)->before_instruction(static_cast<uint32_t>(address));
    };
    const uc_cb_hookmem_t on_data = [](uc_engine*, uc_mem_type type, uint64_t address, int size,
                                       int64_t, void* self) {
        // With the MMU off, a real core faults on unaligned accesses, so a 4-byte access at 0x1002
        // fails the test here.
        if (address % size != 0) {
            ADD_FAILURE() << "unaligned access to " << hex(address);
        }
        auto* core = static_cast<traced_core*>(self);
        (type == UC_MEM_WRITE ? core->stores : core->loads)
            .push_back(static_cast<uint32_t>(address));
    };
    uc_hook hook = 0;
    // A range whose begin, 1, lies above its end, 0, makes Unicorn call the hook for all
    // addresses.
    uc_hook_add(engine_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), this, 1, 0);
    uc_hook_add(engine_, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                reinterpret_cast<void*>(on_data), this, 1, 0);

    // The zero-initialised data, the stack and the arena start out as junk.
    write(base, image.file + bytes(image["memory_end"] - image.file.size(), '\xA5'));
}

traced_core::~traced_core() {
    // The engine works directly on the mapped block, so it is closed before the block goes.
    uc_close(engine_);
    munmap(memory_, address_space);
}

uint32_t traced_core::get(int number) const {
    uint32_t value = 0;
    uc_reg_read(engine_, register_id(number), &value);
    return value;
}

void traced_core::set(int number, uint32_t value) {
    uc_reg_write(engine_, register_id(number), &value);
}

// Bypasses the memory hook, so what a test writes does not appear in stores. There is no bounds
// check.
void traced_core::write(uint32_t address, const bytes& data) {
    data.copy(memory_ + address, data.size());
}

bytes traced_core::read(uint32_t address, size_t size) const {
    return {memory_ + address, size};
}

uint32_t traced_core::run(uint32_t start, uint32_t end) {
    end_ = end;
    steps_ = 0;
    // The odd end address is never reached in ARM state, so before_instruction decides where to
    // stop. That happens before the instruction at the end address is executed, and pc still
    // points to it.
    const uc_err error = uc_emu_start(engine_, start, address_space - 1, 0, 0);
    EXPECT_EQ(error, UC_ERR_OK) << uc_strerror(error) << " at " << hex(get(pc));
    return get(pc);
}

std::set<int> traced_core::call(const std::string& routine,
                                const std::map<int, uint32_t>& arguments) {
    std::map<int, uint32_t> before = arguments;
    before[lr] = return_address;
    // Registers without an argument get distinct markers, such as 0xD0D0D000 for r0 and 0xD0D0D0D0
    // for sp; emplace leaves given arguments alone. The stack pointer is only a marker too unless
    // the caller passes one.
    for (int number = 0; number <= lr; ++number) {
        before.emplace(number, 0xD0D0D000 + 16 * number);
        set(number, before[number]);
    }
    // The mode, the Thumb bit and the interrupt masks must survive a call; the condition flags may
    // change.
    const uint32_t mode_and_masks = get(cpsr) & 0x1FF;
    EXPECT_EQ(run(at(routine), return_address), return_address) << routine << " did not return";
    EXPECT_EQ(get(cpsr) & 0x1FF, mode_and_masks);

    std::set<int> changed;
    for (const auto& [number, value] : before) {
        // A register that was overwritten with its old value does not count as changed.
        if (get(number) != value) {
            changed.insert(number);
        }
    }
    return changed;
}

// Called from within the code hook: changing pc there makes Unicorn go on at the new address
// without executing the current instruction.
void traced_core::jump(uint32_t address) {
    set(pc, address);
}

void traced_core::before_instruction(uint32_t address) {
    constexpr uint32_t branch_to_itself = 0xEAFFFFFE;
    constexpr uint64_t most_steps = 100'000'000;
    uint32_t instruction = 0;
    std::memcpy(&instruction, memory_ + address, sizeof instruction);

    // The stop comes before the watches, so a watch on the end address does not fire. Reaching the
    // step limit reports nothing by itself; it shows only in the address that run returns.
    if (address == end_ || instruction == branch_to_itself || ++steps_ > most_steps) {
        uc_emu_stop(engine_);
        return;
    }
    if (const auto watch = watches.find(address); watch != watches.end()) {
        watch->second();
    }

    if ((instruction & 0x0F000F10) == 0x0E000F10) {  // MCR or MRC
        // The mask above ignores the condition field, so it is tested here. The instruction is
        // stepped over whether the condition holds or not.
        if (condition_holds(instruction, get(cpsr))) {
            coprocessor_operation(instruction);
        }
        jump(address + 4);
    } else if (instruction == 0xF57FF06F) {
        // There is no jump here, so the emulator still executes the barrier itself. In the next
        // case, MRS in HYP mode, only the mode field is replaced: a CPSR of 0x1D3 reads as 0x1DA.
        operations.emplace_back("ISB");
    } else if (in_hyp && (instruction & 0xFFFF0FFF) == 0xE10F0000) {  // MRS from CPSR
        set(static_cast<int>(field(instruction, 12, 4)), (get(cpsr) & ~0x1FU) | 0x1A);
        jump(address + 4);
    } else if ((instruction & 0xFFFFFFF0) == 0xE12EF300) {  // MSR to ELR_hyp
        hyp_return_ = get(static_cast<int>(field(instruction, 0, 4)));
        jump(address + 4);
    } else if (instruction == 0xE1400070) {  // HVC
        hyp_return_ = address + 4;
        // The exchange enters HYP mode and yields the mode before it: an HVC from HYP takes the
        // vector at 0x08, one from another mode that at 0x14.
        jump(cp15["HVBAR"] + (std::exchange(in_hyp, true) ? 0x08 : 0x14));
    } else if (instruction == 0xE160006E) {  // ERET
        in_hyp = false;
        jump(hyp_return_);
    }
}

void traced_core::coprocessor_operation(uint32_t instruction) {
    // Matches all four selector fields. 0xEE110F10 has CRn 1 and zeros elsewhere, which is SCTLR.
    const auto* known = std::ranges::find_if(known_operations, [=](const operation& one) {
        return one.crn == field(instruction, 16, 4) && one.opc1 == field(instruction, 21, 3) &&
               one.crm == field(instruction, 0, 4) && one.opc2 == field(instruction, 5, 3);
    });
    if (known == std::end(known_operations)) {
        ADD_FAILURE() << "an unknown operation: " << hex(instruction);
        return;
    }

    const std::string name = known->name;
    const auto operand = static_cast<int>(field(instruction, 12, 4));
    // Bit 20 tells a write (0) from a read (1). Writes are logged, while ordinary reads only fetch
    // the value from cp15 and leave no trace.
    if (field(instruction, 20, 1) == 0) {
        cp15[name] = get(operand);
        operations.push_back(known->has_value ? name + "=" + hex(get(operand)) : name);
    } else if (operand == pc) {  // into the flags: Z says that the cache is clean
        operations.push_back(name);
        // With dirty_lines at 2, two operations report a dirty cache and the third sets Z. The
        // count then goes on below zero, so the cache stays clean until a test sets it again.
        const uint32_t flags = dirty_lines-- > 0 ? 0 : 1U << 30;
        set(cpsr, (get(cpsr) & 0x0FFFFFFF) | flags);
    } else {
        set(operand, cp15[name]);
    }
}

// One run of QEMU. Its RAM is shared with the test, starts out as junk, and can be read afterwards.
#pragma once

#include "tests/support/image.h"

inline constexpr char junk = '\xA5';

class machine {
public:
    machine(uint32_t ram_start, uint32_t mebibytes);
    ~machine();
    machine(const machine&) = delete;
    machine& operator=(const machine&) = delete;

    void write(uint64_t address, const bytes& data);
    [[nodiscard]] std::string_view read(uint64_t address, size_t size) const;

    // Runs until the guest powers off. `board` is the value of -M.
    void run(const std::string& board, const command& arguments);

    // Checks the demo kernel's report, and its bytes in RAM, against the hand-over contract.
    void expect_kernel(const bytes& kernel, const std::string& mode) const;

    // The hexadecimal number that follows a text in the console output.
    [[nodiscard]] uint32_t number_after(const std::string& text) const;

    [[nodiscard]] uint32_t kernel_address() const { return number_after("demo kernel at "); }
    [[nodiscard]] uint32_t r1() const { return number_after(", r1 "); }
    [[nodiscard]] uint32_t r2() const { return number_after(", r2 "); }

    scratch_folder folder;
    std::string console;  // without carriage returns

private:
    uint32_t ram_start_;
    size_t size_;
    int file_;
    char* ram_;
};

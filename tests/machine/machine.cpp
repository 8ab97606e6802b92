/*
 * Runs QEMU on RAM that the test process shares with it. The constructor creates an anonymous
 * file, maps it and fills the likely work areas with junk; run() hands the same file to QEMU as
 * the guest's memory and keeps the console output. Images therefore go in with write() before
 * run(), and afterwards read() and expect_kernel() show what the guest left behind.
 */
#include "tests/machine/machine.h"

#include <gmock/gmock.h>
#include <sys/mman.h>
#include <unistd.h>

#include <iostream>

using testing::HasSubstr;

// The size is widened before the shift, so that 4096 MiB would not wrap to 0.
machine::machine(uint32_t ram_start, uint32_t mebibytes)
    : ram_start_(ram_start), size_(size_t{mebibytes} << 20), file_(memfd_create("ram", 0)) {
    // The new file is empty, and touching a mapping beyond the end of its file is fatal, so it
    // gets its size first.
    if (ftruncate(file_, static_cast<off_t>(size_)) != 0) {
        throw std::runtime_error("cannot create the machine's RAM");
    }
    ram_ = static_cast<char*>(mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, file_, 0));

    // Kernels go to the bottom and firmware works at the top. The rest costs nothing while
    // untouched.
    const size_t used = std::min<size_t>(size_ / 2, 96 << 20);
    // With 128 MiB the two areas are 64 MiB each and cover everything; with 2048 MiB they are 96
    // MiB at either end.
    std::memset(ram_, junk, used);
    std::memset(ram_ + size_ - used, junk, used);
}

machine::~machine() {
    munmap(ram_, size_);
    close(file_);
}

void machine::write(uint64_t address, const bytes& data) {
    // Goes through read() for its bounds check. The cast is allowed because the memory behind the
    // view is not const.
    data.copy(const_cast<char*>(read(address, data.size()).data()), data.size());
}

std::string_view machine::read(uint64_t address, size_t size) const {
    // A range may end exactly at the end of RAM.
    if (address < ram_start_ || address - ram_start_ + size > size_) {
        throw std::out_of_range(hex(address) + " is not in RAM");
    }
    return {ram_ + (address - ram_start_), size};
}

void machine::run(const std::string& board, const command& arguments) {
    const std::string size = std::to_string(size_ >> 20) + "M";
    // QEMU opens the RAM by way of /proc/self/fd. That works because the child inherits the
    // descriptor: memfd_create was not asked for close-on-exec.
    const command line = command{"qemu-system-arm",
                                 "-M",
                                 board + ",memory-backend=ram",
                                 "-m",
                                 size,
                                 "-object",
                                 "memory-backend-file,id=ram,share=on,size=" + size +
                                     ",mem-path=/proc/self/fd/" + std::to_string(file_),
                                 "-nic",
                                 "none",
                                 "-display",
                                 "none",
                                 "-monitor",
                                 "none",
                                 "-serial",
                                 "stdio",
                                 "-semihosting",
                                 "-no-reboot"} +
                         arguments;
    // The qualified name picks the helper that starts a process, not this member.
    const outcome result = ::run(line);
    console = result.output;
    // The expected texts have bare newlines and would not match otherwise.
    std::erase(console, '\r');

    // CTest shows this if the test fails.
    std::cout << testing::PrintToString(line) << '\n' << console << '\n';
    if (result.status != 0) {
        throw std::runtime_error("the machine did not power off cleanly");
    }
}

uint32_t machine::number_after(const std::string& text) const {
    const size_t found = console.find(text);
    if (found == std::string::npos) {
        throw std::runtime_error("the console lacks \"" + text + "\"");
    }
    // Base 16 accepts a leading 0x, and the conversion stops at the first character that is not a
    // hexadecimal digit.
    return static_cast<uint32_t>(std::stoul(console.substr(found + text.size()), nullptr, 16));
}

void machine::expect_kernel(const bytes& kernel, const std::string& mode) const {
    EXPECT_THAT(console, HasSubstr("its bytes intact\n  r0 0x00000000,"));
    EXPECT_THAT(console, HasSubstr("  " + mode));
    EXPECT_THAT(console, HasSubstr("MMU off, data cache off"));
    // Does not rely on the guest's own "intact" message: the address is the guest's, but the bytes
    // are compared here.
    EXPECT_TRUE(read(kernel_address(), kernel.size()) == kernel) << "the kernel's bytes differ";
}

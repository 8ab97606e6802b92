/*
 * Drives the start-up code into its dead ends in an emulated core and checks three things: the
 * text composed on the way, the place where the core stops and the memory it wrote. The tests run
 * through text_until_halt, which collects characters by a watch, and compare with halt_text, which
 * frames the expected message. The last test packs an image around each faulty stream and lets the
 * complete start-up path run on it.
 */
#include <gmock/gmock.h>

#include "tests/traced/traced_core.h"

namespace {

constexpr uint32_t kernel = 0x40008000;

// Runs to the halt and returns all the text that was composed.
std::string text_until_halt(traced_core& core, const std::string& start) {
    std::string text;
    // The watch fires before the first instruction of emit_text, while r0 still points to the
    // character; a NUL adds nothing. It holds references to the local string and to the core, so
    // the core must not run emit_text again once this function has returned.
    core.watches[core.at("emit_text")] = [&] {
        if (const char next = core.read(core.get(0), 1).front(); next != '\0') {
            text += next;
        }
    };
    // A run ends at the kernel's address or at a branch to itself. Comparing with "halted" thus
    // rules out both an entry into the kernel and a hang elsewhere.
    EXPECT_EQ(hex(core.run(core.at(start), kernel)), hex(core.at("halted")));
    return text;
}

std::string halt_text(const std::string& message) {
    return "\n\n" + message + "\n\n -- System halted";
}

TEST(Halt, TrapsComposeTheirMessagesWithoutAStack) {
    const std::pair<const char*, std::string> traps[] = {
        {"division_by_zero_trap", "Attempting division by 0!"},
        {"stack_guard_trap", "stack-protector: Kernel stack is corrupted\n"},
        {"buffer_overflow_trap", "detected buffer overflow"},
    };
    for (const auto& [trap, message] : traps) {
        // No stack pointer is set on this core, and the check on stores below fails as soon as a
        // trap pushes anything.
        traced_core core;
        EXPECT_EQ(text_until_halt(core, trap), halt_text(message));
        EXPECT_EQ(core.read(core.get(4), message.size()), message) << "a debugger looks here";
        EXPECT_THAT(core.stores, testing::IsEmpty());
        EXPECT_EQ(core.operations, trace{});
    }
}

TEST(Halt, DivisionByZeroEndsInItsTrap) {
    traced_core core;
    core.set(0, 5);
    core.set(1, 0);
    // The division routine, unlike the bare traps above, is given a stack, and its stores are not
    // checked.
    core.set(sp, core.at("stack_top"));
    EXPECT_EQ(text_until_halt(core, "__aeabi_uidiv"), halt_text("Attempting division by 0!"));
}

TEST(Halt, ABadPayloadEntersNoKernelAndStaysInsideItsSize) {
    const bytes& data = demo_image().kernel;
    const bytes stream = xz(data);
    bytes damaged = stream;
    // One flipped bit leaves the length as it was, so only the content can give the damage away.
    damaged[damaged.size() / 2] ^= 1;

    const std::string corrupt = "XZ-compressed data is corrupt";
    const std::string unsupported =
        "Input was encoded with settings that are not supported by this XZ decoder";
    const struct {
        const char* what;
        bytes stream;
        // The unpacked size that the image claims. Two rows keep the stream intact and change only
        // this claim, by 100 bytes less or 1 byte more.
        size_t size_word;
        std::string message;
    } rows[] = {
        {"damaged", damaged, data.size(), corrupt},
        {"truncated", stream.substr(0, stream.size() / 2), data.size(), corrupt},
        {"longer than its size word", stream, data.size() - 100, corrupt},
        {"shorter than its size word", stream, data.size() + 1, corrupt},
        {"not packed", data, data.size(), "Input is not in the XZ format (wrong magic bytes)"},
        {"another check", xz(data, {"--check=crc64"}), data.size(), unsupported},
        {"another filter", xz(data, {"--check=crc32", "--x86", "--lzma2"}), data.size(),
         unsupported},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const packed_image image = link_around(row.stream, row.size_word);
        traced_core core(cortex_a7, 0x42000000, image);
        EXPECT_EQ(text_until_halt(core, "boot_image_header"),
                  "Uncompressing Pelmor..." + halt_text(row.message));

        // Removes the permitted stores: from 0x40004000, which is 16 KiB below the kernel, up to
        // the claimed size, and from data_start to memory_end. The limit is size_word and not the
        // real size, so in the "longer" row even the first byte past the claim remains and fails
        // the test.
        std::erase_if(core.stores, [&](uint32_t address) {
            return (address >= kernel - 0x4000 && address < kernel + row.size_word) ||
                   (address >= core.at("data_start") && address < core.at("memory_end"));
        });
        EXPECT_THAT(core.stores, testing::IsEmpty());
    }
}

}  // namespace

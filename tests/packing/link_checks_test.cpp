// The link has to refuse a program that would fail in silence on a board.
#include <gmock/gmock.h>

#include "tests/support/image.h"

namespace {

using testing::HasSubstr;

// Each test spoils a copy of the program in one way, with add() or an edit of the link script;
// refusal() then runs the link and returns its complaint.
class LinkChecks : public testing::Test {
protected:
    LinkChecks() { std::filesystem::copy(program_folder, program_); }

    // Compiles code that is linked ahead of the program, and so replaces routines of the same name.
    void add(const std::string& name, const std::string& source, const std::string& model) {
        objects_.push_back(folder_ / (name + ".o"));
        must_run({"arm-none-eabi-gcc", "-march=armv4", "-fno-short-enums", "-O2", model, "-c",
                  folder_.write(name, source), "-o", objects_.back()});
    }

    void edit_script(const std::string& from, const std::string& to) {
        bytes script = read_file(program_ + "/image.ld");
        // Replaces the first match. If there is none, replace() throws, so a test cannot go on
        // with an unedited script.
        write_file(program_ + "/image.ld", script.replace(script.find(from), from.size(), to));
    }

    // Moves an input section to just before another.
    void move_section(const std::string& name, const std::string& before) {
        // The old entry goes first; the other way round, this edit could take out the new one,
        // which has the same text.
        edit_script("*(.startup." + name + ")", "");
        edit_script("*(.startup." + before + ")",
                    "*(.startup." + name + ") *(.startup." + before + ")");
    }

    std::string refusal() {
        folder_.write("kernel.xz", "stream");
        const outcome result = run(
            command{SOURCE_DIR "/image/link.sh", program_, folder_.path(), "1", "0"} + objects_);
        EXPECT_NE(result.status, 0);
        // A refusal must also leave no image behind that could be taken for a good one.
        EXPECT_FALSE(std::filesystem::exists(folder_ / "image"));
        return result.output;
    }

private:
    scratch_folder folder_;
    // Members are set up in the order of their declaration, so folder_ has to come before
    // program_.
    std::string program_ = folder_ / "program";
    command objects_;
};

TEST_F(LinkChecks, AnAbsoluteAddressInCode) {
    add("a.c", "const char* validate_ram_start(void) { return \"x\"; }", "-fno-pie");
    EXPECT_THAT(refusal(), HasSubstr("validate_ram_start holds an absolute address"));
}

TEST_F(LinkChecks, AnAddressInStaticData) {
    // An array of pointers needs its addresses filled in at load time, even in
    // position-independent code.
    add("a.c",
        "static const char* const names[] = {\"a\", \"b\"};"
        "const char* stub_entry(int i) { return names[i]; }",
        "-fpie");
    EXPECT_THAT(refusal(), HasSubstr("holds an absolute address"));
}

TEST_F(LinkChecks, TheGotBeforeItIsRebased) {
    // With -fpie the compiler takes the address of a symbol defined elsewhere from the GOT.
    add("a.c", "extern char payload_start[]; char* stub_entry(void) { return payload_start; }",
        "-fpie");
    EXPECT_THAT(refusal(), HasSubstr("stub_entry uses the GOT"));
}

TEST_F(LinkChecks, ACallToCodeThatUsesTheGot) {
    add("a.c", "void* arena_alloc(int); void* stub_entry(void) { return arena_alloc(1); }",
        "-fpie");
    EXPECT_THAT(refusal(), HasSubstr("stub_entry calls the unpacker"));
}

TEST_F(LinkChecks, TheHypStubWhereTheKernelMayOverwriteIt) {
    move_section("hyp_stub", "fixup_and_unpack");
    EXPECT_THAT(refusal(), HasSubstr("code order: the HYP stub"));
}

TEST_F(LinkChecks, ACacheRoutineOutsideTheFirstClean) {
    move_section("caches_off", "cache_dispatch");
    EXPECT_THAT(refusal(), HasSubstr("code order: the cache routines"));
}

TEST_F(LinkChecks, TheHandOverOutsideTheFirstClean) {
    move_section("handover", "cache_dispatch");
    EXPECT_THAT(refusal(), HasSubstr("code order: the hand-over"));
}

TEST_F(LinkChecks, ACodeSizeForWhichTheRelocationDistanceIsTooShort) {
    // Pads the distance from restart_point to 252 beyond a multiple of 256: 0x1234 has the
    // remainder 52, gets 200 and becomes 0x12FC. For code in whole words the remainder is at most
    // 252, so the pad is never negative.
    edit_script("cache_routines_end = .;",
                ". += 252 - (. - restart_point) % 256; cache_routines_end = .;");
    EXPECT_THAT(refusal(), HasSubstr("the relocation distance"));
}

}  // namespace

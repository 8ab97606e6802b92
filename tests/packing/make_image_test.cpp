/*
 * Runs the image build as a user would and judges it from outside, by exit status, output and the
 * files left behind. The fixture's make() adds a home folder and a disturbing XZ_OPT to what
 * make_in() runs. A success is mostly measured against the bytes of demo_image(), and a refusal
 * goes through expect_refusal(), which wants a single line of complaint. The last test configures
 * CMake directly, with an apt-get of its own.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "startup/startup.h"
#include "tests/support/image.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

outcome make_in(const std::string& checkout, const command& environment, const command& words) {
    // Under an outer make, these two variables would hand its options and job server to the inner
    // one. env needs its -u options before the assignments, and those before the command.
    return run(command{"env", "-u", "MAKEFLAGS", "-u", "MAKELEVEL"} + environment +
               command{"make", "-C", checkout, "--no-print-directory"} + words);
}

void expect_refusal(const outcome& result, const std::string& complaint) {
    EXPECT_NE(result.status, 0);
    // make adds error lines of its own, so only the text before them counts. Without such a line
    // find() gives npos, and the whole output is taken.
    const std::string before_make_speaks = result.output.substr(0, result.output.find("make: "));
    EXPECT_THAT(before_make_speaks, HasSubstr(complaint));
    EXPECT_EQ(std::ranges::count(before_make_speaks, '\n'), 1) << result.output;
}

class MakeImage : public testing::Test {
protected:
    [[nodiscard]] outcome make(const std::string& from, const std::string& bss,
                               const std::string& out) const {
        // The home folder is what a leading ~ has to lead to. If XZ_OPT got through to xz, the
        // block size would change the stream, and the image would no longer equal the demo's.
        return make_in(SOURCE_DIR, {"HOME=" + folder.path(), "XZ_OPT=--block-size=1000"},
                       {"image", "KERNEL=" + from, "KERNEL_BSS_SIZE=" + bss, "OUT=" + out});
    }

    scratch_folder folder;
    // The space, the apostrophe and the dollar sign each mean something to make or the shell, so a
    // step that does not quote the name fails.
    std::string kernel = folder.write("a kernel's $name", demo_image().kernel);
};

TEST_F(MakeImage, GivesTheSameBytesForTheSameInputs) {
    const std::string out = folder / "new folder/an \"image\"";
    const outcome result = make(kernel, "", out);
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(read_file(out) == demo_image().file);
    EXPECT_TRUE(read_file(out + ".elf") == read_file(ARM_BUILD_DIR "/demo.img.elf"));
}

TEST_F(MakeImage, RecordsTheSizeOfTheKernelsOwnData) {
    // 010 is decimal here, not octal 8, and the last row is the largest value that 32 bits hold.
    const std::pair<const char*, uint32_t> sizes[] = {
        {"0x38F78", 0x38F78}, {"010", 10}, {"4294967295", UINT32_MAX}};
    for (const auto& [text, size] : sizes) {
        ASSERT_EQ(make(kernel, text, folder / "image").status, 0);
        const bytes file = read_file(folder / "image");
        const uint32_t table = load<boot_image_header>(file).ext_table_offset;
        EXPECT_EQ(load<extension_table>(file, table).kernel_bss_size, size);
    }
}

TEST_F(MakeImage, RefusesBadInputInOneLineAndKeepsTheEarlierImage) {
    const std::string large = folder.write("large", "");
    fs::resize_file(large, 33'533'953);
    const std::string out = folder.write("image", "earlier");
    const struct {
        std::string kernel, bss, complaint;
    } rows[] = {
        {"", "0", "KERNEL=<file>"},
        {folder / "absent", "0", "is missing"},
        {folder.path(), "0", "no readable file"},
        {folder.write("empty", ""), "0", "is empty"},
        {large, "0", "too large"},
        {ARM_BUILD_DIR "/demo_kernel/demo_kernel.elf", "0", "objcopy -O binary"},
        {out, "0", "would overwrite the kernel"},
        {kernel, "12k", "no decimal or hexadecimal number"},
        {kernel, "-1", "no decimal or hexadecimal number"},
        {kernel, "0x100000000", "of 32 bits"},
        {kernel, "4294967296", "of 32 bits"},
    };
    // 2^32 appears in both notations, one more than the largest size accepted above. The file is
    // read again after every row, so a row that damages it is known.
    for (const auto& row : rows) {
        expect_refusal(make(row.kernel, row.bss, out), row.complaint);
        EXPECT_EQ(read_file(out), "earlier");
    }
}

TEST_F(MakeImage, ReplacesNothingButRegularFiles) {
    // A build that opened this pipe for writing would hang, as nobody reads from it.
    ASSERT_EQ(mkfifo((folder / "pipe.elf").c_str(), 0600), 0);
    fs::create_symlink("pipe.elf", folder / "to a pipe");
    fs::create_symlink("loop", folder / "loop");
    // Makes twin and twin.elf, the two outputs for this name, one and the same file.
    fs::create_symlink("twin.elf", folder / "twin");
    fs::create_symlink("absent/file", folder / "astray.elf");
    const auto listing = [&] {
        // Type, inode and size go with each path, so a file replaced by another of the same name
        // shows up as well.
        return must_run({"find", folder.path(), "-mindepth", "1", "-printf", "%p %y %i %s\n"});
    };
    const std::string before = listing();

    const std::pair<const char*, const char*> rows[] = {
        {"pipe.elf", "not a regular file"},
        {"pipe", "pipe.elf' exists and is not a regular file"},
        {"to a pipe", "not a regular file"},
        {"absent/../pipe.elf", "not a regular file"},
        {"loop", "not a regular file"},
        {"twin", "are the same file"},
        {"astray", "cannot write to the folder"},
        {"absent/", "must name a file"},
        {"absent/.", "must name a file"},
    };
    for (const auto& [out, complaint] : rows) {
        expect_refusal(make(kernel, "0", folder / out), complaint);
        EXPECT_EQ(listing(), before) << out;
    }
}

TEST_F(MakeImage, WritesThroughSymbolicLinks) {
    fs::create_directory(folder / "card");
    fs::create_symlink(folder.write("card/boot", "earlier"), folder / "image");
    // The target does not exist yet: the build has to create it and not replace the link.
    fs::create_symlink("not yet there", folder / "image.elf");
    ASSERT_EQ(make(kernel, "0", folder / "image").status, 0);
    EXPECT_TRUE(fs::is_symlink(folder / "image") && fs::is_symlink(folder / "image.elf"));
    EXPECT_TRUE(read_file(folder / "card/boot") == demo_image().file);
    EXPECT_EQ(read_file(folder / "not yet there").substr(1, 3), "ELF");
}

TEST_F(MakeImage, TakesALeadingTildeForTheHomeFolder) {
    // Only the first ~ stands for the home folder. The second one, the comma and the two spaces
    // have to survive, though make splits function arguments at commas and often folds spaces.
    const outcome result = make("~/a kernel's $name", "0", "~/a,  ~/image");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(read_file(folder / "a,  ~/image") == demo_image().file);
}

TEST_F(MakeImage, GivesTheSameImageInAnyEnvironmentAndAfterAMove) {
    fs::create_directories(folder / "checkout/build");
    for (const auto& entry : fs::directory_iterator(SOURCE_DIR)) {
        const std::string name = entry.path().filename();
        // The build folder stays out, so that the copy is built from nothing; only the downloads
        // are linked in, which spares the network.
        if (name != "build" && name != ".git") {
            fs::copy(entry, folder / "checkout/" + name, fs::copy_options::recursive);
        }
    }
    fs::create_directory_symlink(SOURCE_DIR "/build/downloads",
                                 folder / "checkout/build/downloads");
    for (const char* name : {"LIBFDT_DIR", "XZ_EMBEDDED_DIR"}) {  // either may be relative
        if (const char* copy = getenv(name); copy != nullptr && *copy != '\0') {
            // The copy is built from another folder, where a relative path would lead elsewhere.
            // An absolute path passes through the / operator unchanged.
            setenv(name, (fs::path(SOURCE_DIR) / copy).c_str(), 1);
        }
    }
    // CPATH adds a folder to GCC's header search, so this file stops the compiler if CPATH gets
    // through.
    folder.write("string.h", "#error taken from CPATH\n");

    const auto expect_the_image = [&](const std::string& checkout, const command& environment) {
        const outcome result = make_in(checkout, environment,
                                       {"image", "KERNEL=" + kernel, "OUT=" + checkout + ".img"});
        // A failed ASSERT leaves only the lambda, so the build after the move is still tried.
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_THAT(result.output, HasSubstr("[1/")) << "the build shows that it advances";
        EXPECT_TRUE(read_file(checkout + ".img") == demo_image().file);
    };
    expect_the_image(
        folder / "checkout",
        {"CFLAGS=-march=native", "CXXFLAGS=-fstack-protector-strong", "ASMFLAGS=-mbig-endian",
         "LDFLAGS=-no-such-flag", "CMAKE_BUILD_TYPE=Release", "CPATH=" + folder.path()});
    // The build folder moves along, and CMake's cache in it records the old absolute path.
    fs::rename(folder / "checkout", folder / "moved");
    expect_the_image(folder / "moved", {});
}

// Configures a build that has nothing downloaded yet, with a stand-in for apt-get.
outcome configure_with_apt(const std::string& source_command) {
    const scratch_folder folder;
    // The script answers the two calls it knows and succeeds silently on others. Its folder comes
    // first in PATH, so it is found before the real apt-get.
    const std::string apt =
        folder.write("apt-get",
                     "#!/bin/sh\ncase \"$*\" in\n"
                     "indextargets*) echo deb-src file:/mirror bookworm main;;\n"
                     "*--download-only*) " +
                         source_command + ";;\nesac\n");
    fs::permissions(apt, fs::perms::owner_all);
    return run({"env", "PATH=" + folder.path() + ":" + getenv("PATH"), "cmake", "-S", SOURCE_DIR,
                "--preset", "arm", "-B", folder / "build",
                "-DDOWNLOAD_DIR=" + folder / "downloads"});
}

TEST(Libraries, AFailedDownloadOrAWrongSumNamesTheWayOut) {
    const std::pair<const char*, const char*> rows[] = {
        {"echo E: no network; exit 100", "no network"},
        {"echo x > arm-trusted-firmware_9.orig.tar.xz", "has the SHA-256 sum"},
    };
    // In the first row apt-get itself fails. In the second it succeeds but leaves a file with the
    // wrong contents, which only the check of the sum can notice.
    for (const auto& [download, complaint] : rows) {
        const outcome result = configure_with_apt(download);
        EXPECT_NE(result.status, 0);
        EXPECT_THAT(result.output, HasSubstr(complaint));
        EXPECT_THAT(result.output, HasSubstr("LIBFDT_DIR="));
    }
}

}  // namespace

/*
 * Builds boot images with the project's scripts and loads each with its symbols, so that tests can
 * turn a name into an address. The tools work on files in a scratch folder, while the results are
 * held in memory and outlive it. A tool that fails makes must_run throw.
 */
#include "tests/support/image.h"

#include <random>
#include <sstream>

packed_image read_image(const std::string& path, const bytes& kernel) {
    packed_image image = {kernel, read_file(path)};
    std::istringstream listing(must_run({"arm-none-eabi-nm", "--defined-only", path + ".elf"}));
    for (std::string line; std::getline(listing, line);) {  // "00001000 T raw_entry"
        // Eight digits, a blank, the type letter and a blank make 11 characters before the name.
        // stoul stops at the first blank, so the example gives raw_entry the value 0x1000.
        image.symbols[line.substr(11)] = static_cast<uint32_t>(std::stoul(line, nullptr, 16));
    }
    return image;
}

const packed_image& demo_image() {
    static const packed_image image =
        read_image(ARM_BUILD_DIR "/demo.img", read_file(ARM_BUILD_DIR "/demo_kernel/kernel"));
    return image;
}

bytes demo_kernel_of_size(size_t size) {
    // Pieces of what came before, for the matches, and new calls, for the branch filter.
    std::mt19937 random(1);
    bytes kernel = demo_image().kernel;
    kernel.reserve(size + 128);
    while (kernel.size() < size) {
        // Copies 0 to 44 bytes from an offset rounded down to a multiple of 4. With the call word
        // a round adds 4 to 48 bytes, so the loop ends and stays within the reserve.
        kernel += kernel.substr(random() % kernel.size() & ~size_t{3}, 4 * (random() % 12));
        kernel += le32(static_cast<uint32_t>(0xEB000000 | random() % 0x1000000));
    }
    // Cuts the overshoot, or the demo kernel itself if size is smaller.
    kernel.resize(size);
    return kernel;
}

packed_image pack(const bytes& kernel) {
    const scratch_folder folder;
    must_run({SOURCE_DIR "/image/pack.sh", program_folder, folder.write("kernel", kernel), "0",
              folder / "image"});
    return read_image(folder / "image", kernel);
}

packed_image link_around(const bytes& stream, size_t size_word, const command& objects) {
    const scratch_folder folder;
    folder.write("kernel.xz", stream);
    must_run(command{SOURCE_DIR "/image/link.sh", program_folder, folder.path(),
                     std::to_string(size_word), "0"} +
             objects);
    return read_image(folder / "image", "");
}

bytes xz(const bytes& data, const command& options) {
    const scratch_folder folder;
    must_run(command{"xz", "--threads=1"} + options + command{folder.write("data", data)});
    return read_file(folder / "data.xz");
}

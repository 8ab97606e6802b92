// Boot images, made by the tools that make a user's.
#pragma once

#include <map>

#include "tests/support/bytes.h"
#include "tests/support/process.h"

struct packed_image {
    bytes kernel;
    bytes file;
    std::map<std::string, uint32_t> symbols;

    // A symbol's link address.
    uint32_t operator[](const std::string& name) const { return symbols.at(name); }
};

inline constexpr char program_folder[] = ARM_BUILD_DIR "/program";

// The image that the build made around the demo kernel.
const packed_image& demo_image();

// The demo kernel with ballast after it, which packs about four to one.
bytes demo_kernel_of_size(size_t size);

// Reads an image and the ELF file beside it.
packed_image read_image(const std::string& path, const bytes& kernel);

packed_image pack(const bytes& kernel);

// An image around any stream and size word, with further objects linked ahead of the program.
packed_image link_around(const bytes& stream, size_t size_word, const command& objects = {});

bytes xz(const bytes& data, const command& options = {"--check=crc32", "--arm", "--lzma2"});

/*
 * Moves binary data between memory and disk for the tests, and makes repeatable test data and
 * temporary folders. Failed reads and writes of files surface as exceptions, while trouble in
 * removing a folder is ignored.
 */
#include "tests/support/bytes.h"

#include <fstream>
#include <random>
#include <sstream>

bytes read_file(const std::filesystem::path& path) {
    bytes contents(std::filesystem::file_size(path), '\0');
    std::ifstream file(path, std::ios::binary);
    // Setting the mask throws at once if the open failed, and a read that comes up short throws
    // later.
    file.exceptions(std::ios::failbit);
    file.read(contents.data(), std::ssize(contents));
    return contents;
}

void write_file(const std::filesystem::path& path, std::string_view contents) {
    std::ofstream file(path, std::ios::binary);
    file.exceptions(std::ios::failbit | std::ios::badbit);
    file << contents << std::flush;
}

bytes noise(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    bytes data(size, '\0');
    for (char& byte : data) {
        byte = static_cast<char>(random());
    }
    return data;
}

std::string hex(uint64_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

scratch_folder::scratch_folder() : path_(std::filesystem::temp_directory_path() / "pelmor.XXXXXX") {
    // mkdtemp replaces the six X's in path_ itself, so path_ names the new folder from here on.
    if (mkdtemp(path_.data()) == nullptr) {
        throw std::runtime_error("cannot create " + path_);
    }
}

scratch_folder::~scratch_folder() {
    std::error_code ignored;
    // The error_code overload keeps file errors from being thrown out of a destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string scratch_folder::write(const std::string& name, std::string_view contents) const {
    write_file(*this / name, contents);
    return *this / name;
}

#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

// Binary data is kept in strings, which join, compare and search without further help.
using bytes = std::string;

bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view contents);

// The same bytes for the same seed; they do not compress.
bytes noise(size_t size, unsigned seed = 1);

std::string hex(uint64_t value);

// A number or record as it lies in memory, which is little-endian here as on the target.
template <typename T>
bytes bytes_of(const T& value) {
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

inline bytes le16(uint16_t value) {
    return bytes_of(value);
}

inline bytes le32(uint32_t value) {
    return bytes_of(value);
}

inline bytes le64(uint64_t value) {
    return bytes_of(value);
}

template <typename T = uint32_t>
T load(std::string_view data, size_t offset = 0) {
    T value;
    std::memcpy(&value, &data.at(offset + sizeof value - 1) - (sizeof value - 1), sizeof value);
    return value;
}

// A folder that is removed with everything in it.
class scratch_folder {
public:
    scratch_folder();
    ~scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    [[nodiscard]] std::string path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Returns the file's path.
    std::string write(const std::string& name, std::string_view contents) const;

private:
    std::string path_;
};

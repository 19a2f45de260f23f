// Reads a whole file into memory, refusing sizes beyond a bound.
#include "file_bytes.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace gifinfo {

bool read_file(const std::filesystem::path& path, std::uint64_t max_bytes,
               std::vector<std::uint8_t>& bytes, std::string& error) {
    std::error_code code;
    const auto status = std::filesystem::status(path, code);
    if (status.type() == std::filesystem::file_type::not_found) {
        error = std::make_error_code(std::errc::no_such_file_or_directory).message();
        return false;
    }
    if (code) {
        error = code.message();
        return false;
    }
    if (std::filesystem::is_directory(status)) {
        error = "it is a folder, not a file";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = "it is not a regular file";
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, code);
    if (code) {
        error = code.message();
        return false;
    }
    if (size > max_bytes) {
        error = "the file is larger than " + std::to_string(max_bytes >> 20) + " MiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // A file that shrank while being read is read as far as it goes.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        error = "read error";
        return false;
    }
    return true;
}

} // namespace gifinfo

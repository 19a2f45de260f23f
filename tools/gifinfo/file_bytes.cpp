// Reads a whole file into memory, refusing sizes beyond a bound.
#include "file_bytes.h"

#include "platform/regular_file.h"

#include <system_error>

namespace gifinfo {

bool read_file(const std::filesystem::path& path, std::uint64_t max_bytes,
               std::vector<std::uint8_t>& bytes, std::string& error) {
    // Only a regular file, opened without waiting: a named pipe would hang here for ever.
    RegularFile file = RegularFile::Open(path);
    if (!file.IsOpen()) {
        switch (file.Problem()) {
        case FileProblem::missing:
            error = std::make_error_code(std::errc::no_such_file_or_directory).message();
            break;
        case FileProblem::folder:
            error = "it is a folder, not a file";
            break;
        default:
            error = file.Reason();
            break;
        }
        return false;
    }
    if (file.Size() > max_bytes) {
        error = "the file is larger than " + std::to_string(max_bytes >> 20) + " MiB";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(file.Size()));
    if (!file.ReadAll(bytes.data())) {
        error = file.Reason();
        return false;
    }
    return true;
}

} // namespace gifinfo

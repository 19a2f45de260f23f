// A whole file's bytes for gifinfo, with gifinfo's wording of why a file cannot be read.
#include "file_bytes.h"

#include <system_error>

namespace gifinfo {

using zoetrel::FileProblem;

bool read_file(const std::filesystem::path& path, std::uint64_t max_bytes, FileBytes& out,
               std::string& error) {
    // Only a regular file, opened without waiting: a named pipe would hang here for ever.
    switch (out.Open(path, max_bytes)) {
    case FileBytes::Status::ok:
        return true;
    case FileBytes::Status::tooLarge:
        error = "the file is larger than " + std::to_string(max_bytes >> 20) + " MiB";
        return false;
    case FileBytes::Status::noMemory:
        error = std::make_error_code(std::errc::not_enough_memory).message();
        return false;
    case FileBytes::Status::cannotRead:
        break;
    }
    switch (out.Problem()) {
    case FileProblem::missing:
        error = std::make_error_code(std::errc::no_such_file_or_directory).message();
        break;
    case FileProblem::folder:
        error = "it is a folder, not a file";
        break;
    default:
        error = out.Reason();
        break;
    }
    return false;
}

} // namespace gifinfo

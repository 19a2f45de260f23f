// A whole file's bytes, mapped where the system allows and read into memory otherwise.
#include "file_bytes.h"

#include "platform/regular_file.h"

#include <system_error>

namespace gifinfo {

using zoetrel::FileProblem;
using zoetrel::RegularFile;

bool read_file(const std::filesystem::path& path, std::uint64_t max_bytes, FileBytes& out,
               std::string& error) {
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
    if (out.mapped.Map(file)) {
        out.bytes = out.mapped.Bytes();
        return true;
    }
    out.copy.resize(static_cast<std::size_t>(file.Size()));
    if (!file.ReadAll(out.copy.data())) {
        error = file.Reason();
        return false;
    }
    out.bytes = out.copy;
    return true;
}

} // namespace gifinfo

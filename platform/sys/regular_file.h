// Opening a file to read it whole, only when it is a regular file: never waiting on a named pipe
// or a device. No Qt, so that the command-line tools share it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace zoetrel {

/// Why a file could not be opened or read.
enum class FileProblem : std::uint8_t {
    none,
    missing,   ///< nothing by that name
    folder,    ///< a folder
    namedPipe, ///< a FIFO: opening it for reading would wait for a writer
    device,    ///< a character or block device
    socket,    ///< a local socket
    notAFile,  ///< some other kind of file
    system,    ///< the system refused; ErrorNumber() says why
    changed    ///< the file became shorter while it was read
};

/// A regular file opened for reading; closes itself.
class RegularFile {
public:
    RegularFile() = default;
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    /// Opens `path` for reading when it is a regular file. Anything else is refused at once and
    /// never waited on: the kind is checked before opening (a device is not even opened), the
    /// file is opened without blocking, and the kind is checked again on what was opened, so a
    /// file swapped in between is refused too.
    static RegularFile Open(const std::filesystem::path& path);

    bool IsOpen() const { return descriptor_ >= 0; }
    FileProblem Problem() const { return problem_; }
    /// The system's error number when Problem() is `system`.
    int ErrorNumber() const { return error_; }
    /// The size when opened.
    std::uint64_t Size() const { return size_; }

    /// Reads the file from its start: Size() bytes into `out`. False when it fails; Problem() is
    /// then `changed` when the file ended early (another program shortened it meanwhile).
    bool ReadAll(void* out);

    /// The open descriptor, still owned by this object; -1 when not open.
    int Descriptor() const { return descriptor_; }

    /// Hands the open descriptor (a C runtime one on Windows) to the caller, who closes it.
    int Release();
    /// Closes a descriptor from Release() that nothing took over.
    static void CloseReleased(int descriptor);

    /// What went wrong, for a user: "it is a named pipe, not a file", "the file changed while
    /// it was read", or the system's own words; lower case, without a full stop. Empty for
    /// `none`.
    std::string Reason() const;

private:
    void Fail(FileProblem problem, int error = 0);

    int descriptor_ = -1;
    FileProblem problem_ = FileProblem::none;
    int error_ = 0;
    std::uint64_t size_ = 0;
};

/// What a problem means for a user, as RegularFile::Reason() says it; `error` is the system's
/// error number for FileProblem::system.
std::string FileProblemReason(FileProblem problem, int error = 0);

} // namespace zoetrel

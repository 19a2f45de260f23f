// What a user is told about a file that is not a regular file or could not be read.
#include "platform/sys/regular_file.h"

#include <system_error>
#include <utility>

namespace zoetrel {

// Moves ownership of an open descriptor between RegularFile objects and words a recorded problem
// for the user. A descriptor has one owner at a time: whoever gives it up is left with -1, which
// the destructor skips. Fail() only records the problem and the error number; Reason() words them
// later through FileProblemReason().
RegularFile::RegularFile(RegularFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), problem_(other.problem_),
      error_(other.error_), size_(other.size_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        // Takes over the descriptor held so far and closes it at the end of this block; otherwise
        // the old file would stay open.
        RegularFile gone(std::move(*this));
        descriptor_ = std::exchange(other.descriptor_, -1);
        problem_ = other.problem_;
        error_ = other.error_;
        size_ = other.size_;
    }
    return *this;
}

int RegularFile::Release() {
    return std::exchange(descriptor_, -1);
}

void RegularFile::Fail(FileProblem problem, int error) {
    problem_ = problem;
    error_ = error;
}

std::string RegularFile::Reason() const {
    return FileProblemReason(problem_, error_);
}

std::string FileProblemReason(FileProblem problem, int error) {
    switch (problem) {
    case FileProblem::none:
        return {};
    case FileProblem::missing:
        return "the file does not exist";
    case FileProblem::folder:
        return "it is a folder";
    case FileProblem::namedPipe:
        return "it is a named pipe, not a file";
    case FileProblem::device:
        return "it is a device, not a file";
    case FileProblem::socket:
        return "it is a socket, not a file";
    case FileProblem::notAFile:
        return "it is not a regular file";
    case FileProblem::changed:
        return "the file changed while it was read";
    case FileProblem::system:
        break;
    }
    std::string text = std::generic_category().message(error);
    // Lowers an ASCII capital only, so "Permission denied" becomes "permission denied".
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

} // namespace zoetrel

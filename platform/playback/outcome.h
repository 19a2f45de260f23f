// Why a picture could not be opened, as a value: the graphics layer words it for the user.
#pragma once

#include <string>
#include <utility>

namespace zoetrel {

/// What went wrong when a picture was opened.
enum class ErrorKind {
    none,
    cannotRead, ///< the file could not be opened or read; the detail is the system's reason
    invalid,    ///< the bytes are no picture that can be shown; the detail says why
};

/// An error of a kind, with a detail in lower case and without a full stop ("the file does not
/// exist", "it is a GIF picture, not a WebP one").
struct Error {
    ErrorKind kind = ErrorKind::none;
    std::string detail;

    explicit operator bool() const { return kind != ErrorKind::none; }
    static Error CannotRead(std::string detail) {
        return {ErrorKind::cannotRead, std::move(detail)};
    }
    static Error Invalid(std::string detail) { return {ErrorKind::invalid, std::move(detail)}; }
};

} // namespace zoetrel

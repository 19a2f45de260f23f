// Errors raised by the platform layer; the application object shows their message to the user.
#pragma once

#include <QString>
#include <stdexcept>

namespace zoetrel {
/// An error whose message is meant for the user: the base of the class library's E-classes below.
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    /// The user-facing message, as raised.
    const QString& Message() const { return message_; }

private:
    QString message_;
};
} // namespace zoetrel

/// Text that is not a whole number, and other failed conversions.
class EConvertError : public zoetrel::Exception {
public:
    using Exception::Exception;
};

/// A failed call into the operating system; carries the system's error code.
class EOSError : public zoetrel::Exception {
public:
    EOSError(const QString& message, int code) : Exception(message), ErrorCode(code) {}
    int ErrorCode;
};

/// A picture that cannot be read (unknown kind, missing, unreadable or invalid file).
class EInvalidGraphic : public zoetrel::Exception {
public:
    using Exception::Exception;
};

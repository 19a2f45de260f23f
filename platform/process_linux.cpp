// Linux: starting a program with administrator rights through pkexec, and system error texts.
#include "platform/exception.h"
#include "platform/process.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString& elevationProgramOverride() {
    static QString path;
    return path;
}

[[noreturn]] void raiseOSError(int code, const QString& subject) {
    throw EOSError(zoetrel::OSErrorMessage(code, subject), code);
}

// The program must be an executable regular file: pkexec would fail on its own, but only after
// we have stopped watching, so the user would never learn why nothing happened.
void checkExecutable(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        raiseOSError(errno, path);
    if (!S_ISREG(info.st_mode))
        raiseOSError(S_ISDIR(info.st_mode) ? EISDIR : EACCES, path);
    if (::access(native.constData(), X_OK) != 0)
        raiseOSError(errno, path);
}
} // namespace

QString zoetrel::OSErrorMessage(int code, const QString& subject) {
    return QStringLiteral("Cannot start %1.\nSystem error. Code: %2.\n%3")
        .arg(subject)
        .arg(code)
        .arg(QString::fromLocal8Bit(std::strerror(code)));
}

QString zoetrel::ExecutableFileName(const QString& name) {
    return name;
}

void zoetrel::SetElevationProgramForTesting(const QString& path) {
    elevationProgramOverride() = path;
}

namespace process_detail {
bool StartDetachedQuietly(const QString& program, const QStringList& arguments, QString* error);

void StartElevatedReal(const QString& program, const QString& parameters, QWidget* owner) {
    (void)owner; // pkexec asks through the desktop's own agent, which has no owner window
    QString elevator = elevationProgramOverride();
    if (elevator.isEmpty()) {
        // PATH only: QStandardPaths never looks in the current folder.
        elevator = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
        if (elevator.isEmpty())
            raiseOSError(ENOENT, QStringLiteral("pkexec"));
    }
    checkExecutable(elevator);
    checkExecutable(program);
    // Both files were checked, so this is rare (no memory, a damaged executable); the toolkit
    // keeps the system's text but not its code.
    QString error;
    if (!StartDetachedQuietly(elevator, {program, parameters}, &error))
        throw EOSError(QStringLiteral("Cannot start %1.\n%2").arg(elevator, error), 0);
}
} // namespace process_detail

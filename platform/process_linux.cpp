// Linux: starting a program with administrator rights through pkexec, and system error texts.
#include "platform/application.h"
#include "platform/exception.h"
#include "platform/file_names.h"
#include "platform/process.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {
QString& elevationProgramOverride() {
    static QString path;
    return path;
}

QStringList& systemFoldersOverride() {
    static QStringList folders;
    return folders;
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

void zoetrel::SetSystemFoldersForTesting(const QStringList& folders) {
    systemFoldersOverride() = folders;
}

QString zoetrel::FindSystemProgram(const QString& name) {
    static const QStringList standard = {QStringLiteral("/usr/bin"), QStringLiteral("/bin"),
                                         QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
    const QStringList& folders =
        systemFoldersOverride().isEmpty() ? standard : systemFoldersOverride();
    for (const QString& folder : folders) {
        const QFileInfo candidate(folder + QLatin1Char('/') + name);
        if (candidate.isAbsolute() && candidate.isFile() && candidate.isExecutable())
            return candidate.filePath();
    }
    return QString();
}

namespace {
// pkexec's own failures, told by its exit status: 126 when the user dismissed the prompt, 127
// when the authorisation was refused or could not be asked for. Any other status is the
// helper's, whose result the viewer does not read.
int elevationFailure(int status) {
    if (!WIFEXITED(status))
        return 0;
    switch (WEXITSTATUS(status)) {
    case 126:
        return ECANCELED;
    case 127:
        return EACCES;
    default:
        return 0;
    }
}

// A thread of its own sees the child end without reaping it; the UI thread then reaps it and
// reports a failed elevation through the error box, as a refused start is reported elsewhere.
void watchElevation(pid_t child, const QString& subject) {
    std::thread([child, subject] {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0 &&
               errno == EINTR) {
        }
        auto report = [child, subject] {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            if (const int code = elevationFailure(status); code != 0)
                zoetrel::DispatchEvent([&] { raiseOSError(code, subject); });
        };
        if (QCoreApplication::instance() != nullptr)
            QMetaObject::invokeMethod(QCoreApplication::instance(), report, Qt::QueuedConnection);
        else
            report();
    }).detach();
}

// pkexec refuses a caller that has gone ("dead parents": its parent is init), so it is started as
// our own child rather than detached; we never wait for it. Its standard streams are the null
// device, as for a detached start.
void spawnElevation(const QString& program, const QStringList& arguments) {
    const zoetrel::NativeCommandLine command(program, arguments);
    char* const* argv = command.Argv();

    posix_spawn_file_actions_t actions;
    if (int code = posix_spawn_file_actions_init(&actions); code != 0)
        raiseOSError(code, program);
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, stream, "/dev/null",
                                         stream == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    pid_t child = 0;
    const int code = ::posix_spawn(&child, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (code != 0)
        raiseOSError(code, program);
    watchElevation(child, arguments.front());
}
} // namespace

namespace process_detail {
void StartElevatedReal(const QString& program, const QString& parameters, QWidget* owner) {
    (void)owner; // pkexec asks through the desktop's own agent, which has no owner window
    QString elevator = elevationProgramOverride();
    if (elevator.isEmpty()) {
        elevator = zoetrel::FindSystemProgram(QStringLiteral("pkexec"));
        if (elevator.isEmpty())
            raiseOSError(ENOENT, QStringLiteral("pkexec"));
    }
    checkExecutable(elevator);
    checkExecutable(program);
    spawnElevation(elevator, {program, parameters});
}
} // namespace process_detail

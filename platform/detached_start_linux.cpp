// Linux: a detached start whose arguments reach the new process byte for byte, names that are
// not UTF-8 included (the toolkit's own start re-encodes them and loses such bytes).
#include "platform/file_names.h"

#include <QStringList>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace process_detail {
bool StartDetachedExact(const QString& program, const QStringList& arguments) {
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    const zoetrel::NativeCommandLine command(program, arguments);
    char* const* argv = command.Argv();

    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return false;
    int report[2]; // the exec's error, if it fails; closed unread when it succeeds
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(null);
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // A session of its own, and a second fork so the new instance is nobody's child here.
        ::setsid();
        const pid_t instance = ::fork();
        if (instance != 0)
            ::_exit(instance < 0 ? 1 : 0);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &defaultAction, nullptr);
        ::execv(argv[0], argv);
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    ::close(null);
    bool started = false;
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        int error = 0;
        ssize_t got = 0;
        do {
            got = ::read(report[0], &error, sizeof error);
        } while (got < 0 && errno == EINTR);
        started = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
        if (got > 0)
            errno = error;
    }
    ::close(report[0]);
    return started;
}
} // namespace process_detail

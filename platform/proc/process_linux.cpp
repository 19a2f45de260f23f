// Linux: detached starts whose arguments reach the new process byte for byte, elevation through
// pkexec, and system programs found in fixed folders.
#include "platform/proc/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zoetrel::proc {

namespace {

/// A command line as exec takes it: each name's bytes and the array of pointers to them that
/// ends in a null pointer. Made before a fork, since after it only async-signal-safe calls may
/// run.
class CommandLine {
public:
    CommandLine(const NativeString& program, const std::vector<NativeString>& arguments)
        : names_{program} {
        names_.insert(names_.end(), arguments.begin(), arguments.end());
        for (NativeString& name : names_)
            argv_.push_back(name.data());
        argv_.push_back(nullptr);
    }
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    char* const* Argv() const { return argv_.data(); }

private:
    std::vector<NativeString> names_;
    std::vector<char*> argv_;
};

// pkexec's own failures, told by its exit status: 126 when the user dismissed the prompt, 127
// when the authorisation was refused or could not be asked for. Any other status is the
// helper's, whose result the viewer does not read.
int ElevationFailure(int status) {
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

} // namespace

int StartDetached(const NativeString& program, const std::vector<NativeString>& arguments) {
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    const CommandLine command(program, arguments);
    char* const* argv = command.Argv();
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return errno;
    int report[2]; // the exec's error, if it fails; closed unread when it succeeds
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(null);
        return error;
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
    const int forkError = child < 0 ? errno : 0;
    ::close(report[1]);
    ::close(null);
    int result = forkError;
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        int error = 0;
        ssize_t got = 0;
        do {
            got = ::read(report[0], &error, sizeof error);
        } while (got < 0 && errno == EINTR);
        if (got > 0)
            result = error != 0 ? error : ECHILD;
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            result = ECHILD;
    }
    ::close(report[0]);
    return result;
}

// The program must be an executable regular file: pkexec would fail on its own, but only after
// we have stopped watching, so the user would never learn why nothing happened.
int CheckExecutable(const NativeString& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return S_ISDIR(info.st_mode) ? EISDIR : EACCES;
    if (::access(path.c_str(), X_OK) != 0)
        return errno;
    return 0;
}

const std::vector<NativeString>& SystemFolders() {
    static const std::vector<NativeString> folders = {"/usr/bin", "/bin", "/usr/sbin", "/sbin"};
    return folders;
}

NativeString FindSystemProgram(const NativeString& name, const std::vector<NativeString>& folders) {
    for (const NativeString& folder : folders) {
        if (folder.empty() || folder.front() != '/')
            continue;
        const NativeString candidate = folder + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

int StartElevated(const NativeString& elevator, const NativeString& program,
                  const NativeString& parameters, const std::function<void*()>& ownerWindow,
                  ElevationEnded ended) {
    (void)ownerWindow; // pkexec asks through the desktop's own agent, which has no owner window
    if (const int code = CheckExecutable(elevator); code != 0)
        return code;
    if (const int code = CheckExecutable(program); code != 0)
        return code;
    // Started as our own child rather than detached; we never wait for it. Its standard streams
    // are the null device, as for a detached start.
    const CommandLine command(elevator, {program, parameters});
    char* const* argv = command.Argv();
    posix_spawn_file_actions_t actions;
    if (int code = posix_spawn_file_actions_init(&actions); code != 0)
        return code;
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, stream, "/dev/null",
                                         stream == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    pid_t child = 0;
    const int code = ::posix_spawn(&child, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (code != 0)
        return code;
    // A thread of its own sees the child end without reaping it; whoever handles the end reaps
    // it, so the process is gone only once its end was handled.
    std::thread([child, ended = std::move(ended)] {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0 &&
               errno == EINTR) {
        }
        std::function<int()> reap = [child] {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return ElevationFailure(status);
        };
        if (ended)
            ended(std::move(reap));
        else
            reap();
    }).detach();
    return 0;
}

NativeString ElevationProgramName() {
    return "pkexec";
}

std::vector<NativeString> ProgramArguments(int argc, char** argv) {
    std::vector<NativeString> arguments;
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

NativeString ExecutableSuffix() {
    return "";
}

std::string SystemErrorText(int code, const std::string& /*subject*/) {
    return std::strerror(code);
}

} // namespace zoetrel::proc

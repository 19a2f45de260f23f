// Starting other programs, without a shell and without the toolkit: a detached process, a
// program with administrator rights, and system programs found in fixed folders. Results are
// values: 0 or the system's error code.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zoetrel::proc {

/// A name as the OS takes it: exact bytes on Linux, UTF-16 on Windows.
using NativeString = std::filesystem::path::string_type;

/// Starts `program` (a full path) with `arguments`, each passed exactly, as a process of its
/// own: no shell sees them, this process neither waits for it nor watches it, it inherits the
/// current folder and environment, and its standard streams are the null device. Returns 0, or
/// the system's error code when it could not be started.
int StartDetached(const NativeString& program, const std::vector<NativeString>& arguments);

/// 0 when `path` is an executable regular file; otherwise the system's error code (a folder
/// gives EISDIR, another kind of file EACCES). Linux only; 0 on Windows.
int CheckExecutable(const NativeString& path);

/// Linux: the full path of the program `name` in `folders` (full paths, searched in order), or
/// "" when none holds it as an executable file. PATH is never used: its entries may be "." or
/// relative, which would pick a file from the current folder.
NativeString FindSystemProgram(const NativeString& name, const std::vector<NativeString>& folders);
/// The standard system folders: /usr/bin, /bin, /usr/sbin, /sbin (none on Windows).
const std::vector<NativeString>& SystemFolders();

/// Called on a thread of its own when an elevated start has ended, before it is reaped: `reap`
/// reaps it and returns why it failed (ECANCELED when the user dismissed the prompt, EACCES
/// when the authorisation was refused or could not be asked for), or 0. The caller runs `reap`
/// where it reports the failure, so that the process is gone only once its end was handled.
using ElevationEnded = std::function<void(std::function<int()> reap)>;

/// Starts `program` with administrator rights, handing it `parameters`, and returns without
/// waiting: 0, or the system's error code when it could not be started.
/// Linux: `elevator` (pkexec) runs `program` with `parameters` as its one argument, as a child
/// of this process (pkexec refuses a caller that has gone); a thread watches it and calls
/// `ended` when it ends. Windows: the shell's "runas" verb over the window
/// `ownerWindow` gives (an HWND, or null); `elevator` and `ended` are not used.
int StartElevated(const NativeString& elevator, const NativeString& program,
                  const NativeString& parameters, const std::function<void*()>& ownerWindow,
                  ElevationEnded ended);

/// The program that starts others with administrator rights, looked up in SystemFolders():
/// "pkexec" on Linux; "" on Windows, where the shell does it.
NativeString ElevationProgramName();
/// The program's command line, its own name first, as the OS gave it: `argv`'s exact bytes on
/// Linux. On Windows, where main()'s `argv` is the command line in the ANSI code page (a name
/// outside it is lost), the UTF-16 command line split by the system's rules when `argv` is
/// main()'s own; another `argv` (a test's) is read as UTF-8.
std::vector<NativeString> ProgramArguments(int argc, char** argv);
/// What the OS adds to a program's name to make its file name: ".exe" on Windows.
NativeString ExecutableSuffix();

/// The system's text for an error code (errno on Linux, GetLastError() on Windows), UTF-8.
/// Windows texts that name the thing that failed ("%1 is not a valid Win32 application.") get
/// `subject` (UTF-8) in its place.
std::string SystemErrorText(int code, const std::string& subject = {});

} // namespace zoetrel::proc

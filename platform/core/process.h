// Starting other programs: a detached process without a shell, and a program with administrator
// rights. The real starters can be replaced by tests.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace zoetrel {

/// Starts `program` (a full path) with `arguments` as a process of its own: no shell sees the
/// arguments, and this process neither waits for it nor watches it. The new process inherits the
/// current folder and environment; its standard streams are the null device. False when it
/// could not be started.
bool StartDetached(const QString& program, const QStringList& arguments);

/// Starts `program` with administrator rights, giving it `parameters`, and returns without
/// waiting. Windows: ShellExecuteExW with the verb "runas"; `parameters` is the parameter text.
/// Linux: pkexec (from the standard system folders, see FindSystemProgram) runs `program` with
/// `parameters` as its one argument; no shell. pkexec stays a child of this process (it serves
/// no caller that has gone). When it ends with a failure of its own, the error box reports it
/// later: the user dismissed the prompt (exit 126, reported as ECANCELED) or the authorisation
/// was refused or could not be asked for (127, EACCES). The helper's own status is not read.
/// Raises EOSError (see OSErrorMessage) when the start fails, e.g. pkexec or `program` missing
/// or `program` not an executable file.
void StartElevated(const QString& program, const QString& parameters, QWidget* owner);

/// The program's command line, its own name first, every name exactly as the OS gave it (see
/// proc::ProgramArguments): bytes that are not UTF-8 on Linux and names outside the ANSI code
/// page on Windows still find their files.
QStringList ProgramArguments(int argc, char** argv);

/// The file name of the program called `name` on this OS: "SetDefault" is "SetDefault.exe" on
/// Windows and stays as it is elsewhere.
QString ExecutableFileName(const QString& name);

/// The full path of the helper program `name` for the viewer whose executable lies in
/// `viewerFolder`: the file beside the viewer when there is one; otherwise, where the build
/// knows the installed layout, the installed helper in the viewer's private program folder
/// (`<prefix>/libexec/zoetrel` for a viewer in `<prefix>/bin`) when that exists; otherwise the
/// path beside the viewer, so that a failed start names it. Never looked up through PATH or the
/// current folder.
QString HelperProgramPath(const QString& viewerFolder, const QString& name);

/// Linux: the full path of the program `name` in the standard system folders (/usr/bin, /bin,
/// /usr/sbin, /sbin, in that order), or "" when none holds it as an executable file. PATH is
/// never used: its entries may be "." or relative, which would pick a file from the current
/// folder.
QString FindSystemProgram(const QString& name);

/// The user-facing text of a system error: "Cannot start <subject>.\nSystem error. Code:
/// <code>.\n<the system's text for code>". `code` is errno on Linux, GetLastError() on Windows.
QString OSErrorMessage(int code, const QString& subject);

/// Test seams. A replacement starter sees every call instead of the real one; passing an empty
/// function restores the real starter.
using DetachedStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
void SetDetachedStarterForTesting(DetachedStarter starter);
using ElevatedStarter =
    std::function<void(const QString& program, const QString& parameters, QWidget* owner)>;
void SetElevatedStarterForTesting(ElevatedStarter starter);
/// Linux: the elevation program used by the real StartElevated instead of pkexec from the
/// system folders (a full path; "" restores the lookup).
void SetElevationProgramForTesting(const QString& path);
/// Linux: the folders FindSystemProgram searches instead of the standard ones (full paths; an
/// empty list restores them).
void SetSystemFoldersForTesting(const QStringList& folders);

} // namespace zoetrel

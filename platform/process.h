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
/// Linux: pkexec (found on PATH) runs `program` with `parameters` as its one argument; no shell.
/// Raises EOSError (see OSErrorMessage) when the start fails, e.g. pkexec or `program` missing
/// or `program` not an executable file; in the rare case that only the toolkit's text of the
/// failure is known, the message is "Cannot start <program>.\n<text>" and the code 0.
void StartElevated(const QString& program, const QString& parameters, QWidget* owner);

/// The file name of the program called `name` on this OS: "SetDefault" is "SetDefault.exe" on
/// Windows and stays as it is elsewhere.
QString ExecutableFileName(const QString& name);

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
/// Linux: the elevation program used by the real StartElevated instead of pkexec from PATH
/// (a full path; "" restores the lookup).
void SetElevationProgramForTesting(const QString& path);

} // namespace zoetrel

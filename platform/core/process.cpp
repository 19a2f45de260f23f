// Starting programs from the toolkit's strings: the replaceable starters, the helper's path, and
// the user's wording of a start that failed. The starting itself is the process library's.
#include "platform/core/process.h"

#include "platform/core/dispatch.h"
#include "platform/core/exception.h"
#include "platform/core/file_names.h"
#include "platform/proc/process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <cerrno>

namespace {

namespace proc = zoetrel::proc;

// The static is built on the first call and returned by reference, so SetDetachedStarterForTesting
// writes the very object that StartDetached reads. An empty std::function tests false, which
// stands for the real start.
zoetrel::DetachedStarter& TheDetachedStarter() {
    static zoetrel::DetachedStarter starter;
    return starter;
}

zoetrel::ElevatedStarter& TheElevatedStarter() {
    static zoetrel::ElevatedStarter starter;
    return starter;
}

// An empty path means no override: StartElevated then looks the elevation program up by name.
QString& ElevationProgramOverride() {
    static QString path;
    return path;
}

QStringList& SystemFoldersOverride() {
    static QStringList folders;
    return folders;
}

proc::NativeString Native(const QString& name) {
    return zoetrel::NativePath(name).native();
}

[[noreturn]] void RaiseOSError(int code, const QString& subject) {
    throw EOSError(zoetrel::OSErrorMessage(code, subject), code);
}

} // namespace

QStringList zoetrel::ProgramArguments(int argc, char** argv) {
    QStringList arguments;
    for (const proc::NativeString& argument : proc::ProgramArguments(argc, argv))
        arguments.append(NameOf(std::filesystem::path(argument)));
    return arguments;
}

bool zoetrel::StartDetached(const QString& program, const QStringList& arguments) {
    if (TheDetachedStarter())
        return TheDetachedStarter()(program, arguments);
    // The list is the argument vector, each name with its exact bytes; the current folder is
    // inherited.
    std::vector<proc::NativeString> native;
    native.reserve(std::size_t(arguments.size()));
    for (const QString& argument : arguments)
        native.push_back(Native(argument));
    // The library's result is 0 for success; any other code is reduced to false here, so a caller
    // learns that the start failed but not why.
    return proc::StartDetached(Native(program), native) == 0;
}

void zoetrel::StartElevated(const QString& program, const QString& parameters, QWidget* owner) {
    if (TheElevatedStarter()) {
        TheElevatedStarter()(program, parameters, owner);
        return;
    }
    QString elevator = ElevationProgramOverride();
    const QString elevatorName =
        QString::fromStdString(std::filesystem::path(proc::ElevationProgramName()).string());
    // An empty elevatorName skips the lookup, and the elevator then stays empty: its check below
    // is skipped too and later errors name `program` instead. An override takes the place of the
    // lookup whatever the name is.
    if (elevator.isEmpty() && !elevatorName.isEmpty()) {
        elevator = FindSystemProgram(elevatorName);
        if (elevator.isEmpty())
            RaiseOSError(ENOENT, elevatorName);
    }
    // Both files are checked before anything is started, so a missing or unusable one raises in
    // the caller's own call. The elevator goes first: if both are bad, its error is the one
    // reported.
    if (!elevator.isEmpty())
        if (const int code = proc::CheckExecutable(Native(elevator)); code != 0)
            RaiseOSError(code, elevator);
    if (const int code = proc::CheckExecutable(Native(program)); code != 0)
        RaiseOSError(code, program);
    // The end is handled on the UI thread: the process is reaped there, and a failure of the
    // elevation itself reported through the error box, as a refused start is.
    auto ended = [program](std::function<int()> reap) {
        // `program` is held by copy because this runs after StartElevated has returned and the
        // caller's string may be gone.
        auto report = [reap = std::move(reap), program] {
            // The exception is raised inside DispatchEvent, not let out of the queued call, since
            // no caller of StartElevated is left on the stack to catch it. A result of 0 reports
            // nothing.
            if (const int code = reap(); code != 0)
                DispatchEvent([&] { RaiseOSError(code, program); });
        };
        // A queued call returns at once and runs when the application object's thread next handles
        // its events. Without an application object there is no such queue, so the report runs
        // directly on the calling thread.
        if (QCoreApplication::instance() != nullptr)
            QMetaObject::invokeMethod(QCoreApplication::instance(), report, Qt::QueuedConnection);
        else
            report();
    };
    // winId() gives a widget a native window if it has none yet, so it sits behind a callable and
    // happens only if the process library asks for the handle.
    auto ownerWindow = [owner]() -> void* {
        return owner != nullptr ? reinterpret_cast<void*>(owner->winId()) : nullptr;
    };
    const QString nativeProgram = QDir::toNativeSeparators(program);
    // The code is attributed to the elevator when there is one, as that is the program started
    // directly.
    if (const int code = proc::StartElevated(Native(elevator), Native(nativeProgram),
                                             Native(parameters), ownerWindow, ended);
        code != 0)
        RaiseOSError(code, elevator.isEmpty() ? program : elevator);
}

QString zoetrel::OSErrorMessage(int code, const QString& subject) {
    return QStringLiteral("Cannot start %1.\nSystem error. Code: %2.\n%3")
        .arg(subject)
        .arg(code)
        .arg(QString::fromStdString(proc::SystemErrorText(code, subject.toStdString())));
}

QString zoetrel::ExecutableFileName(const QString& name) {
    return name + QString::fromStdString(std::filesystem::path(proc::ExecutableSuffix()).string());
}

QString zoetrel::FindSystemProgram(const QString& name) {
    std::vector<proc::NativeString> folders;
    if (SystemFoldersOverride().isEmpty()) {
        folders = proc::SystemFolders();
    } else {
        // Relative folders are dropped. If every entry is relative the list stays empty, and the
        // standard folders are not fetched in its place.
        for (const QString& folder : SystemFoldersOverride())
            if (QFileInfo(folder).isAbsolute())
                folders.push_back(Native(folder));
    }
    const proc::NativeString found = proc::FindSystemProgram(Native(name), folders);
    // Not found becomes an empty string, which StartElevated turns into ENOENT.
    return found.empty()
               ? QString()
               : DecodeFileName(QByteArray::fromStdString(std::filesystem::path(found).string()));
}

// A folder called `name` beside the viewer does not count, as isFile() is false for it. cleanPath
// folds ".." in the text alone: "/usr/bin/../libexec/zoetrel/x" becomes "/usr/libexec/zoetrel/x".
QString zoetrel::HelperProgramPath(const QString& viewerFolder, const QString& name) {
    const QString beside = viewerFolder + QLatin1Char('/') + name;
    if (QFileInfo(beside).isFile())
        return beside;
#ifdef ZOETREL_HELPER_DIR_FROM_BINDIR
    // Installed, the helper lies in a private folder, not in the folder of user commands; the
    // path is the exact one the system's elevation rule names.
    const QString installed =
        QDir::cleanPath(viewerFolder + QLatin1Char('/') +
                        QStringLiteral(ZOETREL_HELPER_DIR_FROM_BINDIR) + QLatin1Char('/') + name);
    if (QFileInfo(installed).isFile())
        return installed;
#endif
    return beside;
}

// The replacement lasts until the next call of this function, so a test that sets one has to pass
// an empty function when it is done.
void zoetrel::SetDetachedStarterForTesting(zoetrel::DetachedStarter starter) {
    TheDetachedStarter() = std::move(starter);
}

void zoetrel::SetElevatedStarterForTesting(zoetrel::ElevatedStarter starter) {
    TheElevatedStarter() = std::move(starter);
}

void zoetrel::SetElevationProgramForTesting(const QString& path) {
    ElevationProgramOverride() = path;
}

void zoetrel::SetSystemFoldersForTesting(const QStringList& folders) {
    SystemFoldersOverride() = folders;
}

// Starting programs: the replaceable starters and the detached start shared by every OS.
#include "platform/process.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace process_detail {
// Defined per OS in process_linux.cpp / process_windows.cpp.
void StartElevatedReal(const QString& program, const QString& parameters, QWidget* owner);
// Defined per OS in detached_start_linux.cpp / detached_start_windows.cpp.
bool StartDetachedExact(const QString& program, const QStringList& arguments);

// The new process gets the null device for its standard streams: it shares nothing with this
// one, and a closed pipe inherited from us would kill it at its first warning (SIGPIPE).
bool StartDetachedQuietly(const QString& program, const QStringList& arguments, QString* error) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    if (error != nullptr)
        *error = process.errorString();
    return false;
}
} // namespace process_detail

namespace {
zoetrel::DetachedStarter& detachedStarter() {
    static zoetrel::DetachedStarter starter;
    return starter;
}
zoetrel::ElevatedStarter& elevatedStarter() {
    static zoetrel::ElevatedStarter starter;
    return starter;
}
} // namespace

bool zoetrel::StartDetached(const QString& program, const QStringList& arguments) {
    if (detachedStarter())
        return detachedStarter()(program, arguments);
    // The list is the argument vector, each name with its exact bytes; the current folder is
    // inherited.
    return process_detail::StartDetachedExact(program, arguments);
}

void zoetrel::StartElevated(const QString& program, const QString& parameters, QWidget* owner) {
    if (elevatedStarter()) {
        elevatedStarter()(program, parameters, owner);
        return;
    }
    process_detail::StartElevatedReal(program, parameters, owner);
}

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

void zoetrel::SetDetachedStarterForTesting(zoetrel::DetachedStarter starter) {
    detachedStarter() = std::move(starter);
}

void zoetrel::SetElevatedStarterForTesting(zoetrel::ElevatedStarter starter) {
    elevatedStarter() = std::move(starter);
}

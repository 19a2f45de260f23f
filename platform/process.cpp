// Starting programs: the replaceable starters and the detached start shared by every OS.
#include "platform/process.h"

#include <QProcess>

namespace process_detail {
// Defined per OS in process_linux.cpp / process_windows.cpp.
void StartElevatedReal(const QString& program, const QString& parameters, QWidget* owner);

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
    // QProcess passes the list as the argument vector (quoted for the command line on Windows);
    // the current folder is inherited.
    return process_detail::StartDetachedQuietly(program, arguments, nullptr);
}

void zoetrel::StartElevated(const QString& program, const QString& parameters, QWidget* owner) {
    if (elevatedStarter()) {
        elevatedStarter()(program, parameters, owner);
        return;
    }
    process_detail::StartElevatedReal(program, parameters, owner);
}

void zoetrel::SetDetachedStarterForTesting(zoetrel::DetachedStarter starter) {
    detachedStarter() = std::move(starter);
}

void zoetrel::SetElevatedStarterForTesting(zoetrel::ElevatedStarter starter) {
    elevatedStarter() = std::move(starter);
}

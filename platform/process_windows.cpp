// Windows: starting a program with administrator rights through ShellExecuteExW, and system error
// texts from FormatMessageW.
#include "platform/exception.h"
#include "platform/process.h"

#include <QDir>
#include <QWidget>

#include <windows.h>

#include <shellapi.h>

namespace {
[[noreturn]] void raiseOSError(DWORD code, const QString& subject) {
    throw EOSError(zoetrel::OSErrorMessage(static_cast<int>(code), subject),
                   static_cast<int>(code));
}
} // namespace

QString zoetrel::OSErrorMessage(int code, const QString& subject) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text;
    if (length != 0 && buffer != nullptr)
        text = QString::fromWCharArray(buffer, static_cast<qsizetype>(length)).trimmed();
    if (buffer != nullptr)
        LocalFree(buffer);
    return QStringLiteral("Cannot start %1.\nSystem error. Code: %2.\n%3")
        .arg(subject)
        .arg(code)
        .arg(text);
}

QString zoetrel::ExecutableFileName(const QString& name) {
    return name + QStringLiteral(".exe");
}

void zoetrel::SetElevationProgramForTesting(const QString& path) {
    (void)path; // the shell's "runas" verb is the only elevation on Windows
}

// No elevation program is looked up on Windows: the shell's "runas" verb does the work.
QString zoetrel::FindSystemProgram(const QString& name) {
    (void)name;
    return QString();
}

void zoetrel::SetSystemFoldersForTesting(const QStringList& folders) {
    (void)folders;
}

namespace process_detail {
void StartElevatedReal(const QString& program, const QString& parameters, QWidget* owner) {
    const std::wstring file = QDir::toNativeSeparators(program).toStdWString();
    const std::wstring text = parameters.toStdWString();
    SHELLEXECUTEINFOW info;
    ZeroMemory(&info, sizeof(info));
    info.cbSize = sizeof(info);
    // No error box from the shell (we raise our own), and return only once the start is done.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.hwnd = owner != nullptr ? reinterpret_cast<HWND>(owner->winId()) : nullptr;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = text.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        raiseOSError(GetLastError(), program);
}
} // namespace process_detail

// The default-viewer command: starts the helper (beside the viewer, or where it is installed) with
// administrator rights.
#include "platform/application.h"
#include "platform/process.h"
#include "ui/Unit1.h"

#include <QDir>
#include <QFileInfo>

namespace {
#ifdef _WIN32
constexpr auto kHelperName = "SetDefault.exe";
#else
constexpr auto kHelperName = "SetDefault";
#endif
} // namespace

void RunElevated(const QString& program, const QString& parameters, QWidget* owner) {
    StartElevated(program, parameters, owner);
}

void TForm1::Setasgifdefaultviewer1Click(TObject* Sender) {
    (void)Sender;
    const QString exe = Application->ExeName();
    // By full path, beside the executable or installed: never one from the current folder or PATH.
    const QString helper =
        HelperProgramPath(QFileInfo(exe).absolutePath(), QLatin1String(kHelperName));
    // Native separators: the helper writes the path into the system's file associations.
    RunElevated(QDir::toNativeSeparators(helper), QDir::toNativeSeparators(exe), nullptr);
}

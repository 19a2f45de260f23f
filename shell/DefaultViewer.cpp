// The default-viewer command: starts the helper (beside the viewer, or where it is installed) with
// administrator rights.
#include "shell/DefaultViewer.h"

#include "platform/core/process.h"
#include "platform/vcl/application.h"
#include "ui/Unit1.h"

#include <QDir>
#include <QFileInfo>

void RunElevated(const QString& program, const QString& parameters, QWidget* owner) {
    zoetrel::StartElevated(program, parameters, owner);
}

void TForm1::Setasgifdefaultviewer1Click(TObject* Sender) {
    (void)Sender;
    const QString exe = Application->ExeName();
    // By full path, beside the executable or installed: never one from the current folder or PATH.
    const QString helper = zoetrel::HelperProgramPath(
        QFileInfo(exe).absolutePath(), zoetrel::ExecutableFileName(QStringLiteral("SetDefault")));
    // Native separators: the helper writes the path into the system's file associations.
    RunElevated(QDir::toNativeSeparators(helper), QDir::toNativeSeparators(exe), nullptr);
}

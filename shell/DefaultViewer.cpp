// The default-viewer command: starts the helper beside the viewer with administrator rights.
#include "shell/DefaultViewer.h"

#include "platform/application.h"
#include "platform/process.h"
#include "ui/Unit1.h"

#include <QDir>
#include <QFileInfo>

void RunElevated(const QString& program, const QString& parameters, QWidget* owner) {
    zoetrel::StartElevated(program, parameters, owner);
}

void TForm1::Setasgifdefaultviewer1Click(TObject* Sender) {
    (void)Sender;
    const QString exe = Application->ExeName();
    // The helper beside the executable, by full path: never one from the current folder or PATH.
    const QString helper = QFileInfo(exe).absolutePath() + QLatin1Char('/') +
                           zoetrel::ExecutableFileName(QStringLiteral("SetDefault"));
    // Native separators: the helper writes the path into the system's file associations.
    RunElevated(QDir::toNativeSeparators(helper), QDir::toNativeSeparators(exe), nullptr);
}

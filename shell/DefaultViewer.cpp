// The default-viewer command: starts the helper beside the viewer with administrator rights.
#include "platform/application.h"
#include "platform/process.h"
#include "ui/Unit1.h"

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
    const QString viewer = Application->ExeName();
    // The helper beside the executable, by full path: never one from the current folder or PATH.
    const QString helper =
        QFileInfo(viewer).absolutePath() + QLatin1Char('/') + QLatin1String(kHelperName);
    RunElevated(helper, viewer, nullptr);
}

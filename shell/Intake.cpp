// TForm1's intake of files: the command line at show time, dropped files, hand-off to new
// instances.
#include "platform/core/file_names.h"
#include "platform/core/launch_queue.h"
#include "platform/vcl/application.h"
#include "ui/Unit1.h"

#include <QFileInfo>

namespace {
// More further files than this, and the user is asked once before so many windows open.
constexpr qsizetype kAskAbove = 16;

// Each further file gets a window of its own: a new instance of this very executable, started
// with the path as its only argument. Whether it starts is not our concern. Hundreds of files
// are never what a user meant without asking, and the instances start a few at a time.
void HandOff(const QStringList& paths) {
    if (paths.size() > kAskAbove &&
        !Application->AskYesNo(QStringLiteral("Open %1 more windows?").arg(paths.size())))
        return;
    for (const QString& path : paths)
        zoetrel::LaunchQueue::Instance().Add(Application->ExeName(), {path});
}

// From the last dot of the file name itself, so a dot in a folder name does not count.
QString Extension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

// Releases the drop however the handler ends, an error from OpenGif included.
class DropRelease {
public:
    explicit DropRelease(zoetrel::DropHandle& drop) : drop_(drop) {}
    ~DropRelease() { drop_.Finish(); }
    DropRelease(const DropRelease&) = delete;
    DropRelease& operator=(const DropRelease&) = delete;

private:
    zoetrel::DropHandle& drop_;
};
} // namespace

void TForm1::FormShow(TObject* Sender) {
    (void)Sender;
    const int count = Application->ParamCount();
    if (count == 0)
        return;
    OpenGif(Application->ParamStr(1));
    QStringList further;
    for (int i = 2; i <= count; ++i)
        further.append(Application->ParamStr(i));
    HandOff(further);
}

void TForm1::WMDropFiles(zoetrel::DropHandle& Drop) {
    DropRelease release(Drop);
    const int count = Drop.Count();
    QStringList further;
    for (int i = 0; i < count; ++i) {
        const QString path = Drop.Path(i);
        if (i == 0) {
            if (const QString e = Extension(path).toUpper();
                e == ".GIF" || e == ".WEBP" || e == ".PNG" || e == ".AVIF")
                OpenGif(path);
        } else if (!zoetrel::IsNonFile(path)) { // a dropped folder has no picture to hand on
            further.append(path);
        }
    }
    HandOff(further);
}

// TForm1's intake of files: the command line at show time, dropped files, hand-off to new
// instances.
#include "platform/application.h"
#include "platform/process.h"
#include "ui/Unit1.h"

#include <QFileInfo>

namespace {
// Each further file gets a window of its own: a new instance of this very executable, started
// with the path as its only argument. Whether it starts is not our concern.
void HandOff(const QString& path) {
    zoetrel::StartDetached(Application->ExeName(), {path});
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
    explicit DropRelease(TDropHandle& drop) : drop_(drop) {}
    ~DropRelease() { drop_.Finish(); }
    DropRelease(const DropRelease&) = delete;
    DropRelease& operator=(const DropRelease&) = delete;

private:
    TDropHandle& drop_;
};
} // namespace

void TForm1::FormShow(TObject* Sender) {
    (void)Sender;
    const int count = Application->ParamCount();
    if (count == 0)
        return;
    OpenGif(Application->ParamStr(1));
    for (int i = 2; i <= count; ++i)
        HandOff(Application->ParamStr(i));
}

void TForm1::WMDropFiles(TDropHandle& Drop) {
    DropRelease release(Drop);
    const int count = Drop.Count();
    for (int i = 0; i < count; ++i) {
        const QString path = Drop.Path(i);
        if (i == 0) {
            if (Extension(path).toUpper() == QLatin1String(".GIF"))
                OpenGif(path);
        } else {
            HandOff(path);
        }
    }
}

// The next and the previous picture in the folder of the one shown.
#include "view/PictureFolder.h"

#include "platform/graphics/picture.h"
#include "platform/graphics/picture_kinds.h"
#include "platform/vcl/application.h"
#include "platform/vcl/image.h"
#include "platform/vcl/key_commands.h"
#include "platform/vcl/menus.h"
#include "ui/Unit1.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>

namespace zoetrel {

namespace {

// The user's language decides the order, as in a file manager; the C locale compares bare
// code points and no numbers, so it gives way to English.
QCollator FileManagerOrder() {
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator order(locale);
    order.setNumericMode(true);
    order.setCaseSensitivity(Qt::CaseInsensitive);
    return order;
}

// Names equal without regard to case still come in one order every time.
bool Before(const QCollator& order, const QString& a, const QString& b) {
    const int compared = order.compare(QFileInfo(a).fileName(), QFileInfo(b).fileName());
    return compared != 0 ? compared < 0 : a < b;
}

} // namespace

PictureFolder::PictureFolder(TForm1& form)
    : QObject(&form), form_(form), keys_(new KeyCommands(&form)) {
    const auto add = [this](const QString& caption, Qt::Key key, int step) {
        auto* item = new TMenuItem(this);
        item->SetCaption(caption);
        item->SetShortCutText(QKeySequence(Qt::ALT | key));
        item->OnClick = [this, step](TObject*) { Go(step); };
        form_.PopupMenu1->Add(item);
        keys_->Add(QKeySequence(Qt::ALT | key), [this, step] { Go(step); });
    };
    auto* separator = new TMenuItem(this);
    separator->SetCaption(QStringLiteral("-"));
    form.PopupMenu1->Add(separator);
    add(QStringLiteral("Next picture"), Qt::Key_Right, 1);
    add(QStringLiteral("Previous picture"), Qt::Key_Left, -1);
    connect(form.Image1->Picture(), &TPicture::changed, this, &PictureFolder::PictureChanged);
    PictureChanged();
}

void PictureFolder::PictureChanged() {
    const QString shown = form_.Image1->Picture()->FileName();
    if (!shown.isEmpty())
        current_ = shown;
}

void PictureFolder::Go(int step) {
    if (current_.isEmpty() || listing_)
        return;
    listing_ = true;
    const QString from = current_;
    const QPointer<PictureFolder> self(this);
    // A folder of thousands of files takes a while to list: the window goes on meanwhile.
    QThreadPool::globalInstance()->start([self, step, from] {
        const QStringList pictures = PicturesIn(QFileInfo(from).absolutePath());
        QMetaObject::invokeMethod(
            qApp,
            [self, step, from, pictures] {
                if (self)
                    self->Listed(step, from, pictures);
            },
            Qt::QueuedConnection);
    });
}

void PictureFolder::Listed(int step, const QString& from, const QStringList& pictures) {
    listing_ = false;
    const QString next = Neighbour(pictures, from, step);
    if (!next.isEmpty() && next != from) {
        // A file that fails to open says why, and the next step goes on past it.
        Application->Dispatch([&] { form_.OpenGif(next); });
        current_ = next;
    }
    emit stepped();
}

QStringList PictureFolder::PicturesIn(const QString& folder) {
    QStringList pictures;
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (IsPictureExtension(entry.suffix()))
            pictures.append(entry.absoluteFilePath());
    }
    const QCollator order = FileManagerOrder();
    std::sort(pictures.begin(), pictures.end(),
              [&](const QString& a, const QString& b) { return Before(order, a, b); });
    return pictures;
}

QString PictureFolder::Neighbour(const QStringList& pictures, const QString& current, int step) {
    if (pictures.isEmpty())
        return {};
    const qsizetype count = pictures.size();
    const QString absolute = QFileInfo(current).absoluteFilePath();
    const qsizetype at = pictures.indexOf(absolute);
    if (at >= 0)
        return pictures[((at + step) % count + count) % count];
    // The current file is gone or is no picture: the neighbours are where it would stand.
    const QCollator order = FileManagerOrder();
    const auto after =
        std::upper_bound(pictures.begin(), pictures.end(), absolute,
                         [&](const QString& a, const QString& b) { return Before(order, a, b); });
    const qsizetype place = after - pictures.begin();
    return step > 0 ? pictures[place % count] : pictures[((place - 1) % count + count) % count];
}

PictureFolder* AttachPictureFolder(TForm1& form) {
    return new PictureFolder(form);
}

} // namespace zoetrel

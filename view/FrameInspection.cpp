// Frame inspection: pause, step, see where you are, and take a frame out of a shown GIF.
#include "view/FrameInspection.h"

#include "platform/graphics/gif_image.h"
#include "platform/vcl/frame_overlay.h"
#include "platform/vcl/image.h"
#include "platform/vcl/key_commands.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/save_dialog.h"
#include "platform/vcl/scrollbox.h"
#include "ui/Unit1.h"

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>

namespace zoetrel {

namespace {
// How long the caption stays after a step or a pause/resume while the GIF plays.
constexpr int kBriefMs = 1500;

// Cuts the microseconds down to whole hundredths of a second and splits those: 83,456,000 gives
// 8345 centis, so 8345 / 6000 = 1 minute, 83 % 60 = 23 seconds and 45 hundredths, shown as
// "1:23.45". Minutes are neither padded nor carried into hours.
QString TimeText(std::int64_t us) {
    const std::int64_t centis = us / 10'000;
    return QStringLiteral("%1:%2.%3")
        .arg(centis / 6000)
        .arg(centis / 100 % 60, 2, 10, QLatin1Char('0'))
        .arg(centis % 100, 2, 10, QLatin1Char('0'));
}
} // namespace

// The form is the QObject parent, so this object goes when the window goes. Menu entries are added
// in the order of the calls below.
FrameInspection::FrameInspection(TForm1& form)
    : QObject(&form), form_(form), overlay_(new FrameOverlay(form.ScrollBox1, form.Image1)),
      keys_(new KeyCommands(&form)), saveDialog_(new TSavePictureDialog(this)) {
    saveDialog_->SetFilter(QStringLiteral("PNG Image (*.png)|*.png"));
    auto* separator = new TMenuItem(this);
    separator->SetCaption(QStringLiteral("-"));
    form.PopupMenu1->Add(separator);
    pause_ =
        AddItem(QStringLiteral("Pause"), QKeySequence(Qt::Key_P), &FrameInspection::TogglePause);
    pause_->SetChecked(false);
    AddItem(QStringLiteral("Next frame"), QKeySequence(Qt::Key_Period),
            &FrameInspection::StepForward);
    AddItem(QStringLiteral("Previous frame"), QKeySequence(Qt::Key_Comma),
            &FrameInspection::StepBack);
    AddItem(QStringLiteral("Save frame as..."), QKeySequence(QKeySequence::Save),
            &FrameInspection::SaveFrame);
    AddItem(QStringLiteral("Copy frame"), QKeySequence(QKeySequence::Copy),
            &FrameInspection::CopyFrame);
    const auto hasGif = [this] { return Gif() != nullptr; };
    // Space is a second key for pausing. It has no menu entry, so it bypasses AddItem and is
    // registered here with the same condition.
    keys_->Add(
        QKeySequence(Qt::Key_Space), [this] { TogglePause(); }, hasGif);
    connect(form.Image1->Picture(), &TPicture::changed, this, &FrameInspection::PictureChanged);
    connect(form.Image1->Picture(), &TPicture::frameChanged, this, &FrameInspection::FrameChanged);
    // Sets the starting state for whatever is shown already. It must come after the AddItem calls,
    // because PictureChanged uses pause_ and items_.
    PictureChanged();
}

// The menu click and the key both end in the same member function. The item also goes into items_,
// through which PictureChanged enables and disables it; the separator is not in that list.
TMenuItem* FrameInspection::AddItem(const QString& caption, const QKeySequence& keys,
                                    void (FrameInspection::*command)()) {
    auto* item = new TMenuItem(this);
    item->SetCaption(caption);
    item->SetShortCutText(keys);
    item->OnClick = [this, command](TObject*) { (this->*command)(); };
    form_.PopupMenu1->Add(item);
    items_.append(item);
    keys_->Add(
        keys, [this, command] { (this->*command)(); }, [this] { return Gif() != nullptr; });
    return item;
}

// Looked up afresh on each call, so a replaced picture is not reached through an old pointer. The
// result is null both when there is no graphic and when the graphic is of another kind.
TGIFImage* FrameInspection::Gif() const {
    return dynamic_cast<TGIFImage*>(form_.Image1->Picture()->Graphic());
}

// The check mark is not touched here: PlayStateChanged sets it from the GIF's own state.
void FrameInspection::TogglePause() {
    if (TGIFImage* gif = Gif())
        gif->SetPaused(!gif->Paused());
}

void FrameInspection::StepForward() {
    if (TGIFImage* gif = Gif())
        gif->Step(1);
}

void FrameInspection::StepBack() {
    if (TGIFImage* gif = Gif())
        gif->Step(-1);
}

void FrameInspection::SaveFrame() {
    TGIFImage* gif = Gif();
    if (gif == nullptr)
        return;
    // The frame on screen now, before the dialog lets playback move on.
    const QImage frame = gif->CurrentImage().copy();
    const QFileInfo source(gif->FileName());
    // Suggests a file beside the GIF, counting frames from 1 with at least three digits: index 11
    // of "cat.v2.gif" gives "cat.v2-frame-012.png".
    saveDialog_->SetFileName(
        source.dir().filePath(QStringLiteral("%1-frame-%2.png")
                                  .arg(source.completeBaseName())
                                  .arg(gif->CurrentFrame() + 1, 3, 10, QLatin1Char('0'))));
    if (!saveDialog_->Execute())
        return;
    // Works from the copy alone, since the picture may have changed while the dialog was open.
    SaveImage(frame, saveDialog_->FileName());
}

void FrameInspection::CopyFrame() {
    if (TGIFImage* gif = Gif())
        gif->CopyCurrentImage([](const QImage& frame) {
            if (!frame.isNull()) // no memory for a copy of a giant frame: the clipboard stays
                CopyImageToClipboard(frame);
        });
}

void FrameInspection::ShowNote(const QString& text) {
    overlay_->ShowText(text, kBriefMs);
}

QString FrameInspection::WhereText() const {
    const TGIFImage* gif = Gif();
    if (gif == nullptr)
        return {};
    QString count = QStringLiteral("%1 / %2").arg(gif->CurrentFrame() + 1).arg(gif->FrameCount());
    // A "+" marks a total that may still grow, as in "12 / 380+". For a damaged file the total is
    // only what could be decoded; a lost file gets its own ending below instead.
    if (!gif->AllFramesRead())
        count += QLatin1Char('+');
    else if (gif->Damaged() && !gif->FileLost())
        count += QStringLiteral(" decoded");
    const QString where = count + QStringLiteral(" \u00b7 ") + TimeText(gif->CurrentFrameTimeUs());
    if (gif->FileLost())
        return where + QStringLiteral(" \u00b7 the file changed");
    return where;
}

void FrameInspection::PictureChanged() {
    TGIFImage* gif = Gif();
    // Connects once per GIF. Without this test, a repeated signal for the same GIF would connect
    // again and run PlayStateChanged twice for each change.
    if (watched_ != gif) {
        if (watched_ != nullptr) // a graphic replaced is destroyed first: QPointer tells
            disconnect(watched_.data(), nullptr, this, nullptr);
        watched_ = gif;
        if (gif != nullptr)
            connect(gif, &TGIFImage::playStateChanged, this, &FrameInspection::PlayStateChanged);
    }
    for (TMenuItem* item : items_)
        item->SetEnabled(gif != nullptr);
    pause_->SetChecked(gif != nullptr && gif->Paused());
    if (gif == nullptr)
        overlay_->Hide();
}

void FrameInspection::PlayStateChanged() {
    const TGIFImage* gif = Gif();
    if (gif == nullptr)
        return;
    pause_->SetChecked(gif->Paused());
    // Passes 0 instead of a duration when paused or when the file is lost, so only a playing GIF
    // gets the brief caption.
    overlay_->ShowText(WhereText(), gif->Paused() || gif->FileLost() ? 0 : kBriefMs);
}

void FrameInspection::FrameChanged() {
    // Only rewrites a caption that is already up, so ordinary playback does not bring one up.
    if (overlay_->Visible())
        overlay_->SetText(WhereText());
}

FrameInspection* AttachFrameInspection(TForm1& form) {
    return new FrameInspection(form);
}

} // namespace zoetrel

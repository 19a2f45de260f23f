// The frames window and the exports, attached to the window's context menu and keys.
#include "view/FrameList.h"

#include "platform/graphics/frame_walk.h"
#include "platform/graphics/gif_image.h"
#include "platform/vcl/application.h"
#include "platform/vcl/export_dialog.h"
#include "platform/vcl/frames_window.h"
#include "platform/vcl/image.h"
#include "platform/vcl/key_commands.h"
#include "platform/vcl/menus.h"
#include "ui/Unit1.h"
#include "view/FrameInspection.h"

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QTimer>

namespace zoetrel {

namespace {
// Adds the frames window and two exports to the picture's context menu, and keeps that window in
// step with the picture. Signals from the picture set the listed file and the current frame, while
// a frame chosen in the window goes back to the GIF as a relative step. Both exports settle
// source, range and target through dialogs first, then hand Run a job holding its own copies. The
// worker reports through atomics that a timer reads, and its closing sentence is queued to Ended,
// which joins the thread so that another export can start.
constexpr int kProgressMs = 100;
constexpr int kSpeedLookMs = 250;
} // namespace

FrameList::FrameList(TForm1& form, FrameInspection& inspection)
    : QObject(&form), form_(form), inspection_(inspection), keys_(new KeyCommands(&form)),
      framesDialog_(new ExportDialog(ExportDialog::Kind::frames, &form)),
      animationDialog_(new ExportDialog(ExportDialog::Kind::animation, &form)) {
    auto* separator = new TMenuItem(this);
    separator->SetCaption(QStringLiteral("-"));
    form.PopupMenu1->Add(separator);
    const auto hasGif = [this] { return Gif() != nullptr; };
    // These items are not disabled when no GIF is shown, so each export command tests for one
    // itself. Only "Frames..." gets a key.
    const auto add = [&](const QString& caption, void (FrameList::*command)()) {
        auto* item = new TMenuItem(this);
        item->SetCaption(caption);
        item->OnClick = [this, command](TObject*) { (this->*command)(); };
        form.PopupMenu1->Add(item);
        return item;
    };
    TMenuItem* frames = add(QStringLiteral("Frames..."), &FrameList::ShowFrames);
    frames->SetShortCutText(QKeySequence(Qt::Key_F));
    keys_->Add(
        QKeySequence(Qt::Key_F), [this] { ShowFrames(); }, hasGif);
    add(QStringLiteral("Export frames..."), &FrameList::ExportFrames);
    add(QStringLiteral("Export as animation..."), &FrameList::ExportAnimation);
    connect(form.Image1->Picture(), &TPicture::changed, this, &FrameList::PictureChanged);
    connect(form.Image1->Picture(), &TPicture::frameChanged, this, &FrameList::FrameChanged);
}

// The worker uses this object's members, so it must finish before they go, and destroying a
// std::thread that is still joinable would end the program. Setting the flag first keeps the wait
// short: the job is told to stop at its next progress call.
FrameList::~FrameList() {
    cancel_ = true;
    if (worker_.joinable())
        worker_.join();
}

TGIFImage* FrameList::Gif() const {
    return dynamic_cast<TGIFImage*>(form_.Image1->Picture()->Graphic());
}

void FrameList::ShowFrames() {
    if (window_ == nullptr) {
        window_ = new FramesWindow(&form_);
        connect(window_, &FramesWindow::frameChosen, this, &FrameList::Choose);
        // The Speed controls tell no one but the picture: the played delays follow by a look
        // now and then, which costs nothing when the speed is the same.
        auto* speed = new QTimer(window_);
        connect(speed, &QTimer::timeout, this, [this] {
            if (window_ != nullptr && window_->isVisible() && Gif() != nullptr)
                window_->SetSpeed(Gif()->AnimationSpeed());
        });
        speed->start(kSpeedLookMs);
    }
    // Brings a new window up to date, as signals sent before it existed were not passed on. The
    // file is set first, then the current frame within it.
    PictureChanged();
    FrameChanged();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void FrameList::PictureChanged() {
    TGIFImage* gif = Gif();
    if (watched_ != gif) {
        if (watched_ != nullptr)
            disconnect(watched_.data(), nullptr, this, nullptr);
        watched_ = gif;
        // A step target belongs to the GIF it was asked of and would give a wrong starting point
        // in another one.
        stepTarget_ = -1;
        // A step that has ended, wherever it went, is no longer on its way.
        if (gif != nullptr)
            connect(gif, &TGIFImage::playStateChanged, this, [this] { stepTarget_ = -1; });
    }
    // The pointers alone are not enough. When the listed GIF is destroyed, listed_ turns null and
    // equals a null gif, yet the window still holds the old file; comparing emptiness catches that
    // and lets the list be cleared.
    const bool same =
        listed_ == gif && window_ != nullptr && window_->File().isEmpty() == (gif == nullptr);
    if (window_ == nullptr || same)
        return;
    // A new picture, even of the same file (it may have been rewritten), is read again.
    listed_ = gif;
    window_->SetFile(gif != nullptr ? gif->FileName() : QString());
}

void FrameList::FrameChanged() {
    const TGIFImage* gif = Gif();
    if (window_ == nullptr || gif == nullptr)
        return;
    window_->SetSpeed(gif->AnimationSpeed());
    window_->ShowCurrent(gif->CurrentFrame());
}

// Turns an absolute index into the relative count that Step takes. With frame 4 shown and a step
// to 10 still on its way, choosing 7 gives Step(7 - 10), that is -3. Choosing the frame already
// shown or awaited only pauses.
void FrameList::Choose(int index) {
    TGIFImage* gif = Gif();
    if (gif == nullptr)
        return;
    // A step still on its way counts from the frame it goes to.
    const int from = stepTarget_ >= 0 ? stepTarget_ : gif->CurrentFrame();
    if (index == from) {
        gif->SetPaused(true);
        return;
    }
    gif->Step(index - from);
    // A frame drawn at once has ended its step; another is on its way until it is shown.
    stepTarget_ = gif->CurrentFrame() == index ? -1 : index;
}

void FrameList::ExportFrames() {
    TGIFImage* gif = Gif();
    if (gif == nullptr || Exporting())
        return;
    const QString source = gif->FileName();
    const QFileInfo info(source);
    framesDialog_->SetFrames(CountFrames(source));
    // Fills in the GIF's folder only when no target is set, so a folder chosen for an earlier
    // export is kept.
    if (framesDialog_->Target().isEmpty())
        framesDialog_->SetTarget(info.absolutePath());
    if (!framesDialog_->Execute())
        return;
    const QString folder = framesDialog_->Target();
    // The dialog counts frames from 1, the export from 0: 3 to 5 becomes 2 to 4, and last - first
    // + 1 gives 3 files.
    const int first = framesDialog_->First() - 1;
    const int last = framesDialog_->Last() - 1;
    int existing = 0;
    for (int index = first; index <= last; ++index)
        existing += QFileInfo::exists(QDir(folder).filePath(FramePngName(source, index))) ? 1 : 0;
    // Once for the whole export.
    if (existing > 0 &&
        !Application->AskYesNo(QStringLiteral("%1 of the %2 frame files are in \"%3\" already. "
                                              "Replace them?")
                                   .arg(existing)
                                   .arg(last - first + 1)
                                   .arg(QDir::toNativeSeparators(folder))))
        return;
    // Captures by value because the job outlives this call and runs on another thread, where the
    // GIF and the dialogs must not be touched.
    Run(QStringLiteral("Exporting frames"), [=](const std::function<bool(int, int)>& progress) {
        const ExportOutcome outcome = ExportFramePngs(source, first, last, folder, progress);
        const QString count =
            QStringLiteral("%1 of %2 frames written").arg(outcome.written).arg(last - first + 1);
        if (outcome.cancelled)
            return QStringLiteral("Export cancelled: ") + count;
        // The leading "!" marks a failure for Run, which strips it before the text is shown.
        if (!outcome.error.isEmpty())
            return QStringLiteral("!") + outcome.error + QStringLiteral("; ") + count;
        return QStringLiteral("%1 frames written to \"%2\"")
            .arg(outcome.written)
            .arg(QDir::toNativeSeparators(folder));
    });
}

void FrameList::ExportAnimation() {
    TGIFImage* gif = Gif();
    if (gif == nullptr || Exporting())
        return;
    const QString source = gif->FileName();
    const QFileInfo info(source);
    animationDialog_->SetFrames(CountFrames(source));
    animationDialog_->SetTarget(
        info.dir().filePath(info.completeBaseName() + QStringLiteral("-part.webp")));
    if (!animationDialog_->Execute())
        return;
    QString target = animationDialog_->Target();
    // Any ending other than gif or webp is kept and extended: "clip.png" becomes "clip.png.webp"
    // and is written as WebP. This comes before the existence check, so the question is about the
    // name really written.
    const QString suffix = QFileInfo(target).suffix().toLower();
    if (suffix != QLatin1String("gif") && suffix != QLatin1String("webp"))
        target += QStringLiteral(".webp");
    const AnimationFormat format =
        suffix == QLatin1String("gif") ? AnimationFormat::gif : AnimationFormat::webp;
    if (QFileInfo::exists(target) &&
        !Application->AskYesNo(QStringLiteral("\"%1\" exists already. Replace it?")
                                   .arg(QDir::toNativeSeparators(target))))
        return;
    const int first = animationDialog_->First() - 1;
    const int last = animationDialog_->Last() - 1;
    Run(QStringLiteral("Exporting an animation"),
        [=](const std::function<bool(int, int)>& progress) {
            const ExportOutcome outcome =
                zoetrel::ExportAnimation(source, first, last, format, target, progress);
            if (outcome.cancelled)
                return QStringLiteral("Export cancelled: nothing written");
            if (!outcome.error.isEmpty())
                return QStringLiteral("!") + outcome.error + QStringLiteral("; nothing written");
            return QStringLiteral("Frames %1 to %2 written to \"%3\"")
                .arg(first + 1)
                .arg(last + 1)
                .arg(QDir::toNativeSeparators(target));
        });
}

void FrameList::CancelExport() {
    cancel_ = true;
}

// Callers must have checked Exporting() first, since assigning to a std::thread that is still
// joinable ends the program. The flag and counters are reset before the thread starts, so it
// cannot see a cancel meant for an earlier export.
void FrameList::Run(const QString& title,
                    std::function<QString(const std::function<bool(int, int)>&)> work) {
    cancel_ = false;
    done_ = 0;
    total_ = 0;
    progress_ = new ProgressBox(title, &form_, [this] { CancelExport(); });
    // A child of the progress box, so deleting the box in Ended stops the updates too.
    auto* timer = new QTimer(progress_);
    connect(timer, &QTimer::timeout, this, [this] {
        if (progress_ != nullptr)
            progress_->SetProgress(done_, total_);
    });
    timer->start(kProgressMs);
    worker_ = std::thread([this, work = std::move(work)] {
        // This callback runs on the worker thread, so it only stores numbers for the timer to
        // show. Returning false asks the job to stop.
        const QString text = work([this](int done, int total) {
            done_ = done;
            total_ = total;
            if (progressHook_)
                progressHook_(done);
            return !cancel_.load();
        });
        // Widgets belong to the window's thread, so the result is queued there. Until Ended runs,
        // worker_ stays joinable and Exporting() stays true, even though the work is over.
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                const bool failed = text.startsWith(QLatin1Char('!'));
                Ended(failed ? text.mid(1) : text, failed);
            },
            Qt::QueuedConnection);
    });
}

void FrameList::Ended(const QString& text, bool failed) {
    // The thread has already queued its result, so this wait is brief. It also makes Exporting()
    // false.
    worker_.join();
    delete progress_;
    progress_ = nullptr;
    if (failed)
        Application->ShowErrorBox(TApplication::BoxText(text), QMessageBox::Ok);
    else
        inspection_.ShowNote(text);
    // Emitted last, when the thread is joined and the box is gone, so a receiver may start the
    // next export.
    emit exportFinished(text);
}

FrameList* AttachFrameList(TForm1& form, FrameInspection& inspection) {
    return new FrameList(form, inspection);
}

} // namespace zoetrel

// ExportDialog and ProgressBox.
#include "platform/vcl/export_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

namespace zoetrel {

namespace {
// One hook serves every ExportDialog and stays set until replaced; setting an empty function
// brings the real dialog back.
ExportDialog::ExecuteHook& Hook() {
    static ExportDialog::ExecuteHook hook;
    return hook;
}
} // namespace

ExportDialog::ExportDialog(Kind kind, QWidget* owner)
    : QObject(owner), kind_(kind), owner_(owner) {}

void ExportDialog::SetExecuteHookForTesting(ExecuteHook hook) {
    Hook() = std::move(hook);
}

// The hook and the real dialog both work on the same fields and pass through the same range checks
// afterwards, so a hook's values are bounded just like the user's.
bool ExportDialog::Execute() {
    // A last frame of 0, or one past the end, means "to the end": with 40 frames, both 0 and 50
    // become 40.
    if (last_ <= 0 || last_ > frames_)
        last_ = frames_;
    // std::clamp needs its lower bound not above the upper one, hence max(last_, 1) when there are
    // no frames.
    first_ = std::clamp(first_, 1, std::max(last_, 1));
    bool chosen = false;
    if (Hook()) {
        chosen = Hook()(*this);
    } else {
        const bool frames = kind_ == Kind::frames;
        QDialog dialog(owner_);
        dialog.setWindowTitle(frames ? QStringLiteral("Export frames")
                                     : QStringLiteral("Export as animation"));
        dialog.setMinimumWidth(560); // room for a whole path
        // The field shows native separators; target_ itself is kept with "/", so the text is
        // converted back after exec().
        auto* target = new QLineEdit(QDir::toNativeSeparators(target_), &dialog);
        auto* browse = new QPushButton(QStringLiteral("&Browse..."), &dialog);
        auto* row = new QHBoxLayout;
        row->addWidget(target, 1);
        row->addWidget(browse);
        auto* first = new QSpinBox(&dialog);
        auto* last = new QSpinBox(&dialog);
        first->setRange(1, std::max(frames_, 1));
        last->setRange(1, std::max(frames_, 1));
        first->setValue(first_);
        last->setValue(last_);
        auto* form = new QFormLayout(&dialog);
        auto* targetLabel = new QLabel(frames ? QStringLiteral("&Folder:")
                                              : QStringLiteral("&File (.webp or .gif):"),
                                       &dialog);
        targetLabel->setBuddy(target);
        form->addRow(targetLabel, row);
        form->addRow(QStringLiteral("F&rom frame:"), first);
        form->addRow(QStringLiteral("&To frame:"), last);
        form->addRow(new QLabel(QStringLiteral("of %1 frames").arg(frames_), &dialog));
        auto* buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        form->addRow(buttons);
        connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        // Picking a path just fills in the field and writes nothing. The captured locals outlive
        // the connection, because exec() returns before they go out of scope.
        connect(browse, &QPushButton::clicked, &dialog, [&] {
            const QString picked =
                frames ? QFileDialog::getExistingDirectory(&dialog, dialog.windowTitle(),
                                                           target->text())
                       : QFileDialog::getSaveFileName(
                             &dialog, dialog.windowTitle(), target->text(),
                             QStringLiteral("Animated WebP (*.webp);;GIF (*.gif)"), nullptr,
                             QFileDialog::DontConfirmOverwrite);
            if (!picked.isEmpty())
                target->setText(QDir::toNativeSeparators(picked));
        });
        chosen = dialog.exec() == QDialog::Accepted;
        // The fields are read back after Cancel too, so callers must go by the return value to
        // know whether to export.
        target_ = QDir::fromNativeSeparators(target->text());
        first_ = first->value();
        last_ = last->value();
    }
    // The two spin boxes do not limit each other: 30 to 10 is taken as 10 to 30.
    if (first_ > last_)
        std::swap(first_, last_);
    // first_ is bounded before it serves as the lower bound of last_, which ensures 1 <= first_ <=
    // last_; with no frames both end up 1.
    first_ = std::clamp(first_, 1, std::max(frames_, 1));
    last_ = std::clamp(last_, first_, std::max(frames_, 1));
    // OK with an empty target, or with no frames to export, counts as not chosen.
    return chosen && !target_.isEmpty() && frames_ > 0;
}

// The range 0 to 0 shows a busy indicator until SetProgress() gives a total. `cancel` must hold a
// callable, as it is called without a test.
ProgressBox::ProgressBox(const QString& text, QWidget* owner, std::function<void()> cancel)
    : QObject(owner), dialog_(new QProgressDialog(text, QStringLiteral("Cancel"), 0, 0, owner)) {
    dialog_->setWindowTitle(text);
    // With both off, reaching the maximum neither resets nor hides the dialog; it stays until this
    // object goes.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    // The delay in milliseconds keeps short jobs from flashing a box.
    dialog_->setMinimumDuration(300);
    connect(dialog_, &QProgressDialog::canceled, this, [cancel = std::move(cancel)] { cancel(); });
}

// Deletion is deferred because the cancel callback could destroy this object while the dialog is
// still emitting its signal.
ProgressBox::~ProgressBox() {
    if (dialog_)
        dialog_->deleteLater();
}

void ProgressBox::SetProgress(int done, int total) {
    if (!dialog_)
        return;
    // The maximum goes first, so that `done` is measured against the new total: 10 of 40 shows
    // 25%.
    dialog_->setMaximum(total);
    dialog_->setValue(done);
}

} // namespace zoetrel

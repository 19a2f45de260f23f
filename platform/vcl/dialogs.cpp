// TOpenPictureDialog: the modal file-open dialog with a preview of the selected picture.
#include "platform/vcl/dialogs.h"

#include "platform/core/exception.h"
#include "platform/core/file_error.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

TOpenPictureDialog::ExecuteHook& ExecuteHookSlot() {
    static TOpenPictureDialog::ExecuteHook hook;
    return hook;
}

/// The preview beside the file list: the picture's first frame scaled to fit, and its size.
class PicturePreview : public QWidget {
public:
    explicit PicturePreview(QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(6, 0, 0, 0);
        image_ = new QLabel(this);
        image_->setFixedSize(kSide, kSide);
        image_->setAlignment(Qt::AlignCenter);
        image_->setObjectName(QStringLiteral("PicturePreview"));
        image_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        image_->setLineWidth(1);
        size_ = new QLabel(this);
        size_->setAlignment(Qt::AlignCenter);
        layout->addWidget(image_);
        layout->addWidget(size_);
        layout->addStretch(1);
        Show(QString());
    }

    void Show(const QString& path) {
        image_->clear();
        size_->setText(QStringLiteral("(None)"));
        if (path.isEmpty() || !QFileInfo(path).isFile())
            return;
        // Opened as the picture will be: a named pipe swapped in since the check above must
        // not freeze the dialog.
        QFile file;
        try {
            zoetrel::OpenPictureFile(file, path);
        } catch (const EInvalidGraphic&) {
            return;
        }
        QImageReader reader(&file);
        reader.setDecideFormatFromContent(true);
        const QSize natural = reader.size();
        if (natural.isValid() && natural.width() * qint64(natural.height()) <= kMaxPreviewPixels) {
            const QImage frame = reader.read();
            if (!frame.isNull()) {
                const QSize shown = frame.size().boundedTo(QSize(kSide - 4, kSide - 4));
                image_->setPixmap(QPixmap::fromImage(
                    frame.scaled(frame.size().scaled(shown, Qt::KeepAspectRatio),
                                 Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            }
        }
        if (natural.isValid())
            size_->setText(QStringLiteral("%1 x %2").arg(natural.width()).arg(natural.height()));
        else
            size_->setText(QStringLiteral("(None)"));
    }

private:
    static constexpr int kSide = 160;
    static constexpr qint64 kMaxPreviewPixels = 64LL * 1024 * 1024;
    QLabel* image_;
    QLabel* size_;
};

// Size, type and date take the width their content needs, the name the rest; the dialog opens
// wide enough for that, so that no column shows its text cut ("345...tes").
void FitFileColumns(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr)
        return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    QSize size = dialog.sizeHint().expandedTo(QSize(820, 460));
    if (const QScreen* screen = dialog.screen())
        size = size.boundedTo(screen->availableGeometry().size());
    dialog.resize(size);
}

} // namespace

QStringList zoetrel::NameFiltersOf(const QString& filter) {
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            pattern = pattern.trimmed();
        const QString joined = patterns.join(QLatin1Char(' '));
        // Qt reads the patterns from the last parentheses of the entry's text.
        if (description.endsWith(QStringLiteral("(") + joined + QStringLiteral(")")))
            result.append(description);
        else
            result.append(description + QStringLiteral(" (") + joined + QStringLiteral(")"));
    }
    return result;
}

bool TOpenPictureDialog::Execute() {
    if (ExecuteHookSlot())
        return ExecuteHookSlot()(*this);
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Open"));
    // Qt's own dialog, so that the preview can sit beside the file list.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = zoetrel::NameFiltersOf(filter_);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!fileName_.isEmpty())
        dialog.selectFile(fileName_);
    auto* preview = new PicturePreview(&dialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview,
                     [preview](const QString& path) { preview->Show(path); });
    FitFileColumns(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName_ = dialog.selectedFiles().constFirst();
    return true;
}

void TOpenPictureDialog::SetExecuteHookForTesting(ExecuteHook hook) {
    ExecuteHookSlot() = std::move(hook);
}

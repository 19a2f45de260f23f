// FramesWindow: the frames of a picture, read and drawn small on a thread of their own.
#include "platform/vcl/frames_window.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zoetrel {

namespace {
// Lists a picture's frames in a table while a worker thread reads the file. The worker first lists
// the rows, then decodes the frames for the remaining facts and the thumbnails in sight, and
// afterwards sleeps until rows in sight lack one. Its results reach the window as queued calls,
// and the window passes them to the model on its own thread. In return the window tells the
// worker, under a mutex, which rows are in sight whenever the list scrolls, changes its range or
// gains rows. The worker must end before the window does.
constexpr int kThumbSide = 40;
// Rows found are handed to the window in batches, so a file of many small frames does not
// flood the event loop.
constexpr std::size_t kBatchRows = 256;
constexpr auto kBatchTime = std::chrono::milliseconds(40);

std::size_t BytesOf(const QImage& image) {
    return std::size_t(image.sizeInBytes());
}

// Minutes, seconds and hundredths, cut off rather than rounded: 75,349 ms gives 7534 hundredths,
// so "1:15.34". Minutes are not carried into hours; an hour reads "60:00.00".
QString TimeText(qint64 ms) {
    const qint64 centis = ms / 10;
    return QStringLiteral("%1:%2.%3")
        .arg(centis / 6000)
        .arg(centis / 100 % 60, 2, 10, QLatin1Char('0'))
        .arg(centis % 100, 2, 10, QLatin1Char('0'));
}
} // namespace

/// The worker: reads the file once for the rows (drawing the thumbnails of the rows in sight as
/// it passes them), then reads it again from the start whenever rows in sight lack one.
class FrameScan {
public:
    FrameScan(FramesWindow* window, const QString& path)
        : window_(window), path_(path), thread_([this] { Run(); }) {}
    // The flag is set under the mutex so that a worker about to sleep cannot miss it. The join
    // waits until the worker notices: between frames through the walk's callback, or at once when
    // it sleeps.
    ~FrameScan() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    /// The rows in sight and those without a thumbnail among them.
    void SetVisible(int first, int last, std::vector<int> missing) {
        {
            std::lock_guard lock(mutex_);
            first_ = first;
            last_ = last;
            missing_ = std::move(missing);
        }
        wake_.notify_all();
    }

private:
    /// On the first read no row has a thumbnail yet: every row in sight wants one.
    bool Wanted(int row, bool firstRead) {
        std::lock_guard lock(mutex_);
        return !stop_ && row >= first_ && row <= last_ &&
               (firstRead || std::find(missing_.begin(), missing_.end(), row) != missing_.end());
    }
    // Lets a read end early: with rows 3 and 40 missing it goes on past 3 and stops at 40. A
    // missing row behind the current frame does not count, as this read will not pass it again; it
    // waits for the next one.
    bool MissingAfter(int row) {
        std::lock_guard lock(mutex_);
        return std::any_of(missing_.begin(), missing_.end(), [row](int m) { return m > row; });
    }
    void Done(int row) {
        std::lock_guard lock(mutex_);
        missing_.erase(std::remove(missing_.begin(), missing_.end(), row), missing_.end());
    }
    bool Stopped() {
        std::lock_guard lock(mutex_);
        return stop_;
    }
    void MakeThumbnail(int row, const QImage& canvas) {
        const QImage thumb =
            canvas.scaled(kThumbSide, kThumbSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Struck off the list before the window has the picture. The window may still refuse it,
        // for want of budget or because the row has left the view; were the row left on the list,
        // the worker would read the file again and again for it.
        Done(row);
        // The call captures the window and not this object: it runs later, from the window's event
        // loop, when SetFile() may already have destroyed the scan.
        QMetaObject::invokeMethod(
            window_, [w = window_, row, thumb] { w->TakeThumbnail(row, thumb); },
            Qt::QueuedConnection);
    }
    // The rows are moved into the queued call, so the two threads never share the vector, and the
    // batch is then set to a known empty state for reuse. The lambda is mutable because it moves
    // the rows on once more.
    void Post(std::vector<FrameFacts>& batch, bool checked) {
        if (batch.empty())
            return;
        QMetaObject::invokeMethod(
            window_,
            [w = window_, rows = std::move(batch), checked]() mutable {
                w->TakeRows(std::move(rows), checked);
            },
            Qt::QueuedConnection);
        batch = {};
    }
    /// Hands `frame` on in batches of rows, at least one every kBatchTime.
    void Batch(std::vector<FrameFacts>& batch, const FrameFacts& frame, bool checked,
               std::chrono::steady_clock::time_point& sent) {
        batch.push_back(frame);
        const auto now = std::chrono::steady_clock::now();
        // Row 0 goes out alone, so the list shows something at once. If 600 rows come within one
        // time slice, rows 1 to 256 and 257 to 512 follow as full batches, and the Post() after
        // the walk sends the last 87. The clock is looked at only when a frame arrives.
        if (batch.size() >= kBatchRows || now - sent >= kBatchTime || frame.index == 0) {
            Post(batch, checked);
            sent = now;
        }
    }
    void Run() {
        std::vector<FrameFacts> batch;
        auto sent = std::chrono::steady_clock::now();
        // Listed first without decoding, so that every row is there at once; then read whole,
        // which tells the facts that need the pixels and draws the thumbnails in sight.
        const FileFacts listed = ListFrames(path_, [&](const FrameFacts& frame) {
            Batch(batch, frame, false, sent);
            return !Stopped();
        });
        // Sends the remainder before Listed(): queued calls from one thread to one object run in
        // the order they were posted, so the window has the listed rows by the time it is told the
        // totals.
        Post(batch, false);
        QMetaObject::invokeMethod(
            window_, [w = window_, listed] { w->Listed(listed); }, Qt::QueuedConnection);
        const FileFacts facts =
            WalkFrames(path_, [&](const FrameFacts& frame, const QImage& canvas) {
                if (Wanted(frame.index, true))
                    MakeThumbnail(frame.index, canvas);
                // These rows were mostly listed before, so the model overwrites them with fuller
                // facts; the checked flag keeps the window from announcing them as new.
                Batch(batch, frame, true, sent);
                return !Stopped();
            });
        Post(batch, true);
        QMetaObject::invokeMethod(
            window_, [w = window_, facts] { w->Finished(facts); }, Qt::QueuedConnection);
        // The thread stays alive after the full read and sleeps here between requests. A stop also
        // ends up here: the walk breaks off, the wait returns at once and the loop is left.
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !missing_.empty(); });
                if (stop_)
                    return;
            }
            // On while rows ahead want one: rows that come into sight meanwhile (playback
            // moving the list) are drawn on the same read.
            int reached = -1;
            bool cut = false;
            WalkFrames(path_, [&](const FrameFacts& frame, const QImage& canvas) {
                reached = frame.index;
                if (Wanted(frame.index, false))
                    MakeThumbnail(frame.index, canvas);
                // Worked out again at each frame, since SetVisible() may have changed the list
                // meanwhile. It also records why the walk ended: if it stays false, the file
                // itself ran out.
                cut = Stopped() || !MissingAfter(frame.index);
                return !cut;
            });
            // Rows the file no longer has (it changed) are not asked for again. A read cut short
            // here says nothing of them: rows asked for since its last frame are still wanted.
            if (cut)
                continue;
            // Without this the wait would return at once and the file be read without end for rows
            // that cannot come. If the file now ends at row 9, a request for row 12 is dropped; if
            // it gave no frame at all, reached is still -1 and the whole list goes.
            std::lock_guard lock(mutex_);
            missing_.erase(std::remove_if(missing_.begin(), missing_.end(),
                                          [reached](int row) { return row > reached; }),
                           missing_.end());
        }
    }

    FramesWindow* window_;
    QString path_;
    // Guards stop_, first_, last_ and missing_, which both threads use. The window pointer and the
    // path are set before the thread starts and do not change, so they are read without it.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    // An empty range to begin with: no row is in sight until the window says so.
    int first_ = 0;
    int last_ = -1;
    std::vector<int> missing_;
    std::thread thread_; ///< last: it starts once the rest is set
};

FrameListModel::FrameListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Clearing also gives the thumbnails' bytes back to the shared frame budget.
FrameListModel::~FrameListModel() {
    Clear();
}

int FrameListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int FrameListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns;
}

// Columns keep their places, but four of them carry another name for WebP. The headings go by the
// model's one flag, while Text() goes by each frame's own, so the window sets the flag from the
// first row it receives.
QVariant FrameListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case number:
        return QStringLiteral("Frame");
    case delay:
        return QStringLiteral("Delay");
    case played:
        return QStringLiteral("Played");
    case disposal:
        return webp_ ? QStringLiteral("Dispose") : QStringLiteral("Disposal");
    case rectangle:
        return QStringLiteral("Rectangle");
    case transparency:
        return webp_ ? QStringLiteral("Alpha") : QStringLiteral("Transparency");
    case palette:
        return webp_ ? QStringLiteral("Blend") : QStringLiteral("Palette");
    case coding:
        return webp_ ? QStringLiteral("Encoding") : QStringLiteral("Interlaced");
    case note:
        return QStringLiteral("Picture");
    default:
        return {};
    }
}

QString FrameListModel::Text(const FrameFacts& frame, int column) const {
    switch (column) {
    case number:
        return QString::number(frame.index + 1);
    case delay:
        return QStringLiteral("%1 ms").arg(frame.storedDelayMs);
    case played:
        // The delay at the chosen speed: 100 ms at 250 percent reads "40 ms". The product is taken
        // in 64 bits so that a long delay cannot overflow, and a speed below 1 counts as 1, which
        // avoids a division by zero.
        return QStringLiteral("%1 ms").arg(qint64(frame.playedDelayMs) * 100 / std::max(speed_, 1));
    case disposal:
        return frame.DisposalText();
    case rectangle: {
        QString text = QStringLiteral("%1, %2 %3 \u00d7 %4")
                           .arg(frame.rect.x())
                           .arg(frame.rect.y())
                           .arg(frame.rect.width())
                           .arg(frame.rect.height());
        if (frame.Clipped())
            text += QStringLiteral(" (clipped from %1 \u00d7 %2)")
                        .arg(frame.storedSize.width())
                        .arg(frame.storedSize.height());
        return text;
    }
    case transparency:
        if (frame.webp)
            return frame.hasAlpha ? QStringLiteral("alpha") : QStringLiteral("none");
        return frame.transparentIndex < 0 ? QStringLiteral("none")
                                          : QStringLiteral("index %1").arg(frame.transparentIndex);
    case palette:
        if (frame.webp)
            return frame.blend ? QStringLiteral("blend") : QStringLiteral("replace");
        if (frame.paletteSize == 0)
            return QStringLiteral("none");
        return QStringLiteral("%1, %2 colours")
            .arg(frame.localPalette ? QStringLiteral("local") : QStringLiteral("global"))
            .arg(frame.paletteSize);
    case coding:
        // Tested before the WebP flag, so a frame that has both set reads "AV1".
        if (frame.avif)
            return QStringLiteral("AV1");
        if (frame.webp)
            return frame.lossless ? QStringLiteral("lossless") : QStringLiteral("lossy");
        return frame.interlaced ? QStringLiteral("interlaced") : QString();
    case note: {
        QStringList notes;
        if (frame.sameAsBefore)
            notes << QStringLiteral("same picture as the frame before");
        if (frame.incomplete)
            notes << QStringLiteral("damaged");
        return notes.join(QStringLiteral("; "));
    }
    default:
        return {};
    }
}

QString FrameListModel::Description(int row) const {
    const FrameFacts& frame = Facts(row);
    QStringList parts;
    parts << QStringLiteral("Frame %1").arg(frame.index + 1);
    parts << QStringLiteral("delay %1 as stored, played %2")
                 .arg(Text(frame, delay), Text(frame, played));
    // Starts at the disposal column because the frame number and both delays are already worded
    // above. Empty cells are left out, so an undamaged frame has no trailing "picture" phrase
    // unless it repeats the one before.
    for (int column = disposal; column < columns; ++column) {
        const QString text = Text(frame, column);
        if (!text.isEmpty())
            parts << headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toLower() +
                         QLatin1Char(' ') + text;
    }
    return parts.join(QStringLiteral(", "));
}

QVariant FrameListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const FrameFacts& frame = rows_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return Text(frame, index.column());
    case Qt::DecorationRole:
        if (index.column() == number) {
            const auto found = thumbnails_.constFind(index.row());
            if (found != thumbnails_.constEnd())
                return *found;
        }
        return {};
    case Qt::AccessibleDescriptionRole:
        return Description(index.row());
    case Qt::AccessibleTextRole:
        return index.column() == number ? QStringLiteral("Frame %1").arg(frame.index + 1)
                                        : Text(frame, index.column());
    case Qt::SizeHintRole:
        if (index.column() == number)
            return QSize(kThumbSide + 48, kThumbSide + 4);
        return {};
    default:
        return {};
    }
}

// Each thumbnail holds a reservation of its own size in the frame budget, made in SetThumbnail().
// The sizes are read from the images, so the bytes must be released before the map is emptied.
void FrameListModel::Clear() {
    beginResetModel();
    for (auto it = thumbnails_.cbegin(); it != thumbnails_.cend(); ++it)
        ReleaseFrameBytes(BytesOf(*it));
    thumbnails_.clear();
    rows_.clear();
    endResetModel();
}

// Expects rows in rising order without gaps, the first new one directly following the last row
// held, because new rows are appended and not placed by their index. With 10 rows held, a batch of
// rows 8 to 12 overwrites 8 and 9 and inserts 10 to 12.
void FrameListModel::Take(std::vector<FrameFacts> rows) {
    std::size_t known = 0;
    // Rows listed before are given again with the facts their pixels tell.
    for (; known < rows.size() && rows[known].index < int(rows_.size()); ++known)
        rows_[std::size_t(rows[known].index)] = rows[known];
    if (known > 0)
        emit dataChanged(index(rows.front().index, 0), index(rows[known - 1].index, columns - 1),
                         {Qt::DisplayRole});
    if (known == rows.size())
        return;
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(rows.size() - known) - 1);
    rows_.insert(rows_.end(), rows.begin() + std::ptrdiff_t(known), rows.end());
    endInsertRows();
}

void FrameListModel::SetSpeed(int percent) {
    if (percent == speed_)
        return;
    speed_ = percent;
    if (!rows_.empty())
        emit dataChanged(index(0, played), index(int(rows_.size()) - 1, played));
}

void FrameListModel::SetWebP(bool webp) {
    webp_ = webp;
    emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
}

void FrameListModel::DropThumbnail(int row) {
    const auto found = thumbnails_.find(row);
    if (found == thumbnails_.end())
        return;
    ReleaseFrameBytes(BytesOf(*found));
    thumbnails_.erase(found);
}

// Thumbnails outside the kept range go first, even if the new one is then refused, so their bytes
// are free for the reservation below.
void FrameListModel::SetThumbnail(int row, const QImage& image, int keepFirst, int keepLast) {
    for (auto it = thumbnails_.begin(); it != thumbnails_.end();) {
        if (it.key() < keepFirst || it.key() > keepLast) {
            ReleaseFrameBytes(BytesOf(*it));
            it = thumbnails_.erase(it);
        } else {
            ++it;
        }
    }
    // A thumbnail is made on the other thread and may arrive after its row was scrolled away; it
    // is dropped then.
    if (row >= int(rows_.size()) || row < keepFirst || row > keepLast)
        return;
    // An older picture of the same row must give its bytes back first: inserting over it would
    // lose its size and leave the budget charged for it.
    DropThumbnail(row);
    // Without room in the budget the row goes without its picture.
    if (!ReserveFrameBytes(BytesOf(image)))
        return;
    thumbnails_.insert(row, image);
    emit dataChanged(index(row, number), index(row, number), {Qt::DecorationRole});
}

namespace {
/// Home and End go to the first and last frame, as in a list.
class FrameTable : public QTableView {
public:
    using QTableView::QTableView;

protected:
    // The table's own Home and End move within the row. Here the column is kept instead; with no
    // current cell it is -1, hence the floor of 0.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        const int rows = model() != nullptr ? model()->rowCount() : 0;
        if (rows > 0 && (action == MoveHome || action == MoveEnd))
            return model()->index(action == MoveHome ? 0 : rows - 1,
                                  std::max(currentIndex().column(), 0));
        return QTableView::moveCursor(action, modifiers);
    }
};
} // namespace

FramesWindow::FramesWindow(QWidget* owner)
    : QWidget(owner, Qt::Window), facts_(new QLabel(this)), list_(new FrameTable(this)),
      model_(new FrameListModel(this)) {
    setWindowTitle(QStringLiteral("Frames"));
    setAccessibleName(QStringLiteral("Frames"));
    facts_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    facts_->setWordWrap(true);
    list_->setModel(model_);
    list_->setAccessibleName(QStringLiteral("Frames of the picture"));
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setTabKeyNavigation(false);
    list_->setWordWrap(false);
    list_->setIconSize(QSize(kThumbSide, kThumbSide));
    list_->verticalHeader()->hide();
    // Rows of one height: the view places any of 20,000 rows without measuring the others.
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setDefaultSectionSize(kThumbSide + 6);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list_->horizontalHeader()->setStretchLastSection(true);
    const int widths[FrameListModel::columns] = {96, 64, 64, 80, 200, 96, 130, 80, 200};
    for (int column = 0; column < FrameListModel::columns; ++column)
        list_->setColumnWidth(column, widths[column]);
    facts_->setBuddy(list_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(facts_);
    layout->addWidget(list_, 1);
    // The selection model comes into being with setModel(), so this connection has to come after
    // it.
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { CurrentChanged(current); });
    connect(list_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit frameChosen(index.row());
    });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { TellVisibleRows(); });
    // A taller list shows more rows without scrolling; its scroll range changes instead.
    connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { TellVisibleRows(); });
    // Rows can also be added in sight without the list being scrolled; they are reported from
    // here.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { TellVisibleRows(); });
    resize(900, 420);
    UpdateFacts();
}

FramesWindow::~FramesWindow() {
    scan_.reset(); // the thread posts to this window: it ends first
}

void FramesWindow::SetFile(const QString& path) {
    // Ending the old worker comes first and may block while it finishes its frame. The new one is
    // started only after the state its results go into has been reset.
    scan_.reset();
    file_ = path;
    fileFacts_ = {};
    // Without a file there is no worker to report an end, so the scan counts as done from the
    // start.
    scanDone_ = path.isEmpty();
    listed_ = false;
    wanted_ = -1;
    model_->Clear();
    model_->SetWebP(false);
    if (!path.isEmpty())
        scan_ = std::make_unique<FrameScan>(this, path);
    UpdateFacts();
}

void FramesWindow::SetSpeed(int percent) {
    model_->SetSpeed(percent);
}

int FramesWindow::CurrentRow() const {
    return list_->currentIndex().isValid() ? list_->currentIndex().row() : -1;
}

int FramesWindow::RowCount() const {
    return model_->rowCount();
}

QString FramesWindow::FactsText() const {
    return facts_->text();
}

void FramesWindow::ShowCurrent(int index) {
    if (index < 0 || CurrentRow() == index)
        return;
    // The frame may be asked for before its row is listed. With 257 rows there, a request for 500
    // is kept and carried out by TakeRows() once a batch brings the count past it; a newer request
    // of this kind replaces it.
    if (index >= model_->rowCount()) {
        wanted_ = index;
        return;
    }
    wanted_ = -1;
    // Setting the current index runs CurrentChanged() before it returns. The flag tells that
    // method the move came from the program, so it does not emit frameChosen and send the player
    // back to a frame it just showed.
    following_ = true;
    list_->selectionModel()->setCurrentIndex(
        model_->index(index, std::max(list_->currentIndex().column(), 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    following_ = false;
    list_->scrollTo(model_->index(index, 0));
}

void FramesWindow::CurrentChanged(const QModelIndex& current) {
    if (!current.isValid())
        return;
    if (QAccessible::isActive()) {
        QAccessibleEvent event(list_, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
    list_->setAccessibleDescription(model_->Description(current.row()));
    if (!following_)
        emit frameChosen(current.row());
}

void FramesWindow::TakeRows(std::vector<FrameFacts> rows, bool checked) {
    // Decided before the rows go in, so the headings already fit the first cells shown.
    if (model_->rowCount() == 0 && !rows.empty())
        model_->SetWebP(rows.front().webp);
    const int before = model_->rowCount();
    model_->Take(std::move(rows));
    // Rows of the second read mostly replace listed ones, so they are not announced and do not
    // retry a waiting selection.
    if (checked)
        return;
    if (model_->rowCount() != before)
        UpdateFacts();
    emit rowsFound();
    if (wanted_ >= 0 && wanted_ < model_->rowCount())
        ShowCurrent(wanted_);
}

// With rows 10 to 19 in sight the margin is 10, so thumbnails of rows 0 to 29 are kept. rowAt()
// gives -1 below the last row, and the last row is taken instead. The signal goes out whether or
// not the model kept the picture.
void FramesWindow::TakeThumbnail(int row, const QImage& image) {
    const int first = std::max(list_->rowAt(0), 0);
    int last = list_->rowAt(list_->viewport()->height() - 1);
    if (last < 0)
        last = model_->rowCount() - 1;
    // Thumbnails a screen above and below the rows in sight are kept for scrolling back.
    const int margin = last - first + 1;
    model_->SetThumbnail(row, image, first - margin, last + margin);
    emit thumbnailMade(row);
}

void FramesWindow::Listed(const FileFacts& facts) {
    fileFacts_ = facts;
    listed_ = true;
    UpdateFacts();
}

void FramesWindow::Finished(const FileFacts& facts) {
    fileFacts_ = facts;
    scanDone_ = true;
    UpdateFacts();
    emit scanFinished();
}

// Sends the worker the whole current need, not a change to it. A row whose thumbnail was refused
// for want of budget is still missing here, so it is asked for again the next time the view moves.
void FramesWindow::TellVisibleRows() {
    if (!scan_ || model_->rowCount() == 0)
        return;
    const int first = std::max(list_->rowAt(0), 0);
    int last = list_->rowAt(list_->viewport()->height() - 1);
    if (last < 0)
        last = model_->rowCount() - 1;
    std::vector<int> missing;
    for (int row = first; row <= last; ++row)
        if (!model_->HasThumbnail(row))
            missing.push_back(row);
    // Rows the read has not reached yet get their thumbnail as it passes them.
    const int fits = list_->viewport()->height() / list_->verticalHeader()->defaultSectionSize();
    // The range reaches as far as the view could, not just to the last row held. With 3 rows in a
    // view 368 pixels high, 8 rows of 46 fit, so rows up to 8 count as in sight before they are
    // listed.
    scan_->SetVisible(first, std::max(last, first + fits), std::move(missing));
}

// The checks go from least to most known: no file, still listing, not readable, then the full
// line. The same problem text is a reason for failure when the file did not open and a note of
// damage when it did.
void FramesWindow::UpdateFacts() {
    if (file_.isEmpty()) {
        facts_->setText(QStringLiteral("No picture"));
        return;
    }
    const int rows = model_->rowCount();
    if (!listed_) {
        facts_->setText(QStringLiteral("Reading... %1 frames so far").arg(rows));
        return;
    }
    if (!fileFacts_.opened) {
        facts_->setText(QStringLiteral("Cannot be read: %1").arg(fileFacts_.problem));
        return;
    }
    const QString loops = fileFacts_.plays == 0 ? QStringLiteral("loops forever")
                          : fileFacts_.plays == 1
                              ? QStringLiteral("plays once")
                              : QStringLiteral("plays %1 times").arg(fileFacts_.plays);
    // The last four values go in with one call, so a percent sign followed by a digit in the
    // problem text is not taken for a place to fill.
    facts_->setText(
        QStringLiteral("Canvas %1 \u00d7 %2 \u00b7 %3 frames \u00b7 %4 \u00b7 %5 a play "
                       "\u00b7 %6 \u00b7 %7")
            .arg(fileFacts_.canvas.width())
            .arg(fileFacts_.canvas.height())
            .arg(fileFacts_.frames)
            .arg(loops, TimeText(fileFacts_.totalMs),
                 QLocale().formattedDataSize(fileFacts_.fileSize),
                 fileFacts_.problem.isEmpty()
                     ? QStringLiteral("no damage")
                     : QStringLiteral("damaged: %1").arg(fileFacts_.problem)));
}

} // namespace zoetrel

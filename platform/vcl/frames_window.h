// FramesWindow: a window of its own that lists a picture's frames with their facts.
#pragma once

#include "platform/graphics/frame_walk.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>
#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
class QTableView;

namespace zoetrel {

class FrameScan;

/// One row per frame of a file, as a read on a worker thread finds them; thumbnails are made
/// on that thread for the rows in sight only, and kept within the frame budget.
class FrameListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        number,
        delay,
        played,
        disposal,
        rectangle,
        transparency,
        palette,
        coding,
        note,
        columns
    };

    explicit FrameListModel(QObject* parent = nullptr);
    ~FrameListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Clear();
    /// Rows in frame order: a frame listed already gets its facts replaced, others are added.
    void Take(std::vector<FrameFacts> rows);
    void SetSpeed(int percent);
    void SetWebP(bool webp);
    /// Keeps `image` for `row`, counted against the frame budget; drops the thumbnails of rows
    /// outside [keepFirst, keepLast].
    void SetThumbnail(int row, const QImage& image, int keepFirst, int keepLast);
    bool HasThumbnail(int row) const { return thumbnails_.contains(row); }
    const FrameFacts& Facts(int row) const { return rows_[std::size_t(row)]; }
    /// The row said in one sentence, for a screen reader.
    QString Description(int row) const;

private:
    QString Text(const FrameFacts& frame, int column) const;
    void DropThumbnail(int row);

    std::vector<FrameFacts> rows_;
    QHash<int, QImage> thumbnails_;
    int speed_ = 100;
    bool webp_ = false;
};

/// Non-modal; the row of the frame on screen is marked as it plays, and choosing a row (click,
/// Enter or the arrow keys) asks for that frame.
class FramesWindow : public QWidget {
    Q_OBJECT
public:
    explicit FramesWindow(QWidget* owner);
    ~FramesWindow() override;

    /// Lists the frames of `path`, read again from the start; an empty path lists none.
    void SetFile(const QString& path);
    QString File() const { return file_; }
    /// Marks the row of frame `index` (from 0) without choosing it; a row not found yet is marked
    /// once it is.
    void ShowCurrent(int index);
    void SetSpeed(int percent);

    int CurrentRow() const;
    int RowCount() const;
    /// True once every frame has been read whole: every fact is known.
    bool ScanDone() const { return scanDone_; }
    QString FactsText() const;
    QTableView* List() const { return list_; }
    FrameListModel* Model() const { return model_; }

signals:
    void frameChosen(int index);
    void rowsFound();
    void scanFinished();
    void thumbnailMade(int row);

private:
    friend class FrameScan;
    void TakeRows(std::vector<FrameFacts> rows, bool checked);
    void Listed(const FileFacts& facts);
    void TakeThumbnail(int row, const QImage& image);
    void Finished(const FileFacts& facts);
    void CurrentChanged(const QModelIndex& current);
    void TellVisibleRows();
    void UpdateFacts();

    QLabel* facts_;
    QTableView* list_;
    FrameListModel* model_;
    std::unique_ptr<FrameScan> scan_;
    QString file_;
    FileFacts fileFacts_;
    bool listed_ = false;    ///< every frame is listed; facts that need pixels may follow
    bool scanDone_ = false;  ///< the frames have been read whole
    int wanted_ = -1;        ///< a frame to mark once its row is found
    bool following_ = false; ///< the current row is being moved by playback, not chosen
};

} // namespace zoetrel

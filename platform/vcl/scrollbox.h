// TScrollBox: a scrolling area with explicit scroll ranges; children are placed by Left/Top
// measured from the visible client area at the current scroll position.
#pragma once

#include "platform/vcl/control.h"

#include <QFrame>

class QScrollBar;
class TScrollBox;

/// One direction's scroll bar of a TScrollBox.
class TControlScrollBar {
public:
    TControlScrollBar(TScrollBox& box, Qt::Orientation orientation)
        : box_(box), orientation_(orientation) {}
    /// How far the box can scroll, in pixels; -1 until first set (then derived from the
    /// children: as far as their farthest edge).
    int Range() const { return range_; }
    /// Sets the range for good; the scroll position stays unless it falls outside the range.
    void SetRange(int value);
    /// Pixels scrolled from the start.
    int Position() const;
    /// Scrolls there (kept inside the range); the children move with the content.
    void SetPosition(int value);
    /// Whether the bar is shown: the range exceeds the client area.
    bool IsVisible() const;

private:
    friend class TScrollBox;
    QScrollBar* Bar() const;

    TScrollBox& box_;
    Qt::Orientation orientation_;
    int range_ = -1;
};

class TScrollBox : public zoetrel::ControlOf<QFrame> {
    Q_OBJECT
public:
    explicit TScrollBox(QWidget* parent = nullptr);
    ~TScrollBox() override;

    TControlScrollBar* HorzScrollBar() { return &horz_; }
    TControlScrollBar* VertScrollBar() { return &vert_; }

    /// The widget that children are created in: the visible client area, inside the border
    /// and beside the scroll bars.
    QWidget* ClientArea() const;

    /// Shows the bars that the ranges need and keeps the positions inside them.
    void UpdateScrollBars();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TControlScrollBar;
    int EffectiveRange(Qt::Orientation orientation) const;
    void Scrolled(Qt::Orientation orientation, int position);

    TControl* client_;
    QScrollBar* horzBar_;
    QScrollBar* vertBar_;
    int horzShown_ = 0; ///< the scroll position the children are placed for
    int vertShown_ = 0;
    bool updating_ = false;
    TControlScrollBar horz_{*this, Qt::Horizontal};
    TControlScrollBar vert_{*this, Qt::Vertical};
};

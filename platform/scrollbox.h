// TScrollBox: a scrolling area with explicit scroll ranges; children are placed by Left/Top
// measured from the visible client area at the current scroll position.
#pragma once

#include "platform/control.h"

class TScrollBox;

/// One direction's scroll bar of a TScrollBox.
class TControlScrollBar {
public:
    TControlScrollBar(TScrollBox& box, Qt::Orientation orientation)
        : box_(box), orientation_(orientation) {}
    /// How far the box can scroll, in pixels; -1 until first set (derived from the children).
    int Range() const { return range_; }
    /// Sets the range for good; the scroll position stays unless it falls outside the range.
    void SetRange(int value);
    int Position() const;
    void SetPosition(int value);

private:
    TScrollBox& box_;
    Qt::Orientation orientation_;
    int range_ = -1;
};

class TScrollBox : public TControl {
    Q_OBJECT
public:
    explicit TScrollBox(QWidget* parent = nullptr);
    ~TScrollBox() override;

    TControlScrollBar* HorzScrollBar() { return &horz_; }
    TControlScrollBar* VertScrollBar() { return &vert_; }

    /// The widget that children are created in (the client area).
    QWidget* ClientArea() const;

private:
    friend class TControlScrollBar;
    TControlScrollBar horz_{*this, Qt::Horizontal};
    TControlScrollBar vert_{*this, Qt::Vertical};
};

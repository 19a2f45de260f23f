// TTrackBar: a slider whose change handler runs at once when the program moves it.
#pragma once

#include "platform/control.h"

#include <QSlider>
#include <functional>

class TTrackBar : public TControlOf<QSlider> {
    Q_OBJECT
public:
    explicit TTrackBar(QWidget* parent = nullptr);

    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    void SetMin(int value);
    void SetMax(int value);
    int Position() const { return value(); }
    /// Clamps to Min..Max; when the clamped value differs from the position, moves there and
    /// runs OnChange before returning; otherwise does nothing.
    void SetPosition(int value);

    void SetLineSize(int value) { setSingleStep(value); }
    void SetPageSize(int value) { setPageStep(value); }
    void SetFrequency(int value) { setTickInterval(value); }
    void SetThumbLength(int value);
    /// Shows the position in a tool tip to the right of the thumb while it is dragged.
    void SetPositionToolTipRight(bool value) { toolTipRight_ = value; }

    /// Runs for positions set by the program (on change only) and for every step of a move by
    /// the user, plus once when the move ends, whether or not the position changed.
    std::function<void(TObject* sender)> OnChange;

private:
    void RunOnChange();
    bool toolTipRight_ = false;
    bool settingPosition_ = false;
};

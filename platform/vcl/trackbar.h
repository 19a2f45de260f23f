// TTrackBar: a slider whose change handler runs at once when the program moves it.
#pragma once

#include "platform/vcl/control.h"

#include <QSlider>
#include <functional>

class QLabel;

class TTrackBar : public zoetrel::ControlOf<QSlider> {
    Q_OBJECT
public:
    explicit TTrackBar(QWidget* parent = nullptr);

    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    /// Changing the limits may clamp the position; OnChange runs when it moves.
    void SetMin(int value);
    void SetMax(int value);
    int Position() const { return value(); }
    /// Clamps to Min..Max; when the clamped value differs from the position, moves there and
    /// runs OnChange before returning; otherwise does nothing.
    void SetPosition(int value);

    void SetLineSize(int value) { setSingleStep(value); }
    void SetPageSize(int value) { setPageStep(value); }
    /// A tick mark every `value` positions, drawn below the channel; 0 draws none.
    void SetFrequency(int value);
    int Frequency() const { return frequency_; }
    /// Length of the thumb across the channel, in pixels.
    void SetThumbLength(int value);
    int ThumbLength() const { return thumbLength_; }
    /// Shows the position in a tool tip while the thumb is dragged: centred above the thumb,
    /// where it hides neither the thumb nor the ticks, and kept inside the screen.
    void SetPositionToolTipRight(bool value) { toolTipRight_ = value; }
    bool PositionToolTipRight() const { return toolTipRight_; }
    /// The tool tip window while it is shown, else nullptr.
    QWidget* PositionToolTip() const;

    /// Runs for positions set by the program (on change only) and for every step of a move by
    /// the user, plus once when the move ends, whether or not the position changed.
    std::function<void(TObject* sender)> OnChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void UserStep(int action);
    void EndUserMove();
    void ShowPositionToolTip();
    void PaintFocusMark();
    void RunOnChange();

    QLabel* tip_ = nullptr;
    bool toolTipRight_ = false;
    bool settingPosition_ = false;
    bool moving_ = false; ///< a user move has taken a step that its end has not yet closed
    int frequency_ = 1;
    int thumbLength_ = 20;
};

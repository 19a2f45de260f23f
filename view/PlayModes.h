// How the pictures of a window play: direction and loops, chosen from keys and the context menu.
#pragma once

#include "platform/graphics/gif_image.h"

#include <QObject>
#include <array>

class TForm1;
class TMenuItem;

namespace zoetrel {

class FrameInspection;
class KeyCommands;

/// R turns the direction (forward, reverse, ping-pong), L the loops (as the file says, loop
/// forever, play once) and D the delays (as browsers play them, as stored), as does the "Play"
/// submenu after the frame items of the picture's
/// context menu; the caption names the new mode for a moment. The modes hold for the window's
/// next pictures too, and are kept nowhere else.
class PlayModes : public QObject {
    Q_OBJECT
public:
    PlayModes(TForm1& form, FrameInspection& inspection);

    void TurnDirection();
    void TurnLoops();
    void TurnDelays();
    void SetDirection(PlayDirection direction);
    void SetLoops(PlayLoops loops);
    void SetDelays(PlayDelays delays);
    PlayDirection Direction() const { return direction_; }
    PlayLoops Loops() const { return loops_; }
    PlayDelays Delays() const { return delays_; }

private:
    void Apply();
    void ShowChecks();

    TForm1& form_;
    FrameInspection& inspection_;
    KeyCommands* keys_;
    PlayDirection direction_ = PlayDirection::forward;
    PlayLoops loops_ = PlayLoops::asFile;
    PlayDelays delays_ = PlayDelays::browsers;
    std::array<TMenuItem*, 3> directionItems_{};
    std::array<TMenuItem*, 3> loopItems_{};
    std::array<TMenuItem*, 2> delayItems_{};
};

/// Gives `form` its play modes, their caption through `inspection`.
PlayModes* AttachPlayModes(TForm1& form, FrameInspection& inspection);

} // namespace zoetrel

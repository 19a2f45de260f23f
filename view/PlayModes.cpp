// How the pictures of a window play: direction and loops, chosen from keys and the context menu.
#include "view/PlayModes.h"

#include "platform/graphics/picture.h"
#include "platform/vcl/image.h"
#include "platform/vcl/key_commands.h"
#include "platform/vcl/menus.h"
#include "ui/Unit1.h"
#include "view/FrameInspection.h"

#include <QKeySequence>

namespace zoetrel {

namespace {

// Positions match the enum values: a click on item k casts k to the mode, and the setter uses the
// mode as an index back into these names. Reordering one side alone would show the wrong name. The
// two arrays below keep the same rule.
const std::array<QString, 3> kDirectionNames = {
    QStringLiteral("Forward"), QStringLiteral("Reverse"), QStringLiteral("Ping-pong")};
const std::array<QString, 3> kLoopNames = {QStringLiteral("Loop as the file says"),
                                           QStringLiteral("Loop forever"),
                                           QStringLiteral("Play once")};
const std::array<QString, 2> kDelayNames = {QStringLiteral("Delays as browsers play them"),
                                            QStringLiteral("Delays as stored")};

} // namespace

// Menu items name a mode outright and keys step to the next one, but both end in the same setters,
// so the picture, the checks and the note stay in step.
PlayModes::PlayModes(TForm1& form, FrameInspection& inspection)
    : QObject(&form), form_(form), inspection_(inspection), keys_(new KeyCommands(&form)) {
    auto* play = new TMenuItem(this);
    play->SetCaption(QStringLiteral("Play"));
    // One group of choices a mode: its first item shows the key that turns through them.
    const auto addGroup = [&](const auto& names, Qt::Key key, auto& items, auto choose) {
        // A separator goes before each group but the first, when the submenu is still empty.
        if (play->Count() > 0) {
            auto* separator = new TMenuItem(this);
            separator->SetCaption(QStringLiteral("-"));
            play->Add(separator);
        }
        for (std::size_t k = 0; k < names.size(); ++k) {
            auto* item = new TMenuItem(this);
            item->SetCaption(names[k]);
            // This is only the label; the key itself is bound through keys_ below, so a change of
            // key has to be made in both places.
            if (k == 0)
                item->SetShortCutText(QKeySequence(key));
            // Copies are captured because the click comes long after addGroup's locals are gone.
            item->OnClick = [choose, k](TObject*) { choose(int(k)); };
            play->Add(item);
            items[k] = item;
        }
    };
    addGroup(kDirectionNames, Qt::Key_R, directionItems_,
             [this](int k) { SetDirection(PlayDirection(k)); });
    addGroup(kLoopNames, Qt::Key_L, loopItems_, [this](int k) { SetLoops(PlayLoops(k)); });
    addGroup(kDelayNames, Qt::Key_D, delayItems_, [this](int k) { SetDelays(PlayDelays(k)); });
    form.PopupMenu1->Add(play);
    keys_->Add(QKeySequence(Qt::Key_R), [this] { TurnDirection(); });
    keys_->Add(QKeySequence(Qt::Key_L), [this] { TurnLoops(); });
    keys_->Add(QKeySequence(Qt::Key_D), [this] { TurnDelays(); });
    // A new picture plays as the window's last one did.
    connect(form.Image1->Picture(), &TPicture::changed, this, &PlayModes::Apply);
    // Has to follow the addGroup calls, since it dereferences every item pointer they store.
    ShowChecks();
}

void PlayModes::TurnDirection() {
    // Wraps after the last mode: from ping-pong, (2 + 1) % 3 gives 0, forward again.
    SetDirection(PlayDirection((int(direction_) + 1) % 3));
}

void PlayModes::TurnLoops() {
    SetLoops(PlayLoops((int(loops_) + 1) % 3));
}

void PlayModes::TurnDelays() {
    SetDelays(PlayDelays((int(delays_) + 1) % 2));
}

void PlayModes::SetDelays(PlayDelays delays) {
    // Stored first, because Apply and ShowChecks read the field and not the argument.
    delays_ = delays;
    Apply();
    ShowChecks();
    inspection_.ShowNote(kDelayNames[std::size_t(delays)]);
}

void PlayModes::SetDirection(PlayDirection direction) {
    direction_ = direction;
    Apply();
    ShowChecks();
    inspection_.ShowNote(kDirectionNames[std::size_t(direction)]);
}

void PlayModes::SetLoops(PlayLoops loops) {
    loops_ = loops;
    Apply();
    ShowChecks();
    inspection_.ShowNote(kLoopNames[std::size_t(loops)]);
}

// Runs after each choice and whenever the picture reports a change. Without a GIF the cast gives
// null and nothing is set, but the fields keep the modes for the next one.
void PlayModes::Apply() {
    if (auto* gif = dynamic_cast<TGIFImage*>(form_.Image1->Picture()->Graphic())) {
        if (gif->Direction() != direction_)
            gif->SetDirection(direction_);
        if (gif->Loops() != loops_)
            gif->SetLoops(loops_);
        if (gif->Delays() != delays_)
            gif->SetDelays(delays_);
    }
}

// Compares every item with the current mode, so exactly one in each group is checked.
void PlayModes::ShowChecks() {
    for (int k = 0; k < 3; ++k) {
        directionItems_[std::size_t(k)]->SetChecked(k == int(direction_));
        loopItems_[std::size_t(k)]->SetChecked(k == int(loops_));
    }
    for (int k = 0; k < 2; ++k)
        delayItems_[std::size_t(k)]->SetChecked(k == int(delays_));
}

PlayModes* AttachPlayModes(TForm1& form, FrameInspection& inspection) {
    // The form is the QObject parent and deletes the result; `inspection` is held by reference and
    // must outlive its use here.
    return new PlayModes(form, inspection);
}

} // namespace zoetrel

// Play modes on the window: R and L turn them, the "Play" submenu chooses and shows them, the
// caption names them, and the window's next pictures play by them.
#include "view_fixture.h"

#include "platform/vcl/edit.h"
#include "platform/vcl/frame_overlay.h"
#include "platform/vcl/menus.h"
#include "view/FrameInspection.h"
#include "view/PlayModes.h"

using zoetrel::PlayDelays;
using zoetrel::PlayDirection;
using zoetrel::PlayLoops;

// Changes direction, loops and delays by key, by menu and by direct call, and checks that the
// shown GIF, the menu marks and the overlay text follow. The modes belong to the PlayModes object
// attached to the form, not to one picture, so they can be set before anything is open and apply
// to pictures opened later. Each test gets a new form with both helpers attached, and so starts
// from forward, loops as in the file and browser delays.
class TestPlayModes : public QObject, viewtest::FormFixture {
    Q_OBJECT

    zoetrel::FrameInspection* inspection = nullptr;
    zoetrel::PlayModes* modes = nullptr;

    // Searches by caption, so the result does not depend on where the submenu stands; null when
    // there is none, which the caller has to check.
    TMenuItem* playMenu() const {
        TPopupMenu* menu = form->PopupMenu1;
        for (int i = 0; i < menu->Count(); ++i)
            if (menu->Items(i)->Caption() == QStringLiteral("Play"))
                return menu->Items(i);
        return nullptr;
    }

private slots:
    void init() {
        makeForm();
        inspection = zoetrel::AttachFrameInspection(*form);
        // AttachPlayModes() takes the inspection by reference, so that has to be attached first.
        modes = zoetrel::AttachPlayModes(*form, *inspection);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup() { dropForm(); }

    void keysTurnTheModesAndTheCaptionNamesThem() {
        TGIFImage* shown = openOnTestClock("five.gif", 40, 30, 5);
        QVERIFY(shown != nullptr);
        // Each row holds the full state after its key, building on the rows before, so their order
        // matters. R goes forward, reverse, ping-pong; L goes as file, endless, once; D switches
        // between two. Mixing the keys shows that turning one mode leaves the others alone, and
        // the last row is back at the start.
        const struct {
            Qt::Key key;
            PlayDirection direction;
            PlayLoops loops;
            PlayDelays delays;
            const char* caption;
        } presses[] = {
            {Qt::Key_R, PlayDirection::reverse, PlayLoops::asFile, PlayDelays::browsers, "Reverse"},
            {Qt::Key_R, PlayDirection::pingPong, PlayLoops::asFile, PlayDelays::browsers,
             "Ping-pong"},
            {Qt::Key_L, PlayDirection::pingPong, PlayLoops::endless, PlayDelays::browsers,
             "Loop forever"},
            {Qt::Key_D, PlayDirection::pingPong, PlayLoops::endless, PlayDelays::stored,
             "Delays as stored"},
            {Qt::Key_L, PlayDirection::pingPong, PlayLoops::once, PlayDelays::stored, "Play once"},
            {Qt::Key_R, PlayDirection::forward, PlayLoops::once, PlayDelays::stored, "Forward"},
            {Qt::Key_L, PlayDirection::forward, PlayLoops::asFile, PlayDelays::stored,
             "Loop as the file says"},
            {Qt::Key_D, PlayDirection::forward, PlayLoops::asFile, PlayDelays::browsers,
             "Delays as browsers play them"},
        };
        for (const auto& press : presses) {
            // The key goes to the edit box, not the form, to show that the shortcuts work while a
            // text field is the target.
            QTest::keyClick(form->Edit1, press.key);
            QCOMPARE(shown->Direction(), press.direction);
            QCOMPARE(shown->Loops(), press.loops);
            QCOMPARE(shown->Delays(), press.delays);
            QVERIFY(inspection->Overlay()->isVisible());
            QCOMPARE(inspection->Overlay()->Text(), QString::fromUtf8(press.caption));
        }
        QCOMPARE(form->Edit1->Text(), QStringLiteral("100")); // the box saw none of them
    }

    void theSubmenuChoosesAndShowsTheModes() {
        TMenuItem* play = playMenu();
        QVERIFY(play != nullptr);
        QStringList captions;
        for (int i = 0; i < play->Count(); ++i)
            captions.append(play->Items(i)->Caption());
        // The indices used below rest on this order: 0 to 2 are directions, 4 to 6 loops, 8 and 9
        // delays, with separators at 3 and 7.
        QCOMPARE(captions, (QStringList{"Forward", "Reverse", "Ping-pong", "-",
                                        "Loop as the file says", "Loop forever", "Play once", "-",
                                        "Delays as browsers play them", "Delays as stored"}));
        QVERIFY(play->Items(0)->Checked());
        QVERIFY(play->Items(4)->Checked());
        // No picture is open in this test, so the choice is read back from modes and not from a
        // GIF.
        play->Items(2)->Click();
        play->Items(6)->Click();
        QCOMPARE(modes->Direction(), PlayDirection::pingPong);
        QCOMPARE(modes->Loops(), PlayLoops::once);
        // Each group has one mark at a time: choosing 2 clears 0 and 1, choosing 6 clears 4 and 5.
        for (int i : {0, 1, 4, 5})
            QVERIFY(!play->Items(i)->Checked());
        QVERIFY(play->Items(2)->Checked());
        QVERIFY(play->Items(6)->Checked());
    }

    // Chosen with no picture or for one picture, the modes hold for the next ones.
    void theNextPicturesPlayByTheModes() {
        // All three differ from the starting modes, so a picture that kept the defaults would
        // fail.
        modes->SetDirection(PlayDirection::reverse);
        modes->SetLoops(PlayLoops::endless);
        modes->SetDelays(PlayDelays::stored);
        // The second file shows that the modes are not used up by the first picture opened after
        // they were set.
        for (const char* name : {"first.gif", "second.gif"}) {
            open(viewtest::WriteGif(*dir, name, 20, 10));
            TGIFImage* shown = gif();
            QVERIFY(shown != nullptr);
            QCOMPARE(shown->Direction(), PlayDirection::reverse);
            QCOMPARE(shown->Loops(), PlayLoops::endless);
            QCOMPARE(shown->Delays(), PlayDelays::stored);
        }
    }
};

ZOETREL_VIEW_TEST_MAIN(TestPlayModes)
#include "test_play_modes.moc"

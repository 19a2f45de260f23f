// The Scale and Speed sliders and the checks of their number boxes, key by key.
#include "view_fixture.h"

#include "platform/graphics/gif_image.h"
#include "platform/graphics/picture.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/image.h"
#include "platform/vcl/scrollbox.h"

#include <QClipboard>
#include <QGuiApplication>

using viewtest::ChangeWatch;
using viewtest::ErrorBoxes;

// Drives the two sliders and their number boxes on a form and checks what follows: picture size
// and place, scroll ranges, GIF playback and error boxes. A slider move runs its change handler,
// which writes the box and then resizes the picture or sets the speed. A key typed into a box, or
// leaving it, goes the other way, through the box's check to the slider. The expected offsets rest
// on the 570 x 390 scroll box that makeForm() confirms.
class TestScaleSpeed : public QObject, viewtest::FormFixture {
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row too, so one row's slider positions and picture do
    // not reach the next. A failed check in makeForm() keeps the test body from running.
    void init() { makeForm(); }
    void cleanup() { dropForm(); }

    // Sizes are base times position over 100 with the fraction dropped: 423 * 33 / 100 = 139.59
    // gives 139. The free space is halved the same way, with 1 added at the top: (570 - 139) / 2 =
    // 215 and (390 - 107) / 2 + 1 = 142.
    void scale_data() {
        QTest::addColumn<int>("baseWidth");
        QTest::addColumn<int>("baseHeight");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::newRow("start size at 33") << 423 << 326 << 33 << 139 << 107 << 215 << 142;
        QTest::newRow("200 x 100 at 50") << 200 << 100 << 50 << 100 << 50 << 235 << 171;
        // 3 * 1 / 100 and 1 * 1 / 100 both truncate to 0. The empty picture is still centred: 570
        // / 2 = 285 and 390 / 2 + 1 = 196.
        QTest::newRow("truncated to nothing") << 3 << 1 << 1 << 0 << 0 << 285 << 196;
        // 3960 x 2970 is larger than the scroll box, so centring would give negative offsets; both
        // are expected to stop at 1.
        QTest::newRow("large picture at 99") << 4000 << 3000 << 99 << 3960 << 2970 << 1 << 1;
    }
    void scale() {
        QFETCH(int, baseWidth);
        QFETCH(int, baseHeight);
        QFETCH(int, position);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, left);
        QFETCH(int, top);
        // Setting the base size directly lets a row such as 4000 x 3000 run without opening a
        // picture of that size.
        BaseWidth = baseWidth;
        BaseHeight = baseHeight;
        // Switched on first, so that the check below proves the slider move switched it off.
        form->Image1->SetAutoSize(true);
        form->TrackBar1->SetPosition(position);
        QCOMPARE(form->Edit1->Text(), QString::number(position));
        QVERIFY(!form->Image1->AutoSize());
        QCOMPARE(form->Image1->Width(), width);
        QCOMPARE(form->Image1->Height(), height);
        QCOMPARE(form->Image1->Left(), left);
        QCOMPARE(form->Image1->Top(), top);
        QCOMPARE(form->ScrollBox1->HorzScrollBar()->Range(), width + 1);
        QCOMPARE(form->ScrollBox1->VertScrollBar()->Range(), height + 1);
    }

    void speed_restarts_gif() {
        TGIFImage* shown = openOnTestClock("three.gif", 20, 10, 3);
        QVERIFY(shown != nullptr);
        // The test clock counts microseconds: 150 ms falls in the second 100 ms frame, so frame 1
        // is up when the speed changes.
        now = 150'000;
        shown->TickForTesting();
        QCOMPARE(shown->CurrentFrame(), 1);

        // The new speed starts playback again at frame 0, timed from this moment, so the 40 ms
        // added below are enough to pass one frame of 33.3 ms.
        form->TrackBar2->SetPosition(300);
        QCOMPARE(form->Edit2->Text(), QStringLiteral("300"));
        QVERIFY(shown->Animate());
        QCOMPARE(shown->AnimationSpeed(), 300);
        QCOMPARE(shown->CurrentFrame(), 0);
        // 100 ms per frame at 100 % is a third of that at 300 %.
        now += 40'000;
        shown->TickForTesting();
        QCOMPARE(shown->CurrentFrame(), 1);
    }

    // A new scale draws the GIF at a new size, which starts its playback again.
    void scale_restarts_playing_gif() {
        TGIFImage* shown = openOnTestClock("three.gif", 200, 100, 3);
        QVERIFY(shown != nullptr);
        // Drawn once at full size, so that the draw after the slider move is one at a different
        // size.
        form->Image1->grab();
        now = 150'000;
        shown->TickForTesting();
        form->Image1->grab();
        QCOMPARE(shown->CurrentFrame(), 1);

        form->TrackBar1->SetPosition(50);
        // The frame is read after this draw, because drawing at 100 x 50 is what starts playback
        // again.
        form->Image1->grab();
        QCOMPARE(shown->CurrentFrame(), 0);
        QVERIFY(shown->Animate());
    }

    void speed_without_gif_data() {
        QTest::addColumn<bool>("bitmap");
        QTest::newRow("empty view") << false;
        QTest::newRow("bitmap shown") << true;
    }
    void speed_without_gif() {
        QFETCH(bool, bitmap);
        if (bitmap) {
            const QString path = viewtest::WriteBitmap(*dir, "still.bmp", 40, 30);
            QVERIFY(!path.isEmpty());
            open(path);
        }
        TGraphic* before = graphic();
        const QRect geometry = form->Image1->geometry();
        form->TrackBar2->SetPosition(500);
        QCOMPARE(form->Edit2->Text(), QStringLiteral("500"));
        QCOMPARE(graphic(), before);
        QCOMPARE(form->Image1->geometry(), geometry);
        QCOMPARE(form->TrackBar1->Position(), 100);
        QCOMPARE(form->Edit1->Text(), QStringLiteral("100"));
        // The value waits for the next open, which puts the slider back to 100 first.
        open(viewtest::WriteGif(*dir, "next.gif", 20, 10));
        QCOMPARE(gif()->AnimationSpeed(), 100);
    }

    // Keys typed into a box as the keyboard delivers them: \b backspace, \r carriage return,
    // \x7f delete, \x03 \x16 \x18 \x1a copy, paste, cut and undo.
    void box_keys_data() {
        // A key first has the text already in the box checked, which may move the slider, and is
        // then applied or dropped. `runs` counts the slider's change handler, `errors` the message
        // boxes.
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("leave");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<int>("expectedPosition");
        QTest::addColumn<int>("runs");
        QTest::addColumn<int>("errors");
        const QString none;
        // clang-format off
        QTest::newRow("five after 100 waits")
            << 1 << "100" << 100 << "5" << false << "1005" << 100 << 0 << 0;
        // Return checks 1005 and puts the box back to 100. The slider already stands at 100, so
        // this happens without a run of its handler.
        QTest::newRow("five after 100, return")
            << 1 << "100" << 100 << "5\r" << false << "100" << 100 << 0 << 0;
        // Empty text counts as 1: the slider moves to 1, the box shows 1, and the 7 lands behind
        // it.
        QTest::newRow("digit into an empty box")
            << 1 << "" << 100 << "7" << false << "17" << 1 << 1 << 0;
        QTest::newRow("emptied and left")
            << 1 << "" << 100 << none << true << "1" << 1 << 1 << 0;
        QTest::newRow("typed value taken on leaving")
            << 1 << "" << 100 << "7" << true << "17" << 17 << 2 << 0;
        QTest::newRow("above the scale bound")
            << 1 << "150" << 50 << "\r" << false << "100" << 100 << 1 << 0;
        QTest::newRow("exactly zero")
            << 1 << "0" << 50 << "\r" << false << "1" << 1 << 1 << 0;
        QTest::newRow("minus five clamps")
            << 1 << "-5" << 50 << "\r" << false << "1" << 1 << 1 << 0;
        // A value below 1 is corrected in the box by the slider's handler. With the slider already
        // at 1 no handler runs and -5 stays, unlike a value above the upper bound.
        QTest::newRow("minus five, slider already at 1")
            << 1 << "-5" << 1 << "\r" << false << "-5" << 1 << 0 << 0;
        QTest::newRow("letters dropped")
            << 1 << "100" << 100 << "ab" << false << "100" << 100 << 0 << 0;
        QTest::newRow("a dropped key still checks")
            << 1 << "60" << 50 << "a" << false << "60" << 60 << 1 << 0;
        QTest::newRow("clipboard and undo keys dropped")
            << 1 << "50" << 50 << "\x03\x16\x18\x1a" << false << "50" << 50 << 0 << 0;
        // The checks see 100, 10 and 1 in turn. The first matches the slider and the other two
        // move it; the last backspace then empties the box.
        QTest::newRow("each backspace checks the text before it")
            << 2 << "100" << 100 << "\b\b\b" << false << "" << 1 << 2 << 0;
        QTest::newRow("2000 in Speed")
            << 2 << "2000" << 100 << "\r" << false << "1000" << 1000 << 1 << 0;
        QTest::newRow("two zeros")
            << 2 << "00" << 100 << "\r" << false << "1" << 1 << 1 << 0;
        QTest::newRow("two zeros, slider already at 1")
            << 2 << "00" << 1 << "\r" << false << "00" << 1 << 0 << 0;
        // A lone minus is no number, so its check ends in a message box. Return, minus and letters
        // are then lost, while the rows below show backspace and a digit still landing.
        QTest::newRow("lone minus, return is lost")
            << 1 << "-" << 100 << "\r" << false << "-" << 100 << 0 << 1;
        QTest::newRow("lone minus, minus is lost")
            << 1 << "-" << 100 << "-" << false << "-" << 100 << 0 << 1;
        QTest::newRow("lone minus, letter")
            << 1 << "-" << 100 << "x" << false << "-" << 100 << 0 << 1;
        // Backspace reports the error and still empties the box; the 5 then finds empty text,
        // which becomes 1 and then 15.
        QTest::newRow("lone minus, backspace mends it")
            << 1 << "-" << 100 << "\b5" << false << "15" << 1 << 1 << 1;
        // The 5 reports the error yet lands, giving -5, which return clamps to 1.
        QTest::newRow("lone minus, a digit mends it")
            << 2 << "-" << 100 << "5\r" << false << "1" << 1 << 1 << 1;
        QTest::newRow("digit then minus")
            << 2 << "5-" << 100 << "\r" << false << "5-" << 100 << 0 << 1;
        QTest::newRow("lone minus left")
            << 1 << "-" << 100 << none << true << "-" << 100 << 0 << 1;
        // clang-format on
    }
    void box_keys() {
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(QString, keys);
        QFETCH(bool, leave);
        QFETCH(QString, expectedText);
        QFETCH(int, expectedPosition);
        QFETCH(int, runs);
        QFETCH(int, errors);
        TEdit* edit = box == 1 ? form->Edit1 : form->Edit2;
        TTrackBar* slider = box == 1 ? form->TrackBar1 : form->TrackBar2;
        // A paste that got through would show.
        QGuiApplication::clipboard()->setText(QStringLiteral("9"));
        // Moving the slider rewrites the box, so the text has to go in afterwards. The watch
        // starts last, which keeps this set-up out of `runs`.
        slider->SetPosition(position);
        edit->SetText(text);
        ChangeWatch watch(*slider);
        ErrorBoxes boxes;

        for (const QChar key : keys)
            edit->KeyPress(key.unicode());
        if (leave) {
            // The exit handler is called directly, with no focus change. Going through Dispatch
            // lets the "lone minus left" row find its error among the recorded boxes.
            Application->Dispatch([&] {
                if (box == 1)
                    form->Edit1Exit(edit);
                else
                    form->Edit2Exit(edit);
            });
        }

        QCOMPARE(edit->Text(), expectedText);
        QCOMPARE(slider->Position(), expectedPosition);
        QCOMPARE(watch.runs, runs);
        QCOMPARE(boxes.texts.size(), errors);
        for (const QString& shown : boxes.texts)
            QVERIFY2(shown.contains(QStringLiteral("is not a valid integer value")),
                     qPrintable(shown));
    }

    // Typing into the Scale box resizes the picture through the slider.
    void scale_box_resizes_picture() {
        open(viewtest::WriteGif(*dir, "shown.gif", 200, 100));
        form->Edit1->SetText(QStringLiteral("5"));
        // The 0 has the 5 checked first, so the slider passes through 5 before return takes it to
        // 50.
        for (const QChar key : QStringLiteral("0\r"))
            form->Edit1->KeyPress(key.unicode());
        QCOMPARE(form->TrackBar1->Position(), 50);
        QCOMPARE(form->Edit1->Text(), QStringLiteral("50"));
        QCOMPARE(form->Image1->Width(), 100);
        QCOMPARE(form->Image1->Height(), 50);
        QCOMPARE(form->Image1->Left(), 235);
        QCOMPARE(form->Image1->Top(), 171);
    }
};

ZOETREL_VIEW_TEST_MAIN(TestScaleSpeed)
#include "test_scale_speed.moc"

// Opening a picture into the window, placing it in the scroll box, and the Open and Close commands.
#include "view_fixture.h"

#include "platform/graphics/gif_image.h"
#include "platform/graphics/picture.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/image.h"
#include "platform/vcl/scrollbox.h"

#include <QPointer>

using viewtest::ChangeWatch;
using viewtest::ErrorBoxes;

// Drives the form through opening, placing and closing pictures, then compares its controls and
// the shared BaseWidth and BaseHeight with worked numbers. QtTest runs init() before and cleanup()
// after each test function and each data row, so no row inherits the form of the one before it. A
// function whose name ends in _data supplies the rows that its partner reads with QFETCH. Tests
// that need a file write it into dir first, so that the picture's size is known and the expected
// positions can be worked out by hand.
class TestOpenClose : public QObject, viewtest::FormFixture {
    Q_OBJECT

private slots:
    void init() { makeForm(); }
    void cleanup() {
        // The hook set in open_command() captures that test's locals by reference, so it must not
        // outlive the test. It is cleared here because a failed QCOMPARE returns from the test
        // early and would skip a line at its end, while cleanup() still runs.
        TOpenPictureDialog::SetExecuteHookForTesting(nullptr);
        dropForm();
    }

    // Left is half the free width, rounded down; Top is half the free height, rounded down, plus
    // 1; neither falls below 1. For 101 x 51 in a box of 570 x 390 that is (570 - 101) / 2 = 234
    // and (390 - 51) / 2 + 1 = 170.
    void placement_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("boxWidth");
        QTest::addColumn<int>("boxHeight");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::newRow("small GIF as laid out") << 100 << 50 << 570 << 390 << 235 << 171;
        QTest::newRow("odd gaps round down") << 101 << 51 << 570 << 390 << 234 << 170;
        QTest::newRow("start size") << 423 << 326 << 570 << 390 << 73 << 33;
        // With no gap, half of it is 0, so Left has to be raised to 1, while the added 1 already
        // brings Top there.
        QTest::newRow("as wide and high as the box") << 570 << 390 << 570 << 390 << 1 << 1;
        // The two directions are independent: (570 - 800) / 2 is negative, so Left stops at 1, but
        // the height is still centred at (390 - 100) / 2 + 1 = 146.
        QTest::newRow("wider only") << 800 << 100 << 570 << 390 << 1 << 146;
        QTest::newRow("taller only") << 100 << 1000 << 570 << 390 << 235 << 1;
        QTest::newRow("larger both ways") << 1920 << 1080 << 570 << 390 << 1 << 1;
        QTest::newRow("other box") << 10 << 10 << 300 << 200 << 145 << 96;
        QTest::newRow("empty control") << 0 << 0 << 570 << 390 << 285 << 196;
    }
    void placement() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, boxWidth);
        QFETCH(int, boxHeight);
        QFETCH(int, left);
        QFETCH(int, top);
        form->ScrollBox1->SetBounds(1, 1, boxWidth, boxHeight);
        // No row expects a Left of 7 or a Top of 9, so a Resize() that leaves the control where it
        // stood fails in every row.
        form->Image1->SetBounds(7, 9, w, h);
        form->Resize();
        QCOMPARE(form->Image1->Left(), left);
        QCOMPARE(form->Image1->Top(), top);
        QCOMPARE(form->Image1->Width(), w);
        QCOMPARE(form->Image1->Height(), h);
        // The range is the picture's size plus 1, also when the picture is smaller than the box: a
        // height of 1080 gives 1081, one of 50 gives 51.
        QCOMPARE(form->ScrollBox1->VertScrollBar()->Range(), h + 1);
        QCOMPARE(form->ScrollBox1->HorzScrollBar()->Range(), w + 1);
    }

    // Both sizes are larger than the box, so there is room to scroll. The second Resize() may
    // widen the ranges but must not rewind the bars, or the view would jump while the user looks
    // at a part of the picture.
    void placement_keeps_scroll_position() {
        form->Image1->SetBounds(1, 1, 1000, 800);
        form->Resize();
        form->ScrollBox1->HorzScrollBar()->SetPosition(100);
        form->ScrollBox1->VertScrollBar()->SetPosition(50);
        form->Image1->SetBounds(1, 1, 1200, 900);
        form->Resize();
        QCOMPARE(form->ScrollBox1->HorzScrollBar()->Position(), 100);
        QCOMPARE(form->ScrollBox1->VertScrollBar()->Position(), 50);
        QCOMPARE(form->ScrollBox1->HorzScrollBar()->Range(), 1201);
        QCOMPARE(form->ScrollBox1->VertScrollBar()->Range(), 901);
    }

    void open_gif_places_and_plays() {
        open(viewtest::WriteGif(*dir, "small.gif", 100, 50));
        QVERIFY(gif() != nullptr);
        QCOMPARE(BaseWidth, 100);
        QCOMPARE(BaseHeight, 50);
        QCOMPARE(form->Image1->Width(), 100);
        QCOMPARE(form->Image1->Height(), 50);
        // The same numbers as the first placement row, reached here by the open alone, with no
        // call to Resize() from the test.
        QCOMPARE(form->Image1->Left(), 235);
        QCOMPARE(form->Image1->Top(), 171);
        QCOMPARE(form->ScrollBox1->VertScrollBar()->Range(), 51);
        QCOMPARE(form->ScrollBox1->HorzScrollBar()->Range(), 101);
        QVERIFY(form->Image1->AutoSize());
        QVERIFY(gif()->Animate());
        QCOMPARE(gif()->AnimationSpeed(), 100);
    }

    void open_gif_larger_than_box() {
        open(viewtest::WriteGif(*dir, "large.gif", 1280, 720, 1));
        QCOMPARE(form->Image1->Left(), 1);
        QCOMPARE(form->Image1->Top(), 1);
        QCOMPARE(form->ScrollBox1->HorzScrollBar()->Range(), 1281);
        QCOMPARE(form->ScrollBox1->VertScrollBar()->Range(), 721);
    }

    // The sliders go back to 100 while the old picture is still shown, so the Scale handler
    // sizes it from the old base size; only then does the new file set the base size.
    void open_gif_resets_sliders_before_loading() {
        open(viewtest::WriteGif(*dir, "first.gif", 200, 100));
        TGIFImage* first = gif();
        // Both sliders leave 100 so that the second open has something to reset. 40 percent of the
        // base width of 200 gives the 80 checked below.
        form->TrackBar1->SetPosition(40);
        form->TrackBar2->SetPosition(300);
        QCOMPARE(form->Image1->Width(), 80);

        // A copy of the state at the moment a slider changes; once open() returns, the second file
        // has overwritten it.
        struct Seen {
            int width, height;
            bool autoSize;
            TGraphic* graphic;
            int speed;
        };
        QList<Seen> scale, speed;
        // The watches are set up after the moves to 40 and 300, so each list should hold just the
        // one change made by the second open.
        ChangeWatch scaleWatch(*form->TrackBar1, [&] {
            scale.append({form->Image1->Width(), form->Image1->Height(), form->Image1->AutoSize(),
                          graphic(), 0});
        });
        ChangeWatch speedWatch(*form->TrackBar2, [&] {
            // -1 marks the case of no GIF being shown, so it cannot pass for a real speed.
            speed.append({0, 0, false, graphic(), gif() ? gif()->AnimationSpeed() : -1});
        });

        open(viewtest::WriteGif(*dir, "second.gif", 60, 30));

        QCOMPARE(scale.size(), 1);
        // 100 percent of the first GIF's 200 x 100. If the new base size were set before the
        // slider reset, 60 x 30 would be seen here.
        QCOMPARE(scale[0].width, 200);
        QCOMPARE(scale[0].height, 100);
        QVERIFY(!scale[0].autoSize);
        QCOMPARE(scale[0].graphic, first);
        QCOMPARE(speed.size(), 1);
        QCOMPARE(speed[0].graphic, first);
        QCOMPARE(speed[0].speed, 100);

        QVERIFY(gif() != nullptr && gif() != first);
        QCOMPARE(BaseWidth, 60);
        QCOMPARE(BaseHeight, 30);
        QCOMPARE(form->Image1->Width(), 60);
        QCOMPARE(form->Image1->Height(), 30);
        QCOMPARE(form->Image1->Left(), 255);
        QCOMPARE(form->Image1->Top(), 181);
        QCOMPARE(form->TrackBar1->Position(), 100);
        QCOMPARE(form->TrackBar2->Position(), 100);
        QCOMPARE(form->Edit1->Text(), QStringLiteral("100"));
        QCOMPARE(form->Edit2->Text(), QStringLiteral("100"));
        QCOMPARE(gif()->AnimationSpeed(), 100);
        QVERIFY(gif()->Animate());
    }

    // Setting a slider to the position it already has is no change and runs no handler. Opening
    // therefore cannot rely on the Scale handler to size the new picture; the BaseWidth check
    // shows that the second file did load.
    void open_gif_with_sliders_at_100_runs_no_handler() {
        open(viewtest::WriteGif(*dir, "first.gif", 200, 100));
        ChangeWatch scaleWatch(*form->TrackBar1);
        ChangeWatch speedWatch(*form->TrackBar2);
        open(viewtest::WriteGif(*dir, "second.gif", 60, 30));
        QCOMPARE(scaleWatch.runs, 0);
        QCOMPARE(speedWatch.runs, 0);
        QCOMPARE(BaseWidth, 60);
    }

    // Only a GIF is placed and played; another kind stays where the control stood until the
    // next resize.
    void open_bitmap_is_not_placed() {
        form->Image1->SetBounds(82, 1, 423, 326);
        const QString path = viewtest::WriteBitmap(*dir, "still.bmp", 40, 30);
        QVERIFY(!path.isEmpty());
        open(path);
        QVERIFY(graphic() != nullptr);
        QVERIFY(gif() == nullptr);
        QCOMPARE(BaseWidth, 40);
        QCOMPARE(BaseHeight, 30);
        QCOMPARE(form->Image1->Width(), 40);
        QCOMPARE(form->Image1->Height(), 30);
        QCOMPARE(form->Image1->Left(), 82);
        QCOMPARE(form->Image1->Top(), 1);
        // Now the bitmap is centred like any other size: (570 - 40) / 2 = 265 and (390 - 30) / 2 +
        // 1 = 181.
        form->Resize();
        QCOMPARE(form->Image1->Left(), 265);
        QCOMPARE(form->Image1->Top(), 181);
    }

    void failed_load_keeps_previous_picture_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << "missing.gif" << QByteArray() << "missing.gif";
        QTest::newRow("unknown extension")
            << "notes.xyz" << QByteArray("hello") << "Unknown picture file extension (.xyz)";
        QTest::newRow("not a GIF") << "bad.gif" << QByteArray("not a picture at all") << "bad.gif";
    }
    // The slider reset comes before the load and a failure does not undo it. The old GIF therefore
    // stays and keeps playing, but at 100 percent and speed 100, not at the 40 and 300 set here.
    void failed_load_keeps_previous_picture() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        open(viewtest::WriteGif(*dir, "shown.gif", 200, 100));
        TGIFImage* shown = gif();
        form->TrackBar1->SetPosition(40);
        form->TrackBar2->SetPosition(300);
        const QString path = dir->filePath(name);
        // Empty bytes mean that no file is written, which makes the "missing file" row. The QFile
        // closes at the end of the block, so its data is flushed before open() reads the path.
        if (!bytes.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }

        ErrorBoxes errors;
        // Dispatch() returns false when the open fails, and the message is collected in errors,
        // which must therefore exist before the call.
        QVERIFY(!Application->Dispatch([&] { open(path); }));

        QCOMPARE(errors.texts.size(), 1);
        QVERIFY2(errors.texts[0].contains(message), qPrintable(errors.texts[0]));
        QCOMPARE(gif(), shown);
        QVERIFY(shown->Animate());
        QCOMPARE(shown->AnimationSpeed(), 100);
        QCOMPARE(form->TrackBar1->Position(), 100);
        QCOMPARE(form->TrackBar2->Position(), 100);
        QCOMPARE(BaseWidth, 200);
        QCOMPARE(BaseHeight, 100);
        QCOMPARE(form->Image1->Width(), 200);
        QCOMPARE(form->Image1->Height(), 100);
        // The Scale handler switched AutoSize off during the reset; it has to be on again even
        // though no new picture arrived.
        QVERIFY(form->Image1->AutoSize());
    }

    // Close empties the picture and nothing else: sizes, sliders, boxes, base size and ranges stay.
    void close_empties_only_the_picture() {
        open(viewtest::WriteGif(*dir, "shown.gif", 200, 100));
        form->TrackBar1->SetPosition(50);
        // A QPointer becomes null when its object is destroyed, so this tells a graphic that was
        // freed from one that was merely detached.
        QPointer<TGraphic> shown = graphic();
        // The second pass closes a picture that is already empty, which must change nothing.
        for (int run = 0; run < 2; ++run) {
            form->Button1Click(nullptr);
            QVERIFY(graphic() == nullptr);
            QVERIFY(shown.isNull());
            QCOMPARE(form->Image1->Width(), 100);
            QCOMPARE(form->Image1->Height(), 50);
            QCOMPARE(form->Image1->Left(), 235);
            QCOMPARE(form->Image1->Top(), 171);
            QCOMPARE(form->ScrollBox1->HorzScrollBar()->Range(), 101);
            QCOMPARE(form->ScrollBox1->VertScrollBar()->Range(), 51);
            QCOMPARE(form->TrackBar1->Position(), 50);
            QCOMPARE(form->Edit1->Text(), QStringLiteral("50"));
            QCOMPARE(BaseWidth, 200);
            QCOMPARE(BaseHeight, 100);
        }
        // The empty control still follows the Scale slider from the last base size.
        form->TrackBar1->SetPosition(25);
        QCOMPARE(form->Image1->Width(), 50);
        QCOMPARE(form->Image1->Height(), 25);
    }

    void open_command_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("opens");
        // A name is set although the dialog is cancelled, so the result of the dialog alone has to
        // stop the open.
        QTest::newRow("cancelled") << false << true << false;
        QTest::newRow("confirmed without a name") << true << false << false;
        QTest::newRow("confirmed") << true << true << true;
    }
    void open_command() {
        QFETCH(bool, confirmed);
        QFETCH(bool, named);
        QFETCH(bool, opens);
        const QString path = viewtest::WriteGif(*dir, "chosen.gif", 100, 50);
        // Any value but 100 will do: an open resets it to 100, so a slider still at 40 proves that
        // none was started.
        form->TrackBar1->SetPosition(40);
        int shown = 0;
        TOpenPictureDialog::SetExecuteHookForTesting([&](TOpenPictureDialog& dialog) {
            ++shown;
            dialog.SetFileName(named ? path : QString());
            return confirmed;
        });
        form->Button2Click(nullptr);
        QCOMPARE(shown, 1);
        QCOMPARE(gif() != nullptr, opens);
        QCOMPARE(form->TrackBar1->Position(), opens ? 100 : 40);
        if (opens)
            QCOMPARE(form->Image1->Left(), 235);
    }
};

ZOETREL_VIEW_TEST_MAIN(TestOpenClose)
#include "test_open_close.moc"

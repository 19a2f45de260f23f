// Frame inspection on the window: its keys beside the controls' own, the caption, the context
// menu, and saving a frame.
#include "view_fixture.h"

#include "platform/vcl/button.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/frame_overlay.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/save_dialog.h"
#include "view/FrameInspection.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include <csignal>
#ifndef _WIN32
#include <sys/resource.h>
#endif

using viewtest::ErrorBoxes;

// Each test drives the real window with key, mouse and menu events, then reads the result back
// from the picture, the overlay caption, the menu or a file on disk. init() builds a fresh form
// with the inspection attached to it, and cleanup() takes it down, so no test sees another's
// picture. Playback runs on the fixture's test clock: a test sets `now`, in microseconds, and
// calls TickForTesting(), so the frame on screen follows from arithmetic, not from real time.
class TestFrameInspection : public QObject, viewtest::FormFixture {
    Q_OBJECT

    zoetrel::FrameInspection* inspection = nullptr;

    // A five-frame GIF playing on the test clock in a shown window.
    TGIFImage* openPlaying() { return openOnTestClock("five.gif", 40, 30, 5); }
    // Looks the control up by its Qt object name. An unknown name gives null, which the caller has
    // to check.
    QWidget* control(const QString& name) const { return form->findChild<QWidget*>(name); }

private slots:
    // Qt Test runs this before every test and every data row. The wait at the end matters because
    // the tests set focus and send keys, which need a window that is really on screen.
    void init() {
        makeForm();
        inspection = zoetrel::AttachFrameInspection(*form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    // Runs after a failed test too. The hook is static and the lambdas given to it capture a
    // test's locals by reference, so it must be cleared before the next test could reach one of
    // them.
    void cleanup() {
        TSavePictureDialog::SetExecuteHookForTesting(nullptr);
        dropForm();
    }

    void keysWorkBesideTheControls_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("Scale box") << "Edit1";
        QTest::newRow("Speed box") << "Edit2";
        QTest::newRow("Scale slider") << "TrackBar1";
        QTest::newRow("Speed slider") << "TrackBar2";
    }
    // Sends the inspection keys to a control that holds the focus and has uses of its own for
    // keys. The picture must obey them, while the boxes' texts and the sliders' positions stay as
    // they were.
    void keysWorkBesideTheControls() {
        QFETCH(QString, focus);
        TGIFImage* shown = openPlaying();
        QVERIFY(shown != nullptr);
        QWidget* target = control(focus);
        QVERIFY(target != nullptr);
        target->setFocus();
        // Focus may arrive only after the window has been activated, so it is polled for and not
        // checked at once.
        QTRY_VERIFY_WITH_TIMEOUT(target->hasFocus(), 2000);
        const QString scaleText = form->Edit1->Text();
        const QString speedText = form->Edit2->Text();
        const int scale = form->TrackBar1->Position();
        const int speed = form->TrackBar2->Position();

        QTest::keyClick(target, Qt::Key_P);
        QVERIFY(shown->Paused());
        QTest::keyClick(target, Qt::Key_Period);
        QTest::keyClick(target, Qt::Key_Period);
        QTest::keyClick(target, Qt::Key_Period);
        // Pausing left frame 0 on screen, as the clock has not moved, and three steps lead to
        // index 3. The caption counts from one, hence 4. Its plus sign stands while the file has
        // not been read to the end, and 0:00.30 is the frame's start after three frames of 100 ms.
        QCOMPARE(shown->CurrentFrame(), 3);
        QCOMPARE(inspection->Overlay()->Text(), QStringLiteral("4 / 4+ \u00b7 0:00.30"));
        QVERIFY(inspection->Overlay()->isVisible());
        QTest::keyClick(target, Qt::Key_Comma);
        QCOMPARE(shown->CurrentFrame(), 2);
        // Space and P both toggle: Space resumes what P paused, and the next P pauses it again.
        QTest::keyClick(target, Qt::Key_Space);
        QVERIFY(!shown->Paused());
        QTest::keyClick(target, Qt::Key_P);
        QVERIFY(shown->Paused());

        QCOMPARE(form->Edit1->Text(), scaleText);
        QCOMPARE(form->Edit2->Text(), speedText);
        QCOMPARE(form->TrackBar1->Position(), scale);
        QCOMPARE(form->TrackBar2->Position(), speed);
        // The same picture object is still shown, so no key closed it or opened another.
        QCOMPARE(shown, gif());
    }

    // A paused frame stays paused through a new scale and a new speed typed into their boxes;
    // playing, each starts the picture again from its first frame.
    void pauseOutlastsScaleAndSpeed_data() {
        // `frame` is the index expected right after each change: the held frame 2 when paused, or
        // 0 when playback starts over.
        QTest::addColumn<bool>("paused");
        QTest::addColumn<int>("frame");
        QTest::newRow("paused on the third frame") << true << 2;
        QTest::newRow("playing") << false << 0;
    }
    void pauseOutlastsScaleAndSpeed() {
        QFETCH(bool, paused);
        QFETCH(int, frame);
        TGIFImage* shown = openPlaying();
        QVERIFY(shown != nullptr);
        // 250 ms on the microsecond clock. With frames of 100 ms this falls within 200 to 300 ms,
        // so index 2 is on screen.
        now = 250 * 1000;
        shown->TickForTesting();
        QCOMPARE(shown->CurrentFrame(), 2);
        if (paused)
            QTest::keyClick(form->Edit1, Qt::Key_P);
        // A deep copy, so that nothing drawn into the picture's image later can alter what the
        // last checks compare with.
        const QImage held = shown->CurrentImage().copy();
        // Puts the whole text in at once and then sends a carriage return, as if the user had
        // typed a value and pressed Enter.
        const auto typeInto = [](TEdit* box, const QString& text) {
            box->SetText(text);
            box->KeyPress(u'\r');
        };

        typeInto(form->Edit1, QStringLiteral("50"));
        // 50 percent of the 40 pixel width.
        QCOMPARE(form->Image1->Width(), 20);
        form->Image1->repaint(); // drawn at the new size
        QCOMPARE(shown->Paused(), paused);
        QCOMPARE(shown->CurrentFrame(), frame);

        // The clock now stands at 400 ms. Playback that started over at 250 ms has run for 150 ms
        // and is in frame 1. A paused picture stays on frame 2 however far the clock moves.
        now += 150 * 1000;
        shown->TickForTesting();
        QCOMPARE(shown->CurrentFrame(), paused ? 2 : 1);
        typeInto(form->Edit2, QStringLiteral("200"));
        QCOMPARE(shown->AnimationSpeed(), 200);
        QCOMPARE(shown->Paused(), paused);
        QCOMPARE(shown->CurrentFrame(), frame);
        if (!paused)
            return;
        QCOMPARE(shown->CurrentImage(), held);
        QVERIFY(inspection->Overlay()->isVisible());
        // At double speed the two frames before this one last 50 ms each, so its start moves from
        // 0:00.20 to 0:00.10.
        QCOMPARE(inspection->Overlay()->Text(), QStringLiteral("3 / 3+ \u00b7 0:00.10"));
        QVERIFY(form->PopupMenu1->Items(3)->Checked());
    }

    // Space still presses a focused button: here Close, which closes the picture.
    void spaceOnAFocusedButtonPressesIt() {
        QVERIFY(openPlaying() != nullptr);
        form->Button1->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(form->Button1->hasFocus(), 2000);
        QTest::keyClick(form->Button1, Qt::Key_Space);
        // If the key had been taken for the pause toggle, the picture would still be here.
        QCOMPARE(graphic(), nullptr);
    }

    // Checks the menu's order by index, since the other tests reach Pause as item 3 and Save as
    // item 6. The five added items follow a separator after the form's own two, and they are
    // enabled only while a picture is open.
    void theContextMenuGainsItemsGreyedWithoutAGif() {
        TPopupMenu* menu = form->PopupMenu1;
        QCOMPARE(menu->Count(), 8);
        QCOMPARE(menu->Items(0), form->Open11);
        QCOMPARE(menu->Items(1), form->Close1);
        QCOMPARE(menu->Items(2)->Caption(), QStringLiteral("-"));
        const QStringList captions{"Pause", "Next frame", "Previous frame", "Save frame as...",
                                   "Copy frame"};
        for (int i = 0; i < captions.size(); ++i) {
            QCOMPARE(menu->Items(3 + i)->Caption(), captions[i]);
            QVERIFY(!menu->Items(3 + i)->Enabled());
        }
        TGIFImage* shown = openPlaying();
        QVERIFY(shown != nullptr);
        for (int i = 0; i < captions.size(); ++i)
            QVERIFY(menu->Items(3 + i)->Enabled());
        menu->Items(3)->Click();
        QVERIFY(shown->Paused());
        QVERIFY(menu->Items(3)->Checked());
        menu->Items(4)->Click();
        QCOMPARE(shown->CurrentFrame(), 1);
        // Two steps back from frame 1 go to 0 and then wrap round to the last frame, index 4. To
        // get there the file must be read to its end, so the total is known and the caption loses
        // its plus sign.
        menu->Items(5)->Click();
        menu->Items(5)->Click();
        QCOMPARE(shown->CurrentFrame(), 4);
        QVERIFY(shown->AllFramesRead());
        QCOMPARE(inspection->WhereText(), QStringLiteral("5 / 5 \u00b7 0:00.40"));
    }

    // A file cut while it plays, its frames not kept: the caption stays and says so. (Windows
    // refuses to cut a mapped file: there it is written over with zeros.)
    void theCaptionSaysWhenTheFileChanged() {
        // The budget is static and shared by every picture, so the old value is kept and put back
        // below. It is set to zero before the file is opened: with no frames kept, each later play
        // has to read the file again.
        const std::size_t budget = TGIFImage::FrameCacheBudget();
        TGIFImage::SetFrameCacheBudget(0);
        TGIFImage* shown = openPlaying();
        QVERIFY(shown != nullptr);
        // One play takes 500 ms, so 950 ms is 450 ms into the second: loop 1, frame index 4.
        now = 950 * 1000; // the second play's last frame: every frame was read once
        shown->TickForTesting();
        QCOMPARE(shown->CurrentLoop(), 1);
#ifdef _WIN32
        QFile file(shown->FileName());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Exactly as many zeros as the file had bytes, so its length does not change.
        const QByteArray zeros(file.size(), '\0');
        QCOMPARE(file.write(zeros), zeros.size());
        file.close();
#else
        QVERIFY(QFile::resize(shown->FileName(), 0));
#endif
        // 50 ms into the third play, whose first frame has to come from the file again. That read
        // fails, so the caption still gives the last frame shown, 5 of 5.
        now = 1050 * 1000;
        shown->TickForTesting();
        TGIFImage::SetFrameCacheBudget(budget);
        QVERIFY(shown->FileLost());
        QVERIFY(inspection->Overlay()->isVisible());
        QCOMPARE(inspection->Overlay()->Text(),
                 QStringLiteral("5 / 5 \u00b7 0:00.40 \u00b7 the file changed"));
        // -1 in place of a time: no further tick is asked for once the file is lost.
        QCOMPARE(shown->NextTickForTesting(), -1);
    }

    void saveWritesTheFrameAtNaturalSize() {
        TGIFImage* shown = openPlaying();
        QVERIFY(shown != nullptr);
        form->TrackBar1->SetPosition(50); // the view is scaled; the file is not
        shown->Step(1);
        QString proposed;
        const QString chosen = dir->filePath("chosen.png");
        // The hook stands in for the user at the dialog. It notes the name the dialog came up
        // with, chooses another, and returns true to accept.
        TSavePictureDialog::SetExecuteHookForTesting([&](TSavePictureDialog& dialog) {
            proposed = dialog.FileName();
            dialog.SetFileName(chosen);
            return true;
        });
        QTest::keyClick(form->Edit1, Qt::Key_S, Qt::ControlModifier);
        // The proposed name takes the picture's base name and the frame's number counted from one
        // in three digits, so index 1 gives 002.
        QCOMPARE(proposed, dir->filePath("five-frame-002.png"));
        QImage saved(chosen);
        QVERIFY(!saved.isNull());
        QCOMPARE(saved.size(), QSize(40, 30));
        // Both sides are brought to one pixel format first, because QImage treats images of
        // different formats as unequal even when their colours match.
        QCOMPARE(saved.convertToFormat(QImage::Format_ARGB32),
                 shown->CurrentImage().convertToFormat(QImage::Format_ARGB32));
    }

    // Copying hands the frame shown to the clipboard, whole and at natural size, once the copy
    // made off the UI thread is there. A copy still on its way when the picture closes is
    // dropped: the clipboard keeps what it had.
    void copyPutsTheFrameShownOnTheClipboard() {
        TGIFImage* shown = openPlaying();
        QVERIFY(shown != nullptr);
        form->TrackBar1->SetPosition(50);
        shown->Step(1);
        shown->Step(1);
        QClipboard* clipboard = QGuiApplication::clipboard();
        // A known text to start from, so an image on the clipboard can only have come from the
        // copy.
        clipboard->setText(QStringLiteral("before"));
        QTest::keyClick(form->ScrollBox1, Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(clipboard->mimeData()->hasImage(), 5000);
        const QImage copied = clipboard->image();
        QCOMPARE(copied.size(), QSize(40, 30));
        QCOMPARE(copied.convertToFormat(QImage::Format_ARGB32),
                 shown->CurrentImage().convertToFormat(QImage::Format_ARGB32));
        // Each Step() above left the picture paused, and copying neither moves the frame nor sets
        // it playing again.
        QCOMPARE(shown->CurrentFrame(), 2);
        QVERIFY(shown->Paused());

        clipboard->setText(QStringLiteral("before"));
        QTest::keyClick(form->ScrollBox1, Qt::Key_C, Qt::ControlModifier);
        QTest::mouseClick(form->Button1, Qt::LeftButton); // Close, before the copy is handed out
        QCOMPARE(graphic(), nullptr);
        QCoreApplication::processEvents(); // what the copy's thread posted, if anything
        QCOMPARE(clipboard->text(), QStringLiteral("before"));
        QVERIFY(!clipboard->mimeData()->hasImage());
    }

    // The file holds what its name says: the format the name asks for, or PNG under a name with
    // ".png" added.
    void saveWritesTheFormatTheNameAsksFor_data() {
        // `name` is what the user types, `written` the file that must then exist, and `start` the
        // first bytes that show its real format whatever the extension says.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<int>("tolerance"); // a lossy format's colours may move a little
        const QByteArray png("\x89PNG");
        const QByteArray jpeg("\xff\xd8\xff");
        QTest::newRow("png") << QString("a.png") << QString("a.png") << png << 0;
#ifdef _WIN32
        // Our Qt for Windows has no JPEG writer (scripts/windows-deps.sh builds no libjpeg):
        // JPEG is a kind not written there.
        QTest::newRow("jpg") << QString("a.jpg") << QString("a.jpg.png") << png << 0;
        QTest::newRow("JPEG in capitals") << QString("a.JPEG") << QString("a.JPEG.png") << png << 0;
#else
        QTest::newRow("jpg") << QString("a.jpg") << QString("a.jpg") << jpeg << 8;
        QTest::newRow("JPEG in capitals") << QString("a.JPEG") << QString("a.JPEG") << jpeg << 8;
#endif
        QTest::newRow("bmp") << QString("a.bmp") << QString("a.bmp") << QByteArray("BM") << 0;
        QTest::newRow("webp") << QString("a.webp") << QString("a.webp") << QByteArray("RIFF") << 8;
        // The extension is added to, not replaced: a.gif becomes a.gif.png.
        QTest::newRow("a kind not written") << QString("a.gif") << QString("a.gif.png") << png << 0;
        QTest::newRow("no extension") << QString("frame") << QString("frame.png") << png << 0;
    }
    void saveWritesTheFormatTheNameAsksFor() {
        QFETCH(QString, name);
        QFETCH(QString, written);
        QFETCH(QByteArray, start);
        QFETCH(int, tolerance);
        TGIFImage* shown = openPlaying();
        QVERIFY(shown != nullptr);
        shown->Step(1);
        TSavePictureDialog::SetExecuteHookForTesting([&](TSavePictureDialog& dialog) {
            dialog.SetFileName(dir->filePath(name));
            return true;
        });
        QTest::keyClick(form->Edit1, Qt::Key_S, Qt::ControlModifier);
        QFile file(dir->filePath(written));
        // Opening the expected name is itself the check on how the name was completed.
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(written));
        QVERIFY(file.read(start.size()) == start);
        const QImage saved(file.fileName());
        QCOMPARE(saved.size(), QSize(40, 30));
        // One pixel at the centre of the 40 by 30 frame is compared channel by channel. A
        // tolerance of 0 asks for the exact colour, and 8 leaves room for lossy coding.
        const QRgb got = saved.pixel(20, 15);
        const QRgb want = shown->CurrentImage().pixel(20, 15);
        QVERIFY2(std::abs(qRed(got) - qRed(want)) <= tolerance &&
                     std::abs(qGreen(got) - qGreen(want)) <= tolerance &&
                     std::abs(qBlue(got) - qBlue(want)) <= tolerance,
                 qPrintable(QString::number(got, 16)));
    }

    // A write that fails half-way (here at a file-size limit, as on a full disk) leaves the file
    // that was there as it was, and no partial file beside it, and says the system's reason.
    void aFailedWriteLeavesTheOldFile() {
#ifdef _WIN32
        QSKIP("Windows has no file-size limit for a process to make a write fail half-way");
#else
        QVERIFY(openPlaying() != nullptr);
        const QString chosen = dir->filePath("kept.png");
        {
            // The inner scope closes the file, so its three bytes are on disk before the save
            // begins.
            QFile old(chosen);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        }
        TSavePictureDialog::SetExecuteHookForTesting([&](TSavePictureDialog& dialog) {
            dialog.SetFileName(chosen);
            return true;
        });
        // Hidden files are listed too, so a temporary file with a leading dot would show up in the
        // comparison at the end.
        const QStringList before = QDir(dir->path()).entryList(QDir::Files | QDir::Hidden);
        ErrorBoxes boxes;
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        rlimit small = saved;
        small.rlim_cur = 16; // any PNG is longer
        // Going over the limit raises SIGXFSZ, which ends the process by default. While it is
        // ignored the write fails with an error instead, and that is the path under test.
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        QTest::keyClick(form->Edit1, Qt::Key_S, Qt::ControlModifier);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // The limit and the signal go back before the first check. A failed check returns at once,
        // and the limit would otherwise hold for whatever the process writes afterwards.
        std::signal(SIGXFSZ, oldSignal);
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.texts[0], QStringLiteral("Cannot save the frame as \"%1\": file too large.")
                                     .arg(QDir::toNativeSeparators(chosen)));
        QFile old(chosen);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), before);
#endif
    }

    void aFailedSaveFromTheMenuShowsOneErrorBox() {
        QVERIFY(openPlaying() != nullptr);
        ErrorBoxes boxes;
        // An ordinary file used as if it were a folder, so nothing can be created at
        // five.gif/frame.png and the save fails at the start, not part-way.
        const QString notAFolder = dir->filePath("five.gif");
        TSavePictureDialog::SetExecuteHookForTesting([&](TSavePictureDialog& dialog) {
            dialog.SetFileName(notAFolder + "/frame.png");
            return true;
        });
        const QStringList before = QDir(dir->path()).entryList(QDir::Files | QDir::Hidden);
        // Item 6 is "Save frame as...", the fourth of the items that start at index 3.
        form->PopupMenu1->Items(6)->Click();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].startsWith("Cannot save the frame as"), qPrintable(boxes.texts[0]));
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), before);
    }
};

// The .moc file included below holds the meta-object code for the Q_OBJECT class, which has to be
// compiled here because the class is declared in a .cpp file.
ZOETREL_VIEW_TEST_MAIN(TestFrameInspection)
#include "test_frame_inspection.moc"

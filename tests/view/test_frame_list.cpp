// The frames window and the exports: rows as the file has them, the row of the frame on screen,
// a chosen row shown exactly, frames written as PNGs and as new animations read back the same.
#include "view_fixture.h"

#include "apng_writer.h"
#ifdef ZOETREL_TEST_AVIF
#include "avif_writer.h"
#endif
#include "platform/graphics/apng_image.h"
#include "platform/graphics/frame_walk.h"
#include "platform/vcl/export_dialog.h"
#include "platform/vcl/frames_window.h"
#include "view/FrameInspection.h"
#include "view/FrameList.h"
#include "webp_writer.h"

#include <QDir>
#include <QSignalSpy>
#include <QTableView>

using viewtest::ErrorBoxes;

namespace {

// The longest wait, in milliseconds, for work done off the UI thread. A wait ends as soon as its
// condition holds, so a large value slows down only a failing test.
constexpr int kWaitMs = 10000;

/// Every frame's canvas of `path`, with its played delay, as the viewer's own reader gives them.
struct Walked {
    // The two lists run in step: entry i of each belongs to frame i, counted from zero.
    QList<QImage> canvases;
    // The delays as played, not as stored, so a frame stored with 0 ms appears here as 100.
    QList<int> delays;
};
// Reads a whole file without the window, which gives the tests a reference for what an export
// should hold. The callback returns true each time so that the walk carries on to the last frame.
Walked WalkAll(const QString& path) {
    Walked walked;
    zoetrel::WalkFrames(path, [&](const zoetrel::FrameFacts& frame, const QImage& canvas) {
        // One format for every canvas, since QImage finds images of different formats unequal and
        // the tests compare canvases that come from different kinds of file.
        walked.canvases.append(canvas.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        walked.delays.append(frame.playedDelayMs);
        return true;
    });
    return walked;
}

} // namespace

// The tests build small animations with known frames, open them in the real window, and compare
// the frames window's cells with texts written out by hand. Exports go through runExport(), which
// answers the dialog from a hook, and the written file is then read with WalkAll() and compared
// with a walk of the source. Scans, thumbnails and exports finish later than the call that starts
// them, so the tests wait for a signal or poll for the result.
class TestFrameList : public QObject, viewtest::FormFixture {
    Q_OBJECT

    zoetrel::FrameInspection* inspection = nullptr;
    // Attached to both the form and the inspection, and made anew for each test in init().
    zoetrel::FrameList* list = nullptr;

    // Shows the frames window and waits until its scan of the file is over. After a timeout the
    // window is returned all the same, and it may be null, so callers that need every row check
    // both the pointer and ScanDone().
    zoetrel::FramesWindow* openWindow() {
        list->ShowFrames();
        zoetrel::FramesWindow* window = list->Window();
        // A spy records only what is sent after it is made. Waiting on a scan that had already
        // finished would use up the whole time limit.
        if (window != nullptr && !window->ScanDone()) {
            QSignalSpy done(window, &zoetrel::FramesWindow::scanFinished);
            done.wait(kWaitMs);
        }
        return window;
    }
    // The text a user would read in the cell, taken through the model's default display role.
    QString cell(zoetrel::FramesWindow* window, int row, int column) const {
        return window->Model()->index(row, column).data().toString();
    }
    /// Runs an export with the dialog answered by `answer`; the sentence it ended with.
    QString runExport(void (zoetrel::FrameList::*command)(),
                      std::function<bool(zoetrel::ExportDialog&)> answer) {
        zoetrel::ExportDialog::SetExecuteHookForTesting(std::move(answer));
        // Made before the command runs, so an export that ends within the call is caught too.
        QSignalSpy finished(list, &zoetrel::FrameList::exportFinished);
        (list->*command)();
        // Nothing running and no end reported means that no export was started, as when the
        // question about replacing files is answered No. The empty string tells this apart from a
        // timeout.
        if (!list->Exporting() && finished.isEmpty())
            return {};
        // An end that has already been recorded must not be waited for, as wait() looks for a
        // further signal.
        if (finished.isEmpty() && !finished.wait(kWaitMs))
            return QStringLiteral("(no end)");
        // The first argument of the first signal is the sentence shown to the user.
        return finished.first().first().toString();
    }
    /// Opens `bytes` as `name` and checks the frames window's rows cell by cell and the start
    /// of its facts line; then frames 2 and 3 exported as a WebP read back as the same canvases,
    /// played for `delays`.
    void checkRowsAndExport(const QString& name, const std::vector<std::uint8_t>& bytes,
                            const std::vector<QStringList>& rows, const QString& facts,
                            const QList<int>& delays) {
        // A check that fails in here returns from this helper and not from the test that called
        // it, so the tests make this call their last step.
        const QString path = dir->filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())),
                 qint64(bytes.size()));
        // Closing flushes the bytes to disk before the viewer opens the path.
        file.close();
        open(path);
        zoetrel::FramesWindow* window = openWindow();
        QVERIFY(window != nullptr && window->ScanDone());
        QCOMPARE(window->RowCount(), int(rows.size()));
        for (int row = 0; row < int(rows.size()); ++row)
            for (int column = 0; column < zoetrel::FrameListModel::columns; ++column)
                QCOMPARE(cell(window, row, column), rows[std::size_t(row)][column]);
        // Only the start and the end of the facts line are compared. What stands between them is
        // left open.
        QVERIFY2(window->FactsText().startsWith(facts), qPrintable(window->FactsText()));
        QVERIFY(window->FactsText().endsWith(QStringLiteral("no damage")));
        const Walked source = WalkAll(path);
        QCOMPARE(source.canvases.size(), qsizetype(rows.size()));
        const QString target = dir->filePath(name + QStringLiteral("-part.webp"));
        const QString said =
            runExport(&zoetrel::FrameList::ExportAnimation, [&](zoetrel::ExportDialog& dialog) {
                dialog.SetTarget(target);
                // The dialog counts frames from one and includes both ends, so 2 to 3 means
                // indexes 1 and 2. That is the mid(1, 2) taken from the source below.
                dialog.SetFirst(2);
                dialog.SetLast(3);
                return true;
            });
        QCOMPARE(said, QStringLiteral("Frames 2 to 3 written to \"%1\"")
                           .arg(QDir::toNativeSeparators(target)));
        const Walked back = WalkAll(target);
        QCOMPARE(back.canvases, source.canvases.mid(1, 2));
        // The export stores the delays as they were played: a source frame stored with 0 ms comes
        // back as 100.
        QCOMPARE(back.delays, delays);
    }

private slots:
    // The inspection is attached first because the frame list takes it as an argument.
    void init() {
        makeForm();
        inspection = zoetrel::AttachFrameInspection(*form);
        list = zoetrel::AttachFrameList(*form, *inspection);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    // Both hooks hold lambdas that refer to a finished test's locals, so they are cleared here,
    // whether the test passed or failed.
    void cleanup() {
        zoetrel::ExportDialog::SetExecuteHookForTesting(nullptr);
        Application->SetQuestionHookForTesting(nullptr);
        dropForm();
    }

    // Four frames, each with its own disposal and quirks, are compared cell by cell. The test then
    // follows the rows through a change of speed, a rewritten file and a closed picture.
    void rowsAndFactsMatchTheFile() {
        testgif::Gif made;
        made.width = 8;
        made.height = 6;
        made.global_palette = testgif::palette(4);
        // The count stored is the number of repeats after the first play, so 2 is reported as
        // "plays 3 times".
        made.loop_count = 2;
        made.frames.push_back(testgif::solid(8, 6, 1, 0)); // stored 0: plays as 100 ms
        testgif::Frame local;
        local.left = 2;
        local.top = 1;
        local.width = 3;
        local.height = 4;
        // Twelve indices for 3 by 4 pixels. One of them is set to index 2, which is declared
        // transparent below, so the transparency is really used.
        local.indices.assign(12, 1);
        local.indices[0] = 2;
        local.local_palette = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff,
                               0x111111, 0x222222, 0x333333, 0x444444};
        local.transparent = 2;
        // Disposal 1 shows as "keep", 2 as "background" and 3 as "previous" in the expected rows.
        local.disposal = 1;
        local.interlaced = true;
        // GIF delays count hundredths of a second, so 7 is 70 ms.
        local.delay_cs = 7;
        made.frames.push_back(local);
        testgif::Frame nothing = testgif::solid(2, 2, 3, 20); // all transparent: no change
        nothing.transparent = 3;
        nothing.disposal = 2;
        made.frames.push_back(nothing);
        testgif::Frame past = testgif::solid(6, 4, 0, 5); // runs past the canvas
        // At 4, 3 a 6 by 4 frame would reach 10 by 7 on a canvas of 8 by 6. The part inside is 4
        // by 3, and the row gives both sizes.
        past.left = 4;
        past.top = 3;
        past.disposal = 3;
        made.frames.push_back(past);
        const QString path = dir->filePath(QStringLiteral("facts.gif"));
        testgif::write_file(path.toStdString(), testgif::encode(made));
        open(path);
        zoetrel::FramesWindow* window = openWindow();
        QVERIFY(window != nullptr && window->ScanDone());
        QCOMPARE(window->RowCount(), 4);
        using M = zoetrel::FrameListModel;
        // The columns in order are number, stored delay, played delay, disposal, rectangle,
        // transparency, palette, interlacing and a remark on the picture.
        const QStringList expected[] = {
            {"1", "0 ms", "100 ms", "none", "0, 0 8 \u00d7 6", "none", "global, 4 colours", "", ""},
            {"2", "70 ms", "70 ms", "keep", "2, 1 3 \u00d7 4", "index 2", "local, 8 colours",
             "interlaced", ""},
            {"3", "200 ms", "200 ms", "background", "0, 0 2 \u00d7 2", "index 3",
             "global, 4 colours", "", "same picture as the frame before"},
            {"4", "50 ms", "50 ms", "previous", "4, 3 4 \u00d7 3 (clipped from 6 \u00d7 4)", "none",
             "global, 4 colours", "", ""},
        };
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < M::columns; ++column)
                QCOMPARE(cell(window, row, column), expected[row][column]);
        // The time is the sum of the played delays: 100 + 70 + 200 + 50 = 420 ms.
        QVERIFY(window->FactsText().startsWith(QStringLiteral(
            "Canvas 8 \u00d7 6 \u00b7 4 frames \u00b7 plays 3 times \u00b7 0:00.42")));
        QVERIFY(window->FactsText().endsWith(QStringLiteral("no damage")));
        // What a screen reader is given for the row: the cells that have something to say, each
        // with its column named. The empty interlacing cell is left out.
        const QString spoken =
            window->Model()->index(2, M::delay).data(Qt::AccessibleDescriptionRole).toString();
        QCOMPARE(spoken, QStringLiteral("Frame 3, delay 200 ms as stored, played 200 ms, disposal "
                                        "background, rectangle 0, 0 2 \u00d7 2, transparency index "
                                        "3, palette global, 4 colours, picture same picture as "
                                        "the frame before"));
        // The played delay follows the speed.
        form->TrackBar2->SetPosition(50);
        // At half speed the second frame's 70 ms become 140. The cell is polled because the change
        // need not have arrived when SetPosition() returns.
        QTRY_COMPARE_WITH_TIMEOUT(cell(window, 1, M::played), QStringLiteral("140 ms"), kWaitMs);
        // Thumbnails for the rows in sight, made off this thread.
        QTRY_VERIFY_WITH_TIMEOUT(
            !window->Model()->index(0, M::number).data(Qt::DecorationRole).isNull(), kWaitMs);
        // The same file rewritten and opened again is read again.
        made.frames.resize(2);
        // The first two frames again, encoded as a complete GIF of their own.
        const std::vector<std::uint8_t> shorter = testgif::encode(made);
#ifdef _WIN32
        // Windows refuses to shorten a file the viewer has mapped: the shorter GIF goes over the
        // start of the old one, and what follows its trailer is never read.
        QFile file(path);
        // Read-write, because opening for writing alone would truncate the file first.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(reinterpret_cast<const char*>(shorter.data()), qint64(shorter.size())),
                 qint64(shorter.size()));
        file.close();
#else
        testgif::write_file(path.toStdString(), shorter);
#endif
        open(path);
        // The window is still open and takes up the new file without another ShowFrames(), so the
        // wait is on its own scan.
        QTRY_VERIFY_WITH_TIMEOUT(window->ScanDone(), kWaitMs);
        QCOMPARE(window->RowCount(), 2);
        // Closed: nothing listed.
        form->Image1->Picture()->SetGraphic(nullptr);
        QCOMPARE(window->RowCount(), 0);
    }

    // For a WebP the sixth to eighth columns give alpha, blending and encoding, where a GIF has
    // transparency, palette and interlacing. The headers are checked along with the cells for that
    // reason.
    void webpRowsGiveWebPFacts() {
        testwebp::Animation made;
        made.width = 8;
        made.height = 6;
        // An opaque frame over the whole canvas. Its 5 ms are too short to be played as stored, so
        // the played column says 100 ms.
        made.frames.push_back(testwebp::solid(0, 0, 8, 6, 0xff2040a0u, 5));
        made.frames.back().blend = false;
        // Half-transparent red, which must be reported as "alpha". Its offsets are even because
        // WebP stores them halved and cannot hold an odd one.
        made.frames.push_back(testwebp::solid(2, 2, 4, 2, 0x80ff0000u, 40));
        made.frames.back().dispose_to_background = true;
        const QString path = dir->filePath(QStringLiteral("facts.webp"));
        QVERIFY(testwebp::write_file(path.toLocal8Bit().constData(), testwebp::encode(made)));
        open(path);
        zoetrel::FramesWindow* window = openWindow();
        QVERIFY(window != nullptr && window->ScanDone());
        QCOMPARE(window->RowCount(), 2);
        using M = zoetrel::FrameListModel;
        const QStringList headers = {"Frame", "Delay", "Played",   "Dispose", "Rectangle",
                                     "Alpha", "Blend", "Encoding", "Picture"};
        const QStringList expected[] = {
            {"1", "5 ms", "100 ms", "keep", "0, 0 8 \u00d7 6", "none", "replace", "lossless", ""},
            {"2", "40 ms", "40 ms", "background", "2, 2 4 \u00d7 2", "alpha", "blend", "lossless",
             ""},
        };
        for (int column = 0; column < M::columns; ++column) {
            QCOMPARE(
                window->Model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                headers[column]);
            for (int row = 0; row < 2; ++row)
                QCOMPARE(cell(window, row, column), expected[row][column]);
        }
    }

    void apngRowsGiveTheirOwnFactsAndExportTheSame() {
        if (!zoetrel::PlaysAnimatedPng())
            QSKIP("this build has no libpng: a PNG is a still picture");
        testapng::Animation made;
        made.width = 8;
        made.height = 6;
        made.frames.push_back(testapng::solid(0, 0, 8, 6, 0xffff2040u));
        made.frames.push_back(testapng::solid(2, 1, 3, 2, 0x800000ffu));
        // An APNG delay is a fraction of a second: 3 / 100 is 30 ms.
        made.frames.back().delay_num = 3;
        made.frames.back().delay_den = 100;
        // APNG numbers its disposals differently from GIF: here 2 is "previous" and 1 is
        // "background".
        made.frames.back().dispose = 2;
        made.frames.back().blend = 1;
        made.frames.push_back(testapng::solid(0, 0, 1, 1, 0xff00ff00u));
        made.frames.back().delay_num = 0;
        made.frames.back().dispose = 1;
        // The facts line adds up the played delays, 100 + 30 + 100 = 230 ms. The export covers
        // frames 2 and 3, hence the delays 30 and 100.
        checkRowsAndExport(
            QStringLiteral("facts.png"), testapng::encode(made),
            {{"1", "100 ms", "100 ms", "keep", "0, 0 8 \u00d7 6", "alpha", "replace", "lossless",
              ""},
             {"2", "30 ms", "30 ms", "previous", "2, 1 3 \u00d7 2", "alpha", "blend", "lossless",
              ""},
             {"3", "0 ms", "100 ms", "background", "0, 0 1 \u00d7 1", "alpha", "replace",
              "lossless", ""}},
            QStringLiteral("Canvas 8 \u00d7 6 \u00b7 3 frames \u00b7 loops forever \u00b7 0:00.23"),
            {30, 100});
    }

#ifdef ZOETREL_TEST_AVIF
    void avifRowsGiveTheirOwnFactsAndExportTheSame() {
        std::vector<testavif::Frame> made(3);
        made[0].pixels.assign(12, 0xffff2040u);
        made[0].duration = 20; // 200 ms at 100 a second
        made[1].pixels.assign(12, 0xff0000ffu);
        // A single fully transparent pixel, so the export has to carry transparency through as
        // well as colour.
        made[1].pixels[5] = 0x00000000u;
        made[1].duration = 3;
        made[2].pixels.assign(12, 0xff00ff00u);
        made[2].duration = 1; // 10 ms: played as 100
        const std::vector<std::uint8_t> bytes = testavif::encode(4, 3, made, 100);
        // An empty result would mean that nothing was encoded, and the checks on the rows would
        // then fail for the wrong reason.
        QVERIFY(!bytes.empty());
        const QString whole = QStringLiteral("0, 0 4 \u00d7 3"); // every frame covers the canvas
        const std::vector<QStringList> rows = {
            {"1", "200 ms", "200 ms", "keep", whole, "alpha", "replace", "AV1", ""},
            {"2", "30 ms", "30 ms", "keep", whole, "alpha", "replace", "AV1", ""},
            {"3", "10 ms", "100 ms", "keep", whole, "alpha", "replace", "AV1", ""},
        };
        // The time is 200 + 30 + 100 = 330 ms, with the last frame counted as played and not as
        // stored.
        checkRowsAndExport(
            QStringLiteral("facts.avif"), bytes, rows,
            QStringLiteral("Canvas 4 \u00d7 3 \u00b7 3 frames \u00b7 loops forever \u00b7 0:00.33"),
            {30, 100});
    }
#endif

    // First records what playback shows for each frame, then selects rows in the list and expects
    // the very same images, whichever way and in whichever order the frames are reached.
    void theRowFollowsPlaybackAndAChosenRowShowsThatFrame() {
        TGIFImage* shown = openOnTestClock("five.gif", 12, 10, 5);
        QVERIFY(shown != nullptr);
        zoetrel::FramesWindow* window = openWindow();
        QVERIFY(window != nullptr);
        QCOMPARE(window->RowCount(), 5);
        // What playback shows of each frame, and the row marked meanwhile.
        QList<QImage> played;
        for (int frame = 0; frame < 5; ++frame) {
            // One millisecond past the start of each 100 ms frame, so that the tick lands inside
            // the frame and not on its edge.
            now = frame * 100 * 1000 + 1000;
            shown->TickForTesting();
            QCOMPARE(shown->CurrentFrame(), frame);
            QCOMPARE(window->CurrentRow(), frame);
            played.append(shown->CurrentImage().copy());
        }
        // Following playback has not paused the picture, so the pause seen further down comes from
        // choosing a row.
        QVERIFY(!shown->Paused());
        // Chosen by the keys, by Home and End, and by a row set as the current one.
        window->List()->setFocus();
        struct Press {
            int key;
            int row;
        };
        // Pairs each key with the row it must lead to from the row before. The moves go backwards
        // as well as forwards, and Page Up from row 3 reaches the top since the list is short.
        const Press presses[] = {{Qt::Key_Home, 0}, {Qt::Key_Down, 1}, {Qt::Key_Down, 2},
                                 {Qt::Key_End, 4},  {Qt::Key_Up, 3},   {Qt::Key_PageUp, 0}};
        for (const Press& press : presses) {
            QTest::keyClick(window->List(), Qt::Key(press.key));
            QCOMPARE(window->CurrentRow(), press.row);
            // A chosen frame may take more than one tick to reach. The limit of 20 makes a frame
            // that is not reached fail the checks below instead of looping for ever.
            for (int tick = 0; tick < 20 && shown->CurrentFrame() != press.row; ++tick)
                shown->TickForTesting();
            QVERIFY(shown->Paused());
            QCOMPARE(shown->CurrentFrame(), press.row);
            QCOMPARE(shown->CurrentImage(), played[press.row]);
        }
        window->List()->setCurrentIndex(window->Model()->index(2, 0));
        for (int tick = 0; tick < 20 && shown->CurrentFrame() != 2; ++tick)
            shown->TickForTesting();
        QCOMPARE(shown->CurrentImage(), played[2]);
        // Eight characters are just "Frame 3,": row 2, counted from one.
        QCOMPARE(window->List()->accessibleDescription().left(8), QStringLiteral("Frame 3,"));
    }

    void thumbnailsOnlyForTheRowsInSight() {
        open(viewtest::WriteGif(*dir, QStringLiteral("many.gif"), 8, 6, 600, 10));
        zoetrel::FramesWindow* window = openWindow();
        QVERIFY(window != nullptr && window->ScanDone());
        QCOMPARE(window->RowCount(), 600);
        // Thumbnails are the decoration of the first column, and a null value means that the row
        // has none at present.
        const auto thumbnail = [window](int row) {
            return window->Model()->index(row, 0).data(Qt::DecorationRole);
        };
        QTRY_VERIFY_WITH_TIMEOUT(!thumbnail(0).isNull(), kWaitMs);
        // Counts afresh at each call how many of the rows hold a thumbnail.
        const auto made = [&] {
            int count = 0;
            for (int row = 0; row < window->RowCount(); ++row)
                count += thumbnail(row).isNull() ? 0 : 1;
            return count;
        };
        // The bound lies well above what fits in the window and far below 600, so it does not
        // depend on the exact row height.
        QVERIFY2(made() < 60, qPrintable(QString::number(made())));
        // Scrolled to the end: those rows get theirs, from a new read; the first rows' go. Paused
        // first: the list follows the frame played, and would scroll back to it.
        gif()->SetPaused(true);
        window->List()->scrollToBottom();
        QTRY_VERIFY_WITH_TIMEOUT(!thumbnail(599).isNull(), kWaitMs);
        QVERIFY(thumbnail(0).isNull());
        QVERIFY2(made() < 60, qPrintable(QString::number(made())));
        // The 8 by 6 canvas is enlarged five times each way, which keeps its shape.
        QCOMPARE(thumbnail(599).value<QImage>().size(), QSize(40, 30));
        // Back at the top and made taller: the rows that come into sight get theirs too, though
        // nothing scrolled.
        window->List()->scrollToTop();
        QTRY_VERIFY_WITH_TIMEOUT(!thumbnail(0).isNull(), kWaitMs);
        // The row under the lowest pixel of the list's viewport, which is the last one in sight.
        const auto lastInSight = [window] {
            return window->List()->rowAt(window->List()->viewport()->height() - 1);
        };
        const int before = lastInSight();
        window->resize(window->width(), window->height() * 2);
        // The new size reaches the list through events. Asking for more than two extra rows makes
        // sure the row checked next was not in sight before.
        QTRY_VERIFY_WITH_TIMEOUT(lastInSight() > before + 2, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!thumbnail(lastInSight()).isNull(), kWaitMs);
    }

    // Three exports into one folder: one that meets no existing file, one that is refused at the
    // question, and one that is cancelled part-way. The folder's listing after each shows what was
    // really written.
    void exportFramesAsksOnceAndCancelsWhole() {
        open(viewtest::WriteGif(*dir, QStringLiteral("seven.gif"), 9, 5, 7, 10));
        const Walked source = WalkAll(gif()->FileName());
        QCOMPARE(source.canvases.size(), 7);
        const QString out = dir->filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        // Builds the dialog's answer for a range. The inner lambda copies its values, since it is
        // run after this call has returned.
        const auto range = [out](int first, int last) {
            return [=](zoetrel::ExportDialog& dialog) {
                dialog.SetTarget(out);
                dialog.SetFirst(first);
                dialog.SetLast(last);
                return true;
            };
        };
        int asked = 0;
        bool replace = false;
        // Captured by reference, so `asked` counts across all three exports and a later change to
        // `replace` changes the answer.
        Application->SetQuestionHookForTesting([&](const QString&, const QString&) {
            ++asked;
            return replace;
        });
        QCOMPARE(runExport(&zoetrel::FrameList::ExportFrames, range(2, 4)),
                 QStringLiteral("3 frames written to \"%1\"").arg(QDir::toNativeSeparators(out)));
        QCOMPARE(asked, 0);
        QCOMPARE(
            QDir(out).entryList(QDir::Files),
            (QStringList{"seven-frame-002.png", "seven-frame-003.png", "seven-frame-004.png"}));
        // Frame numbers count from one, while FramePngName() and the canvases count from zero:
        // index 1 gives seven-frame-002.png.
        for (int frame = 2; frame <= 4; ++frame)
            QCOMPARE(QImage(QDir(out).filePath(zoetrel::FramePngName(gif()->FileName(), frame - 1)))
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                     source.canvases[frame - 1]);
        // Overlapping files: one question for the export; No leaves everything as it was.
        QFile::remove(QDir(out).filePath("seven-frame-003.png"));
        QCOMPARE(runExport(&zoetrel::FrameList::ExportFrames, range(1, 7)), QString());
        // Frames 2 and 4 both have files in the way, yet the question came once. The two files
        // still there afterwards show that the refusal wrote nothing.
        QCOMPARE(asked, 1);
        QCOMPARE(QDir(out).entryList(QDir::Files).size(), 2);
        // Yes, then Cancel after two frames: two whole files and nothing else.
        replace = true;
        QDir(out).removeRecursively();
        QVERIFY(QDir().mkpath(out));
        // An empty file under frame 5's name makes the export ask again. It lies beyond the point
        // of cancelling, so it also shows whether the export touched a file it had not come to.
        QFile marker(QDir(out).filePath("seven-frame-005.png"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        // Cancels from inside the progress report, so the export stops after exactly two frames
        // whatever the machine's speed.
        list->SetProgressHookForTesting([this](int done) {
            if (done == 2)
                list->CancelExport();
        });
        QCOMPARE(runExport(&zoetrel::FrameList::ExportFrames, range(1, 7)),
                 QStringLiteral("Export cancelled: 2 of 7 frames written"));
        // One question for this export on top of the earlier one.
        QCOMPARE(asked, 2);
        QCOMPARE(
            QDir(out).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"seven-frame-001.png", "seven-frame-002.png", "seven-frame-005.png"}));
        QCOMPARE(QFileInfo(marker).size(), 0); // not reached: left as it was
    }

    void exportAsAnimationReadsBackTheSame_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("WebP") << "part.webp";
#ifndef _WIN32 // no giflib in the Windows build: a GIF export there says it cannot be written
        QTest::newRow("GIF") << "part.gif";
#endif
    }
    // Writes four of five frames to a new animation and reads it back. The frames differ in size,
    // place and transparency, so canvases that come out equal show that the writer kept the
    // composed pictures.
    void exportAsAnimationReadsBackTheSame() {
        QFETCH(QString, name);
        // Delays as stored 0, 30 and 70 ms: played 100, 30 and 70.
        testgif::Gif made;
        made.width = 10;
        made.height = 8;
        made.global_palette = testgif::palette(4);
        made.loop_count = 0;
        // In hundredths of a second. The fifth frame lies outside the exported range, so its delay
        // must not turn up in the result.
        const int delays[] = {0, 3, 7, 5, 2};
        for (int frame = 0; frame < 5; ++frame) {
            testgif::Frame part =
                testgif::solid(4 + frame, 3, std::uint8_t(frame % 4), delays[frame]);
            part.left = frame;
            part.top = frame;
            // Frame 3 declares index 2 transparent but is filled with index 3, so the declaration
            // hides nothing. -1 means no transparent index.
            part.transparent = frame == 3 ? 2 : -1;
            made.frames.push_back(part);
        }
        made.frames[0] = testgif::solid(10, 8, 2, 0);
        made.frames[0].transparent = 2; // a transparent canvas to start
        const QString path = dir->filePath(QStringLiteral("source.gif"));
        testgif::write_file(path.toStdString(), testgif::encode(made));
        open(path);
        const Walked source = WalkAll(path);
        QCOMPARE(source.canvases.size(), 5);
        const QString target = dir->filePath(name);
        const QString said =
            runExport(&zoetrel::FrameList::ExportAnimation, [&](zoetrel::ExportDialog& dialog) {
                dialog.SetTarget(target);
                dialog.SetFirst(1);
                dialog.SetLast(4);
                return true;
            });
        QCOMPARE(said, QStringLiteral("Frames 1 to 4 written to \"%1\"")
                           .arg(QDir::toNativeSeparators(target)));
        const Walked back = WalkAll(target);
        QCOMPARE(back.canvases, source.canvases.mid(0, 4));
        QCOMPARE(back.delays, source.delays.mid(0, 4));
        // The numbers are written out as well, because two walks with the same reader could agree
        // on a wrong delay.
        QCOMPARE(back.delays, (QList<int>{100, 30, 70, 50}));
        // Opened in the viewer, it plays.
        open(target);
        // gif() gives a picture for the WebP row too, so both kinds of export play through the
        // same class.
        QVERIFY(gif() != nullptr);
        QCOMPARE(gif()->Width(), 10);
    }

    // Neither frame breaks the limit by itself. The second covers half of the first, and the
    // canvas they make together needs more colours than one GIF palette can hold.
    void aGifExportOfMoreThan256ColoursWritesNothing() {
#ifdef _WIN32
        QSKIP("no giflib in the Windows build: a GIF export there says it cannot be written");
#endif
        testgif::Gif made;
        made.width = 32;
        made.height = 16;
        made.global_palette = testgif::palette(256);
        made.loop_count = 0;
        testgif::Frame all = testgif::solid(32, 16, 0, 10);
        // Each row of pixels runs through 16 indices twice, so the left and the right half each
        // hold all 256. The second frame can then cover the left half and leave every old colour
        // on the right.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                all.indices[std::size_t(y * 32 + x)] = std::uint8_t(y * 16 + x % 16);
        made.frames.push_back(all);
        testgif::Frame half = testgif::solid(16, 16, 0, 10);
        for (int i = 0; i < 256; ++i) {
            half.indices[std::size_t(i)] = std::uint8_t(i);
            // 256 distinct colours, as i moves up by four bits: i = 255 gives 0x800ff1. With the
            // old colours still visible on the right, the canvas goes over 256.
            half.local_palette.push_back(0x800000u | std::uint32_t(i) << 4 | 1u);
        }
        made.frames.push_back(half);
        const QString path = dir->filePath(QStringLiteral("colours.gif"));
        testgif::write_file(path.toStdString(), testgif::encode(made));
        open(path);
        ErrorBoxes boxes;
        const QString target = dir->filePath(QStringLiteral("colours-out.gif"));
        // The dialog keeps the range it comes up with, and the second frame is part of it.
        const QString said =
            runExport(&zoetrel::FrameList::ExportAnimation, [&](zoetrel::ExportDialog& dialog) {
                dialog.SetTarget(target);
                return true;
            });
        // The sentence names the frame by its number from one, so the user can find it in the
        // list.
        QVERIFY2(said.contains(QStringLiteral("frame 2 has more than 256 colours")),
                 qPrintable(said));
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts.first().contains(QStringLiteral("nothing written")));
        // The first frame would have fitted, but the export fails as a whole and leaves no file
        // with just that frame in it.
        QVERIFY(!QFileInfo::exists(target));
    }
};

ZOETREL_VIEW_TEST_MAIN(TestFrameList)
#include "test_frame_list.moc"

// Files from the command line and from drops: what is opened in this window and what is handed
// on to new instances, in which order; the drop is released even when opening fails.
#include "gif_writer.h"
#include "platform/core/file_names.h"
#include "platform/core/launch_queue.h"
#include "platform/core/process.h"
#include "platform/graphics/picture.h"
#include "platform/vcl/application.h"
#include "platform/vcl/button.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/form.h"
#include "platform/vcl/image.h"
#include "ui/Unit1.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

using zoetrel::DecodeFileName;
using zoetrel::EncodeFileName;

namespace {
// One record per call of the starter hook that init() installs, appended in call order, so that
// checkOutcome() can compare both what was handed on and in which sequence.
struct HandOff {
    QString program;
    QStringList arguments;
    bool pictureShownAlready; // the first file is shown before any further one is handed on
};

// Fixture name → the width its picture has once opened (every height is 2).
const QMap<QString, int> kGifWidths = {
    {"a.gif", 3},     {"b.gif", 5},       {"c.gif", 7},  {"D.GIF", 9},
    {"e.Gif", 11},    {"-x b c.gif", 13}, {"noext", 15}, {"pics.gif/inside", 17},
    {"x.gif.txt", 19}};
// Differs from the widths in kGifWidths and from 0, which shownWidth() gives for no picture, so a
// width alone tells which fixture is on show.
constexpr int kBitmapWidth = 21;
} // namespace

// A case feeds file names to a fresh TForm1 through preset parameters, a drop handle or Qt drag
// events. The hooks set in init() stand in for process starts, error boxes and questions and write
// down what they are given, so that checkOutcome() can compare the picture on show with the
// recorded hand-offs and errors. The LaunchQueue is reached through one shared instance, which is
// why cleanup() drains it before the next case.
class TestIntake : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commandLine_data();
    void commandLine();
    void drop_data();
    void drop();
    void dropOnAnyPartOfTheWindow_data();
    void dropOnAnyPartOfTheWindow();
    void badFirstFileDroppedOnTheWindow();
    void manyFiles_data();
    void manyFiles();
    void nonGifFromCommandLineStaysLikeFromTheDialog();
    void nameThatIsNotUtf8();

private:
    void addRows();
    QStringList paths(const QStringList& names) const;
    void checkOutcome(const QString& openedHere, const QStringList& handedOn, bool error);
    int shownWidth() const;

    QTemporaryDir dir_;
    // Null between cleanup() and the next init(). shownWidth() allows for that, since a hand-off
    // still queued can reach the starter hook after cleanup() has destroyed the form.
    std::unique_ptr<TForm1> form_;
    QList<HandOff> handOffs_;
    QStringList errors_;
    QStringList questions_;
    bool answer_ = true;
    int mostStarting_ = 0; // starts under way when a hand-off began, at most
};

void TestIntake::initTestCase() {
    QVERIFY(dir_.isValid());
    // Must exist before the loop writes "pics.gif/inside"; drop_data() also drops this folder
    // itself.
    QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("pics.gif")));
    for (auto it = kGifWidths.begin(); it != kGifWidths.end(); ++it) {
        testgif::Gif gif;
        gif.width = it.value();
        gif.height = 2;
        gif.global_palette = testgif::palette(4);
        gif.frames.push_back(testgif::solid(it.value(), 2, 1));
        // Names such as noext and x.gif.txt get real GIF data as well, so a case that expects them
        // not to open tests the name and not the contents.
        testgif::write_file(dir_.filePath(it.key()).toStdString(), testgif::encode(gif));
    }
    QImage bitmap(kBitmapWidth, 2, QImage::Format_RGB32);
    bitmap.fill(Qt::red);
    QVERIFY(bitmap.save(dir_.filePath(QStringLiteral("picture.bmp")), "BMP"));
    QFile text(dir_.filePath(QStringLiteral("notes.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture\n");
    text.close();
    // Passes a check by name but fails when opened. The QFile destructor closes it at the end of
    // this function, which flushes the text before a case reads it.
    QFile bad(dir_.filePath(QStringLiteral("bad.gif")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("GIF89a but nothing after it");
}

void TestIntake::init() {
    handOffs_.clear();
    errors_.clear();
    questions_.clear();
    answer_ = true;
    mostStarting_ = 0;
    zoetrel::SetDetachedStarterForTesting([this](const QString& program,
                                                 const QStringList& arguments) {
        // shownWidth() is read while the hand-off is being made; read afterwards, it could not
        // tell whether the picture was up before the further files went out.
        handOffs_.append({program, arguments, shownWidth() != 0});
        // The 1 stands for the start this call makes: if Starting() reports 3, the peak recorded
        // is 4.
        mostStarting_ = std::max(mostStarting_, zoetrel::LaunchQueue::Instance().Starting() + 1);
        return true;
    });
    Application->SetErrorBoxHookForTesting(
        [this](const QString&, const QString& text) { errors_.append(text); });
    Application->SetQuestionHookForTesting([this](const QString&, const QString& text) {
        questions_.append(text);
        return answer_;
    });
    zoetrel::LaunchQueue::Instance().SetStartTimeForTesting(20);
    form_ = std::make_unique<TForm1>();
}

// The form goes first, then the queue runs dry while the recording starter is still installed;
// with that hook removed earlier, queued files would go past it. The parameters are emptied
// because showing a later form opens the files they name.
void TestIntake::cleanup() {
    form_.reset();
    // Nothing may still be waiting to start from one case into the next.
    QTRY_COMPARE_WITH_TIMEOUT(zoetrel::LaunchQueue::Instance().Waiting(), 0, 10000);
    // A start still under way would take a place in the next case, and manyFiles() counts on
    // MaxStarting() places being free.
    QTRY_COMPARE_WITH_TIMEOUT(zoetrel::LaunchQueue::Instance().Starting(), 0, 10000);
    zoetrel::SetDetachedStarterForTesting({});
    Application->SetErrorBoxHookForTesting({});
    Application->SetQuestionHookForTesting({});
    Application->SetParamsForTesting({});
}

// Gives 0 for a missing form as well as for an image without a graphic.
int TestIntake::shownWidth() const {
    const TGraphic* graphic = form_ ? form_->Image1->Picture()->Graphic() : nullptr;
    return graphic != nullptr ? graphic->Width() : 0;
}

QStringList TestIntake::paths(const QStringList& names) const {
    QStringList result;
    for (const QString& name : names)
        result.append(dir_.filePath(name));
    return result;
}

// Shared by commandLine_data() and drop_data(). Qt Test needs the columns before the first
// newRow(), so both call this first, and their row values follow this order.
void TestIntake::addRows() {
    QTest::addColumn<QStringList>("names");    // files, in order
    QTest::addColumn<QString>("openedHere");   // "" when nothing is opened
    QTest::addColumn<QStringList>("handedOn"); // in order
    QTest::addColumn<bool>("error");           // the error box was shown
}

// openedHere must be empty, picture.bmp or a key of kGifWidths, as value() gives 0 for an unknown
// key, the same as no picture. A failed QCOMPARE leaves this helper and not the calling case, and
// the callers make it their last step.
void TestIntake::checkOutcome(const QString& openedHere, const QStringList& handedOn, bool error) {
    if (openedHere.isEmpty())
        QCOMPARE(shownWidth(), 0);
    else if (openedHere == QLatin1String("picture.bmp"))
        QCOMPARE(shownWidth(), kBitmapWidth);
    else
        QCOMPARE(shownWidth(), kGifWidths.value(openedHere));

    QStringList handedPaths;
    for (const HandOff& handOff : handOffs_) {
        QCOMPARE(handOff.program, Application->ExeName());
        // One file per instance, as one argument: "-x b c.gif" has to arrive whole and not split
        // at its spaces.
        QCOMPARE(handOff.arguments.size(), 1);
        handedPaths.append(handOff.arguments.first());
        // False is expected when nothing opens here, as in the row "text file, then a GIF", where
        // b.gif still goes out.
        QCOMPARE(handOff.pictureShownAlready, !openedHere.isEmpty());
    }
    QCOMPARE(handedPaths, paths(handedOn));
    QCOMPARE(errors_.size(), error ? 1 : 0);
}

// On this route the first file is tried whatever its name, and a failure gives one error and holds
// back the further files.
void TestIntake::commandLine_data() {
    addRows();
    QTest::newRow("no arguments") << QStringList() << "" << QStringList() << false;
    QTest::newRow("one GIF") << QStringList{"a.gif"} << "a.gif" << QStringList() << false;
    QTest::newRow("three GIFs") << QStringList{"a.gif", "b.gif", "c.gif"} << "a.gif"
                                << QStringList{"b.gif", "c.gif"} << false;
    QTest::newRow("bitmap first, opened as such")
        << QStringList{"picture.bmp", "a.gif"} << "picture.bmp" << QStringList{"a.gif"} << false;
    // The noext fixture holds real GIF data, so the error comes from its name and not from its
    // contents.
    QTest::newRow("no extension first: tried, error, nothing handed on")
        << QStringList{"noext", "b.gif"} << "" << QStringList() << true;
    QTest::newRow("further ones handed on whatever they are")
        << QStringList{"a.gif", "notes.txt", "missing.gif", "-x b c.gif"} << "a.gif"
        << QStringList{"notes.txt", "missing.gif", "-x b c.gif"} << false;
    QTest::newRow("missing first: error, nothing handed on")
        << QStringList{"missing.gif", "b.gif", "c.gif"} << "" << QStringList() << true;
    QTest::newRow("text first: error, nothing handed on")
        << QStringList{"notes.txt", "b.gif"} << "" << QStringList() << true;
}

// The parameters have to be set before FormShow(), which reads them. It is called directly, so the
// window need not be shown.
void TestIntake::commandLine() {
    QFETCH(QStringList, names);
    QFETCH(QString, openedHere);
    QFETCH(QStringList, handedOn);
    QFETCH(bool, error);
    Application->SetParamsForTesting(paths(names));
    Application->Dispatch([this] { form_->FormShow(form_.get()); });
    checkOutcome(openedHere, handedOn, error);
}

// Unlike on the command line, a first file such as notes.txt or noext is passed over without an
// error, and the files after it are still handed on. A first file ending in .gif that fails to
// open gives one error and stops the rest.
void TestIntake::drop_data() {
    addRows();
    // Names that differ from the others in more than case: Windows would take "A.GIF" for a.gif.
    QTest::newRow("D.GIF alone") << QStringList{"D.GIF"} << "D.GIF" << QStringList() << false;
    QTest::newRow("e.Gif alone") << QStringList{"e.Gif"} << "e.Gif" << QStringList() << false;
    QTest::newRow("text file alone") << QStringList{"notes.txt"} << "" << QStringList() << false;
    // b.gif does not move up to be opened here; it goes to another instance although this window
    // stays empty.
    QTest::newRow("text file, then a GIF")
        << QStringList{"notes.txt", "b.gif"} << "" << QStringList{"b.gif"} << false;
    QTest::newRow("three GIFs") << QStringList{"a.gif", "b.gif", "c.gif"} << "a.gif"
                                << QStringList{"b.gif", "c.gif"} << false;
    QTest::newRow("further ones whatever their extension")
        << QStringList{"a.gif", "notes.txt", "noext"} << "a.gif"
        << QStringList{"notes.txt", "noext"} << false;
    QTest::newRow("no dot in the name") << QStringList{"noext"} << "" << QStringList() << false;
    QTest::newRow("dot in the folder only")
        << QStringList{"pics.gif/inside"} << "" << QStringList() << false;
    QTest::newRow("last dot counts") << QStringList{"x.gif.txt"} << "" << QStringList() << false;
    QTest::newRow("broken GIF first: error, nothing handed on")
        << QStringList{"bad.gif", "b.gif"} << "" << QStringList() << true;
    QTest::newRow("missing GIF first: error, nothing handed on")
        << QStringList{"missing.gif", "b.gif"} << "" << QStringList() << true;
    QTest::newRow("a folder is not handed on")
        << QStringList{"a.gif", "pics.gif", "b.gif"} << "a.gif" << QStringList{"b.gif"} << false;
}

// The handle is local and passed by reference, so it outlives the dispatch and Finished() can be
// asked afterwards, in the rows that end with an error too.
void TestIntake::drop() {
    QFETCH(QStringList, names);
    QFETCH(QString, openedHere);
    QFETCH(QStringList, handedOn);
    QFETCH(bool, error);
    zoetrel::DropHandle handle(paths(names));
    Application->Dispatch([this, &handle] { form_->WMDropFiles(handle); });
    QVERIFY(handle.Finished());
    checkOutcome(openedHere, handedOn, error);
}

void TestIntake::dropOnAnyPartOfTheWindow_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("picture") << "Image1";
    QTest::newRow("scroll box") << "ScrollBox1";
    QTest::newRow("bottom panel") << "Panel3";
}

// The toolkit's own drag events, sent where the pointer would be; no desktop drag source is
// needed for that.
void TestIntake::dropOnAnyPartOfTheWindow() {
    QFETCH(QString, target);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QWidget* widget = form_->findChild<QWidget*>(target);
    QVERIFY(widget != nullptr);
    // A scroll area gets its drag events through its viewport, so they are sent there.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        widget = area->viewport();

    // The web address between the two files has to be left out: a.gif opens here and b.gif is the
    // one hand-off.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir_.filePath(QStringLiteral("a.gif"))),
                  QUrl(QStringLiteral("https://example.org/remote.gif")),
                  QUrl::fromLocalFile(dir_.filePath(QStringLiteral("b.gif")))});
    const QPointF at(2, 2);
    // The enter event has to come first: Qt offers it to the widget and then to its parents until
    // one accepts, and sends the drop to that one.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropEvent(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &dropEvent);
    QVERIFY(dropEvent.isAccepted());
    // The drag has ended; the files are handled from the event loop.
    QCOMPARE(shownWidth(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(shownWidth(), kGifWidths.value(QStringLiteral("a.gif")), 5000);

    checkOutcome(QStringLiteral("a.gif"), {QStringLiteral("b.gif")}, false);
}

// A damaged first file dropped on the window: the drop is over before the error box, which
// shows once; nothing is handed on.
void TestIntake::badFirstFileDroppedOnTheWindow() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    bool dropReturned = false;
    bool boxAfterDrop = false;
    // Replaces the hook from init() for this case. If the box came up inside sendEvent(),
    // dropReturned would still be false and boxAfterDrop would stay false with it.
    Application->SetErrorBoxHookForTesting([&](const QString&, const QString& text) {
        boxAfterDrop = dropReturned;
        errors_.append(text);
    });
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir_.filePath(QStringLiteral("bad.gif"))),
                  QUrl::fromLocalFile(dir_.filePath(QStringLiteral("b.gif")))});
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropEvent(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &dropEvent);
    dropReturned = true;
    QVERIFY(dropEvent.isAccepted());
    QVERIFY(errors_.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(errors_.size(), 1, 5000);
    QVERIFY(boxAfterDrop);
    // Gives a second box the chance to appear before checkOutcome() insists on exactly one.
    QCoreApplication::processEvents();
    checkOutcome(QString(), {}, true);
}

// Up to 16 further files open without a question; above that the user is asked once, and
// either way the first file opens here. The instances start at most four at a time, in order.
void TestIntake::manyFiles_data() {
    QTest::addColumn<bool>("fromDrop");
    QTest::addColumn<int>("further");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("handed");
    for (bool fromDrop : {false, true}) {
        const char* from = fromDrop ? "drop" : "command line";
        QTest::addRow("%s, 3 further", from) << fromDrop << 3 << true << false << 3;
        QTest::addRow("%s, 16 further", from) << fromDrop << 16 << true << false << 16;
        // 17 is the first count above the limit, 18 names with a.gif. The answer matters from here
        // on; the rows with fewer files ask nothing.
        QTest::addRow("%s, 17 further, yes", from) << fromDrop << 17 << true << true << 17;
        QTest::addRow("%s, 17 further, no", from) << fromDrop << 17 << false << true << 0;
        QTest::addRow("%s, 299 further, yes", from) << fromDrop << 299 << true << true << 299;
        QTest::addRow("%s, 299 further, no", from) << fromDrop << 299 << false << true << 0;
    }
}

void TestIntake::manyFiles() {
    QFETCH(bool, fromDrop);
    QFETCH(int, further);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(int, handed);
    answer_ = answer;
    QStringList names{QStringLiteral("a.gif")};
    // Alternating names make a swap of neighbours show in the final list: 3 further files give a,
    // b, c, b.
    for (int i = 0; i < further; ++i)
        names.append(i % 2 == 0 ? QStringLiteral("b.gif") : QStringLiteral("c.gif"));
    if (fromDrop) {
        // This handle ends with the branch while later files may still be queued, so their starts
        // must not depend on it.
        zoetrel::DropHandle handle(paths(names));
        Application->Dispatch([this, &handle] { form_->WMDropFiles(handle); });
    } else {
        Application->SetParamsForTesting(paths(names));
        Application->Dispatch([this] { form_->FormShow(form_.get()); });
    }
    QCOMPARE(shownWidth(), kGifWidths.value(QStringLiteral("a.gif")));
    QCOMPARE(questions_, asked ? QStringList{QStringLiteral("Open %1 more windows?").arg(further)}
                               : QStringList());
    // The first few start at once, the rest as earlier starts are done.
    QCOMPARE(handOffs_.size(), std::min(handed, zoetrel::LaunchQueue::MaxStarting()));
    // With 17 to hand on and four places, 4 have gone out by now and the other 13 follow while
    // this macro runs the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(handOffs_.size(), handed, 20000);
    QVERIFY(mostStarting_ <= zoetrel::LaunchQueue::MaxStarting());
    // mid(1, 0) is an empty list, which fits the rows answered no; in the other rows handed equals
    // further.
    checkOutcome(QStringLiteral("a.gif"), names.mid(1, handed), false);
}

// A still picture named on the command line stays where the control stood, as one opened
// through the dialog does: showing the window is no resize that would place it.
void TestIntake::nonGifFromCommandLineStaysLikeFromTheDialog() {
    const QString bitmap = dir_.filePath(QStringLiteral("picture.bmp"));
    Application->SetParamsForTesting({bitmap});
    // Showing the window runs FormShow() by itself here, so the parameters must already be set.
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QCoreApplication::processEvents();
    QCOMPARE(shownWidth(), kBitmapWidth);
    const QPoint fromCommandLine = form_->Image1->pos();

    // Otherwise the second window would open the bitmap from the parameters as well, and the
    // dialog would not be what placed it.
    Application->SetParamsForTesting({});
    auto other = std::make_unique<TForm1>();
    other->show();
    QVERIFY(QTest::qWaitForWindowExposed(other.get()));
    // Plays the user who picks the file and accepts. The lambda refers to a local, so the hook is
    // removed right after the click.
    TOpenPictureDialog::SetExecuteHookForTesting([&](TOpenPictureDialog& dialog) {
        dialog.SetFileName(bitmap);
        return true;
    });
    other->Button2->click();
    TOpenPictureDialog::SetExecuteHookForTesting({});
    QCOMPARE(other->Image1->Picture()->Width(), kBitmapWidth);
    QCOMPARE(other->Image1->pos(), fromCommandLine);
    QCOMPARE(fromCommandLine, QPoint(82, 1)); // where the layout put the control
}

// A name holding a byte that is not UTF-8 opens from the command line and from a drop, and is
// handed on with its exact bytes.
void TestIntake::nameThatIsNotUtf8() {
#ifdef _WIN32
    QSKIP("Windows names are UTF-16 text: no name the system gives is bytes that are not UTF-8");
#endif
    const QByteArray folder = QFile::encodeName(dir_.path());
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, which the full stop after it cannot
    // continue.
    const QByteArray stillBytes = folder + "/caf\xe9.bmp";
    QVERIFY(QFile::copy(dir_.filePath(QStringLiteral("picture.bmp")),
                        dir_.filePath(QStringLiteral("copy.bmp"))));
    QCOMPARE(::rename(QFile::encodeName(dir_.filePath(QStringLiteral("copy.bmp"))).constData(),
                      stillBytes.constData()),
             0);
    const QString still = DecodeFileName(stillBytes);
    // No such file is created; a further file is handed on without being opened here.
    const QString further = DecodeFileName(folder + "/\xff\xfe.gif");
    Application->SetParamsForTesting({still, further});
    Application->Dispatch([this] { form_->FormShow(form_.get()); });
    QCOMPARE(errors_, QStringList());
    QCOMPARE(shownWidth(), kBitmapWidth);
    QCOMPARE(handOffs_.size(), 1);
    // Compared as bytes, so a character replaced anywhere on the way would show.
    QCOMPARE(EncodeFileName(handOffs_.first().arguments.first()), folder + "/\xff\xfe.gif");

    // From a drop, the desktop's percent-encoded bytes.
    handOffs_.clear();
    QMimeData data;
    // Written as raw bytes and not through setUrls(), so that 0xFF reaches DroppedFiles() as %FF.
    // The slash is exempt from encoding to keep the path separators.
    data.setData(QStringLiteral("text/uri-list"),
                 "file://" + (folder + "/a.gif").toPercentEncoding("/") + "\r\nfile://" +
                     (folder + "/\xff\xfe.gif").toPercentEncoding("/") + "\r\n");
    zoetrel::DropHandle handle(zoetrel::DroppedFiles(&data));
    Application->Dispatch([this, &handle] { form_->WMDropFiles(handle); });
    QCOMPARE(handOffs_.size(), 1);
    QCOMPARE(EncodeFileName(handOffs_.first().arguments.first()), folder + "/\xff\xfe.gif");
    // The toolkit cannot name this file to remove it with the folder.
    QCOMPARE(::unlink(stillBytes.constData()), 0);
}

// TApplication has to be built before the test and outlive it, since the cases use Application and
// widgets.
int main(int argc, char** argv) {
    TApplication application(argc, argv);
    TestIntake test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_intake.moc"

// Files from the command line and from drops: what is opened in this window and what is handed
// on to new instances, in which order; the drop is released even when opening fails.
#include "gif_writer.h"
#include "platform/application.h"
#include "platform/image.h"
#include "platform/picture.h"
#include "platform/process.h"
#include "ui/Unit1.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {
struct HandOff {
    QString program;
    QStringList arguments;
    bool pictureShownAlready; // the first file is shown before any further one is handed on
};

// Fixture name → the width its picture has once opened (every height is 2).
const QMap<QString, int> kGifWidths = {
    {"a.gif", 3},     {"b.gif", 5},       {"c.gif", 7},  {"A.GIF", 9},
    {"b.Gif", 11},    {"-x b c.gif", 13}, {"noext", 15}, {"pics.gif/inside", 17},
    {"x.gif.txt", 19}};
constexpr int kBitmapWidth = 21;
} // namespace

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

private:
    void addRows();
    QStringList paths(const QStringList& names) const;
    void checkOutcome(const QString& openedHere, const QStringList& handedOn, bool error);
    int shownWidth() const;

    QTemporaryDir dir_;
    std::unique_ptr<TForm1> form_;
    QList<HandOff> handOffs_;
    QStringList errors_;
};

void TestIntake::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("pics.gif")));
    for (auto it = kGifWidths.begin(); it != kGifWidths.end(); ++it) {
        testgif::Gif gif;
        gif.width = it.value();
        gif.height = 2;
        gif.global_palette = testgif::palette(4);
        gif.frames.push_back(testgif::solid(it.value(), 2, 1));
        testgif::write_file(dir_.filePath(it.key()).toStdString(), testgif::encode(gif));
    }
    QImage bitmap(kBitmapWidth, 2, QImage::Format_RGB32);
    bitmap.fill(Qt::red);
    QVERIFY(bitmap.save(dir_.filePath(QStringLiteral("picture.bmp")), "BMP"));
    QFile text(dir_.filePath(QStringLiteral("notes.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture\n");
    text.close();
    QFile bad(dir_.filePath(QStringLiteral("bad.gif")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("GIF89a but nothing after it");
}

void TestIntake::init() {
    handOffs_.clear();
    errors_.clear();
    zoetrel::SetDetachedStarterForTesting(
        [this](const QString& program, const QStringList& arguments) {
            handOffs_.append({program, arguments, shownWidth() != 0});
            return true;
        });
    Application->SetErrorBoxHookForTesting(
        [this](const QString&, const QString& text) { errors_.append(text); });
    form_ = std::make_unique<TForm1>();
}

void TestIntake::cleanup() {
    form_.reset();
    zoetrel::SetDetachedStarterForTesting({});
    Application->SetErrorBoxHookForTesting({});
    Application->SetParamsForTesting({});
}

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

void TestIntake::addRows() {
    QTest::addColumn<QStringList>("names");    // files, in order
    QTest::addColumn<QString>("openedHere");   // "" when nothing is opened
    QTest::addColumn<QStringList>("handedOn"); // in order
    QTest::addColumn<bool>("error");           // the error box was shown
}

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
        QCOMPARE(handOff.arguments.size(), 1);
        handedPaths.append(handOff.arguments.first());
        QCOMPARE(handOff.pictureShownAlready, !openedHere.isEmpty());
    }
    QCOMPARE(handedPaths, paths(handedOn));
    QCOMPARE(errors_.size(), error ? 1 : 0);
}

void TestIntake::commandLine_data() {
    addRows();
    QTest::newRow("no arguments") << QStringList() << "" << QStringList() << false;
    QTest::newRow("one GIF") << QStringList{"a.gif"} << "a.gif" << QStringList() << false;
    QTest::newRow("three GIFs") << QStringList{"a.gif", "b.gif", "c.gif"} << "a.gif"
                                << QStringList{"b.gif", "c.gif"} << false;
    QTest::newRow("bitmap first, opened as such")
        << QStringList{"picture.bmp", "a.gif"} << "picture.bmp" << QStringList{"a.gif"} << false;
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

void TestIntake::commandLine() {
    QFETCH(QStringList, names);
    QFETCH(QString, openedHere);
    QFETCH(QStringList, handedOn);
    QFETCH(bool, error);
    Application->SetParamsForTesting(paths(names));
    Application->Dispatch([this] { form_->FormShow(form_.get()); });
    checkOutcome(openedHere, handedOn, error);
}

void TestIntake::drop_data() {
    addRows();
    QTest::newRow("A.GIF alone") << QStringList{"A.GIF"} << "A.GIF" << QStringList() << false;
    QTest::newRow("b.Gif alone") << QStringList{"b.Gif"} << "b.Gif" << QStringList() << false;
    QTest::newRow("text file alone") << QStringList{"notes.txt"} << "" << QStringList() << false;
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
}

void TestIntake::drop() {
    QFETCH(QStringList, names);
    QFETCH(QString, openedHere);
    QFETCH(QStringList, handedOn);
    QFETCH(bool, error);
    TDropHandle handle(paths(names));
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
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        widget = area->viewport();

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir_.filePath(QStringLiteral("a.gif"))),
                  QUrl(QStringLiteral("https://example.org/remote.gif")),
                  QUrl::fromLocalFile(dir_.filePath(QStringLiteral("b.gif")))});
    const QPointF at(2, 2);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropEvent(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &dropEvent);

    checkOutcome(QStringLiteral("a.gif"), {QStringLiteral("b.gif")}, false);
}

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    TestIntake test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_intake.moc"

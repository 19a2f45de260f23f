// The next and the previous picture in the folder: a file manager's order, the kinds the viewer
// opens, wrapping, a file that fails on the way, and the keys on a shown window.
#include "view_fixture.h"

#include "platform/vcl/menus.h"
#include "view/PictureFolder.h"
#include "webp_writer.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>

using viewtest::ErrorBoxes;
using zoetrel::PictureFolder;

// Steps through a folder of small files, first by the static functions that list and pick names,
// then by the keys and menu commands on a form. Each test starts with a new form, an attached
// PictureFolder and the same set of files, whose names are chosen to tell sorting rules apart and
// whose widths help to tell the pictures apart. The steps end asynchronously, so tests wait for
// the stepped signal before they look at the form.
class TestPictureFolder : public QObject, viewtest::FormFixture {
    Q_OBJECT

    PictureFolder* folder = nullptr;

    QString path(const QString& name) const { return dir->filePath(name); }
    // A failed QVERIFY in a helper records the failure but returns from the helper only; the
    // calling test goes on.
    void writeBytes(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // GIFs of three sizes, a corrupt one, an animated WebP, a BMP, and files that are no
    // picture the viewer opens.
    void fillFolder() {
        viewtest::WriteGif(*dir, "a1.gif", 10, 10);
        viewtest::WriteGif(*dir, "A2.GIF", 20, 10);
        // The name gets this file into the list, but its content cannot be decoded, so it is the
        // one that fails on the way.
        writeBytes("a10.gif", "GIF89a but nothing after it");
        testwebp::Animation webp;
        webp.width = 30;
        webp.height = 10;
        webp.frames = {testwebp::solid(0, 0, 30, 10, 0xff0000ffu, 100),
                       testwebp::solid(0, 0, 2, 2, 0xffff0000u, 100)};
        const std::vector<std::uint8_t> bytes = testwebp::encode(webp);
        // QByteArray copies the bytes, so the vector need not outlive the call.
        writeBytes("b.webp", QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                        qsizetype(bytes.size())));
        QVERIFY(QImage(40, 10, QImage::Format_RGB32).save(path("c.bmp")));
        writeBytes("notes.txt", "no picture");
        // The space after \xe0 ends the escape; without it the letter a would be read as a further
        // hex digit.
        writeBytes("d.jpg", "\xff\xd8\xff\xe0 a JPEG the viewer does not open");
        // A valid GIF, so only its leading dot can keep it out of the list.
        viewtest::WriteGif(*dir, ".hidden.gif", 10, 10);
    }
    QString shownName() const { return QFileInfo(form->Image1->Picture()->FileName()).fileName(); }
    // Presses the key and waits (bounded) for the step to end.
    void press(Qt::Key key) {
        // The spy must be connected before the key is sent. wait() counts only signals that arrive
        // while it runs, so the step has to end from the event loop and not inside the key event.
        QSignalSpy stepped(folder, &PictureFolder::stepped);
        QTest::keyClick(form.get(), key, Qt::AltModifier);
        QVERIFY(stepped.wait(5000));
    }

private slots:
    void init() {
        makeForm();
        folder = zoetrel::AttachPictureFolder(*form);
        fillFolder();
    }
    void cleanup() { dropForm(); }

    void listsThePicturesAsAFileManagerOrdersThem() {
        QStringList names;
        for (const QString& picture : PictureFolder::PicturesIn(dir->path()))
            names.append(QFileInfo(picture).fileName());
        // Case is ignored and digits compare as numbers: 2 comes before 10, and A2.GIF falls
        // between the two lower-case names. A plain comparison of characters would put A2.GIF
        // first.
        QCOMPARE(names, (QStringList{"a1.gif", "A2.GIF", "a10.gif", "b.webp", "c.bmp"}));
    }

    void neighboursWrapAndFindTheirPlace_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("expected");
        QTest::newRow("next") << "a1.gif" << 1 << "A2.GIF";
        QTest::newRow("previous") << "a10.gif" << -1 << "A2.GIF";
        QTest::newRow("next after the last wraps") << "c.bmp" << 1 << "a1.gif";
        QTest::newRow("previous before the first wraps") << "a1.gif" << -1 << "c.bmp";
        // a5.gif does not exist, but its place would be between A2.GIF and a10.gif, so a step
        // either way lands on the neighbour of that gap.
        QTest::newRow("from a file not listed: next") << "a5.gif" << 1 << "a10.gif";
        QTest::newRow("from a file not listed: previous") << "a5.gif" << -1 << "A2.GIF";
        QTest::newRow("from a file after all of them") << "zz.txt" << 1 << "a1.gif";
    }
    void neighboursWrapAndFindTheirPlace() {
        QFETCH(QString, current);
        QFETCH(int, step);
        QFETCH(QString, expected);
        const QStringList pictures = PictureFolder::PicturesIn(dir->path());
        QCOMPARE(QFileInfo(PictureFolder::Neighbour(pictures, path(current), step)).fileName(),
                 expected);
        // An empty list has no neighbour to wrap to, and the result is an empty string instead of
        // an index out of range.
        QCOMPARE(PictureFolder::Neighbour({}, path(current), step), QString());
    }

    // Through the folder with the keys: each picture opens as from the dialog; one that fails
    // says why and the next key goes on past it; the ends wrap.
    void keysGoThroughTheFolder() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        open(path("a1.gif"));
        form->TrackBar1->SetPosition(50);
        ErrorBoxes boxes;
        press(Qt::Key_Right);
        QCOMPARE(shownName(), QStringLiteral("A2.GIF"));
        QCOMPARE(form->TrackBar1->Position(), 100); // opened as any picture is
        QCOMPARE(form->Image1->Width(), 20);
        // A failed step also emits stepped, or this press would time out. A2.GIF was the last
        // picture opened, yet the next key reaches b.webp: the place in the folder moves on to the
        // failed file, otherwise each press would meet a10.gif again.
        press(Qt::Key_Right);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("a10.gif")), qPrintable(boxes.texts[0]));
        press(Qt::Key_Right);
        QCOMPARE(shownName(), QStringLiteral("b.webp"));
        QCOMPARE(form->Image1->Width(), 30);
        press(Qt::Key_Right);
        QCOMPARE(shownName(), QStringLiteral("c.bmp"));
        press(Qt::Key_Right);
        QCOMPARE(shownName(), QStringLiteral("a1.gif"));
        press(Qt::Key_Left);
        QCOMPARE(shownName(), QStringLiteral("c.bmp"));
        // Still the single message from a10.gif; wrapping at both ends raised none.
        QCOMPARE(boxes.texts.size(), 1);
    }

    void theMenuHasBothCommands() {
        TPopupMenu* menu = form->PopupMenu1;
        QStringList captions;
        for (int i = 0; i < menu->Count(); ++i)
            captions.append(menu->Items(i)->Caption());
        // Compares just the tail of the menu, so entries placed before it do not matter here.
        QCOMPARE(captions.mid(captions.size() - 3),
                 (QStringList{"-", "Next picture", "Previous picture"}));
        open(path("a1.gif"));
        QSignalSpy stepped(folder, &PictureFolder::stepped);
        // The second entry from the end is "Next picture", as the captions above have shown.
        menu->Items(menu->Count() - 2)->Click();
        QVERIFY(stepped.wait(5000));
        QCOMPARE(shownName(), QStringLiteral("A2.GIF"));
    }
};

ZOETREL_VIEW_TEST_MAIN(TestPictureFolder)
#include "test_picture_folder.moc"

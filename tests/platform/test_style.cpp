// The style manager: "Amakrits" in any case applies; an unknown name reports and changes nothing.
#include "platform_test.h"

#include "platform/vcl/style.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenu>

using platformtest::ErrorBoxes;

// Switches the application's style and judges the result by the style sheet, the palette, the
// active name and the error boxes. The style belongs to the whole application and outlasts a test,
// so tests that compare before and after first go back to "Windows". ReadPalette is tried by
// itself, on a small file written for the purpose.
class TestStyle : public QObject {
    Q_OBJECT

private slots:
    // The ":/" prefix looks in the resources built into the program, so no file on disk can
    // satisfy these checks.
    void resource_is_inside_the_program() {
        QVERIFY(QFile::exists(QStringLiteral(":/styles/amakrits.qss")));
        QVERIFY(QFile::exists(QStringLiteral(":/styles/amakrits.palette")));
    }

    void any_case_applies_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("as registered") << "Amakrits";
        QTest::newRow("lower") << "amakrits";
        QTest::newRow("upper") << "AMAKRITS";
        QTest::newRow("mixed") << "aMaKrItS";
    }
    void any_case_applies() {
        QFETCH(QString, name);
        ErrorBoxes boxes;
        QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Windows")));
        // "Windows" has no sheet, so the one found below must come from the name under test.
        QVERIFY(qApp->styleSheet().isEmpty());
        QVERIFY(TStyleManager::TrySetStyle(name));
        // The registered spelling is reported, whatever case was asked for.
        QCOMPARE(TStyleManager::ActiveStyleName(), QStringLiteral("Amakrits"));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("TTrackBar")));
        // The palette came with it: the accent colour of the style.
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor(0xc8, 0x78, 0x2f));
        QVERIFY(boxes.texts.isEmpty());
    }

    void unknown_name_reports_and_keeps_look() {
        ErrorBoxes boxes;
        QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Windows")));
        const QString sheet = qApp->styleSheet();
        QVERIFY(!TStyleManager::TrySetStyle(QStringLiteral("Amakritz")));
        QCOMPARE(boxes.texts, QStringList{"Style 'Amakritz' not found"});
        QCOMPARE(boxes.captions, QStringList{Application->Title()});
        QCOMPARE(qApp->styleSheet(), sheet);
        QCOMPARE(TStyleManager::ActiveStyleName(), QStringLiteral("Windows"));
        // Start-up goes on: a known style still applies afterwards.
        QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Amakrits")));
    }

    void unknown_name_silent_without_dialog() {
        ErrorBoxes boxes;
        // With false as second argument the failure shows in the return value alone.
        QVERIFY(!TStyleManager::TrySetStyle(QStringLiteral("Nope"), false));
        QVERIFY(boxes.texts.isEmpty());
    }

    // The sheet gives all text one light colour; a disabled command must still look disabled,
    // highlighted or not.
    void disabled_menu_items_are_greyed() {
        QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Amakrits")));
        QMenu menu;
        QAction* enabled = menu.addAction(QStringLiteral("Pause WWWW"));
        QAction* disabled = menu.addAction(QStringLiteral("Next frame WWWW"));
        disabled->setEnabled(false);
        // The menu is never shown, so it must be polished and sized by hand before its rows have a
        // geometry to read.
        menu.ensurePolished();
        menu.adjustSize();
        menu.setActiveAction(disabled);
        const QImage shot = menu.grab().toImage();
        // The brightest text pixel of an item's row: light text is near-white, grey is not.
        const auto brightest = [&](QAction* action) {
            // Clipped to the picture, so that no pixel outside it is read.
            const QRect row = menu.actionGeometry(action) & shot.rect();
            int best = 0;
            for (int y = row.top(); y <= row.bottom(); ++y)
                for (int x = row.left(); x <= row.right(); ++x)
                    best = std::max(best, qGray(shot.pixel(x, y)));
            return best;
        };
        // qGray weighs red, green and blue by 11, 16 and 5 of 32. The light text gives 231, so at
        // least 223 is asked; the grey gives 133, so at most 141 is allowed. The gap keeps the two
        // apart even with some blending at the glyph edges.
        QCOMPARE_GE(brightest(enabled), qGray(qRgb(0xe4, 0xe8, 0xec)) - 8);
        QCOMPARE_LE(brightest(disabled), qGray(qRgb(0x7d, 0x88, 0x93)) + 8);
    }

    void palette_file_format() {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("p.palette")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One line for each case: a comment, a role for all groups, a role for one group, an
        // unknown role, and a value that is no colour.
        file.write("# comment\nWindow = #102030\nDisabled.Text = #405060\nBogus = #ffffff\n"
                   "Base = not-a-colour\n");
        // Writes the buffered text out before ReadPalette opens the file by name.
        file.close();
        // Red marks the starting value: the bad Base line must leave it as it was.
        QPalette base;
        base.setColor(QPalette::Base, Qt::red);
        const QPalette read = TStyleManager::ReadPalette(file.fileName(), base);
        QCOMPARE(read.color(QPalette::Active, QPalette::Window), QColor(0x10, 0x20, 0x30));
        QCOMPARE(read.color(QPalette::Disabled, QPalette::Text), QColor(0x40, 0x50, 0x60));
        QCOMPARE(read.color(QPalette::Base), QColor(Qt::red));
    }
};

ZOETREL_PLATFORM_TEST_MAIN(TestStyle)
#include "test_style.moc"

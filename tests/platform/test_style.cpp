// The style manager: "Amakrits" in any case applies; an unknown name reports and changes nothing.
#include "platform_test.h"

#include "platform/vcl/style.h"

#include <QApplication>
#include <QFile>

using platformtest::ErrorBoxes;

class TestStyle : public QObject {
    Q_OBJECT

private slots:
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
        QVERIFY(qApp->styleSheet().isEmpty());
        QVERIFY(TStyleManager::TrySetStyle(name));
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
        QVERIFY(!TStyleManager::TrySetStyle(QStringLiteral("Nope"), false));
        QVERIFY(boxes.texts.isEmpty());
    }

    void palette_file_format() {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("p.palette")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# comment\nWindow = #102030\nDisabled.Text = #405060\nBogus = #ffffff\n"
                   "Base = not-a-colour\n");
        file.close();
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

// The desktop entry's Exec quoting, the mimeapps.list update, and which viewer paths are refused.
#include "DesktopEntry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace setdefault;

class TestDesktopEntry : public QObject {
    Q_OBJECT
private slots:
    void execLine_data();
    void execLine();
    void desktopEntryNamesGifAndTheQuotedPath();
    void defaultApplication_data();
    void defaultApplication();
    void viewerPath_data();
    void viewerPath();
};

void TestDesktopEntry::execLine_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain, unquoted") << "/opt/z/zoetrel"
                                     << R"(/opt/z/zoetrel %f)";
    QTest::newRow("blanks") << "/opt/my apps/zoetrel"
                            << R"("/opt/my apps/zoetrel" %f)";
    QTest::newRow("double quote") << R"(/opt/a"b/z)"
                                  << R"("/opt/a\\"b/z" %f)";
    QTest::newRow("backtick and dollar") << "/opt/`id`$HOME/z"
                                         << R"("/opt/\\`id\\`\\$HOME/z" %f)";
    QTest::newRow("backslash") << R"(/opt/a\b/z)"
                               << R"("/opt/a\\\\b/z" %f)";
    QTest::newRow("percent") << "/opt/100%f/z"
                             << R"(/opt/100%%f/z %f)";
    QTest::newRow("percent and blank") << "/opt/1 %f/z"
                                       << R"("/opt/1 %%f/z" %f)";
    QTest::newRow("semicolon and quote") << "/opt/it's;x/z"
                                         << R"("/opt/it's;x/z" %f)";
    QTest::newRow("non-ASCII") << "/opt/bücher/日本/z"
                               << R"(/opt/bücher/日本/z %f)";
    QTest::newRow("leading minus") << "/opt/-x/z"
                                   << R"(/opt/-x/z %f)";
}

void TestDesktopEntry::execLine() {
    QFETCH(QString, path);
    QFETCH(QString, exec);
    QCOMPARE(QString::fromStdString(ExecLine(path.toStdString())), exec);
}

void TestDesktopEntry::desktopEntryNamesGifAndTheQuotedPath() {
    const QString text = QString::fromStdString(DesktopEntryText("/opt/my apps/zoetrel"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
    QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    QVERIFY(lines.contains(QStringLiteral("MimeType=image/gif;")));
    QVERIFY(lines.contains(QStringLiteral(R"(Exec="/opt/my apps/zoetrel" %f)")));
}

void TestDesktopEntry::defaultApplication_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("empty file") << ""
                                << "[Default Applications]\nimage/gif=zoetrel.desktop\n";
    QTest::newRow("other groups kept") << "[Added Associations]\ntext/plain=a.desktop;\n"
                                       << "[Added Associations]\ntext/plain=a.desktop;\n\n"
                                          "[Default Applications]\nimage/gif=zoetrel.desktop\n";
    QTest::newRow("old default replaced in place")
        << "[Default Applications]\nimage/png=b.desktop\nimage/gif=old.desktop;\ntext/x=c\n"
        << "[Default Applications]\nimage/png=b.desktop\nimage/gif=zoetrel.desktop\ntext/x=c\n";
    QTest::newRow("key with blanks, duplicates dropped")
        << "[Default Applications]\nimage/gif = old.desktop\nimage/gif=older.desktop\n"
        << "[Default Applications]\nimage/gif=zoetrel.desktop\n";
    QTest::newRow("added at the end of its group")
        << "[Default Applications]\nimage/png=b.desktop\n\n[Added Associations]\nimage/gif=o;\n"
        << "[Default Applications]\nimage/png=b.desktop\nimage/gif=zoetrel.desktop\n\n"
           "[Added Associations]\nimage/gif=o;\n";
    QTest::newRow("a similar key is not ours")
        << "[Default Applications]\nimage/gifx=b.desktop\n"
        << "[Default Applications]\nimage/gifx=b.desktop\nimage/gif=zoetrel.desktop\n";
}

void TestDesktopEntry::defaultApplication() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    const std::string result =
        SetDefaultApplication(before.toStdString(), "image/gif", "zoetrel.desktop");
    QCOMPARE(QString::fromStdString(result), after);
    // Running it again changes nothing more.
    QCOMPARE(SetDefaultApplication(result, "image/gif", "zoetrel.desktop"), result);
}

void TestDesktopEntry::viewerPath_data() {
    QTest::addColumn<QString>("name");    // inside the temporary folder; "" means no path at all
    QTest::addColumn<QString>("refusal"); // part of the reason, "" when accepted
    QTest::newRow("empty") << ""
                           << "no viewer path";
    QTest::newRow("relative") << "./exe"
                              << "not a full path";
    QTest::newRow("missing") << "missing"
                             << "does not exist";
    QTest::newRow("folder") << "folder"
                            << "not a regular file";
    QTest::newRow("not executable") << "text"
                                    << "not executable";
    QTest::newRow("line break") << "exe\nx"
                                << "control characters";
    QTest::newRow("executable") << "exe"
                                << "";
    QTest::newRow("executable, blanks in its name") << "my viewer"
                                                    << "";
}

void TestDesktopEntry::viewerPath() {
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    for (const char* file : {"text", "exe", "my viewer"}) {
        QFile f(dir.filePath(QString::fromLatin1(file)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (QByteArray(file) != "text")
            QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
    }
    const std::string path = name.isEmpty() || name.startsWith(QLatin1String("./"))
                                 ? name.toStdString()
                                 : dir.filePath(name).toStdString();
    const QString reason = QString::fromStdString(CheckViewerPath(path));
    if (refusal.isEmpty())
        QCOMPARE(reason, QString());
    else
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
}

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "test_desktop_entry.moc"

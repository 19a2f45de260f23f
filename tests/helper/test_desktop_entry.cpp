// The desktop entry's Exec quoting, the mimeapps.list update, which viewer paths are refused, and
// how paths are shown in messages.
#include "DesktopEntry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace setdefault;

// Checks the helper's text and path functions with tables of cases. Qt Test pairs each slot with
// the one of the same name ending in _data and runs it once per row, fetching the columns by name.
// The quoting, update and display tests only compare strings, while the viewer path test builds
// real files in a temporary folder that is new for each row. The update and display rows hold raw
// bytes, because their input need not be valid UTF-8.
class TestDesktopEntry : public QObject {
    Q_OBJECT
private slots:
    void execLine_data();
    void execLine();
    void desktopEntryNamesGifAndTheQuotedPath();
    void defaultApplication_data();
    void defaultApplication();
    void printable_data();
    void printable();
    void viewerPath_data();
    void viewerPath();
};

// Expected values carry two layers of escaping: first the quoting of the Exec argument, then the
// escaping of backslashes that applies to any string in a desktop entry. The final %f is the field
// code that a launcher replaces with the file to open, so it stays outside the quotes.
void TestDesktopEntry::execLine_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain, unquoted") << "/opt/z/zoetrel"
                                     << R"(/opt/z/zoetrel %f)";
    QTest::newRow("blanks") << "/opt/my apps/zoetrel"
                            << R"("/opt/my apps/zoetrel" %f)";
    // Inside quotes the double quote becomes \", and the second layer doubles that backslash,
    // giving \\".
    QTest::newRow("double quote") << R"(/opt/a"b/z)"
                                  << R"("/opt/a\\"b/z" %f)";
    QTest::newRow("backtick and dollar") << "/opt/`id`$HOME/z"
                                         << R"("/opt/\\`id\\`\\$HOME/z" %f)";
    // One backslash becomes two by quoting and four by the second layer. A backslash alone is
    // enough to require the quotes.
    QTest::newRow("backslash") << R"(/opt/a\b/z)"
                               << R"("/opt/a\\\\b/z" %f)";
    // A percent sign would start a field code, so it is doubled. That alone does not call for
    // quotes, unlike the blank in the next row.
    QTest::newRow("percent") << "/opt/100%f/z"
                             << R"(/opt/100%%f/z %f)";
    QTest::newRow("percent and blank") << "/opt/1 %f/z"
                                       << R"("/opt/1 %%f/z" %f)";
    // These characters force the quotes but need no backslash within them.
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

// The list lookup matches whole lines, so the Exec check also fails if anything precedes or
// follows the expected text on that line.
void TestDesktopEntry::desktopEntryNamesGifAndTheQuotedPath() {
    const QString text = QString::fromStdString(DesktopEntryText("/opt/my apps/zoetrel"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
    QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    QVERIFY(lines.contains(QStringLiteral("MimeType=image/gif;")));
    QVERIFY(lines.contains(QStringLiteral(R"(Exec="/opt/my apps/zoetrel" %f)")));
}

void TestDesktopEntry::defaultApplication_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("empty file") << QByteArray("")
                                << QByteArray(
                                       "[Default Applications]\nimage/gif=zoetrel.desktop\n");
    // When the group is missing it is appended after a blank line; the empty file above gets no
    // such separator.
    QTest::newRow("other groups kept")
        << QByteArray("[Added Associations]\ntext/plain=a.desktop;\n")
        << QByteArray("[Added Associations]\ntext/plain=a.desktop;\n\n"
                      "[Default Applications]\n"
                      "image/gif=zoetrel.desktop\n");
    // The entry keeps its position between its neighbours, and the old value goes completely,
    // including its trailing semicolon.
    QTest::newRow("old default replaced in place")
        << QByteArray("[Default Applications]\nimage/png=b.desktop\nimage/gif=old.desktop;\n"
                      "text/x=c\n")
        << QByteArray("[Default Applications]\nimage/png=b.desktop\nimage/gif=zoetrel.desktop\n"
                      "text/x=c\n");
    // Blanks around the equals sign do not hide the key. Both old entries match, and a single line
    // remains.
    QTest::newRow("key with blanks, duplicates dropped")
        << QByteArray("[Default Applications]\nimage/gif = old.desktop\nimage/gif=older.desktop\n")
        << QByteArray("[Default Applications]\nimage/gif=zoetrel.desktop\n");
    // The new line goes before the blank line that closes the group, not after it. The same key
    // under another group is left alone.
    QTest::newRow("added at the end of its group")
        << QByteArray("[Default Applications]\nimage/png=b.desktop\n\n[Added Associations]\n"
                      "image/gif=o;\n")
        << QByteArray("[Default Applications]\nimage/png=b.desktop\nimage/gif=zoetrel.desktop\n\n"
                      "[Added Associations]\nimage/gif=o;\n");
    QTest::newRow("a similar key is not ours")
        << QByteArray("[Default Applications]\nimage/gifx=b.desktop\n")
        << QByteArray("[Default Applications]\nimage/gifx=b.desktop\nimage/gif=zoetrel.desktop\n");
    // Every line that is not ours comes back byte for byte.
    QTest::newRow("last line without a line break, in another group")
        << QByteArray("[Default Applications]\nimage/gif=old.desktop\n\n[Removed Associations]\n"
                      "image/png=x.desktop")
        << QByteArray("[Default Applications]\nimage/gif=zoetrel.desktop\n\n"
                      "[Removed Associations]\nimage/png=x.desktop");
    // A line break must be added here, or the new entry would run on from image/png=b.desktop. In
    // the row above nothing follows the last line, so it stays without one.
    QTest::newRow("last line without a line break, ours follows")
        << QByteArray("[Default Applications]\nimage/png=b.desktop")
        << QByteArray("[Default Applications]\nimage/png=b.desktop\nimage/gif=zoetrel.desktop\n");
    // The added line takes the CRLF ending the file already uses, and so does the separator in the
    // next row.
    QTest::newRow("CRLF lines") << QByteArray(
                                       "[Added Associations]\r\ntext/plain=a.desktop;\r\n\r\n"
                                       "[Default Applications]\r\nimage/png=b.desktop\r\n")
                                << QByteArray(
                                       "[Added Associations]\r\ntext/plain=a.desktop;\r\n\r\n"
                                       "[Default Applications]\r\nimage/png=b.desktop\r\n"
                                       "image/gif=zoetrel.desktop\r\n");
    QTest::newRow("CRLF, group added")
        << QByteArray("[Added Associations]\r\ntext/plain=a.desktop;\r\n")
        << QByteArray("[Added Associations]\r\ntext/plain=a.desktop;\r\n\r\n"
                      "[Default Applications]\r\nimage/gif=zoetrel.desktop\r\n");
    // The lone \xe9 bytes are not valid UTF-8, so a detour through decoded text would alter them.
    // The comment inside the group must not end the search for the key.
    QTest::newRow("comments, blanks, odd spacing and stray bytes")
        << QByteArray("# mine\n  [Added Associations]  \nx/y = \xe9t\xe9.desktop;\t\n\n\n"
                      "[Default Applications]\n; old\nimage/gif=old.desktop\n\n\n# end \n")
        << QByteArray("# mine\n  [Added Associations]  \nx/y = \xe9t\xe9.desktop;\t\n\n\n"
                      "[Default Applications]\n; old\nimage/gif=zoetrel.desktop\n\n\n# end \n");
}

// Compares bytes rather than decoded text, so a changed line ending or stray byte shows up. The
// second call takes the first one's result, which covers a file that already holds the entry.
void TestDesktopEntry::defaultApplication() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const std::string result =
        SetDefaultApplication(before.toStdString(), "image/gif", "zoetrel.desktop");
    QCOMPARE(QByteArray::fromStdString(result), after);
    // Running it again changes nothing more.
    QCOMPARE(SetDefaultApplication(result, "image/gif", "zoetrel.desktop"), result);
}

void TestDesktopEntry::printable_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << QByteArray("/usr/bin/zoetrel") << "/usr/bin/zoetrel";
    // The literal is split because a hex escape takes every hex digit after it: the c of "cher"
    // would otherwise become part of \xbc.
    QTest::newRow("UTF-8 as it is") << QByteArray("/opt/b\xc3\xbc"
                                                  "cher")
                                    << "/opt/bücher";
    // \xe9 opens a three-byte UTF-8 sequence, but a slash follows instead of a continuation byte,
    // so the byte is shown as an escape.
    QTest::newRow("Latin-1 byte") << QByteArray("/opt/caf\xe9/z") << R"(/opt/caf\xe9/z)";
    QTest::newRow("line break") << QByteArray("/a\nb") << R"(/a\x0ab)";
    // C2 85 is valid UTF-8 for U+0085, yet it is a control character, so both of its bytes are
    // escaped.
    QTest::newRow("C1 control") << QByteArray("/a\xc2\x85"
                                              "b")
                                << R"(/a\xc2\x85b)";
    // \xe6 announces three bytes and only two are present; each of them is escaped.
    QTest::newRow("cut sequence") << QByteArray("/a\xe6\x97") << R"(/a\xe6\x97)";
}

void TestDesktopEntry::printable() {
    QFETCH(QByteArray, text);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(Printable(text.toStdString())), shown);
}

void TestDesktopEntry::viewerPath_data() {
    QTest::addColumn<QByteArray>("name"); // inside the temporary folder; "" means no path at all
    QTest::addColumn<bool>("create");     // made as an executable file first
    QTest::addColumn<QString>("refusal"); // part of the reason, "" when accepted
    QTest::newRow("empty") << QByteArray("") << false << "no viewer path";
    QTest::newRow("relative") << QByteArray("./exe") << false << "not a full path";
    QTest::newRow("missing") << QByteArray("missing") << false << "does not exist";
    QTest::newRow("folder") << QByteArray("folder") << false << "not a regular file";
    QTest::newRow("not executable") << QByteArray("text") << false << "not executable";
    // From here on, rows that set create have a real executable under that name, so a refusal can
    // only come from the name itself.
    QTest::newRow("line break") << QByteArray("exe\nx") << true << "control characters";
    QTest::newRow("tab") << QByteArray("exe\tx") << true << "control characters";
    QTest::newRow("C1 control (next line)")
        << QByteArray("exe\xc2\x85x") << true << "control characters";
    // Legal in a Linux file name, impossible in a desktop entry.
    QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9") << true << "not valid UTF-8";
    // C0 AF spells the slash, 0x2F, in two bytes where one is enough; UTF-8 forbids such longer
    // forms.
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                  "b")
                                    << true << "not valid UTF-8";
    // ED A0 80 decodes to U+D800, a surrogate, which UTF-8 may not encode.
    QTest::newRow("encoded surrogate") << QByteArray("a\xed\xa0\x80"
                                                     "b")
                                       << true << "not valid UTF-8";
    QTest::newRow("cut sequence") << QByteArray("a\xe6\x97") << true << "not valid UTF-8";
    QTest::newRow("executable") << QByteArray("exe") << false << "";
    QTest::newRow("executable, blanks in its name") << QByteArray("my viewer") << false << "";
    QTest::newRow("executable, UTF-8 name") << QByteArray("b\xc3\xbc"
                                                          "cher \xe6\x97\xa5")
                                            << true << "";
}

void TestDesktopEntry::viewerPath() {
    QFETCH(QByteArray, name);
    QFETCH(bool, create);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // Gives the rows without create their files: all three exist, but only "text" lacks the
    // execute permission.
    for (const char* file : {"text", "exe", "my viewer"}) {
        QFile f(dir.filePath(QString::fromLatin1(file)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (QByteArray(file) != "text")
            QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
    }
    const QByteArray full = QFile::encodeName(dir.path()) + '/' + name;
    if (create) {
        // By bytes: the name need not be UTF-8.
        const int file = ::open(full.constData(), O_WRONLY | O_CREAT | O_EXCL, 0755);
        // O_EXCL makes the open fail if the name already exists, so the row cannot pass on a file
        // it did not make.
        QVERIFY2(file >= 0, full.constData());
        ::close(file);
    }
    // The empty and "./" names are passed as they stand, since a folder in front would turn them
    // into full paths. Other names get the temporary folder.
    const std::string path =
        name.isEmpty() || name.startsWith("./") ? name.toStdString() : full.toStdString();
    // The answer is taken while the file still exists. The file is then removed before the checks,
    // because a failing check returns from the function at once.
    const QString reason = QString::fromStdString(CheckViewerPath(path));
    if (create)
        ::unlink(full.constData()); // a name Qt cannot decode is one it cannot remove
    // Accepted rows need their own comparison: every string contains the empty string, so the
    // other branch would pass whatever the reason was.
    if (refusal.isEmpty())
        QCOMPARE(reason, QString());
    else
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
}

// Creates only a core application, so the tests run without a display.
QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "test_desktop_entry.moc"

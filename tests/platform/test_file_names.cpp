// File names as the OS gives them: any bytes survive the trip through the program's strings,
// from the command line and from drops, and a file under such a name opens.
#include "platform_test.h"

#include "platform/core/exception.h"
#include "platform/core/file_error.h"
#include "platform/core/file_names.h"
#include "platform/vcl/form.h"

#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using zoetrel::DecodeFileName;
using zoetrel::EncodeFileName;
using zoetrel::IsNonFile;
using zoetrel::OpenPictureFile;

class TestFileNames : public QObject {
    Q_OBJECT

private slots:
    void round_trip_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected"); // "" when only the round trip matters
        QTest::newRow("ASCII") << QByteArray("/tmp/a b.gif") << "/tmp/a b.gif";
        QTest::newRow("UTF-8") << QByteArray("/tmp/b\xc3\xbc\x63her/\xe6\x97\xa5.gif")
                               << QString::fromUtf8("/tmp/b\xc3\xbc\x63her/\xe6\x97\xa5.gif");
        QTest::newRow("four-byte UTF-8")
            << QByteArray("/\xf0\x9f\x98\x80.gif") << QString::fromUtf8("/\xf0\x9f\x98\x80.gif");
        QTest::newRow("Latin-1 byte") << QByteArray("/tmp/caf\xe9.gif") << "";
        QTest::newRow("lone continuation byte") << QByteArray("/\x80x.gif") << "";
        QTest::newRow("cut sequence at the end") << QByteArray("/x\xe6\x97") << "";
        QTest::newRow("overlong slash") << QByteArray("/\xc0\xaf.gif") << "";
        QTest::newRow("encoded surrogate") << QByteArray("/\xed\xb2\x80.gif") << "";
        QTest::newRow("beyond U+10FFFF") << QByteArray("/\xf4\x90\x80\x80") << "";
        QTest::newRow("every high byte") << [] {
            QByteArray all("/");
            for (int b = 0x80; b <= 0xff; ++b)
                all.append(char(b));
            return all;
        }() << "";
    }
    void round_trip() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const QString name = DecodeFileName(bytes);
        QCOMPARE(EncodeFileName(name), bytes);
        if (!expected.isEmpty()) {
            QCOMPARE(name, expected);
#ifndef _WIN32
            // Valid names read as the toolkit reads them. (On Windows the toolkit's 8-bit names
            // are in the ANSI code page; the system's names are UTF-16 and never pass through it.)
            QCOMPARE(name, QFile::decodeName(bytes));
#endif
        }
#ifdef _WIN32
        // Windows names are UTF-16 text: bytes that are no UTF-8 never come from the system.
        if (expected.isEmpty())
            return;
#endif
        // Arrives as a command-line argument unchanged.
        QByteArray program("zoetrel");
        QByteArray argument = bytes;
        char* argv[] = {program.data(), argument.data(), nullptr};
        TApplication* const first = Application;
        {
            // A second application object reads the arguments; the Qt application stays.
            TApplication second(2, argv);
            Application = first;
            QCOMPARE(EncodeFileName(second.ParamStr(1)), bytes);
        }
        Application = first;
        // Arrives in a drop unchanged: the desktop sends the bytes percent-encoded.
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"),
                     "file://" + bytes.toPercentEncoding("/") + "\r\n");
        const QStringList dropped = zoetrel::DroppedFiles(&data);
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(EncodeFileName(dropped.first()), bytes);
    }

    // Text that no name gave (a pair of surrogates, a lone high one) still encodes as UTF-8.
    void other_text_encodes_as_utf8() {
        const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
        QCOMPARE(EncodeFileName(emoji), QByteArray("\xf0\x9f\x98\x80"));
        QCOMPARE(EncodeFileName(QStringLiteral("plain")), QByteArray("plain"));
    }

    // A file whose name is not UTF-8 opens; a folder or a FIFO is no file; opening a FIFO does
    // not hang.
    void open_and_kinds() {
#ifdef _WIN32
        QSKIP("Windows names are UTF-16 text, and it has no FIFOs among its files");
#else
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray file = folder + "/caf\xe9.gif";
        const int fd = ::open(file.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "GIF89a", 6), ssize_t(6));
        ::close(fd);
        const QString name = DecodeFileName(file);
        QVERIFY(!QFile::exists(QFile::decodeName(file))); // what the toolkit alone would see
        QFile opened;
        OpenPictureFile(opened, name);
        QCOMPARE(opened.readAll(), QByteArray("GIF89a"));
        QVERIFY(!IsNonFile(name));

        const QByteArray sub = folder + "/d\xe9";
        QCOMPARE(::mkdir(sub.constData(), 0755), 0);
        QVERIFY(IsNonFile(DecodeFileName(sub)));
        const QByteArray fifo = folder + "/x.gif";
        QCOMPARE(::mkfifo(fifo.constData(), 0644), 0);
        QVERIFY(IsNonFile(DecodeFileName(fifo)));
        QFile pipe; // refused at once, never waited on
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, OpenPictureFile(pipe, DecodeFileName(fifo)));
        QVERIFY(!pipe.isOpen());
        QVERIFY(!IsNonFile(DecodeFileName(folder + "/missing.gif")));
        QFile missing;
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic,
                                 OpenPictureFile(missing, DecodeFileName(folder + "/missing.gif")));
        QVERIFY(!missing.isOpen());
#endif
    }
};

ZOETREL_PLATFORM_TEST_MAIN(TestFileNames)
#include "test_file_names.moc"

// TPicture.LoadFromFile: the kind chosen by extension, and the messages of files it cannot read.
#include "platform/core/exception.h"
#include "platform/core/file_error.h"
#include "platform/core/file_names.h"
#include "platform/graphics/apng_image.h"
#include "platform/graphics/gif_image.h"
#include "platform/graphics/picture.h"
#include "platform/graphics/raster_graphic.h"
#include "platform/sys/regular_file.h"

#include "apng_writer.h"
#include "gif_writer.h"
#ifdef ZOETREL_TEST_AVIF
#include "avif_writer.h"
#endif

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <vector>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using zoetrel::CannotOpenMessage;
using zoetrel::NativePath;
using zoetrel::OpenPictureFile;
using zoetrel::RegularFile;

namespace {

// QVERIFY returns from the function it stands in, so a failed open is recorded as a failure but
// the calling test runs on. The bytes reach the disk when `file` is destroyed at the end, before
// the caller loads the path.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

#ifdef ZOETREL_TEST_AVIF
// A sequence of two frames, or a still picture of one.
void WriteAvif(const QString& path, bool still) {
    // 35 pixels fill the 7 × 5 picture that is encoded below: opaque red first, half-transparent
    // blue for the second frame.
    std::vector<testavif::Frame> frames = {{std::vector<testavif::Argb>(35, 0xffff0000u), 1}};
    if (!still)
        frames.push_back({std::vector<testavif::Argb>(35, 0x800000ffu), 1});
    const std::vector<std::uint8_t> bytes = testavif::encode(7, 5, frames, 10, still);
    QVERIFY(!bytes.empty());
    WriteBytes(path,
               QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}
#endif

// Writes two frames, each covering the whole picture, so the file is an animation whatever size is
// asked for.
void WriteGif(const QString& path, int width, int height) {
    testgif::Gif gif;
    gif.width = width;
    gif.height = height;
    gif.global_palette = testgif::palette(4);
    gif.frames = {testgif::solid(width, height, 1), testgif::solid(width, height, 2)};
    testgif::write_file(path.toStdString(), testgif::encode(gif));
}

// The message raised by loading `path`, or an empty string when it loads.
QString LoadError(TPicture& picture, const QString& path) {
    // Only EInvalidGraphic is turned into text. Another exception type passes through and fails
    // the calling test instead of looking like a load error.
    try {
        picture.LoadFromFile(path);
    } catch (const EInvalidGraphic& error) {
        return error.Message();
    }
    return {};
}

} // namespace

class PictureKinds : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, and skips that run when it
    // fails, so no test writes into a folder that was never made.
    void init() { QVERIFY(dir_.isValid()); }

    // `writeAs` picks the writer: "avif…" and "apng" have their own, and other text is a QImage
    // format name. When it is empty, `isGif` selects WriteGif. `isGif` is also the expected
    // outcome: whether the graphic is a TGIFImage.
    void opensEachRegisteredKind_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("writeAs");
        QTest::addColumn<bool>("isGif");
        QTest::newRow("gif") << "a.gif" << QByteArray() << true;
        QTest::newRow("upper-case GIF") << "B.GIF" << QByteArray() << true;
        QTest::newRow("bmp") << "c.bmp" << QByteArray("bmp") << false;
        QTest::newRow("ico") << "d.ico" << QByteArray("ico") << false;
        QTest::newRow("tif") << "e.tif" << QByteArray("tiff") << false;
        QTest::newRow("tiff") << "f.TIFF" << QByteArray("tiff") << false;
        QTest::newRow("still png") << "g.png" << QByteArray("png") << false;
        // An animated PNG is expected as a TGIFImage, although the row above expects a still PNG
        // not to be one.
        QTest::newRow("animated png") << "h.PNG" << QByteArray("apng") << true;
#ifdef ZOETREL_TEST_AVIF
        // An AVIF plays through the GIF player, a still one as its one frame.
        QTest::newRow("avif sequence") << "i.avif" << QByteArray("avif") << true;
        QTest::newRow("still avif") << "j.AVIF" << QByteArray("avif still") << true;
#endif
    }
    void opensEachRegisteredKind() {
        QFETCH(QString, name);
        QFETCH(QByteArray, writeAs);
        QFETCH(bool, isGif);
        const QString path = dir_.filePath(name);
        // The AVIF and animated PNG names must be tested before `isGif`. Their rows set it too,
        // and would otherwise get GIF bytes under the wrong extension.
        if (writeAs.startsWith("avif")) {
#ifdef ZOETREL_TEST_AVIF
            WriteAvif(path, writeAs == "avif still");
#endif
        } else if (writeAs == "apng") {
            // Without libpng the file would load as a still picture and the `isGif` check below
            // would fail, so the row is skipped.
            if (!zoetrel::PlaysAnimatedPng())
                QSKIP("this build has no libpng: a PNG is a still picture");
            testapng::Animation animation;
            animation.width = 7;
            animation.height = 5;
            // The second frame is only 2 × 2, so the 7 × 5 checked below has to be the size of the
            // canvas, not of the latest frame.
            animation.frames = {testapng::solid(0, 0, 7, 5, 0xffff0000u),
                                testapng::solid(1, 1, 2, 2, 0x800000ffu)};
            const std::vector<std::uint8_t> bytes = testapng::encode(animation);
            WriteBytes(path, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                        qsizetype(bytes.size())));
        } else if (isGif) {
            WriteGif(path, 7, 5);
        } else {
            QImage image(7, 5, QImage::Format_ARGB32);
            image.fill(Qt::red);
            // The format is given by name instead of being taken from the extension. A Qt build
            // that cannot write it fails here, not later as a puzzling load error.
            QVERIFY(image.save(path, writeAs.constData()));
        }
        TPicture picture;
        // The spy is attached before loading, and the count must be exactly one: a second signal
        // for the same load is a failure too.
        QSignalSpy changed(&picture, &TPicture::changed);
        QCOMPARE(LoadError(picture, path), QString());
        QCOMPARE(changed.count(), 1);
        QVERIFY(picture.Graphic() != nullptr);
        // The cast gives null for other kinds of graphic, so this one comparison checks both
        // directions: animations must be a TGIFImage and stills must not.
        QCOMPARE(qobject_cast<TGIFImage*>(picture.Graphic()) != nullptr, isGif);
        QCOMPARE(picture.Width(), 7);
        QCOMPARE(picture.Height(), 5);
    }

    // `expected` is the start of the message, with %1 standing for the path in native form. An
    // entry ending in a space also demands that some reason follows it.
    void failsWithAMessageAndKeepsThePreviousGraphic_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty name of bytes: the file is not written
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown extension")
            << "picture.jpg" << QByteArray("whatever") << "Unknown picture file extension (.jpg)";
        // With no extension to show, the message keeps just the dot inside its brackets.
        QTest::newRow("no extension")
            << "picture" << QByteArray("x") << "Unknown picture file extension (.)";
        QTest::newRow("metafile") << "drawing.wmf" << QByteArray("x")
                                  << "Unknown picture file extension (.wmf)";
        QTest::newRow("missing gif") << "missing.gif" << QByteArray()
                                     << "Cannot open the picture file \"%1\": the file does "
                                        "not exist.";
        QTest::newRow("missing bmp") << "missing.bmp" << QByteArray()
                                     << "Cannot open the picture file \"%1\": the file does "
                                        "not exist.";
        QTest::newRow("not a gif")
            << "text.gif" << QByteArray("hello, world") << "The picture file \"%1\" is not valid: ";
        // Unlike the "missing" rows, this file is written, with no bytes in it. The test decides
        // by the name, not by whether `bytes` is empty.
        QTest::newRow("empty gif")
            << "empty.gif" << QByteArray("") << "The picture file \"%1\" is not valid: ";
        QTest::newRow("not a png")
            << "text.png" << QByteArray("hello, world")
            << "The picture file \"%1\" is not valid: the file is not a PNG picture.";
        // The length is passed because the data holds zero bytes. Without it the array would end
        // at the first one, after 7 bytes instead of 14.
        QTest::newRow("gif named png")
            << "named.png" << QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14)
            << "The picture file \"%1\" is not valid: it is a GIF picture, not a PNG one.";
        QTest::newRow("png named gif")
            << "named.gif" << QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16)
            << "The picture file \"%1\" is not valid: ";
        QTest::newRow("not a bitmap")
            << "text.bmp" << QByteArray("hello, world") << "The picture file \"%1\" is not valid: ";
#ifdef ZOETREL_TEST_AVIF
        QTest::newRow("not an avif")
            << "text.avif" << QByteArray("hello, world")
            << "The picture file \"%1\" is not valid: the file is not an AVIF picture.";
        QTest::newRow("gif named avif")
            << "named.avif" << QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14)
            << "The picture file \"%1\" is not valid: it is a GIF picture, not an AVIF one.";
        // The literal is split because "f" is a hex digit: joined up, "\x1cf" would be read as one
        // escape. The two parts give 4 + 8 = 12 bytes.
        QTest::newRow("avif named gif") << "avif.gif"
                                        << QByteArray("\x00\x00\x00\x1c"
                                                      "ftypavif",
                                                      12)
                                        << "The picture file \"%1\" is not valid: ";
#endif
    }
    void failsWithAMessageAndKeepsThePreviousGraphic() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const QString path = dir_.filePath(name);
        if (!name.startsWith(u"missing"))
            WriteBytes(path, bytes);
        TPicture picture;
        // A picture is loaded first so that there is a graphic to lose. This happens before the
        // spy is made, so its own change signal is not counted.
        WriteGif(dir_.filePath("previous.gif"), 3, 2);
        picture.LoadFromFile(dir_.filePath("previous.gif"));
        TGraphic* previous = picture.Graphic();
        QSignalSpy changed(&picture, &TPicture::changed);

        const QString message = LoadError(picture, path);
        // QString::arg prints a warning when the text has no place marker, and the extension
        // messages have none.
        if (expected.contains(u"%1"))
            expected = expected.arg(QDir::toNativeSeparators(path));
        QVERIFY2(message.startsWith(expected), qPrintable(message));
        // For "text.gif" the expected text stops after "is not valid: ", so a message of exactly
        // that length would pass the check above while giving no reason.
        QVERIFY2(message.size() > expected.size() || !expected.endsWith(u' '),
                 "the reason is missing");
        // Pointers are compared: the very same object must still be held, not an equal one loaded
        // again.
        QCOMPARE(picture.Graphic(), previous);
        QCOMPARE(changed.count(), 0);
    }

    // A folder is not a missing file: the reason says which.
    void folderSaysWhy() {
        // The .gif name gets the folder past the choice by extension, so the failure comes from
        // opening it.
        QVERIFY(QDir(dir_.path()).mkdir("folder.gif"));
        TPicture picture;
        const QString message = LoadError(picture, dir_.filePath("folder.gif"));
        QVERIFY2(message.endsWith(u": it is a folder."), qPrintable(message));
    }

    // What is not a regular file is refused at once, saying what it is. A named pipe is never
    // waited on: opening one for reading would wait for a writer for ever.
    void refusesWhatIsNotAFile_data() {
        // `kind` says what to create under `name`, and `reason` is the text expected after the
        // path in the message.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
#ifndef _WIN32 // Windows has no named pipes, devices or sockets among its files
        // The pipe is tried under several extensions, so that a single kind that waits on its file
        // shows up by name.
        QTest::newRow("named pipe, bmp") << "fifo"
                                         << "pipe.bmp"
                                         << "it is a named pipe, not a file";
        QTest::newRow("named pipe, ico") << "fifo"
                                         << "pipe.ico"
                                         << "it is a named pipe, not a file";
        QTest::newRow("named pipe, gif") << "fifo"
                                         << "pipe.gif"
                                         << "it is a named pipe, not a file";
        QTest::newRow("named pipe, webp") << "fifo"
                                          << "pipe.webp"
                                          << "it is a named pipe, not a file";
        QTest::newRow("named pipe, png") << "fifo"
                                         << "pipe.png"
                                         << "it is a named pipe, not a file";
#ifdef ZOETREL_TEST_AVIF
        QTest::newRow("named pipe, avif") << "fifo"
                                          << "pipe.avif"
                                          << "it is a named pipe, not a file";
#endif
        QTest::newRow("device, gif") << "device"
                                     << "device.gif"
                                     << "it is a device, not a file";
#endif
        // The name differs from the "folder.gif" of folderSaysWhy because both tests share one
        // temporary folder, and mkdir fails on a name already there.
        QTest::newRow("folder, gif") << "folder"
                                     << "a folder.gif"
                                     << "it is a folder";
#ifndef _WIN32
        QTest::newRow("device") << "device"
                                << "device.tif"
                                << "it is a device, not a file";
        QTest::newRow("socket") << "socket"
                                << "socket.bmp"
                                << "it is a socket, not a file";
#endif
        QTest::newRow("folder") << "folder"
                                << "folder.bmp"
                                << "it is a folder";
    }
    void refusesWhatIsNotAFile() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const QString path = dir_.filePath(name);
        // The POSIX calls need the name as bytes in the file system's encoding. On Windows nothing
        // uses it, hence the attribute.
        [[maybe_unused]] const QByteArray native = QFile::encodeName(path);
#ifndef _WIN32
        // Stays -1 for kinds other than a socket, which tells the end of the test whether there is
        // a descriptor to close.
        int socket = -1;
        if (kind == "fifo") {
            // Mode 0600 lets the owner read and write, so a refusal cannot be blamed on
            // permissions, and the writer below can open the pipe.
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (kind == "device") {
            // The path is a symbolic link to the device, so the loader has to judge what the link
            // leads to, not the link itself.
            QVERIFY(QFile::link("/dev/null", path));
        } else if (kind == "socket") {
            socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(socket >= 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The comparison is strict to leave room for the ending zero. memcpy does not copy it;
            // the zeroed `address` supplies it. A temporary path that is too long stops the test
            // here.
            QVERIFY(std::size_t(native.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
            // Binding is what creates the socket's entry in the file system.
            QCOMPARE(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        } else
#endif
        {
            // Elsewhere this block is the final else. On Windows it stands alone, which fits
            // because the rows left there are all folders.
            QVERIFY(QDir(dir_.path()).mkdir(name));
        }
        // Loading runs on its own thread so that a blocking open cannot hang the test itself. The
        // path is captured by value and the picture lives wholly on that thread.
        auto loading = std::async(std::launch::async, [path] {
            TPicture picture;
            return LoadError(picture, path);
        });
        // The ten seconds are only an upper bound: wait_for returns as soon as the load has
        // finished.
        if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
#ifndef _WIN32
            // Let the stuck open() go: a writer appears and leaves at once.
            const int writer = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
            // A non-blocking open for writing fails when nobody is reading the pipe, and then
            // there is nothing to close.
            if (writer >= 0)
                ::close(writer);
#endif
            // A future from std::async also waits in its destructor, so failing without first
            // releasing the reader would hang on the way out.
            loading.wait();
            QFAIL("loading waited on what is not a file");
        }
#ifndef _WIN32
        if (socket >= 0)
            ::close(socket);
#endif
        // Giving both values in one call fills the markers in a single pass, so a "%2" inside the
        // path would not be replaced.
        const QString expected = QStringLiteral("Cannot open the picture file \"%1\": %2.")
                                     .arg(QDir::toNativeSeparators(path), reason);
        QCOMPARE(loading.get(), expected);
    }

    // A file shortened by another program between opening and reading says what happened; one
    // that stays as it was reads whole.
    void fileChangedWhileReadSaysSo() {
        const QString path = dir_.filePath("shrinking.gif");
        QByteArray bytes(1000, 'x');
        // The last byte is unlike the rest, so a read that loses or misplaces the end shows in the
        // comparison.
        bytes[999] = 'y';
        WriteBytes(path, bytes);
        {
            RegularFile file = RegularFile::Open(NativePath(path));
            QCOMPARE(file.Size(), std::uint64_t(1000));
            std::vector<char> data(1000);
            QVERIFY(file.ReadAll(data.data()));
            QCOMPARE(QByteArray(data.data(), 1000), bytes);
        }
        // The order is the point of the test: open at 1000 bytes, cut to 10, then read. Cutting
        // before opening would just give a shorter file that reads whole.
        RegularFile file = RegularFile::Open(NativePath(path));
        QVERIFY(QFile::resize(path, 10));
        std::vector<char> data(file.Size());
        QVERIFY(!file.ReadAll(data.data()));
        QCOMPARE(CannotOpenMessage(path, QString::fromStdString(file.Reason())),
                 QStringLiteral("Cannot open the picture file \"%1\": the file changed "
                                "while it was read.")
                     .arg(QDir::toNativeSeparators(path)));
    }

    void emptyingReportsAChange() {
        TPicture picture;
        WriteGif(dir_.filePath("a.gif"), 3, 2);
        picture.LoadFromFile(dir_.filePath("a.gif"));
        // The spy comes after loading, so the one signal counted is from SetGraphic(nullptr).
        QSignalSpy changed(&picture, &TPicture::changed);
        picture.SetGraphic(nullptr);
        QCOMPARE(changed.count(), 1);
        QVERIFY(picture.Graphic() == nullptr);
        QCOMPARE(picture.Width(), 0);
    }

private:
    // One folder serves all the tests and is removed with its contents at the end. Files may be
    // overwritten, but names for folders, pipes, links and sockets must be unique across tests.
    QTemporaryDir dir_;
};

QTEST_MAIN(PictureKinds)
#include "test_picture_kinds.moc"

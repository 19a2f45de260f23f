// Hand-off to new instances with real processes: any path reaches the new process whole as its
// argument 1, and a viewer started with three files ends up with three windows, one per file.
#include "gif_writer.h"
#include "platform/core/file_names.h"
#include "platform/core/process.h"
#include "platform/vcl/application.h"
#include "probe_report.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using zoetrel::DecodeFileName;

namespace {
// The image is one solid frame, 2 pixels high. Callers give each file a different width, so the
// width in a probe's report tells which file that window shows.
void writeGif(const QString& path, int width) {
    testgif::Gif gif;
    gif.width = width;
    gif.height = 2;
    gif.global_palette = testgif::palette(4);
    gif.frames.push_back(testgif::solid(width, 2, 1));
    testgif::write_file(path.toStdString(), testgif::encode(gif));
}

// Runs the viewer probe in `work` with `args`, its reports going to `out`; its exit code, or -1
// when it did not finish in time.
int runViewerProbe(const QString& work, const QString& out, const QStringList& args) {
    // A false result from the wait also covers a viewer that could not be started. If the time
    // runs out, the QProcess destructor kills the viewer on return.
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Instances started by the viewer have to inherit this variable, because
    // threeFilesThreeWindows looks for their reports in the same folder.
    env.insert(QStringLiteral("ZOETREL_PROBE_OUT"), out);
    viewer.setProcessEnvironment(env);
    // Relative names in `args`, such as "a.gif", are looked up from here.
    viewer.setWorkingDirectory(work);
    viewer.start(QStringLiteral(VIEWER_PROBE), args);
    // This waits for the first viewer only; further instances may still be running, so callers
    // poll for the reports.
    if (!viewer.waitForFinished(30000))
        return -1;
    return viewer.exitCode();
}
} // namespace

// The tests count reports, so each run uses a fresh temporary folder; one left from an earlier row
// would spoil the count.
class TestHandOff : public QObject {
    Q_OBJECT
private slots:
    void argumentArrivesUnchanged_data();
    void argumentArrivesUnchanged();
    void bytesThatAreNotUtf8ArriveUnchanged();
    void threeFilesThreeWindows();
    void missingFirstFileReportedBeforeTheWindowShows();
};

void TestHandOff::argumentArrivesUnchanged_data() {
    QTest::addColumn<QString>("argument");
    QTest::newRow("blanks") << "/tmp/my pictures/a b.gif";
    QTest::newRow("quotes") << R"(/tmp/it's "quoted".gif)";
    QTest::newRow("semicolons") << "/tmp/x;rm -rf y;.gif";
    QTest::newRow("shell characters") << "/tmp/$HOME `id` *.gif | & > <";
    QTest::newRow("backslashes") << R"(/tmp/a\b\\c\".gif)";
    QTest::newRow("non-ASCII") << "/tmp/bücher/日本 ü €.gif";
    // Relative names that look like options, to the program or to the toolkit.
    QTest::newRow("leading minus") << "-x b c.gif";
    QTest::newRow("double minus") << "--foo;rm.gif";
    // These rows pass only if the toolkit in the started program leaves its own option names among
    // the arguments.
    QTest::newRow("toolkit option -reverse") << "-reverse";
    QTest::newRow("toolkit option -style=") << "-style=fusion";
    QTest::newRow("toolkit option -platform") << "-platform";
    // This is a single argument containing a blank, not an option followed by its value.
    QTest::newRow("toolkit option with value") << "-style x.gif";
}

void TestHandOff::argumentArrivesUnchanged() {
    QFETCH(QString, argument);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    // StartDetached is given no environment, so the folder is set in this process for the probe to
    // inherit.
    qputenv("ZOETREL_PROBE_OUT", QFile::encodeName(out.path()));
    QVERIFY(zoetrel::StartDetached(QStringLiteral(PARAMS_PROBE), {argument}));
    QTRY_COMPARE_WITH_TIMEOUT(ReadProbeReports(out.path()).size(), 1, 20000);
    const QJsonObject report = ReadProbeReports(out.path()).first();
    // Comparing the whole list also catches splitting: "/tmp/my pictures/a b.gif" cut at its
    // blanks would arrive as three entries.
    QCOMPARE(report.value(QStringLiteral("params")).toArray(), QJsonArray{argument});
}

// A file name need not be UTF-8: the new process receives exactly the bytes this one was given.
void TestHandOff::bytesThatAreNotUtf8ArriveUnchanged() {
    QTemporaryDir out;
    QVERIFY(out.isValid());
    qputenv("ZOETREL_PROBE_OUT", QFile::encodeName(out.path()));
    // The names cover a lone Latin-1 byte, two bytes that never occur in UTF-8, and a valid
    // two-byte character followed by a stray continuation byte.
    const QList<QByteArray> names = {QByteArray("/tmp/caf\xe9 b.gif"), QByteArray("\xff\xfe"),
                                     QByteArray("/tmp/\xc3\xbc-\x80.gif")};
    QStringList arguments;
    QJsonArray expected;
    for (const QByteArray& name : names) {
        // The name travels as a QString, so decoding here and encoding at the start of the process
        // must be exact inverses.
        arguments.append(DecodeFileName(name));
        // JSON strings hold Unicode text and cannot carry such bytes, so both sides compare
        // hexadecimal: the second name becomes "fffe".
        expected.append(QString::fromLatin1(name.toHex()));
    }
    QVERIFY(zoetrel::StartDetached(QStringLiteral(PARAMS_PROBE), arguments));
    QTRY_COMPARE_WITH_TIMEOUT(ReadProbeReports(out.path()).size(), 1, 20000);
    const QJsonObject report = ReadProbeReports(out.path()).first();
    QCOMPARE(report.value(QStringLiteral("paramBytes")).toArray(), expected);
}

// The first file is shown here; each further one in an instance of its own, started from this
// executable's full path with the file as its argument 1.
void TestHandOff::threeFilesThreeWindows() {
    QTemporaryDir work;
    QTemporaryDir out;
    QVERIFY(work.isValid() && out.isValid());
    writeGif(work.filePath(QStringLiteral("a.gif")), 3);
    writeGif(work.filePath(QStringLiteral("-x b c.gif")), 5);
    // Only this file is passed by its full path; the other two are relative to the working folder.
    writeGif(work.filePath(QStringLiteral("c.gif")), 7);

    QCOMPARE(runViewerProbe(work.path(), out.path(),
                            {QStringLiteral("a.gif"), QStringLiteral("-x b c.gif"),
                             work.filePath(QStringLiteral("c.gif"))}),
             0);
    QTRY_COMPARE_WITH_TIMEOUT(ReadProbeReports(out.path()).size(), 3, 30000);

    QMap<QString, QJsonObject> byArgument;
    // Two reports with the same first argument would collapse into one entry, which the comparison
    // of keys below then catches.
    for (const QJsonObject& report : ReadProbeReports(out.path()))
        byArgument.insert(report.value(QStringLiteral("param1")).toString(), report);
    const QMap<QString, int> expected = {{QStringLiteral("a.gif"), 3},
                                         {QStringLiteral("-x b c.gif"), 5},
                                         {work.filePath(QStringLiteral("c.gif")), 7}};
    // QMap sorts its keys, so the order in which the instances reported does not matter.
    QCOMPARE(byArgument.keys(), expected.keys());
    const QString exe = QFileInfo(QStringLiteral(VIEWER_PROBE)).canonicalFilePath();
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QJsonObject report = byArgument.value(it.key());
        QCOMPARE(report.value(QStringLiteral("exe")).toString(), exe);
        // The first viewer still sees all three arguments, while each further instance gets just
        // its own file.
        QCOMPARE(report.value(QStringLiteral("paramCount")).toInt(),
                 it.key() == QLatin1String("a.gif") ? 3 : 1);
        QCOMPARE(report.value(QStringLiteral("visible")).toBool(), true);
        QCOMPARE(report.value(QStringLiteral("width")).toInt(), it.value());
        QCOMPARE(report.value(QStringLiteral("errors")).toArray(), QJsonArray());
    }
}

void TestHandOff::missingFirstFileReportedBeforeTheWindowShows() {
    QTemporaryDir work;
    QTemporaryDir out;
    QVERIFY(work.isValid() && out.isValid());
    writeGif(work.filePath(QStringLiteral("b.gif")), 5);

    QCOMPARE(runViewerProbe(work.path(), out.path(),
                            {QStringLiteral("missing.gif"), QStringLiteral("b.gif")}),
             0);
    QTRY_VERIFY_WITH_TIMEOUT(!ReadProbeReports(out.path()).isEmpty(), 20000);

    const QJsonObject report = ReadProbeReports(out.path()).first();
    QCOMPARE(report.value(QStringLiteral("param1")).toString(), QStringLiteral("missing.gif"));
    QCOMPARE(report.value(QStringLiteral("errors")).toArray().size(), 1);
    // The error has to come up before the window is visible, yet the window must still appear
    // afterwards.
    QCOMPARE(report.value(QStringLiteral("errorWhileVisible")).toBool(), false);
    QCOMPARE(report.value(QStringLiteral("visible")).toBool(), true);
    // The second file is 5 pixels wide, so 0 shows that this window did not open it in place of
    // the missing one.
    QCOMPARE(report.value(QStringLiteral("width")).toInt(), 0);
}

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    // Declared after the application object, so it is destroyed before it.
    TestHandOff test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_handoff.moc"

// The default-viewer command: which program is started elevated with which parameter text, and
// how a start that fails reaches the error box with the system's message.
#include "platform/core/process.h"
#include "platform/vcl/application.h"
#include "platform/vcl/menus.h"
#include "probe_report.h"
#include "shell/DefaultViewer.h"
#include "ui/Unit1.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
bool writeFile(const QString& path, bool executable,
               const QString& script = QStringLiteral("exit 0")) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\n" + QFile::encodeName(script) + '\n');
    file.close();
    const auto readWrite = QFile::ReadOwner | QFile::WriteOwner;
    return file.setPermissions(executable ? readWrite | QFile::ExeOwner : readWrite);
}

// The system's own text for `code`: errno's on Linux, GetLastError()'s on Windows.
QString systemText(int code) {
#ifdef _WIN32
    wchar_t* buffer = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const QString text = QString::fromWCharArray(buffer).trimmed();
    LocalFree(buffer);
    return text;
#else
    return QString::fromLocal8Bit(std::strerror(code)) + QLatin1Char('.');
#endif
}

QString systemError(const QString& subject, int code) {
    return QStringLiteral("Cannot start %1.\nSystem error. Code: %2.\n%3")
        .arg(subject)
        .arg(code)
        .arg(systemText(code));
}

QString helperName() {
    return zoetrel::ExecutableFileName(QStringLiteral("SetDefault"));
}

// Linux elevates through pkexec, an elevation program the viewer looks up and watches; Windows
// through the shell's "runas" verb, which reports a refusal at once and has no program of its
// own to find (the Wine end-to-end run checks it against the registry).
#ifdef _WIN32
constexpr bool kElevationProgram = false;
#else
constexpr bool kElevationProgram = true;
#endif

// A shell command line that writes what `command` prints into `file`, complete or not at all.
QString intoFile(const QString& command, const QString& file) {
    return QStringLiteral("%1 > '%2.part' && mv '%2.part' '%2'").arg(command, file);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestDefaultViewer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startsHelperBesideTheViewer();
    void failedStartShowsSystemError_data();
    void failedStartShowsSystemError();
    void pkexecFromSystemFoldersOnly_data();
    void pkexecFromSystemFoldersOnly();
    void elevationEnds_data();
    void elevationEnds();
    void helperBesideOrInstalled_data();
    void helperBesideOrInstalled();
    void fromAFolderWithBlanks_data();
    void fromAFolderWithBlanks();

private:
    QStringList errors_;
    QString savedCurrent_;
    QByteArray savedPath_;
};

void TestDefaultViewer::init() {
    errors_.clear();
    Application->SetErrorBoxHookForTesting(
        [this](const QString&, const QString& text) { errors_.append(text); });
    savedCurrent_ = QDir::currentPath();
    savedPath_ = qgetenv("PATH");
}

void TestDefaultViewer::cleanup() {
    Application->SetErrorBoxHookForTesting({});
    zoetrel::SetElevatedStarterForTesting({});
    zoetrel::SetElevationProgramForTesting(QString());
    zoetrel::SetSystemFoldersForTesting({});
    QDir::setCurrent(savedCurrent_);
    qputenv("PATH", savedPath_);
}

void TestDefaultViewer::startsHelperBesideTheViewer() {
    // A helper of the same name in the current folder must not be the one started.
    QTemporaryDir current;
    QVERIFY(current.isValid());
    QVERIFY(writeFile(current.filePath(helperName()), true));
    QVERIFY(QDir::setCurrent(current.path()));

    struct Call {
        QString program, parameters;
        QWidget* owner;
    };
    QList<Call> calls;
    zoetrel::SetElevatedStarterForTesting(
        [&calls](const QString& program, const QString& parameters, QWidget* owner) {
            calls.append({program, parameters, owner});
        });
    const auto form = std::make_unique<TForm1>();
    form->Setasgifdefaultviewer1->Click();

    QCOMPARE(calls.size(), 1);
    const QString exe = Application->ExeName();
    // In the system's own form: the helper writes the path into the file associations.
    QCOMPARE(calls.first().program,
             QDir::toNativeSeparators(QFileInfo(exe).absolutePath() + '/' + helperName()));
    QCOMPARE(calls.first().parameters, QDir::toNativeSeparators(exe));
    QCOMPARE(calls.first().owner, nullptr);
    QCOMPARE(errors_, QStringList());
}

void TestDefaultViewer::failedStartShowsSystemError_data() {
    QTest::addColumn<QString>("elevator"); // "@" stands for the test folder; "" looks up pkexec
    QTest::addColumn<QString>("helper");
    QTest::addColumn<QString>("subject"); // the file named in the message
    QTest::addColumn<int>("code");
    if (!kElevationProgram) {
        // The shell's code: ERROR_FILE_NOT_FOUND. A helper that is no program is not among
        // them: Wine's shell reports success for a text file named .exe, which Windows refuses.
        QTest::newRow("helper missing") << ""
                                        << "@/missing"
                                        << "@/missing" << 2;
        return;
    }
    QTest::newRow("no pkexec in the system folders") << ""
                                                     << "@/helper"
                                                     << "pkexec" << ENOENT;
    QTest::newRow("elevation program missing") << "@/nothing"
                                               << "@/helper"
                                               << "@/nothing" << ENOENT;
    QTest::newRow("helper missing") << "@/helper"
                                    << "@/missing"
                                    << "@/missing" << ENOENT;
    QTest::newRow("helper not executable") << "@/helper"
                                           << "@/plain"
                                           << "@/plain" << EACCES;
    QTest::newRow("helper is a folder") << "@/helper"
                                        << "@/folder"
                                        << "@/folder" << EISDIR;
}

void TestDefaultViewer::failedStartShowsSystemError() {
    QFETCH(QString, elevator);
    QFETCH(QString, helper);
    QFETCH(QString, subject);
    QFETCH(int, code);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("helper")), true));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("plain")), false));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("empty")));
    for (QString* text : {&elevator, &helper, &subject})
        text->replace(QLatin1Char('@'), dir.path());
    zoetrel::SetElevationProgramForTesting(elevator);
    if (elevator.isEmpty() && kElevationProgram) {
        zoetrel::SetSystemFoldersForTesting({dir.filePath(QStringLiteral("empty"))});
        qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("empty"))));
    }

    Application->Dispatch([&] { RunElevated(helper, QStringLiteral("/opt/z/zoetrel"), nullptr); });
    QCOMPARE(errors_, QStringList{systemError(subject, code)});
}

void TestDefaultViewer::pkexecFromSystemFoldersOnly_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("installed"); // a pkexec in the second system folder
    QTest::newRow("current folder first") << QByteArray(".:/usr/bin:/bin") << true;
    QTest::newRow("current folder last") << QByteArray("/usr/bin:/bin:.") << true;
    QTest::newRow("empty entry") << QByteArray(":/usr/bin") << true;
    QTest::newRow("relative entry") << QByteArray("bin:/usr/bin") << true;
    QTest::newRow("only the current folder, none installed") << QByteArray(".") << false;
}

// A pkexec in the current folder, or in a folder named relatively on PATH, is never the one
// started: only the system folders count.
void TestDefaultViewer::pkexecFromSystemFoldersOnly() {
    if (!kElevationProgram)
        QSKIP("no elevation program is looked up: the shell's \"runas\" verb elevates");
    QFETCH(QByteArray, path);
    QFETCH(bool, installed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString current = dir.filePath(QStringLiteral("current"));
    const QString system = dir.filePath(QStringLiteral("system"));
    for (const QString& folder :
         {current + QStringLiteral("/bin"), system, dir.filePath(QStringLiteral("system-empty"))})
        QVERIFY(QDir().mkpath(folder));
    const QString fakeRan = dir.filePath(QStringLiteral("fake-ran"));
    const QString systemRan = dir.filePath(QStringLiteral("system-ran"));
    for (const QString& fake :
         {current + QStringLiteral("/pkexec"), current + QStringLiteral("/bin/pkexec")})
        QVERIFY(writeFile(fake, true, QStringLiteral(": > '%1'").arg(fakeRan)));
    if (installed) {
        QVERIFY(writeFile(system + QStringLiteral("/pkexec"), true,
                          intoFile(QStringLiteral("printf '%s\\n' \"$@\""), systemRan)));
    }
    const QString helper = dir.filePath(QStringLiteral("helper"));
    QVERIFY(writeFile(helper, true));
    zoetrel::SetSystemFoldersForTesting({dir.filePath(QStringLiteral("system-empty")), system});
    QVERIFY(QDir::setCurrent(current));
    qputenv("PATH", path);

    Application->Dispatch([&] { RunElevated(helper, QStringLiteral("/opt/z/zoetrel"), nullptr); });
    if (installed) {
        QCOMPARE(errors_, QStringList());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(systemRan), 20000);
        QCOMPARE(readFile(systemRan), QFile::encodeName(helper) + "\n/opt/z/zoetrel\n");
    } else {
        QCOMPARE(errors_, QStringList{systemError(QStringLiteral("pkexec"), ENOENT)});
    }
    QVERIFY(!QFile::exists(fakeRan));
}

void TestDefaultViewer::elevationEnds_data() {
    QTest::addColumn<QString>("end"); // how the stand-in for pkexec ends
    QTest::addColumn<int>("code");    // the error reported, 0 for none
    QTest::newRow("helper ran") << "exit 0" << 0;
    QTest::newRow("helper failed: its result is not read") << "exit 3" << 0;
    QTest::newRow("prompt dismissed") << "exit 126" << ECANCELED;
    QTest::newRow("not authorised") << "exit 127" << EACCES;
    QTest::newRow("killed") << "kill -KILL $$" << 0;
}

// pkexec refuses a caller that is gone, so it must not be detached (reparented to init): its
// parent is the viewer, which reaps it once it ends and reports pkexec's own failures.
void TestDefaultViewer::elevationEnds() {
    if (!kElevationProgram)
        QSKIP("the shell's \"runas\" verb reports a refusal at once; no process is watched");
    QFETCH(QString, end);
    QFETCH(int, code);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString report = dir.filePath(QStringLiteral("report"));
    const QString elevator = dir.filePath(QStringLiteral("elevator"));
    QVERIFY(writeFile(elevator, true,
                      intoFile(QStringLiteral("echo \"$$ $PPID\""), report) + '\n' + end));
    const QString helper = dir.filePath(QStringLiteral("helper"));
    QVERIFY(writeFile(helper, true));
    zoetrel::SetElevationProgramForTesting(elevator);

    Application->Dispatch([&] { RunElevated(helper, QStringLiteral("/opt/z/zoetrel"), nullptr); });
    QCOMPARE(errors_, QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report), 20000);
    const QList<QByteArray> ids = readFile(report).trimmed().split(' ');
    QCOMPARE(ids.size(), 2);
    QCOMPARE(ids.at(1).toLongLong(), QCoreApplication::applicationPid());
    // Reaped, after its end was handled: no zombie stays in the process table.
    const QString entry = QStringLiteral("/proc/%1").arg(QString::fromLatin1(ids.at(0)));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(entry), 20000);
    QCOMPARE(errors_, code == 0 ? QStringList() : QStringList{systemError(helper, code)});
}

void TestDefaultViewer::helperBesideOrInstalled_data() {
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("expected"); // relative to the test folder
    QTest::newRow("beside the viewer") << true << false << "usr/bin/SetDefault";
    // Windows has no installed layout apart: the installer puts the helper beside the viewer.
    QTest::newRow("installed") << false << true
                               << (kElevationProgram ? "usr/libexec/zoetrel/SetDefault"
                                                     : "usr/bin/SetDefault");
    QTest::newRow("both: the one beside") << true << true << "usr/bin/SetDefault";
    QTest::newRow("neither: named beside") << false << false << "usr/bin/SetDefault";
}

// The package's layout: the viewer in usr/bin, its helper in usr/libexec/zoetrel.
void TestDefaultViewer::helperBesideOrInstalled() {
    QFETCH(bool, beside);
    QFETCH(bool, installed);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("usr/bin"));
    const QString libexec = dir.filePath(QStringLiteral("usr/libexec/zoetrel"));
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(libexec));
    if (beside)
        QVERIFY(writeFile(bin + QStringLiteral("/SetDefault"), true));
    if (installed)
        QVERIFY(writeFile(libexec + QStringLiteral("/SetDefault"), true));
    // A helper in the current folder is never chosen.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("SetDefault")), true));
    QVERIFY(QDir::setCurrent(dir.path()));

    QCOMPARE(zoetrel::HelperProgramPath(bin, QStringLiteral("SetDefault")), dir.filePath(expected));
}

void TestDefaultViewer::fromAFolderWithBlanks_data() {
    QTest::addColumn<QString>("helperAt"); // relative to the viewer's folder; "" for none
    QTest::newRow("helper beside the viewer") << helperName();
    if (kElevationProgram)
        QTest::newRow("helper installed") << "../libexec/zoetrel/SetDefault";
    QTest::newRow("helper missing, one in the current folder") << "";
}

// The real command in a viewer copied into a folder whose name has blanks; a stand-in for pkexec
// reports the arguments it was given. On Windows the shell starts the helper itself, a program
// that reports its parameter text.
void TestDefaultViewer::fromAFolderWithBlanks() {
    QFETCH(QString, helperAt);
    const bool helperPresent = !helperAt.isEmpty();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Program Files/Zoetrel viewer/bin"));
    const QString current = dir.filePath(QStringLiteral("current"));
    const QString out = dir.filePath(QStringLiteral("out"));
    for (const QString& path : {folder, current, out})
        QVERIFY(QDir().mkpath(path));
    const QString viewer = folder + '/' + zoetrel::ExecutableFileName(QStringLiteral("zoetrel"));
    QVERIFY(QFile::copy(QStringLiteral(VIEWER_PROBE), viewer));
    QVERIFY(writeFile(current + '/' + helperName(), true));
    const QString helper = QDir::cleanPath(folder + QLatin1Char('/') + helperAt);
    if (helperPresent) {
        QVERIFY(QDir().mkpath(QFileInfo(helper).path()));
        if (kElevationProgram)
            QVERIFY(writeFile(helper, true));
        else
            QVERIFY(QFile::copy(QStringLiteral(PARAMS_PROBE), helper));
    }

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZOETREL_PROBE_OUT"), out);
    env.insert(QStringLiteral("ZOETREL_PROBE_MODE"), QStringLiteral("default-viewer"));
    if (kElevationProgram)
        env.insert(QStringLiteral("ZOETREL_PROBE_ELEVATOR"), QStringLiteral(PARAMS_PROBE));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(current);
    process.start(viewer, {});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);

    const int expectedReports = helperPresent ? 2 : 1;
    QTRY_COMPARE_WITH_TIMEOUT(ReadProbeReports(out).size(), expectedReports, 20000);
    QJsonObject viewerReport, elevatorReport;
    for (const QJsonObject& report : ReadProbeReports(out))
        (report.contains(QStringLiteral("params")) ? elevatorReport : viewerReport) = report;
    QCOMPARE(viewerReport.value(QStringLiteral("exe")).toString(), viewer);
    if (helperPresent) {
        QCOMPARE(viewerReport.value(QStringLiteral("errors")).toArray(), QJsonArray());
        const QJsonArray params = elevatorReport.value(QStringLiteral("params")).toArray();
        if (kElevationProgram) {
            QCOMPARE(params, (QJsonArray{helper, viewer}));
        } else {
            // The helper takes its whole parameter text as the path, blanks and all; a program
            // that splits its command line sees the path in pieces.
            QStringList pieces;
            for (const QJsonValue& piece : params)
                pieces.append(piece.toString());
            QCOMPARE(pieces.join(QLatin1Char(' ')), QDir::toNativeSeparators(viewer));
        }
    } else {
        // ENOENT is ERROR_FILE_NOT_FOUND's number too.
        QCOMPARE(
            viewerReport.value(QStringLiteral("errors")).toArray(),
            QJsonArray{systemError(QDir::toNativeSeparators(folder + '/' + helperName()), ENOENT)});
    }
}

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    TestDefaultViewer test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_default_viewer.moc"

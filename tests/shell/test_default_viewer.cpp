// The default-viewer command: which program is started elevated with which parameter text, and
// how a start that fails reaches the error box with the system's message.
#include "platform/application.h"
#include "platform/menus.h"
#include "platform/process.h"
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

namespace {
bool writeFile(const QString& path, bool executable) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    const auto readWrite = QFile::ReadOwner | QFile::WriteOwner;
    return file.setPermissions(executable ? readWrite | QFile::ExeOwner : readWrite);
}

QString systemError(const QString& subject, int code) {
    return QStringLiteral("Cannot start %1.\nSystem error. Code: %2.\n%3.")
        .arg(subject)
        .arg(code)
        .arg(QString::fromLocal8Bit(std::strerror(code)));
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
    QDir::setCurrent(savedCurrent_);
    qputenv("PATH", savedPath_);
}

void TestDefaultViewer::startsHelperBesideTheViewer() {
    // A helper of the same name in the current folder must not be the one started.
    QTemporaryDir current;
    QVERIFY(current.isValid());
    QVERIFY(writeFile(current.filePath(QStringLiteral("SetDefault")), true));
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
    QCOMPARE(calls.first().program, QFileInfo(exe).absolutePath() + QStringLiteral("/SetDefault"));
    QCOMPARE(calls.first().parameters, exe);
    QCOMPARE(calls.first().owner, nullptr);
    QCOMPARE(errors_, QStringList());
}

void TestDefaultViewer::failedStartShowsSystemError_data() {
    QTest::addColumn<QString>("elevator"); // "@" stands for the test folder; "" finds pkexec
    QTest::addColumn<QString>("helper");
    QTest::addColumn<QString>("subject"); // the file named in the message
    QTest::addColumn<int>("code");
    QTest::newRow("no pkexec on PATH") << ""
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
    if (elevator.isEmpty())
        qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("empty"))));

    Application->Dispatch([&] { RunElevated(helper, QStringLiteral("/opt/z/zoetrel"), nullptr); });
    QCOMPARE(errors_, QStringList{systemError(subject, code)});
}

void TestDefaultViewer::fromAFolderWithBlanks_data() {
    QTest::addColumn<bool>("helperPresent");
    QTest::newRow("helper beside the viewer") << true;
    QTest::newRow("helper missing, one in the current folder") << false;
}

// The real command in a viewer copied into a folder whose name has blanks; a stand-in for pkexec
// reports the arguments it was given.
void TestDefaultViewer::fromAFolderWithBlanks() {
    QFETCH(bool, helperPresent);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Program Files/Zoetrel viewer"));
    const QString current = dir.filePath(QStringLiteral("current"));
    const QString out = dir.filePath(QStringLiteral("out"));
    for (const QString& path : {folder, current, out})
        QVERIFY(QDir().mkpath(path));
    const QString viewer = folder + QStringLiteral("/zoetrel");
    QVERIFY(QFile::copy(QStringLiteral(VIEWER_PROBE), viewer));
    QVERIFY(writeFile(current + QStringLiteral("/SetDefault"), true));
    if (helperPresent)
        QVERIFY(writeFile(folder + QStringLiteral("/SetDefault"), true));

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZOETREL_PROBE_OUT"), out);
    env.insert(QStringLiteral("ZOETREL_PROBE_MODE"), QStringLiteral("default-viewer"));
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
    const QString helper = folder + QStringLiteral("/SetDefault");
    if (helperPresent) {
        QCOMPARE(viewerReport.value(QStringLiteral("errors")).toArray(), QJsonArray());
        QCOMPARE(elevatorReport.value(QStringLiteral("params")).toArray(),
                 (QJsonArray{helper, viewer}));
    } else {
        QCOMPARE(viewerReport.value(QStringLiteral("errors")).toArray(),
                 QJsonArray{systemError(helper, ENOENT)});
    }
}

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    TestDefaultViewer test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_default_viewer.moc"

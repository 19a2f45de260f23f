// The SetDefault program against a temporary XDG home: bad paths refused with nothing written,
// a good one gets its desktop entry and the image/gif default.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {
// Run as root the helper sets the system-wide default (the first XDG_DATA_DIRS and
// XDG_CONFIG_DIRS entries), otherwise the user's; every one of them points into the test folder.
struct XdgHome {
    QTemporaryDir dir;
    QString root() const { return dir.path(); }
    QString dataDir() const {
        return dir.filePath(::geteuid() == 0 ? QStringLiteral("system-data")
                                             : QStringLiteral("user-data"));
    }
    QString configDir() const {
        return dir.filePath(::geteuid() == 0 ? QStringLiteral("system-config")
                                             : QStringLiteral("user-config"));
    }
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("user-data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("user-config")));
        env.insert(QStringLiteral("XDG_DATA_DIRS"),
                   dir.filePath(QStringLiteral("system-data")) + QStringLiteral(":/usr/share"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"),
                   dir.filePath(QStringLiteral("system-config")));
        // xdg-mime asks the running desktop's own tools when it detects one; read the files.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID"})
            env.remove(QString::fromLatin1(name));
        return env;
    }
};

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

Result runHelper(const XdgHome& home, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(home.environment());
    process.setWorkingDirectory(home.root());
    process.start(QStringLiteral(SETDEFAULT_PATH), arguments);
    Result result;
    if (!process.waitForFinished(20000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing %1>").arg(path);
    return QString::fromUtf8(file.readAll());
}

bool writeText(const QString& path, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFile::ExeOwner);
}

// Every file below the folder with its content, to show that nothing changed.
QMap<QString, QByteArray> snapshot(const QString& root) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
    }
    return files;
}
} // namespace

class TestSetDefault : public QObject {
    Q_OBJECT
private slots:
    void refusesBadPaths_data();
    void refusesBadPaths();
    void writesEntryAndDefault_data();
    void writesEntryAndDefault();
};

void TestSetDefault::refusesBadPaths_data() {
    QTest::addColumn<QStringList>("arguments"); // "@" stands for the test folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("no argument") << QStringList() << 2 << "Usage";
    QTest::newRow("two arguments") << QStringList{"@/viewer", "x"} << 2 << "Usage";
    QTest::newRow("empty") << QStringList{""} << 1 << "no viewer path";
    QTest::newRow("relative") << QStringList{"viewer"} << 1 << "not a full path";
    QTest::newRow("missing") << QStringList{"@/nothing here"} << 1 << "does not exist";
    QTest::newRow("folder") << QStringList{"@/home"} << 1 << "not a regular file";
    QTest::newRow("not executable") << QStringList{"@/notes.txt"} << 1 << "not executable";
}

void TestSetDefault::refusesBadPaths() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    XdgHome home;
    QVERIFY(home.dir.isValid());
    QVERIFY(writeText(home.dir.filePath(QStringLiteral("viewer")), "#!/bin/sh\n", true));
    QVERIFY(writeText(home.dir.filePath(QStringLiteral("notes.txt")), "text"));
    QVERIFY(QDir(home.root()).mkpath(QStringLiteral("home")));
    // An existing list must survive a refusal untouched.
    QVERIFY(writeText(home.configDir() + QStringLiteral("/mimeapps.list"),
                      "[Default Applications]\nimage/gif=other.desktop\n"));
    for (QString& argument : arguments)
        argument.replace(QLatin1Char('@'), home.root());
    const auto before = snapshot(home.root());

    const Result result = runHelper(home, arguments);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QCOMPARE(result.out, QString());
    QCOMPARE(snapshot(home.root()), before);
}

void TestSetDefault::writesEntryAndDefault_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("exec"); // "@" stands for the test folder
    QTest::newRow("plain path") << "apps/zoetrel"
                                << "Exec=@/apps/zoetrel %f";
    QTest::newRow("blanks in the folder") << "my apps/zoetrel"
                                          << "Exec=\"@/my apps/zoetrel\" %f";
}

void TestSetDefault::writesEntryAndDefault() {
    QFETCH(QString, name);
    QFETCH(QString, exec);
    XdgHome home;
    QVERIFY(home.dir.isValid());
    const QString viewer = home.dir.filePath(name);
    QVERIFY(writeText(viewer, "#!/bin/sh\n", true));
    QVERIFY(writeText(home.configDir() + QStringLiteral("/mimeapps.list"),
                      "[Added Associations]\ntext/plain=a.desktop;\n\n"
                      "[Default Applications]\nimage/gif=other.desktop\n"));

    const Result result = runHelper(home, {viewer});
    QCOMPARE(result.exitCode, 0);
    const QString entryPath = home.dataDir() + QStringLiteral("/applications/zoetrel.desktop");
    const QString listPath = home.configDir() + QStringLiteral("/mimeapps.list");
    QVERIFY2(result.out.contains(entryPath) && result.out.contains(listPath),
             qPrintable(result.out));

    const QStringList entry = readText(entryPath).split(QLatin1Char('\n'));
    QVERIFY(entry.contains(exec.replace(QLatin1Char('@'), home.root())));
    QVERIFY(entry.contains(QStringLiteral("MimeType=image/gif;")));
    QCOMPARE(readText(listPath), QStringLiteral("[Added Associations]\ntext/plain=a.desktop;\n\n"
                                                "[Default Applications]\n"
                                                "image/gif=zoetrel.desktop\n"));

    // The desktop's own tools read what was written (xdg-mime only where the Exec line is
    // unquoted: it takes the program as the line's first word).
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (!gio.isEmpty()) {
        QProcess query;
        query.setProcessEnvironment(home.environment());
        query.start(gio, {QStringLiteral("mime"), QStringLiteral("image/gif")});
        QVERIFY(query.waitForFinished(20000));
        const QString answer = QString::fromUtf8(query.readAllStandardOutput());
        QVERIFY2(answer.startsWith(QStringLiteral("Default application for “image/gif”: "
                                                  "zoetrel.desktop")),
                 qPrintable(answer));
    }
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdgMime.isEmpty() && !name.contains(QLatin1Char(' '))) {
        QProcess query;
        query.setProcessEnvironment(home.environment());
        query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                              QStringLiteral("image/gif")});
        QVERIFY(query.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(query.readAllStandardOutput()).trimmed(),
                 QStringLiteral("zoetrel.desktop"));
    }
    const QString validate =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validate.isEmpty()) {
        QProcess check;
        check.start(validate, {entryPath});
        QVERIFY(check.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError()),
                 QString());
        QCOMPARE(check.exitCode(), 0);
    }

    // Run again: refreshed, not duplicated.
    QCOMPARE(runHelper(home, {viewer}).exitCode, 0);
    QCOMPARE(readText(listPath).count(QStringLiteral("image/gif=")), 1);
}

QTEST_GUILESS_MAIN(TestSetDefault)
#include "test_setdefault.moc"

// The SetDefault program against a temporary XDG home: bad paths refused with nothing written, a
// good one gets its desktop entry and the image/gif default with every other line of the list
// kept; system tools never come from PATH; as root, only the viewer installed beside the helper,
// in the local folders.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {
// The ordinary user the helper runs as when the tests run as root: as root it would set the
// default for every user, in the machine's own folders.
constexpr uid_t kUser = 65534;
constexpr gid_t kUserGroup = 65534;

// The effective user ID decides what the tests and the programs they start are allowed to do.
bool runningAsRoot() {
    return ::geteuid() == 0;
}

// The helper's own user: everything below `root` is handed to the ordinary user, except `keep`.
bool giveToUser(const QString& root, const QStringList& keep = {}) {
    if (!runningAsRoot())
        return true;
    QStringList paths{root};
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    for (const QString& path : paths) {
        // lchown() hands over a link itself, so a link that leads out of the test folder does not
        // change the owner of its target.
        if (!keep.contains(path) &&
            ::lchown(QFile::encodeName(path).constData(), kUser, kUserGroup) != 0)
            return false;
    }
    return true;
}

// The helper for one user, against a temporary XDG home.
struct XdgHome {
    QTemporaryDir dir;
    QString root() const { return dir.path(); }
    QString dataDir() const { return dir.filePath(QStringLiteral("user-data")); }
    QString configDir() const { return dir.filePath(QStringLiteral("user-config")); }
    QString listPath() const { return configDir() + QStringLiteral("/mimeapps.list"); }
    QString entryPath() const {
        return dataDir() + QStringLiteral("/applications/zoetrel.desktop");
    }
    QString viewer() const { return dir.filePath(QStringLiteral("apps/zoetrel")); }
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataDir());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
        // /usr/share stays in the search, as shared MIME data usually lives there and the desktop
        // tools queried later need it.
        env.insert(QStringLiteral("XDG_DATA_DIRS"),
                   dir.filePath(QStringLiteral("system-data")) + QStringLiteral(":/usr/share"));
        // Replaces /etc/xdg, so that a default set for the whole machine cannot answer in place of
        // the list under test.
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
    // Stays -1 when the program did not start or did not finish in time, and becomes -2 when it
    // crashed. Neither can be mistaken for an exit code, which is 0 to 255.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs `program` as the ordinary user (dropping root's rights first when the tests have them).
Result runAsUser(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment, const QString& folder) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    if (runningAsRoot()) {
        // The supplementary groups go first, then the group, then the user: once setuid() has run,
        // the process may no longer change the others. The modifier runs in the child between fork
        // and exec, so the test program keeps root's rights for its own checks.
        process.setChildProcessModifier([] {
            // Never go on as root: the helper would write into the machine's folders.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kUserGroup) != 0 || ::setuid(kUser) != 0 ||
                ::geteuid() == 0)
                ::_exit(120);
        });
    }
    process.start(program, arguments);
    Result result;
    // Also false when the program could not be started. The result then keeps -1 and empty texts,
    // and the QProcess destructor kills a program that is still running.
    if (!process.waitForFinished(20000))
        return result;
    // exitCode() means something only after a normal exit, so a crash gets a value of its own.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The current folder is the test folder. A relative path handed to the helper would therefore be
// looked up among the test's own files.
Result runHelper(const XdgHome& home, const QStringList& arguments) {
    return runAsUser(QStringLiteral(SETDEFAULT_PATH), arguments, home.environment(), home.root());
}

QString readText(const QString& path) {
    QFile file(path);
    // The mark carries the path, so a failed comparison shows which file was not there instead of
    // an empty text.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing %1>").arg(path);
    return QString::fromUtf8(file.readAll());
}

// Unlike an empty array, the mark keeps a missing file apart from an empty one. forAllUsers() also
// uses it to record that the machine has no list of its own.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeText(const QString& path, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    file.close();
    // Adds the right to run for the owner only. That is enough because giveToUser() makes the
    // helper's user the owner. The file is closed first, so its bytes are written out before the
    // helper looks at it.
    return !executable || file.setPermissions(file.permissions() | QFile::ExeOwner);
}

// A file that cannot be examined gives 07777, a mode that no row asks for, so the comparison
// fails.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777)
                                                                    : 07777;
}

// Every entry below the folder: its kind, mode, owner and content (a link's target), to show
// that nothing changed. Special files are never opened.
QMap<QString, QByteArray> snapshot(const QString& root) {
    // Keyed by full path and kept sorted by the map, so the order in which the iterator finds
    // things does not matter. Two snapshots can be compared only if they were taken from the same
    // folder.
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray name = QFile::encodeName(path);
        struct stat info {};
        // lstat() describes a link itself and not its target. An entry that cannot be examined is
        // still recorded, so its appearing or vanishing counts as a change.
        if (::lstat(name.constData(), &info) != 0) {
            files.insert(path, "?");
            continue;
        }
        // The octal mode includes the file type: a private regular file of user 65534 starts with
        // "100600 65534 ", followed by its content.
        QByteArray state =
            QByteArray::number(info.st_mode, 8) + ' ' + QByteArray::number(info.st_uid) + ' ';
        if (S_ISLNK(info.st_mode)) {
            char target[4096];
            // readlink() adds no terminating zero, so the length it returns sets the end of the
            // text; a failure gives an empty target.
            const ssize_t length = ::readlink(name.constData(), target, sizeof target);
            state += QByteArray(target, length > 0 ? static_cast<int>(length) : 0);
        } else if (S_ISREG(info.st_mode)) {
            // Opening a FIFO for reading waits until something opens it for writing, so without
            // the check for a regular file the FIFO row would hang here.
            state += readBytes(path);
        }
        files.insert(path, state);
    }
    return files;
}

// The names in a folder, hidden ones and special files included.
QStringList namesIn(const QString& folder) {
    // QDir sorts by name unless told otherwise, so callers list what they expect in that order. A
    // folder that does not exist gives an empty list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// `path` in a form printf(1) turns back into exactly those bytes.
QString printfFormat(const QByteArray& path) {
    QString format;
    for (const char c : path) {
        // char may be signed, and 0xe9 would then be a negative number with the wrong octal
        // digits.
        const auto byte = static_cast<unsigned char>(c);
        // Backslash and percent mean something to printf, so they are escaped like the bytes
        // outside printable ASCII. The escape has three digits in each case, so that a digit after
        // it is not taken as part of it: 0xe9 is 233, written \351, and "caf\xe9/" becomes
        // "caf\351/".
        if (byte < 0x20 || byte >= 0x7f || c == '\\' || c == '%' || c == '\'' || c == '"')
            format += QStringLiteral("\\%1").arg(byte, 3, 8, QLatin1Char('0'));
        else
            format += QLatin1Char(c);
    }
    return format;
}

// Where the tests look for a system tool, whatever PATH says. systemToolNotTakenFromPath() expects
// the helper to have run a tool that is found here.
const char* const kSystemFolders[] = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};

bool hasSystemTool(const char* name) {
    for (const char* folder : kSystemFolders) {
        if (QFileInfo(QString::fromLatin1(folder) + QLatin1Char('/') + QLatin1String(name))
                .isExecutable())
            return true;
    }
    return false;
}
} // namespace

class TestSetDefault : public QObject {
    Q_OBJECT
private slots:
    void refusesBadPaths_data();
    void refusesBadPaths();
    void refusesPathsNoDesktopEntryCanHold_data();
    void refusesPathsNoDesktopEntryCanHold();
    void writesEntryAndDefault_data();
    void writesEntryAndDefault();
    void listThatCannotBeReadChangesNothing_data();
    void listThatCannotBeReadChangesNothing();
    void listKeptAsItWas_data();
    void listKeptAsItWas();
    void userFoldersIgnoreRelativeVariables_data();
    void userFoldersIgnoreRelativeVariables();
    void systemToolNotTakenFromPath_data();
    void systemToolNotTakenFromPath();
    void forAllUsers_data();
    void forAllUsers();
};

// Exit code 2 stands for a wrong number of arguments, 1 for a path that was looked at and refused.
// `message` is only a part of what the helper prints to its error output.
void TestSetDefault::refusesBadPaths_data() {
    QTest::addColumn<QStringList>("arguments"); // "@" stands for the test folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("no argument") << QStringList() << 2 << "Usage";
    QTest::newRow("two arguments") << QStringList{"@/viewer", "x"} << 2 << "Usage";
    // An empty argument still counts as one argument, hence exit code 1 and not the usage message.
    QTest::newRow("empty") << QStringList{""} << 1 << "no viewer path";
    // The test puts an executable "viewer" in the folder the helper starts in, so this name would
    // lead to a usable file. Only its being relative can be the reason for the refusal.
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
    QVERIFY(writeText(home.listPath(), "[Default Applications]\nimage/gif=other.desktop\n"));
    // Before the snapshot: a change of owner made after it would look like something the helper
    // did.
    QVERIFY(giveToUser(home.root()));
    // The rows are built before the temporary folder exists, so its path can be filled in only
    // here.
    for (QString& argument : arguments)
        argument.replace(QLatin1Char('@'), home.root());
    const auto before = snapshot(home.root());

    const Result result = runHelper(home, arguments);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QCOMPARE(result.out, QString());
    // Covers the whole test folder with modes and owners, so a new file or folder anywhere below
    // it fails the test as surely as a changed list.
    QCOMPARE(snapshot(home.root()), before);
}

void TestSetDefault::refusesPathsNoDesktopEntryCanHold_data() {
    QTest::addColumn<QByteArray>("folder"); // the viewer's folder inside the test folder
    QTest::addColumn<QString>("message");
    // Legal in a Linux file name; the viewer itself exists and can run.
    QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9") << R"(caf\xe9/zoetrel' is not valid)";
    // C0 AF spells the slash, 0x2F, in two bytes. UTF-8 allows only the shortest form, so this
    // must fail as invalid and not be read as a slash. The literal is split because the b after it
    // would count as another hex digit.
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                  "b")
                                    << "not valid UTF-8";
    // C2 85 is valid UTF-8 for U+0085, so it passes the decoding step and has to be caught as a
    // control character.
    QTest::newRow("C1 control (next line)") << QByteArray("a\xc2\x85"
                                                          "b")
                                            << "control characters";
}

void TestSetDefault::refusesPathsNoDesktopEntryCanHold() {
    QFETCH(QByteArray, folder);
    QFETCH(QString, message);
    XdgHome home;
    QVERIFY(home.dir.isValid());
    QVERIFY(writeText(home.listPath(), "[Default Applications]\nimage/gif=other.desktop\n"));
    // Joined as bytes and made with system calls, because writeText() takes a QString, which
    // cannot carry such a name.
    const QByteArray viewerFolder = QFile::encodeName(home.root()) + '/' + folder;
    const QByteArray viewer = viewerFolder + "/zoetrel";
    QVERIFY(::mkdir(viewerFolder.constData(), 0755) == 0);
    const int file = ::open(viewer.constData(), O_WRONLY | O_CREAT | O_EXCL, 0755);
    QVERIFY(file >= 0);
    // Ten is the length of the script line with its line feed.
    QVERIFY(::write(file, "#!/bin/sh\n", 10) == 10);
    ::close(file);
    QVERIFY(giveToUser(home.root()));
    // Only the XDG folders: the viewer's own name is one Qt cannot decode.
    const auto before = snapshot(home.configDir());

    // Through the shell: a QString argument cannot carry bytes that are not UTF-8.
    const Result result =
        runAsUser(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral(R"sh(exec "$0" "$(printf "$1")")sh"),
                   QStringLiteral(SETDEFAULT_PATH), printfFormat(viewer)},
                  home.environment(), home.root());
    ::unlink(viewer.constData()); // names Qt cannot decode are names it cannot remove
    ::rmdir(viewerFolder.constData());
    // The checks come after the clean-up because a failing one returns at once, which would leave
    // the oddly named folder behind.
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(message) && result.err.contains("nothing was changed"),
             qPrintable(result.err));
    QCOMPARE(result.out, QString());
    QCOMPARE(snapshot(home.configDir()), before);
    // The test never makes this folder, so its absence shows that the helper refused before it
    // created anything for the entry.
    QVERIFY(!QFileInfo::exists(home.dataDir()));
}

void TestSetDefault::writesEntryAndDefault_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("exec"); // "@" stands for the test folder
    QTest::newRow("plain path") << "apps/zoetrel"
                                << "Exec=@/apps/zoetrel %f";
    // With a blank in it the program's path must be quoted, or the Exec line would be read as a
    // program and an argument. The %f stays outside, as field codes do not belong inside quotes.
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
    // The list starts with another program as the default. Our ID must take its place on the same
    // line, while the other group and the blank line stay.
    QVERIFY(writeText(home.configDir() + QStringLiteral("/mimeapps.list"),
                      "[Added Associations]\ntext/plain=a.desktop;\n\n"
                      "[Default Applications]\nimage/gif=other.desktop\n"));
    QVERIFY(giveToUser(home.root()));

    const Result result = runHelper(home, {viewer});
    QCOMPARE(result.exitCode, 0);
    const QString entryPath = home.dataDir() + QStringLiteral("/applications/zoetrel.desktop");
    const QString listPath = home.configDir() + QStringLiteral("/mimeapps.list");
    // The helper must tell the user which two files it wrote.
    QVERIFY2(result.out.contains(entryPath) && result.out.contains(listPath),
             qPrintable(result.out));

    // Split into lines so that contains() compares whole lines; an Exec line with anything before
    // or after the expected text does not match.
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
        // The same variables as the helper had, so the tool reads the test's list and entry and
        // not those of the person running the tests.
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
        // Both streams must be empty, so a mere warning or hint about the entry fails the test as
        // well.
        QCOMPARE(QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError()),
                 QString());
        QCOMPARE(check.exitCode(), 0);
    }

    // Run again: refreshed, not duplicated.
    QCOMPARE(runHelper(home, {viewer}).exitCode, 0);
    // Counted with the equals sign, so that the lines which set the type are counted: the second
    // run must have replaced the line of the first.
    QCOMPARE(readText(listPath).count(QStringLiteral("image/gif=")), 1);
}

void TestSetDefault::listThatCannotBeReadChangesNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("no permission") << "unreadable";
    QTest::newRow("a FIFO") << "fifo"; // must not hang either
    QTest::newRow("a folder") << "folder";
}

// The helper has to read the list before it writes anything. If it wrote the desktop entry first,
// the failure would come too late and leave half the work behind.
void TestSetDefault::listThatCannotBeReadChangesNothing() {
    QFETCH(QString, kind);
    XdgHome home;
    QVERIFY(home.dir.isValid());
    const QString viewer = home.viewer();
    QVERIFY(writeText(viewer, "#!/bin/sh\n", true));
    QVERIFY(QDir().mkpath(home.configDir()));
    const QByteArray list = QFile::encodeName(home.listPath());
    QStringList keep;
    if (kind == QLatin1String("unreadable")) {
        // As left by a program run with sudo: root's, 0600; or the user's own, unreadable.
        QVERIFY(writeText(home.listPath(), "[Default Applications]\ntext/plain=mine.desktop\n"));
        // As root, mode 0600 is enough, since the helper runs as another user and `keep` leaves
        // the file root's. Otherwise tests and helper are the same user, and only a mode without
        // any rights keeps that user out.
        QVERIFY(::chmod(list.constData(), runningAsRoot() ? 0600 : 0) == 0);
        keep << home.listPath();
    } else if (kind == QLatin1String("fifo")) {
        // A helper that simply opened this would wait for a writer. The time limit in runAsUser()
        // would then give -1 instead of the expected 3.
        QVERIFY(::mkfifo(list.constData(), 0644) == 0);
    } else {
        QVERIFY(QDir().mkpath(home.listPath()));
    }
    QVERIFY(giveToUser(home.root(), keep));
    // If the tests themselves may not read the list, both snapshots hold the "<missing>" mark in
    // place of its content; its mode and owner are still compared.
    const auto before = snapshot(home.root());

    const Result result = runHelper(home, {viewer});
    QCOMPARE(result.exitCode, 3);
    // Naming the file matters here, because it is the user who has to put it right.
    QVERIFY2(result.err.contains(QStringLiteral("cannot read ") + home.listPath()) &&
                 result.err.contains(QStringLiteral("nothing was changed")),
             qPrintable(result.err));
    QCOMPARE(snapshot(home.root()), before); // not even the desktop entry
}

void TestSetDefault::listKeptAsItWas_data() {
    QTest::addColumn<QString>("link"); // how the list is reached: "" (no link), or its link text
    QTest::addColumn<int>("mode");     // of the list, or of a new one
    QTest::addColumn<QByteArray>("before"); // "" for no list at all
    QTest::addColumn<QByteArray>("after");
    // Gathers what a careless rewrite would lose: CRLF line ends, blanks around an equals sign, a
    // byte that is not UTF-8 and a last line without a line break. The default to be replaced
    // stands in the middle.
    const QByteArray other = "# mine\r\n[Added Associations]\r\ntext/plain=a.desktop;\r\n\r\n"
                             "[Default Applications]\r\nimage/png = b.desktop\r\n"
                             "image/gif=old.desktop\r\n\r\n[Removed Associations]\r\n"
                             "x/\xe9=c.desktop";
    // The same bytes as `other` except for the image/gif value, whose line keeps its CRLF ending.
    const QByteArray ours = "# mine\r\n[Added Associations]\r\ntext/plain=a.desktop;\r\n\r\n"
                            "[Default Applications]\r\nimage/png = b.desktop\r\n"
                            "image/gif=zoetrel.desktop\r\n\r\n[Removed Associations]\r\n"
                            "x/\xe9=c.desktop";
    QTest::newRow("private list stays private") << "" << 0600 << other << ours;
    QTest::newRow("group-readable list stays so") << "" << 0640 << other << ours;
    // There is no old list to take the mode or the line ends from: a new one is expected with 0644
    // and plain line feeds.
    QTest::newRow("new list") << "" << 0644 << QByteArray()
                              << QByteArray("[Default Applications]\nimage/gif=zoetrel.desktop\n");
    QTest::newRow("link to a dotfile folder")
        << "@/dotfiles/mimeapps.list" << 0600 << other << ours;
    // Read from the folder that holds the link, user-config, so it leads to dotfiles in the test
    // folder. Read from the helper's current folder it would point outside.
    QTest::newRow("relative link") << "../dotfiles/mimeapps.list" << 0644 << other << ours;
    // Two steps: the list's path links to dotfiles/link, which in turn links to mimeapps.list
    // beside it. Both links must survive.
    QTest::newRow("link to a link") << "@/dotfiles/link" << 0644 << other << ours;
    // The link leads to nothing yet. The new list must be made at its target, not in place of the
    // link.
    QTest::newRow("link to a list not made yet")
        << "../dotfiles/mimeapps.list" << 0644 << QByteArray()
        << QByteArray("[Default Applications]\nimage/gif=zoetrel.desktop\n");
}

void TestSetDefault::listKeptAsItWas() {
    QFETCH(QString, link);
    QFETCH(int, mode);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    XdgHome home;
    QVERIFY(home.dir.isValid());
    const QString viewer = home.viewer();
    QVERIFY(writeText(viewer, "#!/bin/sh\n", true));
    QVERIFY(QDir().mkpath(home.configDir()));
    const QString dotfiles = home.dir.filePath(QStringLiteral("dotfiles"));
    QVERIFY(QDir().mkpath(dotfiles));
    link.replace(QLatin1Char('@'), home.root());
    // Where the bytes really live. Content and mode are checked here, while the link checks below
    // use listPath().
    const QString file = link.isEmpty() ? home.listPath() : dotfiles + "/mimeapps.list";
    if (!before.isEmpty()) {
        QVERIFY(writeText(file, before));
        // Set outright, because the mode writeText() leaves depends on the umask. For a list not
        // made yet `mode` is only checked afterwards.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), static_cast<mode_t>(mode)) == 0);
    }
    if (!link.isEmpty()) {
        // The link is made even when its target does not exist; the row for a list not made yet
        // needs just that.
        QVERIFY(QFile::link(link, home.listPath()));
        if (link.endsWith(QLatin1String("/link")))
            QVERIFY(QFile::link(QStringLiteral("mimeapps.list"), dotfiles + "/link"));
    }
    QVERIFY(giveToUser(home.root()));

    const Result result = runHelper(home, {viewer});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readBytes(file), after);
    QCOMPARE(modeOf(file), static_cast<mode_t>(mode));
    // The link is still the same link, and no temporary file is left behind anywhere.
    QCOMPARE(QFile::symLinkTarget(home.listPath()).isEmpty(), link.isEmpty());
    if (!link.isEmpty()) {
        // symLinkTarget() gives a full path, so it could not tell "../dotfiles/mimeapps.list" from
        // the same link rewritten in full. readlink() returns the text as stored.
        char target[4096];
        const ssize_t length =
            ::readlink(QFile::encodeName(home.listPath()).constData(), target, sizeof target);
        QCOMPARE(QFile::decodeName(QByteArray(target, length > 0 ? int(length) : 0)), link);
    }
    QCOMPARE(namesIn(home.configDir()), QStringList{QStringLiteral("mimeapps.list")});
    // Built in the order namesIn() returns, "link" before "mimeapps.list". Without a link the
    // folder must still be empty.
    QStringList dotfilesNames;
    if (link.endsWith(QLatin1String("/link")))
        dotfilesNames << QStringLiteral("link");
    if (!link.isEmpty())
        dotfilesNames << QStringLiteral("mimeapps.list");
    QCOMPARE(namesIn(dotfiles), dotfilesNames);
}

void TestSetDefault::userFoldersIgnoreRelativeVariables_data() {
    QTest::addColumn<QString>("home"); // "@" stands for the test folder
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<int>("exitCode");
    // The XDG rules say that a relative path in these variables is to be ignored. The helper must
    // then use .local/share and .config below HOME, as if neither were set.
    QTest::newRow("relative XDG homes: the defaults below HOME") << "@/home"
                                                                 << "data"
                                                                 << "config" << 0;
    // With both XDG variables unset, HOME is the only source for the folders; as it is relative
    // too, nothing is left to write to and the helper must fail.
    QTest::newRow("relative HOME") << "home"
                                   << ""
                                   << "" << 3;
}

void TestSetDefault::userFoldersIgnoreRelativeVariables() {
    QFETCH(QString, home);
    QFETCH(QString, dataHome);
    QFETCH(QString, configHome);
    QFETCH(int, exitCode);
    XdgHome folders;
    QVERIFY(folders.dir.isValid());
    const QString viewer = folders.viewer();
    QVERIFY(writeText(viewer, "#!/bin/sh\n", true));
    // An empty folder for the helper to start in: "data", "config" or "home", if taken as relative
    // paths, would appear here.
    const QString current = folders.dir.filePath(QStringLiteral("current"));
    QVERIFY(QDir().mkpath(current));
    QVERIFY(giveToUser(folders.root()));
    QProcessEnvironment env = folders.environment();
    // replace() changes `home` itself, so the checks at the end can use it as the full path.
    env.insert(QStringLiteral("HOME"), home.replace(QLatin1Char('@'), folders.root()));
    for (const auto& [name, value] :
         {std::pair{"XDG_DATA_HOME", dataHome}, std::pair{"XDG_CONFIG_HOME", configHome}}) {
        // An empty column means that the variable is not set at all, which is not the same as set
        // to nothing.
        if (value.isEmpty())
            env.remove(QLatin1String(name));
        else
            env.insert(QLatin1String(name), value);
    }

    const Result result = runAsUser(QStringLiteral(SETDEFAULT_PATH), {viewer}, env, current);
    QCOMPARE(result.exitCode, exitCode);
    // Nothing lands below the current folder.
    QCOMPARE(namesIn(current), QStringList());
    if (exitCode == 0) {
        // The test never makes the home folder, so the helper must also create the missing folders
        // on the way.
        QVERIFY(QFileInfo::exists(home + "/.local/share/applications/zoetrel.desktop"));
        QVERIFY(readText(home + "/.config/mimeapps.list").contains("image/gif=zoetrel.desktop"));
    } else {
        QVERIFY2(result.err.contains("HOME is not a full path"), qPrintable(result.err));
    }
}

// The helper starts in the test folder, so ".", an empty entry and "bin" each lead to an impostor
// there or just below. The system folders come later in those rows, so an ordinary search would
// find the impostor first.
void TestSetDefault::systemToolNotTakenFromPath_data() {
    QTest::addColumn<QString>("path"); // "@" stands for the test folder
    QTest::newRow("current folder") << ".:/usr/bin:/bin";
    // An empty entry in PATH stands for the current folder.
    QTest::newRow("empty entry") << ":/usr/bin:/bin";
    // No folder to search at all: the helper must still succeed and, where the system has the
    // tool, still run it.
    QTest::newRow("empty PATH") << "";
    QTest::newRow("relative folder") << "bin:/usr/bin:/bin";
    QTest::newRow("a full path, not a system folder") << "@/tools:/usr/bin:/bin";
}

void TestSetDefault::systemToolNotTakenFromPath() {
    QFETCH(QString, path);
    XdgHome home;
    QVERIFY(home.dir.isValid());
    const QString viewer = home.viewer();
    QVERIFY(writeText(viewer, "#!/bin/sh\n", true));
    // The same impostor everywhere PATH could lead: the test folder, its bin/ and tools/.
    const QString marker = home.dir.filePath(QStringLiteral("impostor ran"));
    for (const char* folder : {"", "/bin", "/tools"})
        QVERIFY(writeText(home.root() + QLatin1String(folder) +
                              QStringLiteral("/update-desktop-database"),
                          "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n", true));
    QVERIFY(giveToUser(home.root()));
    QProcessEnvironment env = home.environment();
    env.insert(QStringLiteral("PATH"), path.replace(QLatin1Char('@'), home.root()));

    const Result result = runAsUser(QStringLiteral(SETDEFAULT_PATH), {viewer}, env, home.root());
    // Holds whether or not the machine has the tool: without it the default is still set.
    QCOMPARE(result.exitCode, 0);
    QVERIFY(!QFileInfo::exists(marker));
    // Without this part a helper that never ran any tool would pass too.
    if (hasSystemTool("update-desktop-database")) {
        // The real one ran, from a system folder.
        QVERIFY2(result.out.contains("Refreshed the MIME cache"), qPrintable(result.out));
        QVERIFY(QFileInfo::exists(home.dataDir() + QStringLiteral("/applications/mimeinfo.cache")));
    }
}

void TestSetDefault::forAllUsers_data() {
    // "@" stands for the test folder, "<bin>" for the program folder of the prefix the helper is
    // installed in (below the test folder).
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<QString>("state"); // how the installed viewer or its folder is changed
    QTest::addColumn<QString>("dataDirs");
    QTest::addColumn<QString>("configDirs");
    QTest::addColumn<QString>("refusal"); // part of the reason; "" when accepted
    QTest::addColumn<QString>("exec");    // the viewer's real path, when accepted
    // Serves both as the path handed to the helper and as the path expected in the Exec line.
    const QString installed = QStringLiteral("@/prefix/<bin>/zoetrel");
    QTest::newRow("the viewer installed beside the helper") << installed << ""
                                                            << ""
                                                            << ""
                                                            << "" << installed;
    // links/zoetrel is a link to the installed viewer. It is accepted, but the entry must name the
    // target and not the link.
    QTest::newRow("through a link: its real path") << "@/links/zoetrel"
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << "" << installed;
    // links is a real folder, so ".." leads back to the test folder, and the whole path resolves
    // to the installed viewer.
    QTest::newRow("dot-dot: its real path") << "@/links/../prefix/./<bin>/zoetrel"
                                            << ""
                                            << ""
                                            << ""
                                            << "" << installed;
    // The folder gets mode 01777. The sticky bit lets only a file's owner, the folder's owner or
    // root rename or remove the file, so the viewer stays in place although anyone may add files.
    // Compare the open folder below, which is refused.
    QTest::newRow("in a sticky folder") << installed << "sticky folder"
                                        << ""
                                        << ""
                                        << "" << installed;
    // With /usr/share first, a helper that took the first folder listed would write where packages
    // put their entries. The entry must still go to /usr/local/share.
    QTest::newRow("package's folder first in XDG_DATA_DIRS") << installed << ""
                                                             << "/usr/share:/usr/local/share"
                                                             << "/etc/xdg"
                                                             << "" << installed;
    // Relative folders would lead below the current folder, which the test requires to stay empty.
    QTest::newRow("relative XDG_DATA_DIRS and XDG_CONFIG_DIRS") << installed << ""
                                                                << "share:."
                                                                << "."
                                                                << "" << installed;
    QTest::newRow("owned by a user") << installed << "owned by a user"
                                     << ""
                                     << ""
                                     << "not owned by root"
                                     << "";
    QTest::newRow("writable by its group") << installed << "writable by its group"
                                           << ""
                                           << ""
                                           << "writable by users other than root"
                                           << "";
    QTest::newRow("writable by others") << installed << "writable by others"
                                        << ""
                                        << ""
                                        << "writable by users other than root"
                                        << "";
    // The viewer itself is root's with mode 0755; the reason lies in its folder, mode 0777, where
    // any user may rename the file and put another in its place.
    QTest::newRow("in a folder anyone can change") << installed << "open folder"
                                                   << ""
                                                   << ""
                                                   << "its folder"
                                                   << "";
    // Owner, mode and name are all in order, so its place is the only ground for the refusal.
    QTest::newRow("root's copy of a shell, named zoetrel, elsewhere")
        << "@/opt/zoetrel"
        << ""
        << ""
        << ""
        << "as root only the viewer installed beside this helper, @/prefix/<bin>/zoetrel, can "
           "be made the default"
        << "";
    QTest::newRow("another program") << "/bin/sh"
                                     << ""
                                     << ""
                                     << ""
                                     << "is not named zoetrel"
                                     << "";
    // The link has the right name, but the name is judged on the real path, which is that of the
    // shell.
    QTest::newRow("another program, named zoetrel by a link") << "@/fake/zoetrel"
                                                              << ""
                                                              << ""
                                                              << ""
                                                              << "is not named zoetrel"
                                                              << "";
    // The link's own path is plain ASCII. The refusal shows that the check is made on the path
    // after links are resolved, the one the entry would hold.
    QTest::newRow("a link to a real path no desktop entry can hold")
        << "@/latin/zoetrel"
        << ""
        << ""
        << ""
        << R"(caf\xe9/zoetrel' is not valid UTF-8)"
        << "";
    QTest::newRow("another name") << "@/named/gifviewer"
                                  << ""
                                  << ""
                                  << ""
                                  << "is not named zoetrel"
                                  << "";
}

// As root, for every user, in a private mount namespace whose /usr/share/applications,
// /usr/local/share and /etc/xdg are folders of the test: the machine's own are never written.
// The helper runs from a copy installed in a prefix below the test folder, beside its viewer.
void TestSetDefault::forAllUsers() {
    QFETCH(QString, viewer);
    QFETCH(QString, state);
    QFETCH(QString, dataDirs);
    QFETCH(QString, configDirs);
    QFETCH(QString, refusal);
    QFETCH(QString, exec);
    // Mounting folders and giving files to another user both need root's rights.
    if (!runningAsRoot())
        QSKIP("needs root");
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    // A folder can be mounted only over one that exists. The trial run matters because unshare may
    // be installed and still not be permitted, in a container for example.
    if (unshare.isEmpty() || !QFileInfo(QStringLiteral("/usr/share/applications")).isDir() ||
        !QFileInfo(QStringLiteral("/etc/xdg")).isDir() ||
        QProcess::execute(unshare, {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                    QStringLiteral("private"), QStringLiteral("/bin/true")}) != 0)
        QSKIP("no private mount namespace here");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The helper writes real paths, so the expected ones must not begin with a temporary folder
    // that is itself reached through a link.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    // The text is taken by value, so replacing the marks leaves the row's own string as it was.
    const auto expand = [&root](QString text) {
        return text.replace(QLatin1Char('@'), root)
            .replace(QStringLiteral("<bin>"), QStringLiteral(SETDEFAULT_BINDIR));
    };
    QDir folder(root);
    // The first three are mounted over the machine's folders later; "current" is where the helper
    // starts.
    for (const char* name : {"usr-share-apps", "usr-local-share", "etc-xdg", "current", "opt",
                             "links", "named", "fake"})
        QVERIFY(folder.mkdir(QLatin1String(name)));
    // The mode comes from chmod(), so the umask has no say in it. filePath() returns a full path
    // unchanged, so this takes both full names and names relative to the test folder.
    const auto place = [&](const QString& name, mode_t mode) {
        const QString path = folder.filePath(name);
        return QDir().mkpath(QFileInfo(path).path()) && writeText(path, "#!/bin/sh\n") &&
               ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    };
    const QString helper =
        folder.filePath(QStringLiteral("prefix/" SETDEFAULT_HELPERDIR "/SetDefault"));
    QVERIFY(QDir().mkpath(QFileInfo(helper).path()));
    // The helper judges the viewer by the place it is installed in itself, so the built program
    // has to be copied into the prefix.
    QVERIFY(QFile::copy(QStringLiteral(SETDEFAULT_PATH), helper));
    QVERIFY(::chmod(QFile::encodeName(helper).constData(), 0755) == 0);
    const QString bin = folder.filePath(QStringLiteral("prefix/" SETDEFAULT_BINDIR));
    const QByteArray installed = QFile::encodeName(bin + QStringLiteral("/zoetrel"));
    QVERIFY(place(bin + QStringLiteral("/zoetrel"), 0755));
    // Each state changes one thing about a viewer that is otherwise root's, with mode 0755, in the
    // prefix's program folder. A state name that none of the branches knows fails the test instead
    // of passing as unchanged.
    if (state == QLatin1String("owned by a user"))
        QVERIFY(::chown(installed.constData(), kUser, kUserGroup) == 0);
    else if (state == QLatin1String("writable by its group"))
        QVERIFY(::chmod(installed.constData(), 0775) == 0);
    else if (state == QLatin1String("writable by others"))
        QVERIFY(::chmod(installed.constData(), 0757) == 0);
    else if (state == QLatin1String("open folder"))
        QVERIFY(::chmod(QFile::encodeName(bin).constData(), 0777) == 0);
    else if (state == QLatin1String("sticky folder"))
        QVERIFY(::chmod(QFile::encodeName(bin).constData(), 01777) == 0);
    else
        QVERIFY2(state.isEmpty(), qPrintable(state));
    // Root's own program, named as the viewer, but not the one installed with the helper.
    QVERIFY(QFile::copy(QStringLiteral("/bin/sh"), folder.filePath("opt/zoetrel")));
    // QFile::copy() carries over the source's permissions; setting them makes sure that this file
    // would pass the checks on mode.
    QVERIFY(::chmod(QFile::encodeName(folder.filePath("opt/zoetrel")).constData(), 0755) == 0);
    QVERIFY(place(QStringLiteral("named/gifviewer"), 0755));
    QVERIFY(QFile::link(QStringLiteral("../prefix/" SETDEFAULT_BINDIR "/zoetrel"),
                        folder.filePath("links/zoetrel")));
    QVERIFY(QFile::link(QStringLiteral("/bin/sh"), folder.filePath("fake/zoetrel")));
    // A real path that is not UTF-8 (made by bytes, removed by bytes: Qt cannot decode it).
    const QByteArray latin = QFile::encodeName(root) + "/caf\xe9";
    QVERIFY(::mkdir(latin.constData(), 0755) == 0);
    const int latinViewer = ::open((latin + "/zoetrel").constData(), O_WRONLY | O_CREAT, 0755);
    QVERIFY(latinViewer >= 0);
    ::close(latinViewer);
    // Runs on every way out from here, a failing check included. It is declared after `dir`, so it
    // is destroyed first and the folder is gone before QTemporaryDir removes the rest.
    const auto removeLatin = qScopeGuard([&] {
        ::unlink((latin + "/zoetrel").constData());
        ::rmdir(latin.constData());
    });
    QVERIFY(folder.mkdir(QStringLiteral("latin")));
    QVERIFY(::symlink("../caf\xe9/zoetrel",
                      QFile::encodeName(folder.filePath("latin/zoetrel")).constData()) == 0);
    // A default for another type is already there, so the result shows whether our line is added
    // to the existing group.
    QVERIFY(writeText(folder.filePath("etc-xdg/mimeapps.list"),
                      "[Default Applications]\ntext/plain=x.desktop\n"));
    // Taken once the whole test folder is set up; a refusal must leave it exactly like this.
    const auto before = snapshot(root);
    // The machine's own files that the helper would write, which must come out as they went in
    // (no package writes these, so other work on the machine cannot disturb the comparison).
    const auto machine = [] {
        const QString local = QStringLiteral("/usr/local/share/applications");
        auto state = snapshot(local);
        // snapshot() lists only what lies below a folder, so a folder that is missing and one that
        // is empty would look alike without this entry.
        state.insert(local, QFileInfo::exists(local) ? "folder" : "none");
        state.insert(QStringLiteral("/etc/xdg/mimeapps.list"),
                     readBytes(QStringLiteral("/etc/xdg/mimeapps.list")));
        return state;
    };
    const auto machineBefore = machine();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An empty column removes the variable, so that the helper uses its own default and not what
    // the tests happened to be started with.
    for (const auto& [name, value] :
         {std::pair{"XDG_DATA_DIRS", dataDirs}, std::pair{"XDG_CONFIG_DIRS", configDirs}}) {
        if (value.isEmpty())
            env.remove(QLatin1String(name));
        else
            env.insert(QLatin1String(name), value);
    }
    QProcess process;
    process.setProcessEnvironment(env);
    // "sh" becomes $0, so $1 is the test folder, $2 the helper and $3 the viewer. Private
    // propagation keeps the mounts inside the new namespace, and they vanish with it. Exit code 97
    // means that a mount or the change of folder failed. After exec the exit code is the helper's
    // own.
    process.start(unshare,
                  {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                   QStringLiteral("private"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                   QStringLiteral(R"(mount --bind "$1/usr-share-apps" /usr/share/applications &&
mount --bind "$1/usr-local-share" /usr/local/share && mount --bind "$1/etc-xdg" /etc/xdg &&
cd "$1/current" || exit 97
exec "$2" "$3")"),
                   QStringLiteral("sh"), root, helper, expand(viewer)});
    QVERIFY(process.waitForFinished(20000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Checked first, so that a failed set-up is not taken for the helper's answer.
    QVERIFY2(process.exitCode() != 97, qPrintable(err));
    // Before the two outcomes part, so it holds for accepted and refused viewers alike.
    QCOMPARE(machine(), machineBefore);

    if (!refusal.isEmpty()) {
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(err.contains(QStringLiteral("cannot be the default for all users")) &&
                     err.contains(expand(refusal)) &&
                     err.contains(QStringLiteral("nothing was changed")),
                 qPrintable(err));
        // The mounted folders are part of this tree, so it shows that neither the entry nor the
        // list was written for any user.
        QCOMPARE(snapshot(root), before);
        return;
    }
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(out.contains(QStringLiteral("(all users)")), qPrintable(out));
    // What the helper wrote to /usr/local/share inside the namespace lies in this folder of the
    // test, where it can be read after the mounts are gone.
    const QStringList entry =
        readText(folder.filePath("usr-local-share/applications/zoetrel.desktop"))
            .split(QLatin1Char('\n'));
    QVERIFY2(entry.contains(QStringLiteral("Exec=") + expand(exec) + QStringLiteral(" %f")),
             qPrintable(entry.join(QLatin1Char('\n'))));
    // The list had no image/gif line, so one is added at the end of the group and the line before
    // it is kept.
    QCOMPARE(readBytes(folder.filePath("etc-xdg/mimeapps.list")),
             QByteArray("[Default Applications]\ntext/plain=x.desktop\n"
                        "image/gif=zoetrel.desktop\n"));
    // The package's folder and the current folder are left alone.
    const auto after = snapshot(root);
    for (const char* untouched : {"usr-share-apps", "current"}) {
        const QString prefix = folder.filePath(QLatin1String(untouched));
        // Both folders were made empty, so any path below them is new. The added slash keeps the
        // folder's own entry from matching.
        for (auto it = after.begin(); it != after.end(); ++it)
            QVERIFY2(!it.key().startsWith(prefix + QLatin1Char('/')), qPrintable(it.key()));
    }
}

QTEST_GUILESS_MAIN(TestSetDefault)
#include "test_setdefault.moc"

// The package's removal script against a scratch root (DPKG_ROOT): the default for all users that
// the helper made goes, and only that: the desktop entry when it runs the packaged viewer, our
// desktop ID from the image/gif default and the local MIME cache; every other line, group and
// file stays as it was.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Run as root, the script runs as this ordinary user, so that it cannot change the machine's own
// files even if it ignored DPKG_ROOT.
constexpr uid_t kUser = 65534;
constexpr gid_t kUserGroup = 65534;

// Appended to the scratch root, so each begins with a slash. filesBelow() returns names in this
// same form, which lets the test take kEntry out of its list by plain comparison.
const char* const kList = "/etc/xdg/mimeapps.list";
const char* const kEntry = "/usr/local/share/applications/zoetrel.desktop";
const char* const kCache = "/usr/local/share/applications/mimeinfo.cache";

// What the helper writes for the packaged viewer; another viewer's entry by the same name.
const QByteArray kOurEntry = "[Desktop Entry]\nType=Application\nName=Zoetrel\n"
                             "Exec=/usr/bin/zoetrel %f\nMimeType=image/gif;\n";
// Shares the Name and MimeType of kOurEntry, so the Exec line alone tells the two apart. With this
// one in place the script must leave the entry, the list and the cache as they are.
const QByteArray kOtherEntry = "[Desktop Entry]\nType=Application\nName=Zoetrel\n"
                               "Exec=/usr/local/bin/zoetrel %f\nMimeType=image/gif;\n";
const QByteArray kCacheBefore = "[MIME Cache]\nimage/gif=other.desktop;zoetrel.desktop;\n"
                                "image/png=zoetrel.desktop;\n";
// Only the image/gif line loses our ID. The image/png line still names it, which shows that the
// edit is held to one MIME type.
const QByteArray kCacheAfter =
    "[MIME Cache]\nimage/gif=other.desktop;\nimage/png=zoetrel.desktop;\n";

// A missing file reads as an empty array, and Qt compares null and empty arrays as equal. The row
// without a list relies on this; filesBelow() is what shows that no file was made.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent folders are made first, since a fresh scratch root has neither /etc/xdg nor
// /usr/local/share/applications.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every file and link below `root`, by its path from there.
QStringList filesBelow(const QString& root) {
    QStringList names;
    // Hidden takes in dot files and System takes in broken links and special files, so a leftover
    // of either kind shows in the comparison. Folders themselves are not listed.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << it.next().mid(root.size());
    // QDirIterator promises no order; sorting makes the lists from before and after comparable.
    names.sort();
    return names;
}

// Needs root's rights. It must run after the last file is written: anything made later would stay
// root's, and the script, running as kUser, could not change it.
bool giveToUser(const QString& root) {
    QStringList paths{root};
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    for (const QString& path : paths) {
        // lchown() changes a link itself and does not follow it; the linked list's target is
        // reached on its own path.
        if (::lchown(QFile::encodeName(path).constData(), kUser, kUserGroup) != 0)
            return false;
    }
    return true;
}
} // namespace

class TestPackageRemoval : public QObject {
    Q_OBJECT
private slots:
    void takesOutOnlyOurDefault_data();
    void takesOutOnlyOurDefault();
};

// The rows hold the expected list only. What becomes of the desktop entry and the cache is worked
// out in the test from `action` and `entry`.
void TestPackageRemoval::takesOutOnlyOurDefault_data() {
    QTest::addColumn<QString>("action");    // the script's first argument
    QTest::addColumn<QString>("entry");     // the local desktop entry: "ours", "another", "none"
    QTest::addColumn<bool>("linked");       // mimeapps.list is a link to a file elsewhere
    QTest::addColumn<QByteArray>("before"); // null: no mimeapps.list
    QTest::addColumn<QByteArray>("after");

    const QByteArray ours = "[Default Applications]\nimage/gif=zoetrel.desktop\n";
    // The group's header stays even when its last line goes.
    const QByteArray emptied = "[Default Applications]\n";
    QTest::newRow("ours alone") << "purge"
                                << "ours" << false << ours << emptied;
    QTest::newRow("removed, not purged") << "remove"
                                         << "ours" << false << ours << emptied;
    QTest::newRow("upgraded: nothing goes") << "upgrade"
                                            << "ours" << false << ours << ours;
    QTest::newRow("no local entry: the default named the package's")
        << "purge"
        << "none" << false << ours << emptied;
    QTest::newRow("another viewer's local entry by our name: all stays")
        << "purge"
        << "another" << false << ours << ours;
    QTest::newRow("ours first in a list")
        << "purge"
        << "ours" << false
        << QByteArray("[Default Applications]\nimage/gif=zoetrel.desktop;other.desktop;\n")
        << QByteArray("[Default Applications]\nimage/gif=other.desktop;\n");
    // The separator and the blank before our ID go with it, while the blanks around the equals
    // sign stay.
    QTest::newRow("ours last in a list, with blanks")
        << "purge"
        << "ours" << false
        << QByteArray("[Default Applications]\nimage/gif = other.desktop; zoetrel.desktop\n")
        << QByteArray("[Default Applications]\nimage/gif = other.desktop\n");
    QTest::newRow("another program's default only")
        << "purge"
        << "ours" << false
        << QByteArray("[Default Applications]\nimage/gif=other.desktop\n"
                      "image/png=zoetrel.desktop\n")
        << QByteArray("[Default Applications]\nimage/gif=other.desktop\n"
                      "image/png=zoetrel.desktop\n");
    // The same image/gif line stands in three groups; it goes from [Default Applications] alone,
    // without disturbing the comment or the blank lines.
    QTest::newRow("other groups untouched")
        << "purge"
        << "ours" << false
        << QByteArray("# kept\n[Added Associations]\nimage/gif=zoetrel.desktop;\n\n"
                      "[Default Applications]\nimage/png=x.desktop\nimage/gif=zoetrel.desktop\n"
                      "text/plain=y.desktop\n\n[Removed Associations]\nimage/gif=zoetrel.desktop\n")
        << QByteArray(
               "# kept\n[Added Associations]\nimage/gif=zoetrel.desktop;\n\n"
               "[Default Applications]\nimage/png=x.desktop\n"
               "text/plain=y.desktop\n\n[Removed Associations]\nimage/gif=zoetrel.desktop\n");
    // Two things must hold here: the shortened line keeps its carriage return, and the last line
    // does not gain a line break.
    QTest::newRow("CRLF lines, no last line break")
        << "purge"
        << "ours" << false
        << QByteArray("[Default Applications]\r\nimage/gif=zoetrel.desktop;a.desktop\r\n"
                      "image/png=b.desktop")
        << QByteArray("[Default Applications]\r\nimage/gif=a.desktop\r\nimage/png=b.desktop");
    QTest::newRow("a list behind a link: edited where it lives")
        << "purge"
        << "ours" << true << ours << emptied;
    // QByteArray() is null, not just empty; the test asks isNull() to decide whether to write a
    // list at all.
    QTest::newRow("no list: none made") << "purge"
                                        << "ours" << false << QByteArray() << QByteArray();
}

void TestPackageRemoval::takesOutOnlyOurDefault() {
    QFETCH(QString, action);
    QFETCH(QString, entry);
    QFETCH(bool, linked);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    const QString list = root + QLatin1String(kList);
    // Where a linked list lives: a dotfile manager's folder, say.
    const QString listFile = linked ? root + QStringLiteral("/kept/mimeapps.list") : list;
    if (!before.isNull()) {
        QVERIFY(writeBytes(listFile, before));
        // Set to 0640 outright, because the mode of a new file depends on the umask. The last
        // check expects this mode after the edit too.
        QVERIFY(QFile::setPermissions(listFile,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        // A relative link is read from its own folder: two steps up from etc/xdg is the scratch
        // root, then down into kept.
        if (linked)
            QVERIFY(QDir().mkpath(root + QStringLiteral("/etc/xdg")) &&
                    QFile::link(QStringLiteral("../../kept/mimeapps.list"), list));
    }
    if (entry != QLatin1String("none"))
        QVERIFY(writeBytes(root + QLatin1String(kEntry),
                           entry == QLatin1String("ours") ? kOurEntry : kOtherEntry));
    QVERIFY(writeBytes(root + QLatin1String(kCache), kCacheBefore));
    const QStringList filesBefore = filesBelow(root);
    const bool root_user = ::geteuid() == 0;
    if (root_user)
        QVERIFY(giveToUser(root));

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DPKG_ROOT"), root);
    process.setProcessEnvironment(env);
    // A file the script made by a relative name would land in the scratch root and show up in
    // filesBelow().
    process.setWorkingDirectory(root);
    if (root_user) {
        // Groups first, then the group, then the user: after setuid() the process has no right
        // left to change the others. This runs in the child between fork and exec, so the test
        // itself stays root; exit code 120 then fails the check below.
        process.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kUserGroup) != 0 || ::setuid(kUser) != 0 ||
                ::geteuid() == 0)
                ::_exit(120);
        });
    }
    // /bin/sh, as dpkg runs it: on Debian a POSIX shell without bash's extensions.
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral(POSTRM_PATH), action});
    QVERIFY(process.waitForFinished(20000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, qPrintable(err));
    // Success must also be silent, for example when there is no list to edit.
    QCOMPARE(err, QString());

    // `ours` tells whether the entry file is deleted, `goes` whether our ID leaves the cache. They
    // differ when there is no local entry: on purge `ours` is false and `goes` is true.
    const bool ours = entry == QLatin1String("ours") && action != QLatin1String("upgrade");
    const bool goes = entry != QLatin1String("another") && action != QLatin1String("upgrade");
    QCOMPARE(readBytes(listFile), after);
    QCOMPARE(readBytes(root + QLatin1String(kCache)), goes ? kCacheAfter : kCacheBefore);
    // The entry remains if it was there and was not ours to delete: "ours" with "upgrade" gives
    // true, "ours" with "purge" gives false, and "none" gives false.
    QCOMPARE(QFileInfo::exists(root + QLatin1String(kEntry)),
             entry != QLatin1String("none") && !ours);
    // No file appears (no temporary left); only our entry may go. The list keeps its mode.
    QStringList expected = filesBefore;
    if (ours)
        expected.removeOne(QLatin1String(kEntry));
    QCOMPARE(filesBelow(root), expected);
    // symLinkTarget() resolves the relative link to a full path. It would be empty if the script
    // had put a plain file in the link's place.
    if (linked)
        QCOMPARE(QFileInfo(list).symLinkTarget(), listFile);
    if (!before.isNull()) {
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(listFile).constData(), &info) == 0);
        // The mask drops the file type and keeps the permission bits: 0100640 becomes 0640.
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
    }
}

QTEST_GUILESS_MAIN(TestPackageRemoval)
#include "test_package_removal.moc"

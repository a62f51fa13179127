#include "core/safe_save.h"
#include "file_fixtures.h"
#include "support/refused_calls.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cstring>
#include <functional>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using fixtures::readAll;
using fixtures::writeBytes;

namespace {
// The user who saves when the test runs as root: an id of the test's own that no account has.
const int saverId = 61001;

// An access control list as the kernel stores it in system.posix_acl_access: a version, then
// entries of tag, permissions and id, little-endian, in the order the kernel wants them.
QByteArray accessList(std::initializer_list<std::array<quint32, 3>> entries)
{
    QByteArray bytes;
    const auto put = [&](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char((value >> (8 * i)) & 0xff));
    };
    put(2, 4);
    for (const auto& [tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return bytes;
}
const quint32 noId = 0xffffffff;
// user::rw- user:61003:rw- group::r-- mask::rw- other::---, which is mode 0660.
const QByteArray namedUserMayWrite = accessList(
    {{0x01, 6, noId}, {0x02, 6, 61003}, {0x04, 4, noId}, {0x10, 6, noId}, {0x20, 0, noId}});

QByteArray attribute(const QString& path, const char* name)
{
    QByteArray value(4096, '\0');
    const ssize_t n =
        ::getxattr(QFile::encodeName(path).constData(), name, value.data(), size_t(value.size()));
    if (n < 0)
        return "<none: " + QByteArray(std::strerror(errno)) + '>';
    value.truncate(n);
    return value;
}

ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}
} // namespace

// What a save keeps of a file beyond its bytes, owner and mode: its access control list and
// the user's extended attributes; and what it does where the system cannot give them, or has
// no modes at all. Run as root, the saver is a user of the test's own, as on a real desktop.
class SaveAttributes : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    QString folder; // the saver's own

    static bool asRoot() { return ::geteuid() == 0; }

    // A file of the saver's own with those bytes and that mode.
    QString makeFile(const char* name, mode_t mode)
    {
        const QString file = folder + QLatin1Char('/') + QLatin1String(name);
        if (!writeBytes(file, "old\r\n") || ::chmod(QFile::encodeName(file).constData(), mode) != 0)
            return {};
        if (asRoot() && ::chown(QFile::encodeName(file).constData(), saverId, saverId) != 0)
            return {};
        return file;
    }

    // Runs the job in a forked child as the saver, before it the refusal of those calls. The
    // job's exit code, or -1 when the child could not be set up.
    static int asSaver(const std::function<int()>& job, bool asTheSaver = true,
                       std::initializer_list<long> refused = {}, int refusal = 0)
    {
        const pid_t child = ::fork();
        if (child < 0)
            return -1;
        if (child == 0) {
            if (asTheSaver && asRoot() &&
                (::setgroups(0, nullptr) != 0 || ::setgid(saverId) != 0 || ::setuid(saverId) != 0))
                ::_exit(255);
            if (refused.size() > 0 && !testing::refuseCalls(refused, refusal))
                ::_exit(254);
            ::_exit(job());
        }
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) >= 254)
            return -1;
        return WEXITSTATUS(status);
    }

    static int save(const QString& file, document::InPlace inPlace = document::InPlace::WhereNeeded)
    {
        return int(document::saveBytes(file, "new\r\n", true, inPlace).kind);
    }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        folder = dir->filePath(QStringLiteral("own"));
        QVERIFY(QDir().mkdir(folder));
        if (asRoot()) {
            QCOMPARE(::chmod(QFile::encodeName(dir->path()).constData(), 0755), 0);
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), saverId, saverId), 0);
        }
    }

    // The new file that replaces the old one carries its list and attributes: whoever the list
    // lets in may still read and write the file, and what a user tagged it with stays.
    void attributesGoWithTheNewFile_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("byRoot"); // root saves the user's file, else the user
        QTest::newRow("a user attribute")
            << QByteArray("user.korvane.note") << QByteArray("kept\0bytes", 10) << 0644 << false;
        QTest::newRow("an access control list")
            << QByteArray("system.posix_acl_access") << namedUserMayWrite << 0660 << false;
        QTest::newRow("root saves a user's file with a list")
            << QByteArray("system.posix_acl_access") << namedUserMayWrite << 0660 << true;
        QTest::newRow("a list on a set-group-id file")
            << QByteArray("system.posix_acl_access") << namedUserMayWrite << 02660 << false;
    }
    void attributesGoWithTheNewFile()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        QFETCH(int, mode);
        QFETCH(bool, byRoot);
        if (byRoot && !asRoot())
            QSKIP("needs root to save another user's file");
        const QString file = makeFile("kept.pas", mode_t(mode));
        QVERIFY(!file.isEmpty());
        if (::setxattr(QFile::encodeName(file).constData(), name.constData(), value.constData(),
                       size_t(value.size()), 0) != 0) {
            if (errno == ENOTSUP)
                QSKIP("the test folder's file system keeps no such attribute");
            QFAIL(std::strerror(errno));
        }
        // The list sets the group bits as its mask; set-id bits stay as they were.
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);
        QCOMPARE(int(before.st_mode & 07777), mode);
        const QByteArray stored = attribute(file, name.constData());
        // Held open, the old file's inode cannot be given to the new one.
        QFile holder(file);
        QVERIFY(holder.open(QIODevice::ReadOnly));

        QCOMPARE(asSaver([&] { return save(file); }, !byRoot), int(document::FailureKind::None));
        QCOMPARE(readAll(file), QByteArray("new\r\n"));
        QVERIFY2(inodeOf(file) != before.st_ino, "written in place, not replaced");
        QCOMPARE(attribute(file, name.constData()), stored);
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &after), 0);
        QCOMPARE(int(after.st_mode & 07777), mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{QStringLiteral("kept.pas")});
    }

    // Where the new file cannot be given them, the old one is written in place, as where it
    // could not be given its owner: the attributes stay on it.
    void attributesThatCannotGoKeepTheFile_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("refused");
        // As a security module could answer; the file system itself would take them.
        QTest::newRow("the system refuses to give them") << 0644 << true;
        // The saver may write the file but not read it, attributes included.
        QTest::newRow("they cannot be read") << 0200 << false;
    }
    void attributesThatCannotGoKeepTheFile()
    {
        QFETCH(int, mode);
        QFETCH(bool, refused);
        const QString file = makeFile("fixed.pas", 0600);
        QVERIFY(!file.isEmpty());
        const QByteArray name = "user.korvane.note";
        if (::setxattr(QFile::encodeName(file).constData(), name.constData(), "kept", 4, 0) != 0)
            QSKIP("the test folder's file system keeps no user attributes");
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
        const ino_t before = inodeOf(file);

        const int kind = refused ? asSaver([&] { return save(file); }, true, {SYS_fsetxattr}, EPERM)
                                 : asSaver([&] { return save(file); });
        QVERIFY2(kind >= 0, "the refusal could not be set up");
        QCOMPARE(kind, int(document::FailureKind::None));
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0600), 0);
        QCOMPARE(readAll(file), QByteArray("new\r\n"));
        QCOMPARE(inodeOf(file), before);
        QCOMPARE(attribute(file, name.constData()), QByteArray("kept"));
        QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{QStringLiteral("fixed.pas")});
    }

    // A file system that keeps no modes answers fchmod with ENOSYS (FUSE ones do): there is no
    // mode to keep, and the save replaces the file whole as anywhere else. The settings file,
    // which is never written in place, saves there too.
    void fileSystemWithoutModes_data()
    {
        QTest::addColumn<bool>("inPlaceAllowed");
        QTest::newRow("a program") << true;
        QTest::newRow("the settings file") << false;
    }
    void fileSystemWithoutModes()
    {
        QFETCH(bool, inPlaceAllowed);
        const QString file = makeFile("plain.pas", 0644);
        QVERIFY(!file.isEmpty());
        QFile holder(file);
        QVERIFY(holder.open(QIODevice::ReadOnly));
        const ino_t before = inodeOf(file);
        const document::InPlace inPlace =
            inPlaceAllowed ? document::InPlace::WhereNeeded : document::InPlace::Never;
        const int kind = asSaver([&] { return save(file, inPlace); }, true, {SYS_fchmod}, ENOSYS);
        QVERIFY2(kind >= 0, "the refusal could not be set up");
        QCOMPARE(kind, int(document::FailureKind::None));
        QCOMPARE(readAll(file), QByteArray("new\r\n"));
        QVERIFY2(inodeOf(file) != before, "written in place, not replaced");
        QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{QStringLiteral("plain.pas")});
    }
};

QTEST_GUILESS_MAIN(SaveAttributes)
#include "test_save_attributes.moc"

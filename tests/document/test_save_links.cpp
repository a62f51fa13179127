#include "core/safe_save.h"
#include "core/sectioned_source.h"
#include "file_fixtures.h"
#include "gui/messages.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using fixtures::readAll;
using fixtures::writeBytes;

namespace {
const QByteArray oldBytes = "{old}\r\nprogram mine;\r\n";

// Who owns what in a row. Run as root, the saver and the other user are ids of the test's own
// that no account has; run as an ordinary user, only the rows that need nobody else run.
enum class Who { Saver, Other, Root };
const int saverId = 61001, otherId = 61002;

int idOf(Who who)
{
    if (who == Who::Root)
        return 0;
    if (::geteuid() != 0)
        return int(::geteuid());
    return who == Who::Saver ? saverId : otherId;
}

QByteArray linkTargetOf(const QString& link)
{
    char text[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), text, sizeof text);
    return n < 0 ? QByteArray("<no link>") : QByteArray(text, int(n));
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden |
                                  QDir::System);
}

// Every name below the folder with what a link there holds, to see that no link became a file
// and nothing else was left behind.
QStringList tree(const QString& folder)
{
    QStringList names;
    for (const QString& name : entries(folder)) {
        const QString p = folder + QLatin1Char('/') + name;
        const QFileInfo info(p);
        if (info.isSymLink())
            names << name + QStringLiteral(" -> ") + QString::fromUtf8(linkTargetOf(p));
        else if (info.isDir())
            for (const QString& inner : tree(p))
                names << name + QLatin1Char('/') + inner;
        else
            names << name;
    }
    return names;
}
} // namespace
Q_DECLARE_METATYPE(Who)

// Save follows symbolic links itself, so it applies the kernel's rule for links in shared
// folders itself: a link another user put in /tmp or any sticky folder everyone writes is
// followed only when it belongs to the saver or to the folder's owner. And a chain of links
// that leads nowhere stays a chain of links.
class SaveLinks : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    QString path(const QString& name) const { return dir->filePath(name); }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void linksInSharedFolders_data()
    {
        QTest::addColumn<Who>("saver");
        QTest::addColumn<Who>("folderOwner");
        QTest::addColumn<Who>("linkOwner");
        QTest::addColumn<int>("folderMode");
        // "file": the link is the saved name; "chain": the saved name is a link of the saver's
        // own to the shared link; "folder": the shared link names the saver's folder.
        QTest::addColumn<QString>("via");
        QTest::addColumn<bool>("followed");
        const Who saver = Who::Saver, other = Who::Other, root = Who::Root;
        QTest::newRow("another user's link in a sticky folder everyone writes")
            << saver << root << other << 01777 << "file" << false;
        QTest::newRow("root is held by the rule too")
            << root << root << other << 01777 << "file" << false;
        QTest::newRow("every link of a chain is judged")
            << saver << root << other << 01777 << "chain" << false;
        QTest::newRow("a link to a folder is judged")
            << saver << root << other << 01777 << "folder" << false;
        QTest::newRow("the saver's own link") << saver << root << saver << 01777 << "file" << true;
        QTest::newRow("a link of the folder's owner")
            << saver << other << other << 01777 << "file" << true;
        QTest::newRow("everyone writes the folder, not sticky")
            << saver << root << other << 0777 << "file" << true;
        QTest::newRow("sticky, not everyone writes it")
            << saver << root << other << 01775 << "file" << true;
        // The one row an ordinary user can make alone.
        QTest::newRow("the saver's own link in the saver's own sticky folder")
            << saver << saver << saver << 01777 << "chain" << true;
    }
    void linksInSharedFolders()
    {
        QFETCH(Who, saver);
        QFETCH(Who, folderOwner);
        QFETCH(Who, linkOwner);
        QFETCH(int, folderMode);
        QFETCH(QString, via);
        QFETCH(bool, followed);
        const bool root = ::geteuid() == 0;
        if (!root && (saver != Who::Saver || folderOwner != Who::Saver || linkOwner != Who::Saver))
            QSKIP("needs root to give files to other users");

        // The saver's own folder and file, which a planted link would lead the save onto.
        const QString home = path(QStringLiteral("home"));
        const QString mine = home + QStringLiteral("/mine.pas");
        const QString shared = path(QStringLiteral("shared"));
        QVERIFY(QDir().mkdir(home) && QDir().mkdir(shared));
        QVERIFY(writeBytes(mine, oldBytes));
        const auto own = [](const QString& p, Who who) {
            return ::lchown(QFile::encodeName(p).constData(), uid_t(idOf(who)), gid_t(idOf(who))) ==
                   0;
        };
        QCOMPARE(::chmod(QFile::encodeName(dir->path()).constData(), 0755), 0);
        QVERIFY(own(home, Who::Saver) && own(mine, Who::Saver) && own(shared, folderOwner));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), mode_t(folderMode)), 0);

        const QString planted = shared + QStringLiteral("/planted");
        QString saved;
        if (via == QLatin1String("folder")) {
            QVERIFY(QFile::link(home, planted));
            saved = planted + QStringLiteral("/mine.pas");
        } else {
            QVERIFY(QFile::link(mine, planted));
            saved = planted;
            if (via == QLatin1String("chain")) {
                saved = home + QStringLiteral("/via.pas");
                QVERIFY(QFile::link(planted, saved));
                QVERIFY(own(saved, Who::Saver));
            }
        }
        QVERIFY(own(planted, linkOwner));
        const QStringList before = tree(dir->path());

        // The saver in a child of its own; the exit code carries the errno of a refusal.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const gid_t gid = gid_t(idOf(saver));
            if (root && saver != Who::Root &&
                (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 ||
                 ::setuid(uid_t(idOf(saver))) != 0))
                ::_exit(255);
            const document::Failure r =
                document::writeSectionedSource(saved, QStringLiteral("var b;"), QString());
            if (r.failed() && (r.kind != document::FailureKind::System || r.path != saved))
                ::_exit(254);
            ::_exit(r.failed() ? r.error : 0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        const int error = WEXITSTATUS(status);
        QVERIFY2(error < 254, "the saver could not be set up, or the failure named another file");

        // The links are as they were, whatever happened.
        QCOMPARE(tree(dir->path()), before);
        if (followed) {
            QCOMPARE(error, 0);
            QVERIFY(readAll(mine).contains("var b;"));
            return;
        }
        QCOMPARE(error, EACCES);
        QCOMPARE(readAll(mine), oldBytes);
        // What the user reads names the file chosen, with the system's reason.
        const QString told = shell::messages::text(
            {shell::messages::Action::Save, document::systemFailure(saved, error), {}});
        QVERIFY2(told.contains(saved) && told.contains(shell::messages::systemReason(EACCES)),
                 qPrintable(told));
    }

    // Links that lead nowhere: a loop is refused with its reason; a link to a file not yet made
    // makes that file, at the end of the chain, so no link of it becomes a file; a chain whose
    // end lies in a missing folder is refused. Links relative to their own folder.
    void linksThatLeadNowhere_data()
    {
        QTest::addColumn<QStringList>("links"); // name, what it holds, ...
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("made"); // the file that holds the text afterwards
        QTest::newRow("a loop") << QStringList{"a.pas", "b.pas", "b.pas", "a.pas"} << ELOOP << "";
        QTest::newRow("a link to itself") << QStringList{"a.pas", "a.pas"} << ELOOP << "";
        QTest::newRow("a link to a file not yet made")
            << QStringList{"a.pas", "new.pas"} << 0 << "new.pas";
        QTest::newRow("a chain to a file not yet made")
            << QStringList{"a.pas", "sub/b.pas", "sub/b.pas", "../new.pas"} << 0 << "new.pas";
        QTest::newRow("a chain into a missing folder")
            << QStringList{"a.pas", "sub/b.pas", "sub/b.pas", "../gone/new.pas"} << ENOENT << "";
        QTest::newRow("a chain to a file")
            << QStringList{"a.pas", "sub/b.pas", "sub/b.pas", "./../sub/../real.pas"} << 0
            << "real.pas";
    }
    void linksThatLeadNowhere()
    {
        QFETCH(QStringList, links);
        QFETCH(int, error);
        QFETCH(QString, made);
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("sub")));
        QVERIFY(writeBytes(path(QStringLiteral("real.pas")), oldBytes));
        for (qsizetype i = 0; i + 1 < links.size(); i += 2)
            QCOMPARE(::symlink(QFile::encodeName(links[i + 1]).constData(),
                               QFile::encodeName(path(links[i])).constData()),
                     0);
        const QStringList before = tree(dir->path());
        const QString saved = path(QStringLiteral("a.pas"));

        const document::Failure r =
            document::writeSectionedSource(saved, QStringLiteral("var b;"), QString());
        QCOMPARE(r.failed() ? r.error : 0, error);
        if (r.failed()) {
            QCOMPARE(r.path, saved);
            QCOMPARE(tree(dir->path()), before);
            return;
        }
        QStringList after = before;
        if (!after.contains(made))
            after = (after << made), after.sort();
        QCOMPARE(tree(dir->path()), after);
        QVERIFY(readAll(path(made)).contains("var b;"));
    }
};

QTEST_GUILESS_MAIN(SaveLinks)
#include "test_save_links.moc"

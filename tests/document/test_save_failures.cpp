#include "document/sectioned_source.h"
#include "file_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using fixtures::readAll;
using fixtures::writeBytes;

// What a save does to the files around it when it works and when it cannot.
class SaveFailures : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    QString path(const char* name) const { return dir->filePath(QLatin1String(name)); }
    const QByteArray old = "{old}\r\nprogram old;\r\n";

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void targetThatCannotBeAFile_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("a folder") << QStringLiteral("folder.pas");
        QTest::newRow("beneath a regular file") << QStringLiteral("plain.txt/inner.pas");
        QTest::newRow("in a missing folder") << QStringLiteral("missing/inner.pas");
    }
    void targetThatCannotBeAFile()
    {
        QFETCH(QString, relative);
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder.pas")));
        QVERIFY(writeBytes(path("plain.txt"), old));
        const QString target = dir->filePath(relative);
        const document::Failure r = document::writeSectionedSource(target, QStringLiteral("var a;"),
                                                                   QStringLiteral("end."));
        QVERIFY(r.failed());
        QCOMPARE(r.path, target);
        QVERIFY(!document::reasonText(r).isEmpty());
        QVERIFY(QFileInfo(path("folder.pas")).isDir());
        QCOMPARE(readAll(path("plain.txt")), old);
        // No temporary file is left behind.
        QCOMPARE(QDir(dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 2);
    }

    void symbolicLinkIsWrittenThrough()
    {
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("real")));
        QVERIFY(writeBytes(path("real/target.pas"), old));
        QVERIFY(QFile::link(path("real/target.pas"), path("link.pas")));
        QVERIFY(!document::writeSectionedSource(path("link.pas"), QStringLiteral("var a;"),
                                                QStringLiteral("end."))
                     .failed());
        QVERIFY(QFileInfo(path("link.pas")).isSymLink());
        QVERIFY(readAll(path("real/target.pas")).contains("var a;\r\n{main}\r\nend.\r\n"));
    }

    void permissionsAreKept()
    {
        QVERIFY(writeBytes(path("mode.pas"), old));
        QVERIFY(::chmod(QFile::encodeName(path("mode.pas")).constData(), 0640) == 0);
        QVERIFY(!document::writeSectionedSource(path("mode.pas"), QString(), QString()).failed());
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path("mode.pas")).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QVERIFY(readAll(path("mode.pas")).startsWith("{This program"));
    }

    // The folder takes no new entries (so no temporary file beside the target) but the file
    // itself may be written: it is written in place. A new file cannot be made there at all.
    void folderThatTakesNoNewFiles()
    {
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("locked")));
        QVERIFY(writeBytes(path("locked/existing.pas"), old));
        if (!fixtures::lockFolder(path("locked"), true))
            QSKIP("this file system cannot make a folder refuse new files to this user");
        const document::Failure inPlace = document::writeSectionedSource(
            path("locked/existing.pas"), QStringLiteral("var a;"), QString());
        const document::Failure fresh =
            document::writeSectionedSource(path("locked/new.pas"), QString(), QString());
        QVERIFY(fixtures::lockFolder(path("locked"), false));
        QVERIFY2(!inPlace.failed(), qPrintable(document::reasonText(inPlace)));
        QVERIFY(readAll(path("locked/existing.pas")).contains("var a;\r\n{main}"));
        QVERIFY(fresh.failed());
        QCOMPARE(fresh.kind, document::FailureKind::System);
        QVERIFY(!QFileInfo::exists(path("locked/new.pas")));
    }

    void fileThatCannotBeReplacedKeepsItsBytes()
    {
        QVERIFY(writeBytes(path("fixed.pas"), old));
        if (!fixtures::lockFile(path("fixed.pas"), true))
            QSKIP("this file system cannot make a file unwritable to this user");
        const document::Failure r =
            document::writeSectionedSource(path("fixed.pas"), QStringLiteral("var a;"), QString());
        QVERIFY(fixtures::lockFile(path("fixed.pas"), false));
        QVERIFY(r.failed());
        QVERIFY(!document::reasonText(r).isEmpty());
        QCOMPARE(readAll(path("fixed.pas")), old);
        QCOMPARE(QDir(dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);
    }

    void saveRefusesPipeInPlaceOfTheFile()
    {
        // Renaming a new file over it would silently replace the pipe (or, as root, a device).
        const QString pipe = path("pipe.pas");
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        const document::Failure r =
            document::writeSectionedSource(pipe, QStringLiteral("var a;"), QStringLiteral("end."));
        QVERIFY(r.failed());
        QCOMPARE(r.path, pipe);
        QVERIFY(!document::reasonText(r).isEmpty());
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    }

    void readRefusesWhatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("pipe") << QStringLiteral("pipe");
        QTest::newRow("device") << QStringLiteral("/dev/zero");
    }
    void readRefusesWhatIsNoRegularFile()
    {
        QFETCH(QString, target);
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder")));
        QVERIFY(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600) == 0);
        const QString p = target.startsWith(QLatin1Char('/')) ? target : dir->filePath(target);
        // A pipe nobody writes to would block a reader for ever: reaching the check proves it
        // was not opened.
        const document::ReadResult r = document::readSectionedSource(p);
        QVERIFY(!r.ok());
        QCOMPARE(r.failure.path, p);
        QVERIFY(!document::reasonText(r.failure).isEmpty());
    }
};

QTEST_GUILESS_MAIN(SaveFailures)
#include "test_save_failures.moc"

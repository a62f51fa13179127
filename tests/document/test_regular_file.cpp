/*
 * Checks which paths document::openRegularFileForReading accepts, and how it reports the ones it
 * refuses. A pipe, a folder, a missing name and a plain file go through the same loop, which
 * compares the failure's kind and path and whether the QFile was left open. A last open reads the
 * plain file back.
 */
#include "core/regular_file.h"
#include "core/sectioned_source.h"
#include "support/fifo.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// The reader checks the path before it opens it, and again on the descriptor: what takes the
// file's place in between (a pipe above all, which would hold the window for good) is refused
// without waiting.
class RegularFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void opensOnlyRegularFiles()
    {
        const QString fifo = m_dir.filePath(QStringLiteral("pipe.pas"));
#ifndef Q_OS_WIN
        QVERIFY(testing::makeFifo(fifo));
#endif
        const QString folder = m_dir.filePath(QStringLiteral("folder.pas"));
        QVERIFY(QDir().mkdir(folder));
        const QString plain = m_dir.filePath(QStringLiteral("plain.pas"));
        QFile write(plain);
        QVERIFY(write.open(QIODevice::WriteOnly));
        write.write("{main}\r\n");
        write.close();
        using Kind = document::FailureKind;
        // Just the plain file is expected to open; a missing one counts as a system error, not as
        // a wrong kind of file.
        const QList<std::pair<QString, Kind>> cases{
#ifndef Q_OS_WIN
            {fifo, Kind::NotRegularFile},
#endif
            {folder, Kind::IsFolder},
            {m_dir.filePath(QStringLiteral("missing.pas")), Kind::System},
            {plain, Kind::None},
        };
        for (const auto& [path, kind] : cases) {
            QFile file(path);
            document::Failure f;
            // The pipe is passed for each case, whatever path is being opened.
            QVERIFY2(testing::returnsWithoutWriter(
                         fifo, [&] { f = document::openRegularFileForReading(path, file); }),
                     qPrintable(path));
            QVERIFY2(f.kind == kind, qPrintable(path));
            if (f.failed())
                QCOMPARE(f.path, path);
            QCOMPARE(file.isOpen(), kind == Kind::None);
        }
        QFile file(plain);
        QVERIFY(!document::openRegularFileForReading(plain, file).failed());
        // The carriage return must survive, so the file may not be opened in text mode.
        QCOMPARE(file.readAll(), QByteArray("{main}\r\n"));
    }
};

QTEST_GUILESS_MAIN(RegularFile)
#include "test_regular_file.moc"

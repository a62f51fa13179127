#include <QDir>
#include <QFile>
#include <QTest>

#include <cstddef>
#include <cstdint>

// The fuzz target's entry, linked here without libFuzzer: every file of the committed corpus
// (the hand-written seeds and the inputs of earlier fuzzing runs that reached new code) goes
// through it on each test run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

class FuzzCorpus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replay_data()
    {
        QTest::addColumn<QString>("path");
        const QDir corpus(qEnvironmentVariable("KORVANE_SOURCE_DIR") +
                          QStringLiteral("/tests/fuzz/corpus"));
        const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
        QVERIFY2(!names.isEmpty(), qPrintable(corpus.path()));
        for (const QString& name : names)
            QTest::newRow(qPrintable(name)) << corpus.filePath(name);
    }

    void replay()
    {
        QFETCH(QString, path);
        QFile f(path);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.errorString()));
        const QByteArray bytes = f.readAll();
        // The entry aborts on any broken property; returning is the pass.
        QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                        size_t(bytes.size())),
                 0);
    }
};

QTEST_GUILESS_MAIN(FuzzCorpus)
#include "test_fuzz_corpus.moc"

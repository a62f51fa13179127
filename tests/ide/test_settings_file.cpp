#include "core/ide_setting.h"

#include "support/qsettings_reading.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <iterator>
#include <optional>
#include <random>

// The settings file against QSettings, which other programs of Qt read it with and which wrote
// it in earlier versions: the IDE path reads as QSettings reads it, from any file, and after a
// store QSettings reads the new path and every other key as it read them before.
namespace {
const QString byKey = QStringLiteral("pascal/by");

QString shown(const QVariant& v)
{
    QString s;
    QDebug(&s).nospace() << v;
    return s;
}

QString shown(const QByteArray& bytes)
{
    QString s;
    for (const char c : bytes) {
        if (c == '\n')
            s += QLatin1String("\\n");
        else if (c == '\r')
            s += QLatin1String("\\r");
        else if (c == '\\')
            s += QLatin1String("\\\\");
        else if (c >= 0x20 && c < 0x7f)
            s += QLatin1Char(c);
        else
            s += QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    }
    return s;
}

// The first key that two readings of QSettings disagree on.
QString firstDifference(const QMap<QString, QVariant>& want, const QMap<QString, QVariant>& got)
{
    QStringList keys = want.keys() + got.keys();
    keys.sort();
    for (const QString& key : keys) {
        if (want.contains(key) != got.contains(key) || want.value(key) != got.value(key))
            return QStringLiteral("%1: wanted %2, read %3")
                .arg(key, want.contains(key) ? shown(want.value(key)) : QStringLiteral("nothing"),
                     got.contains(key) ? shown(got.value(key)) : QStringLiteral("nothing"));
    }
    return {};
}

// INI files made of pieces a person or a program may leave in one: groups and keys written
// plainly, with %-escapes or in other cases, quotes closed and not, backslashes, lists, Qt's
// @-forms, comments, lines that are no setting, blank lines, groups and keys twice, non-ASCII
// text and bytes that are no UTF-8, a byte order mark, three kinds of line end.
QByteArray randomIni(std::mt19937& rng)
{
    static const char* const headers[] = {
        "[pascal]",   "[pascal]", "[Pascal]", "[tools]", "[General]", "[%General]", "[pa%73cal]",
        "[ pascal ]", "[pascal",  "[]",       "[a/b]",   "[中文]",    "[t\xff]",    "[x;y]"};
    static const char* const keys[] = {"by",  "by",     "b%79", "By",    "note", "b y",
                                       " by", "%U4E2D", "k%2F", "a/by",  "中",   "\xc0k",
                                       "",    "#by",    "by\\", "\"by\""};
    static const char* const values[] = {"/usr/bin/fp",
                                         "\"my notes",
                                         "\"quoted\"",
                                         "\" spaced \" ",
                                         "a, b",
                                         " a , \"b,c\" ,",
                                         "\\n\\t\\x4e2d\\101\\q",
                                         "@String(x)",
                                         "@Invalid()",
                                         "@ByteArray(b)",
                                         "@Rect(1 2 3 4)",
                                         "@@at",
                                         "v ; comment",
                                         "tail\\",
                                         "我的 IDE",
                                         "\xff\xfe\xc0\x80",
                                         "",
                                         "\"a\"b\"",
                                         "x=y",
                                         "\\",
                                         "\"\\\"\"",
                                         "a\\\nb"};
    static const char* const others[] = {"; comment", "# hash",      "",   "   ", "no equals",
                                         "=",         ";by=/hidden", "\"", "\\"};
    static const char* const ends[] = {"\n", "\r\n", "\r"};
    const auto pick = [&rng](const auto& table) {
        return table[std::uniform_int_distribution<std::size_t>(0, std::size(table) - 1)(rng)];
    };
    const auto chance = [&rng](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(rng) < percent;
    };
    const char* end = pick(ends);
    QByteArray file;
    if (chance(10))
        file += "\xef\xbb\xbf";
    const int pieces = std::uniform_int_distribution<int>(0, 9)(rng);
    for (int i = 0; i < pieces; ++i) {
        if (chance(10))
            end = pick(ends); // mixed line ends
        const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
        if (kind == 0) {
            file += pick(headers);
        } else if (kind == 3) {
            file += pick(others);
        } else {
            file += pick(keys);
            file += chance(20) ? " = " : "=";
            file += pick(values);
        }
        if (i + 1 < pieces || chance(80))
            file += end;
    }
    return file;
}
} // namespace

class SettingsFile : public QObject {
    Q_OBJECT
    std::optional<QTemporaryDir> m_temp; // what QDir::tempPath() names for the program
    std::optional<QTemporaryDir> m_config;
    QString m_ini;

    // The program's work files in its temporary folder; none outlives a store.
    QStringList leftInTemp() const
    {
        return QDir(m_temp->path())
            .entryList({QStringLiteral("korvane-*")}, QDir::AllEntries | QDir::Hidden);
    }

    // Empty when the IDE path reads from `before` as QSettings reads it, and a store of
    // `stored` leaves a file in which QSettings reads that path and every other key as before;
    // else what went wrong.
    QString differenceFor(const QByteArray& before, const QString& stored)
    {
        {
            QFile file(m_ini);
            if (!file.open(QIODevice::WriteOnly) || file.write(before) != before.size())
                return QStringLiteral("cannot write ") + m_ini;
        }
        QMap<QString, QVariant> want = testing::qsettingsReading(before);
        const QString ours = ide::readIdePath();
        if (ours != want.value(byKey).toString())
            return QStringLiteral("read %1 where QSettings reads %2")
                .arg(shown(QVariant(ours)), shown(want.value(byKey)));
        if (const document::Failure f = ide::storeIdePath(stored); f.failed())
            return QStringLiteral("store refused: ") + document::describe(f);
        QFile file(m_ini);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read ") + m_ini;
        const QByteArray after = file.readAll();
        want.insert(byKey, stored);
        if (const QString d = firstDifference(want, testing::qsettingsReading(after)); !d.isEmpty())
            return QStringLiteral("after the store %1; file now %2").arg(d, shown(after));
        if (const QString readBack = ide::readIdePath(); readBack != stored)
            return QStringLiteral("after the store read %1").arg(shown(QVariant(readBack)));
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Thousands of durable stores: on a memory file system where there is one, so that
        // the disk's syncs do not set the pace.
        const QString memory = QStringLiteral("/dev/shm");
        const QFileInfo shm(memory);
        const QString base = shm.isDir() && shm.isWritable() ? memory : QDir::tempPath();
        m_temp.emplace(base + QStringLiteral("/settings-temp-XXXXXX"));
        m_config.emplace(base + QStringLiteral("/settings-config-XXXXXX"));
        QVERIFY(m_temp->isValid() && m_config->isValid());
        qputenv("TMPDIR", QFile::encodeName(m_temp->path()));
        QCOMPARE(QDir::tempPath(), m_temp->path());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
        m_ini = m_config->filePath(QStringLiteral("qmr.ini"));
    }
    void cleanup() { QCOMPARE(leftInTemp(), QStringList()); }

    // Files seen to read otherwise than in QSettings, or to lose the stored path.
    void readsAndStoresAsQSettings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The quote runs to the end of the file: the [pascal] group is part of the note, so a
        // path stored after it would be too.
        QTest::newRow("unclosed quote in another group")
            << QByteArray("[tools]\nnote=\"my notes\n[pascal]\nby=/usr/bin/fp\n");
        QTest::newRow("unclosed quote, no pascal group")
            << QByteArray("[tools]\nnote=\"my notes\n");
        QTest::newRow("escaped key") << QByteArray("[pascal]\nb%79=/x\n");
        QTest::newRow("escaped group") << QByteArray("[pa%73cal]\nby=/x\n");
        // Keys QSettings lists but no call of it can ask for: "/note", "/k".
        QTest::newRow("group without a name, key ending in a backslash")
            << QByteArray("[]\nnote=1\n[pascal]\nby=/x\n[General]\nk\\=2\n");
        QTest::newRow("hash comment") << QByteArray("# c\n[pascal]\nby=/x\n");
        QTest::newRow("semicolon comments") << QByteArray("; c\n[pascal]\nby=/x ; c\n;by=/y\n");
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[pascal]\nby=/x\n");
        QTest::newRow("line without =") << QByteArray("junk\n[pascal]\nlone\nby=/x\n");
        QTest::newRow("CR LF, blanks") << QByteArray("\r\n  [pascal] \r\n  by  =  /a b  \r\n");
        QTest::newRow("lone CR") << QByteArray("[pascal]\rby=/x\r");
        QTest::newRow("quoted") << QByteArray("[pascal]\nby = \"/a b \" \n");
        QTest::newRow("quote over lines") << QByteArray("[pascal]\nby=\"/a\n[x]\nb\"\n");
        QTest::newRow("list") << QByteArray("[pascal]\nby=/a, /b\n");
        QTest::newRow("continued") << QByteArray("[pascal]\nby=/a\\\n b\n");
        QTest::newRow("escapes") << QByteArray("[pascal]\nby=\\x4e2d\\101\\t\\q\\x\n");
        QTest::newRow("at forms") << QByteArray("[pascal]\nby=@String(/s)\n[x]\ny=@@s\n");
        QTest::newRow("rectangle") << QByteArray("[pascal]\nby=@Rect(1 2 3 4)\n");
        QTest::newRow("group case") << QByteArray("[Pascal]\nby=/q\n");
        QTest::newRow("key case, spaces") << QByteArray("[pascal]\nBy=/q\nb y=/r\n");
        QTest::newRow("last wins") << QByteArray("[pascal]\nby=/1\n[x]\nby=/0\n[pascal]\nby=/2\n");
        QTest::newRow("header without ]") << QByteArray("[pascal\nby=/x\n");
        QTest::newRow("no group") << QByteArray("by=/x\n[General]\nk=1\n[%General]\nk=2\n");
        QTest::newRow("invalid UTF-8") << QByteArray("[a\xff]\n\xc0=\xfe\n[pascal]\nby=/\xff\n");
        QTest::newRow("empty value") << QByteArray("[pascal]\nby=\n");
        QTest::newRow("empty file") << QByteArray();
    }
    void readsAndStoresAsQSettings()
    {
        QFETCH(QByteArray, bytes);
        const QString d = differenceFor(bytes, QStringLiteral("/opt/新 IDE/fp"));
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }

    // Thousands of files from the pieces above, the same ones in each run.
    void randomFilesReadAndStoreAsQSettings()
    {
        static const char* const paths[] = {"/usr/bin/fp",
                                            "/opt/我的 IDE/fp ",
                                            " /x",
                                            "/a,b",
                                            "/a;b=c",
                                            "@fp",
                                            "C:\\IDE\\\"fp\".exe",
                                            "#x#",
                                            "/opt/\U0001F600/fp",
                                            ""};
        std::mt19937 rng(20);
        QElapsedTimer clock;
        clock.start();
        const int files = 3000;
        for (int i = 0; i < files; ++i) {
            const QByteArray bytes = randomIni(rng);
            const QString stored = QString::fromUtf8(paths[i % std::size(paths)]);
            const QString d = differenceFor(bytes, stored);
            QVERIFY2(
                d.isEmpty(),
                qPrintable(
                    QStringLiteral("file %1, %2: %3").arg(QString::number(i), shown(bytes), d)));
        }
        qInfo("%d files in %lld ms", files, clock.elapsed());
    }

    // Values a path may hold: each stored into a file of its own, and read back whole.
    void storedValueReadsBack_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("spaces, Chinese") << QStringLiteral("/opt/我的 IDE/fp ");
        QTest::newRow("leading space") << QStringLiteral(" /x");
        QTest::newRow("comma") << QStringLiteral("/a,b");
        QTest::newRow("semicolon, equals") << QStringLiteral("/a;b=c");
        QTest::newRow("at sign first") << QStringLiteral("@fp");
        QTest::newRow("at sign form") << QStringLiteral("@String(x)");
        QTest::newRow("backslash, quote") << QStringLiteral("C:\\IDE\\\"fp\".exe");
        QTest::newRow("controls, hex after") << QStringLiteral("a\tb\x01"
                                                               "b\x1f"
                                                               "9\n");
        QTest::newRow("hash") << QStringLiteral("#x#");
        QTest::newRow("outside the BMP") << QStringLiteral("/opt/\U0001F600/fp");
        QTest::newRow("empty") << QString();
    }
    void storedValueReadsBack()
    {
        QFETCH(QString, value);
        QFile::remove(m_ini);
        const QString d = differenceFor(QByteArray(), value);
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }

    // A temporary folder that takes no work folder (here a file stands in its place): the
    // store is refused with that folder and the reason, the file keeps its bytes, and reading
    // needs no temporary folder at all.
    void storeRefusedWithoutTemporaryFolder()
    {
        const QByteArray old = "; mine\n[pascal]\nby=/opt/old\n";
        QFile file(m_ini);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
        file.close();
        const QString blocked = m_temp->filePath(QStringLiteral("blocked"));
        QFile blocker(blocked);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("TMPDIR", QFile::encodeName(blocked));
        const QString read = ide::readIdePath();
        const document::Failure stored = ide::storeIdePath(QStringLiteral("/opt/new"));
        qputenv("TMPDIR", QFile::encodeName(m_temp->path()));
        QVERIFY(QFile::remove(blocked));
        QCOMPARE(read, QStringLiteral("/opt/old"));
        QCOMPARE(stored.kind, document::FailureKind::System);
        QCOMPARE(stored.error, ENOTDIR);
        QCOMPARE(stored.path, blocked);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
    }
};

QTEST_GUILESS_MAIN(SettingsFile)
#include "test_settings_file.moc"

#include "core/code_page.h"
#include "core/sectioned_source.h"
#include "core/text_encoding.h"
#include "file_fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

using fixtures::readAll;
using fixtures::writeBytes;

namespace {
QByteArray inCodePage(const char* codePage, const QString& text)
{
    QStringEncoder e(codePage);
    return e(text);
}

const QString kChinese = QStringLiteral("{说明}\r\nvar 甲: integer; { 注释 }");
} // namespace

class Encodings : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }
    void cleanup() { document::codepage::testing::setSystemCodePageOverride({}); }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("systemCodePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<bool>("replaced");

        QTest::newRow("UTF-8 on a UTF-8 system")
            << QByteArray("UTF-8") << kChinese.toUtf8() << kChinese << QByteArray("UTF-8") << false;
        QTest::newRow("GBK file on a UTF-8 system")
            << QByteArray("UTF-8") << inCodePage("GBK", kChinese) << kChinese
            << QByteArray("GB18030") << false;
        QTest::newRow("GBK file on a GBK system")
            << QByteArray("GBK") << inCodePage("GBK", kChinese) << kChinese << QByteArray("GBK")
            << false;
        QTest::newRow("byte order mark: UTF-8 whatever the system, the mark dropped")
            << QByteArray("GBK") << "\xEF\xBB\xBF" + kChinese.toUtf8() << kChinese
            << QByteArray("UTF-8") << false;
        // UTF-8 "说明" is valid GBK and GB18030 as well, where it reads "璇存槑".
        const QString shuoming = QStringLiteral("说明");
        QTest::newRow("UTF-8 is tried before GB18030")
            << QByteArray("US-ASCII") << shuoming.toUtf8() << shuoming << QByteArray("UTF-8")
            << false;
        QTest::newRow("UTF-8 is tried before the system code page")
            << QByteArray("GBK") << shuoming.toUtf8() << shuoming << QByteArray("UTF-8") << false;
        QTest::newRow("UTF-8 is tried before a GB18030 system code page")
            << QByteArray("GB18030") << shuoming.toUtf8() << shuoming << QByteArray("UTF-8")
            << false;
        QTest::newRow("the system code page is tried before GB18030")
            << QByteArray("BIG5") << inCodePage("BIG5", QStringLiteral("註釋"))
            << QStringLiteral("註釋") << QByteArray("Big5") << false;
        // A file cut short, in the middle of its last character: the character is one U+FFFD,
        // never dropped, and the file is read in the encoding it was written in.
        const QString cut = QStringLiteral("中文注释");
        const QString cutShown = QStringLiteral("中文注\uFFFD");
        QTest::newRow("UTF-8 cut short, UTF-8 system")
            << QByteArray("UTF-8") << cut.toUtf8().chopped(1) << cutShown << QByteArray("UTF-8")
            << true;
        QTest::newRow("UTF-8 cut short, GBK system") << QByteArray("GBK") << cut.toUtf8().chopped(2)
                                                     << cutShown << QByteArray("UTF-8") << true;
        QTest::newRow("GBK cut short, GBK system")
            << QByteArray("GBK") << inCodePage("GBK", cut).chopped(1) << cutShown
            << QByteArray("GBK") << true;
        QTest::newRow("GBK cut short, GB18030 system")
            << QByteArray("GB18030") << inCodePage("GBK", cut).chopped(1) << cutShown
            << QByteArray("GB18030") << true;
        QTest::newRow("GBK cut short, UTF-8 system")
            << QByteArray("UTF-8") << inCodePage("GBK", cut).chopped(1) << cutShown
            << QByteArray("GB18030") << true;
        QTest::newRow("UTF-8 cut short after a byte order mark")
            << QByteArray("GBK") << "\xEF\xBB\xBF" + cut.toUtf8().chopped(1) << cutShown
            << QByteArray("UTF-8") << true;
        QTest::newRow("EUC-JP with a broken byte: U+FFFD, not the decoder's SUB")
            << QByteArray("EUC-JP")
            << inCodePage("EUC-JP", QStringLiteral("日本")) + "\xFF" +
                   inCodePage("EUC-JP", QStringLiteral("語"))
            << QStringLiteral("日本\uFFFD語") << QByteArray("EUC-JP") << true;
        QTest::newRow("GBK with a broken byte, cut short")
            << QByteArray("UTF-8")
            << inCodePage("GBK", QStringLiteral("你好")) + "\xFF" +
                   inCodePage("GBK", QStringLiteral("世界")).chopped(1)
            << QStringLiteral("你好\uFFFD世\uFFFD") << QByteArray("GB18030") << true;
        QTest::newRow("NUL bytes kept")
            << QByteArray("UTF-8") << QByteArray("a\0b", 3) << QString::fromUtf8("a\0b", 3)
            << QByteArray("UTF-8") << false;
        QTest::newRow("invalid everywhere: U+FFFD in place")
            << QByteArray("UTF-8")
            << QByteArray("ab\xFF"
                          "cd")
            << QStringLiteral("ab\uFFFDcd") << QByteArray("UTF-8") << true;
        // A GBK file with one broken byte keeps its Chinese: GB18030 leaves fewer bytes undecoded
        // than UTF-8.
        QTest::newRow("broken GBK file")
            << QByteArray("UTF-8") << inCodePage("GBK", QStringLiteral("你好世界")) + "\xFF"
            << QStringLiteral("你好世界\uFFFD") << QByteArray("GB18030") << true;
        // Large files are decoded in pieces of about a megabyte; a guess is only right when every
        // piece decodes, and the pieces join without losing a character.
        const QString longChinese = QString(kChinese + QStringLiteral("\r\n")).repeated(60000);
        QTest::newRow("UTF-8 file of several pieces")
            << QByteArray("UTF-8") << longChinese.toUtf8() << longChinese << QByteArray("UTF-8")
            << false;
        const QString lateChinese = QStringLiteral("begin end;\r\n").repeated(200000) + kChinese;
        QTest::newRow("GBK bytes only after the first piece")
            << QByteArray("UTF-8") << inCodePage("GBK", lateChinese) << lateChinese
            << QByteArray("GB18030") << false;
        QTest::newRow("invalid after a byte order mark")
            << QByteArray("UTF-8")
            << QByteArray("\xEF\xBB\xBF"
                          "a\xFF")
            << QStringLiteral("a\uFFFD") << QByteArray("UTF-8") << true;
    }
    void decoding()
    {
        QFETCH(QByteArray, systemCodePage);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QByteArray, encoding);
        QFETCH(bool, replaced);
        const document::encoding::Decoded d = document::encoding::decode(bytes, systemCodePage);
        QCOMPARE(d.text, text);
        QCOMPARE(d.encoding, encoding);
        QCOMPARE(d.replacedInvalidBytes, replaced);
    }

    // The code page as a user's locale gives it, with no override: a Latin-1 locale, made
    // for the test in a folder of its own (no locale of the system's need be installed).
    void codePageComesFromTheLocale()
    {
        const QString locales = dir.filePath(QStringLiteral("locales"));
        QVERIFY(QDir().mkpath(locales));
        const int made = QProcess::execute(QStringLiteral("localedef"),
                                           {QStringLiteral("-i"), QStringLiteral("en_US"),
                                            QStringLiteral("-f"), QStringLiteral("ISO-8859-1"),
                                            locales + QStringLiteral("/en_US.ISO-8859-1")});
        QVERIFY2(made == 0, "localedef (libc-bin) and the locale sources (locales) are needed");
        qputenv("LOCPATH", QFile::encodeName(locales));
        const QByteArray before = std::setlocale(LC_CTYPE, nullptr);
        QVERIFY(std::setlocale(LC_CTYPE, "en_US.ISO-8859-1"));
        const QByteArray codePage = document::codepage::systemCodePage();
        const QString path = dir.filePath(QStringLiteral("latin1.pas"));
        const document::Failure latin =
            document::writeSectionedSource(path, QStringLiteral("{ café }"), QString());
        const QByteArray bytes = readAll(path);
        const document::Failure chinese = document::writeSectionedSource(path, kChinese, QString());
        std::setlocale(LC_CTYPE, before.constData());
        qunsetenv("LOCPATH");
        QCOMPARE(codePage, QByteArray("ISO-8859-1"));
        QVERIFY2(!latin.failed(), qPrintable(document::describe(latin)));
        QVERIFY(bytes.contains("{ caf\xe9 }"));
        QVERIFY(chinese.failed());
        QCOMPARE(readAll(path), bytes);
    }

    void writesInTheSystemCodePageWithoutMark()
    {
        const QString path = dir.filePath(QStringLiteral("gbk.pas"));
        document::codepage::testing::setSystemCodePageOverride("GBK");
        QVERIFY(!document::writeSectionedSource(path, kChinese, QStringLiteral("writeln('你好');"))
                     .failed());
        const QByteArray bytes = readAll(path);
        QVERIFY(bytes.contains(inCodePage("GBK", kChinese)));
        QVERIFY(bytes.startsWith("{This program"));
        const document::ReadResult gbk = document::readSectionedSource(path);
        QCOMPARE(gbk.declaration, kChinese);
        QCOMPARE(gbk.mainText, QStringLiteral("writeln('你好');"));

        document::codepage::testing::setSystemCodePageOverride("UTF-8");
        QVERIFY(!document::writeSectionedSource(path, kChinese, QString()).failed());
        QVERIFY(readAll(path).contains(kChinese.toUtf8()));
        QVERIFY(readAll(path).startsWith("{This program"));
    }

    // Whatever the encoder makes of it ('?', SUB, nothing, with or without an error), a
    // character the code page lacks is refused where it stands and nothing is written.
    void unrepresentableCharacterWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QString>("declaration");
        QTest::addColumn<QString>("mainText");
        QTest::addColumn<bool>("inDeclaration");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<uint>("character");
        const QString loneSurrogate = QStringLiteral("x := ") + QChar(0xDC00);
        QTest::newRow("GBK: in the main pane, beyond the BMP")
            << QByteArray("GBK") << QStringLiteral("var a;")
            << QStringLiteral("begin\r\n  writeln('好😀');\r\nend.") << false << 2 << 13 << 0x1F600u;
        QTest::newRow("GBK: in the declaration pane, after a lone LF")
            << QByteArray("GBK") << QStringLiteral("var a;\r\n\nconst c = '\u0E01';") << QString()
            << true << 3 << 12 << 0x0E01u;
        QTest::newRow("ISO-8859-1: Chinese, first line of the declaration")
            << QByteArray("ISO-8859-1") << QStringLiteral("var 甲: integer;") << QString() << true
            << 1 << 5 << 0x7532u;
        QTest::newRow("ISO-8859-15: the currency sign, first line of the main pane")
            << QByteArray("ISO-8859-15") << QString() << QStringLiteral("s := '\u00A4';\r\n")
            << false << 1 << 7 << 0xA4u;
        QTest::newRow("KOI8-R: a Latin letter with an accent")
            << QByteArray("KOI8-R") << QStringLiteral("{ caf\u00E9 }") << QString() << true << 1
            << 6 << 0xE9u;
        QTest::newRow("EUC-JP: the euro sign")
            << QByteArray("EUC-JP") << QString() << QStringLiteral("s := '€';") << false << 1 << 7
            << 0x20ACu;
        QTest::newRow("BIG5: a simplified character")
            << QByteArray("BIG5") << QStringLiteral("{ 注释 }") << QString() << true << 1 << 4
            << 0x91CAu;
        QTest::newRow("GB2312: the euro sign")
            << QByteArray("GB2312") << QStringLiteral("{ 价格 € }") << QString() << true << 1 << 6
            << 0x20ACu;
        QTest::newRow("GBK: beyond the BMP, first line of the main pane")
            << QByteArray("GBK") << QString() << QStringLiteral("writeln('😀');") << false << 1 << 10
            << 0x1F600u;
        QTest::newRow("GB18030: a lone surrogate")
            << QByteArray("GB18030") << loneSurrogate << QString() << true << 1 << 6 << 0xDC00u;
        QTest::newRow("UTF-8: a lone surrogate")
            << QByteArray("UTF-8") << QString() << loneSurrogate << false << 1 << 6 << 0xDC00u;
        // Long runs of pairs, checked in blocks: a pair across a block's end is no lone half.
        const QString pairs = QStringLiteral("a") + QStringLiteral("😀").repeated(5000);
        QTest::newRow("UTF-8: a lone surrogate after many pairs")
            << QByteArray("UTF-8") << pairs << pairs + QChar(0xD83D) << false << 1 << 5002
            << 0xD83Du;
    }
    void unrepresentableCharacterWritesNothing()
    {
        QFETCH(QByteArray, codePage);
        QFETCH(QString, declaration);
        QFETCH(QString, mainText);
        QFETCH(bool, inDeclaration);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(uint, character);
        const QString path = dir.filePath(QStringLiteral("keep.pas"));
        const QByteArray old = "old contents\r\n";
        QVERIFY(writeBytes(path, old));
        document::codepage::testing::setSystemCodePageOverride(codePage);
        const document::Failure r = document::writeSectionedSource(path, declaration, mainText);
        QCOMPARE(r.kind, document::FailureKind::Unrepresentable);
        QCOMPARE(r.path, path);
        QCOMPARE(r.unstorable.inDeclaration, inDeclaration);
        QCOMPARE(r.unstorable.line, qsizetype(line));
        QCOMPARE(r.unstorable.column, qsizetype(column));
        QCOMPARE(uint(r.unstorable.character), character);
        QCOMPARE(r.unstorable.codePage, codePage);
        QCOMPARE(readAll(path), old);
    }

    // The check refuses only what is lacking: each code page stores its own characters.
    void everyCodePageStoresWhatItHolds()
    {
        const QString path = dir.filePath(QStringLiteral("held.pas"));
        const QList<std::pair<QByteArray, QString>> held{
            {"ISO-8859-1", QStringLiteral("{ café ¤ }")},
            {"ISO-8859-15", QStringLiteral("{ 5 € }")},
            {"KOI8-R", QStringLiteral("{ привет }")},
            {"EUC-JP", QStringLiteral("{ 日本語 }")},
            {"BIG5", QStringLiteral("{ 註釋 }")},
            {"GB2312", QStringLiteral("{ 注释 }")},
            {"GBK", QStringLiteral("{ 註释 € }")},
            {"GB18030", QStringLiteral("{ ก 😀 }")},
            {"UTF-8", QStringLiteral("{ ก 😀 }")},
            {"UTF-8", QStringLiteral("a") + QStringLiteral("😀").repeated(5000)},
        };
        for (const auto& [codePage, text] : held) {
            document::codepage::testing::setSystemCodePageOverride(codePage);
            const document::Failure r = document::writeSectionedSource(path, text, QString());
            QVERIFY2(!r.failed(), codePage.constData());
            QVERIFY2(readAll(path).contains(inCodePage(codePage.constData(), text)),
                     codePage.constData());
        }
    }

    // The writer checks UTF-8 and GB18030 text only for halves of surrogate pairs, since both
    // hold every character; this is the proof that they do, character by character.
    void fullEncodingsGiveEveryCharacterBack()
    {
        QString all;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (c < 0xD800 || c > 0xDFFF)
                all.append(QString::fromUcs4(&c, 1));
        }
        for (const char* codePage : {"UTF-8", "GB18030"}) {
            QStringEncoder encoder(codePage, QStringConverter::Flag::Stateless);
            QStringDecoder decoder(codePage, QStringConverter::Flag::Stateless);
            const QString back = decoder.decode(encoder.encode(all));
            QVERIFY2(!encoder.hasError() && !decoder.hasError(), codePage);
            QVERIFY2(back == all, codePage);
        }
    }

    void systemCodePageFollowsTheLocale()
    {
        // The C locale names plain ASCII; it counts as UTF-8.
        const QByteArray saved = std::setlocale(LC_CTYPE, nullptr);
        std::setlocale(LC_CTYPE, "C");
        QCOMPARE(document::codepage::systemCodePage(), QByteArray("UTF-8"));
        if (std::setlocale(LC_CTYPE, "C.UTF-8"))
            QCOMPARE(document::codepage::systemCodePage(), QByteArray("UTF-8"));
        std::setlocale(LC_CTYPE, saved.constData());
        document::codepage::testing::setSystemCodePageOverride("GB18030");
        QCOMPARE(document::codepage::systemCodePage(), QByteArray("GB18030"));
    }
};

QTEST_GUILESS_MAIN(Encodings)
#include "test_encodings.moc"

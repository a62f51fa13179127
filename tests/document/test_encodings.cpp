/*
 * Tests how source files are decoded when opened and encoded when saved. The decoding rows give
 * bytes and a system code page and expect the text, the encoding found and whether bytes were
 * replaced. The writing tests save over a file with known contents, then read it back: either it
 * holds the expected bytes or the save was refused and the old contents remain. The code page
 * comes from an override, the write options or the process locale, and cleanup takes back the
 * override and the converter's tuning after each run.
 */
#include "core/code_page.h"
#include "core/converted_pieces.h"
#include "core/converter.h"
#include "core/sectioned_source.h"
#include "core/text_encoding.h"
#include "file_fixtures.h"
#include "support/opened_panes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif
#include <utility>

using fixtures::page;
using fixtures::readAll;
using fixtures::writeBytes;

namespace {
using document::encoding::Decoder;
using document::encoding::Encoder;

// Gives the bytes a file in that code page would hold, naming the page as this system does.
// Conversion errors are not reported, so the text must consist of characters the page has.
QByteArray inCodePage(const char* codePage, const QString& text)
{
    Encoder e(page(codePage).constData());
    return e(text);
}

// Its five Chinese characters exist in GBK as well as in UTF-8, so the same text serves for both:
// 38 bytes in UTF-8, 33 in GBK.
const QString kChinese = QStringLiteral("{说明}\r\nvar 甲: integer; { 注释 }");
} // namespace

// The folder is shared by the tests and lives as long as the object, so files from one row are
// still there for the next unless the test removes them. Tests that depend on earlier contents
// write them first.
class Encodings : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }
    // Qt Test runs this after every test function and every data row, also when a check has failed
    // and returned early, so an override or a tuning cannot reach the next run.
    void cleanup()
    {
        document::codepage::testing::setSystemCodePageOverride({});
        document::encoding::ConvertedPieces::setTuningForTesting({});
    }

    // Each row gives the system code page, the file's bytes, the expected text, the expected
    // encoding and whether U+FFFD had to stand in for bytes. The rows together fix the order of
    // the guesses: a byte order mark, UTF-8, the system code page, then GB18030.
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("systemCodePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<bool>("replaced");

        QTest::newRow("UTF-8 on a UTF-8 system")
            << page("UTF-8") << kChinese.toUtf8() << kChinese << page("UTF-8") << false;
        QTest::newRow("GBK file on a UTF-8 system")
            << page("UTF-8") << inCodePage("GBK", kChinese) << kChinese << page("GB18030") << false;
        QTest::newRow("GBK file on a GBK system")
            << page("GBK") << inCodePage("GBK", kChinese) << kChinese << page("GBK") << false;
        QTest::newRow("byte order mark: UTF-8 whatever the system, the mark dropped")
            << page("GBK") << "\xEF\xBB\xBF" + kChinese.toUtf8() << kChinese << page("UTF-8")
            << false;
        // UTF-8 "说明" is valid GBK and GB18030 as well, where it reads "璇存槑".
        const QString shuoming = QStringLiteral("说明");
        QTest::newRow("UTF-8 is tried before GB18030")
            << page("US-ASCII") << shuoming.toUtf8() << shuoming << page("UTF-8") << false;
        QTest::newRow("UTF-8 is tried before the system code page")
            << page("GBK") << shuoming.toUtf8() << shuoming << page("UTF-8") << false;
        QTest::newRow("UTF-8 is tried before a GB18030 system code page")
            << page("GB18030") << shuoming.toUtf8() << shuoming << page("UTF-8") << false;
        QTest::newRow("the system code page is tried before GB18030")
            << page("BIG5") << inCodePage("BIG5", QStringLiteral("註釋")) << QStringLiteral("註釋")
            << QByteArray("Big5") << false;
        // A file cut short, in the middle of its last character: the character is one U+FFFD,
        // never dropped, and the file is read in the encoding it was written in.
        const QString cut = QStringLiteral("中文注释");
        const QString cutShown = QStringLiteral("中文注\uFFFD");
        // The four characters take 12 bytes. With one cut off, two bytes of the last character
        // remain, and the pair must become a single U+FFFD, not one for each byte.
        QTest::newRow("UTF-8 cut short, UTF-8 system")
            << page("UTF-8") << cut.toUtf8().chopped(1) << cutShown << page("UTF-8") << true;
        // Ten bytes remain here, an even number, so reading them as two-byte characters would
        // leave no half at the end. UTF-8 must still win, although its last character has only its
        // first byte.
        QTest::newRow("UTF-8 cut short, GBK system")
            << page("GBK") << cut.toUtf8().chopped(2) << cutShown << page("UTF-8") << true;
        // Eight bytes in GBK less one leave three whole characters and a lone lead byte. The three
        // rows for these bytes differ in the system code page: GBK and GB18030 are kept when the
        // system names them, and a UTF-8 system falls back to GB18030.
        QTest::newRow("GBK cut short, GBK system")
            << page("GBK") << inCodePage("GBK", cut).chopped(1) << cutShown << page("GBK") << true;
        QTest::newRow("GBK cut short, GB18030 system")
            << page("GB18030") << inCodePage("GBK", cut).chopped(1) << cutShown << page("GB18030")
            << true;
        QTest::newRow("GBK cut short, UTF-8 system")
            << page("UTF-8") << inCodePage("GBK", cut).chopped(1) << cutShown << page("GB18030")
            << true;
        QTest::newRow("UTF-8 cut short after a byte order mark")
            << page("GBK") << "\xEF\xBB\xBF" + cut.toUtf8().chopped(1) << cutShown << page("UTF-8")
            << true;
        QTest::newRow("EUC-JP with a broken byte: U+FFFD, not the decoder's SUB")
            << page("EUC-JP")
            << inCodePage("EUC-JP", QStringLiteral("日本")) + "\xFF" +
                   inCodePage("EUC-JP", QStringLiteral("語"))
            << QStringLiteral("日本\uFFFD語") << page("EUC-JP") << true;
        // Two separate faults in one text: the FF between the words and the lead byte left over at
        // the end. Each has to give its own U+FFFD, and the character after the first fault must
        // not be swallowed.
        QTest::newRow("GBK with a broken byte, cut short")
            << page("UTF-8")
            << inCodePage("GBK", QStringLiteral("你好")) + "\xFF" +
                   inCodePage("GBK", QStringLiteral("世界")).chopped(1)
            << QStringLiteral("你好\uFFFD世\uFFFD") << page("GB18030") << true;
        // The length 3 is given because a plain literal would be taken to end at the NUL, leaving
        // just "a".
        QTest::newRow("NUL bytes kept") << page("UTF-8") << QByteArray("a\0b", 3)
                                        << QString::fromUtf8("a\0b", 3) << page("UTF-8") << false;
        // The literal is split after \xFF because c and d are hexadecimal digits and would
        // otherwise be read as part of the escape.
        QTest::newRow("invalid everywhere: U+FFFD in place")
            << page("UTF-8")
            << QByteArray("ab\xFF"
                          "cd")
            << QStringLiteral("ab\uFFFDcd") << page("UTF-8") << true;
        // A GBK file with one broken byte keeps its Chinese: GB18030 leaves fewer bytes undecoded
        // than UTF-8.
        QTest::newRow("broken GBK file")
            << page("UTF-8") << inCodePage("GBK", QStringLiteral("你好世界")) + "\xFF"
            << QStringLiteral("你好世界\uFFFD") << page("GB18030") << true;
        // Large files are decoded in pieces of about a megabyte; a guess is only right when every
        // piece decodes, and the pieces join without losing a character.
        const QString longChinese = QString(kChinese + QStringLiteral("\r\n")).repeated(60000);
        // One repeat is 40 bytes in UTF-8, so the file has 2,400,000 bytes and spans more than two
        // pieces of about a megabyte.
        QTest::newRow("UTF-8 file of several pieces")
            << page("UTF-8") << longChinese.toUtf8() << longChinese << page("UTF-8") << false;
        // The plain lines come to 12 × 200,000 = 2,400,000 bytes of ASCII, valid in UTF-8 as well.
        // The first pieces therefore suit the wrong guess, and the Chinese at the end has to
        // overturn it for the whole file.
        const QString lateChinese = QStringLiteral("begin end;\r\n").repeated(200000) + kChinese;
        QTest::newRow("GBK bytes only after the first piece")
            << page("UTF-8") << inCodePage("GBK", lateChinese) << lateChinese << page("GB18030")
            << false;
        // The mark settles the encoding, so the bad byte after it is replaced and no other
        // encoding is preferred.
        QTest::newRow("invalid after a byte order mark")
            << page("UTF-8")
            << QByteArray("\xEF\xBB\xBF"
                          "a\xFF")
            << QStringLiteral("a\uFFFD") << page("UTF-8") << true;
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
        // The expected name goes through a Decoder too, so both sides carry the converter's own
        // spelling. page is applied again for rows that give a plain name, such as Big5; a name it
        // has already translated comes back unchanged.
        QCOMPARE(d.encoding, QByteArray(Decoder(page(encoding.constData()).constData()).name()));
        QCOMPARE(d.replacedInvalidBytes, replaced);
    }

#ifndef Q_OS_WIN // Windows takes its ANSI code page from the system (test_windows_files)
    // The code page as a user's locale gives it, with no override: a Latin-1 locale, made
    // for the test in a folder of its own (no locale of the system's need be installed).
    void codePageComesFromTheLocale()
    {
        const QString locales = dir.filePath(QStringLiteral("locales"));
        QVERIFY(QDir().mkpath(locales));
        // Compiles a Latin-1 locale into the test's folder. LOCPATH then makes setlocale look
        // there, so the name en_US.ISO-8859-1 is found without being installed.
        const int made = QProcess::execute(QStringLiteral("localedef"),
                                           {QStringLiteral("-i"), QStringLiteral("en_US"),
                                            QStringLiteral("-f"), QStringLiteral("ISO-8859-1"),
                                            locales + QStringLiteral("/en_US.ISO-8859-1")});
        QVERIFY2(made == 0, "localedef (libc-bin) and the locale sources (locales) are needed");
        qputenv("LOCPATH", QFile::encodeName(locales));
        // Copied into a QByteArray, since the string setlocale returns may be overwritten by the
        // next call.
        const QByteArray before = std::setlocale(LC_CTYPE, nullptr);
        QVERIFY(std::setlocale(LC_CTYPE, "en_US.ISO-8859-1"));
        const QByteArray codePage = document::codepage::systemCodePage();
        const QString path = dir.filePath(QStringLiteral("latin1.pas"));
        const document::Failure latin =
            document::writeSectionedSource(path, QStringLiteral("{ café }"), QString());
        const QByteArray bytes = readAll(path);
        const document::Failure chinese = document::writeSectionedSource(path, kChinese, QString());
        // The locale belongs to the whole process and cleanup does not restore it. The results are
        // therefore collected first and compared after it is back, because a failing comparison
        // leaves the function at once.
        std::setlocale(LC_CTYPE, before.constData());
        qunsetenv("LOCPATH");
        QCOMPARE(codePage, QByteArray("ISO-8859-1"));
        QVERIFY2(!latin.failed(), qPrintable(document::describe(latin)));
        // In Latin-1 é is the single byte E9. The second save, with Chinese text, must fail and
        // leave precisely these bytes in the file.
        QVERIFY(bytes.contains("{ caf\xe9 }"));
        QVERIFY(chinese.failed());
        QCOMPARE(readAll(path), bytes);
    }
#endif

    // Saves the same declaration under GBK and then under UTF-8 and looks for its bytes in each
    // file. The file has to begin with the header comment's first characters, which a byte order
    // mark would push back by three bytes. The GBK file is read back while the GBK override still
    // holds, and both panes must return unchanged.
    void writesInTheSystemCodePageWithoutMark()
    {
        const QString path = dir.filePath(QStringLiteral("gbk.pas"));
        document::codepage::testing::setSystemCodePageOverride("GBK");
        QVERIFY(!document::writeSectionedSource(path, kChinese, QStringLiteral("writeln('你好');"))
                     .failed());
        const QByteArray bytes = readAll(path);
        QVERIFY(bytes.contains(inCodePage("GBK", kChinese)));
        QVERIFY(bytes.startsWith("{This program"));
        const testing::OpenedPanes gbk = testing::readAsOpen(path);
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
        // Lines and columns count from 1, and a surrogate pair counts as one column. The position
        // is that within the pane named by inDeclaration, not within the composed file.
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QString>("declaration");
        QTest::addColumn<QString>("mainText");
        QTest::addColumn<bool>("inDeclaration");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<uint>("character");
        const QString loneSurrogate = QStringLiteral("x := ") + QChar(0xDC00);
        QTest::newRow("GBK: in the main pane, beyond the BMP")
            << page("GBK") << QStringLiteral("var a;")
            << QStringLiteral("begin\r\n  writeln('好😀');\r\nend.") << false << 2 << 13 << 0x1F600u;
        QTest::newRow("GBK: in the declaration pane, after a lone LF")
            << page("GBK") << QStringLiteral("var a;\r\n\nconst c = '\u0E01';") << QString() << true
            << 3 << 12 << 0x0E01u;
        QTest::newRow("ISO-8859-1: Chinese, first line of the declaration")
            << page("ISO-8859-1") << QStringLiteral("var 甲: integer;") << QString() << true << 1
            << 5 << 0x7532u;
        QTest::newRow("ISO-8859-15: the currency sign, first line of the main pane")
            << page("ISO-8859-15") << QString() << QStringLiteral("s := '\u00A4';\r\n") << false
            << 1 << 7 << 0xA4u;
        QTest::newRow("KOI8-R: a Latin letter with an accent")
            << page("KOI8-R") << QStringLiteral("{ caf\u00E9 }") << QString() << true << 1 << 6
            << 0xE9u;
        QTest::newRow("EUC-JP: the euro sign")
            << page("EUC-JP") << QString() << QStringLiteral("s := '€';") << false << 1 << 7
            << 0x20ACu;
        // Big5 has 注 in column 3 but not 释 in column 4, so the refusal must name the second
        // character and not the start of the word.
        QTest::newRow("BIG5: a simplified character")
            << page("BIG5") << QStringLiteral("{ 注释 }") << QString() << true << 1 << 4 << 0x91CAu;
        QTest::newRow("GB2312: the euro sign") << page("GB2312") << QStringLiteral("{ 价格 € }")
                                               << QString() << true << 1 << 6 << 0x20ACu;
        QTest::newRow("GBK: beyond the BMP, first line of the main pane")
            << page("GBK") << QString() << QStringLiteral("writeln('😀');") << false << 1 << 10
            << 0x1F600u;
        QTest::newRow("GB18030: a lone surrogate")
            << page("GB18030") << loneSurrogate << QString() << true << 1 << 6 << 0xDC00u;
        QTest::newRow("UTF-8: a lone surrogate")
            << page("UTF-8") << QString() << loneSurrogate << false << 1 << 6 << 0xDC00u;
        // Long runs of pairs, checked in blocks: a pair across a block's end is no lone half.
        const QString pairs = QStringLiteral("a") + QStringLiteral("😀").repeated(5000);
        QTest::newRow("UTF-8: a lone surrogate after many pairs")
            << page("UTF-8") << pairs << pairs + QChar(0xD83D) << false << 1 << 5002 << 0xD83Du;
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
        // The row is skipped where the converter is absent, as the save would then fail for
        // another reason than the character.
        if (!Encoder(codePage.constData()).isValid())
            QSKIP("this system has no converter for the code page (Wine: GB18030, GB2312)");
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
        // The refusal must come before the file is touched: the old contents are still there, byte
        // for byte.
        QCOMPARE(readAll(path), old);
    }

    // The check refuses only what is lacking: each code page stores its own characters.
    void everyCodePageStoresWhatItHolds()
    {
        // The counterpart of the refusals: characters refused for one page are stored by another,
        // such as € in ISO-8859-15 and 释 in GB2312. All rows write to the same path, and each file
        // must contain the encoder's own bytes for the text.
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
        for (const auto& [name, text] : held) {
            const QByteArray codePage = page(name.constData());
            if (!Encoder(codePage.constData()).isValid())
                continue; // Wine has no GB18030
            document::codepage::testing::setSystemCodePageOverride(codePage);
            const document::Failure r = document::writeSectionedSource(path, text, QString());
            QVERIFY2(!r.failed(), codePage.constData());
            QVERIFY2(readAll(path).contains(inCodePage(name.constData(), text)),
                     codePage.constData());
        }
    }

    // The writer checks UTF-8 and GB18030 text only for halves of surrogate pairs, since both
    // hold every character; this is the proof that they do, character by character.
    void fullEncodingsGiveEveryCharacterBack()
    {
        // Holds 1,112,064 characters: the 1,114,112 code points up to U+10FFFF less the 2,048
        // surrogates, which are not characters. It begins with U+0000, so U+FEFF stands in the
        // middle and is not taken for a byte order mark.
        QString all;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (c < 0xD800 || c > 0xDFFF)
                all.append(QString::fromUcs4(&c, 1));
        }
        for (const char* codePage : {"UTF-8", "GB18030"}) {
            Encoder encoder(codePage, QStringConverter::Flag::Stateless);
            Decoder decoder(codePage, QStringConverter::Flag::Stateless);
            if (!encoder.isValid())
                continue; // Wine has no GB18030
            const QString back = decoder.decode(encoder.encode(all));
            // Both converters are asked, since a replaced character could come from either
            // direction; the comparison below then covers a wrong character that raised no error.
            QVERIFY2(!encoder.hasError() && !decoder.hasError(), codePage);
            QVERIFY2(back == all, codePage);
        }
    }

#ifndef Q_OS_WIN // Windows has its ANSI code page instead (see test_windows_files)
    void systemCodePageFollowsTheLocale()
    {
        // The C locale names plain ASCII; it counts as UTF-8.
        const QByteArray saved = std::setlocale(LC_CTYPE, nullptr);
        std::setlocale(LC_CTYPE, "C");
        QCOMPARE(document::codepage::systemCodePage(), QByteArray("UTF-8"));
        // setlocale returns null where C.UTF-8 is not installed, and the comparison is then left
        // out.
        if (std::setlocale(LC_CTYPE, "C.UTF-8"))
            QCOMPARE(document::codepage::systemCodePage(), QByteArray("UTF-8"));
        std::setlocale(LC_CTYPE, saved.constData());
        // With the locale restored, the override must still decide: it takes precedence over what
        // the locale names.
        document::codepage::testing::setSystemCodePageOverride("GB18030");
        QCOMPARE(document::codepage::systemCodePage(), QByteArray("GB18030"));
    }
#endif

    // The panes' own UTF-8 bytes, which Save writes, give the file that their texts give, or
    // the same refusal, in every code page: bytes that are not UTF-8 and texts longer than the
    // converter's pieces, with characters across the pieces' ends, included. Where the system
    // has links, over a file with a second name, which is written in place.
    void paneBytesWriteAsTheirTexts_data()
    {
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QByteArray>("declaration");
        QTest::addColumn<QByteArray>("mainText");
        QTest::addColumn<bool>("mark");
        const QByteArray chinese = kChinese.toUtf8();
        // 9 bytes, so the pieces' ends fall inside characters.
        const QByteArray across = QStringLiteral("甲😀ab").repeated(70000).toUtf8();
        const QByteArray acrossGbk = QStringLiteral("甲乙abc").repeated(70000).toUtf8();
        QTest::newRow("UTF-8: U+FEFF first, NUL")
            << page("UTF-8") << "\xEF\xBB\xBF" + chinese << QByteArray("a\0b", 3) << false;
        QTest::newRow("UTF-8 with a byte order mark")
            << page("UTF-8") << chinese << chinese << true;
        // ED A0 80 has the form of U+D800, a surrogate, which valid UTF-8 may not contain; FF
        // occurs in no UTF-8 text at all.
        QTest::newRow("UTF-8: bytes that are not UTF-8")
            << page("UTF-8") << QByteArray("ab\xFF") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("UTF-8: long") << page("UTF-8") << across << across << false;
        QTest::newRow("GB18030: long") << page("GB18030") << across << chinese << false;
        QTest::newRow("GBK: long") << page("GBK") << chinese << acrossGbk << false;
        QTest::newRow("GBK: long, pieces' ends between plain letters")
            << page("GBK") << chinese << QByteArray("begin end;\r\n").repeated(70000) << false;
        QTest::newRow("GBK: a character it lacks, far into the text")
            << page("GBK") << acrossGbk << acrossGbk + QStringLiteral("\r\nx := 😀;").toUtf8()
            << false;
        QTest::newRow("KOI8-R") << page("KOI8-R") << QStringLiteral("{ привет }").toUtf8()
                                << QByteArray() << false;
        QTest::newRow("ISO-8859-1: bytes that are not UTF-8")
            << page("ISO-8859-1") << QByteArray("{ caf\xC3\xA9 }") << QByteArray("\xC3") << false;
        QTest::newRow("no converter")
            << QByteArray("NO-SUCH-CODE-PAGE") << chinese << chinese << false;
    }
    // Saves the same contents twice, from the panes' bytes and from the texts made of them, and
    // compares first the failures field by field and then the files. The code page travels in the
    // options, so no override is set.
    void paneBytesWriteAsTheirTexts()
    {
        QFETCH(QByteArray, codePage);
        QFETCH(QByteArray, declaration);
        QFETCH(QByteArray, mainText);
        QFETCH(bool, mark);
        // The invented name must get past this check, since its row expects both ways to refuse
        // it.
        if (codePage != "NO-SUCH-CODE-PAGE" && !Encoder(codePage.constData()).isValid())
            QSKIP("this system has no converter for the code page (Wine: GB18030)");
        document::WriteOptions options;
        options.codePage = codePage;
        options.byteOrderMark = mark;
        const QString fromBytes = dir.filePath(QStringLiteral("bytes.pas"));
        const QString fromTexts = dir.filePath(QStringLiteral("texts.pas"));
        const QByteArray old = "old\r\n";
        QVERIFY(writeBytes(fromBytes, old));
#ifndef Q_OS_WIN
        const QString link = dir.filePath(QStringLiteral("link.pas"));
        QFile::remove(link);
        // A hard link gives the file its second name. Were the file replaced by a new one, the
        // link would keep the old contents, so the comparison at the end shows that the save wrote
        // into the same file.
        QVERIFY(::link(QFile::encodeName(fromBytes).constData(),
                       QFile::encodeName(link).constData()) == 0);
#endif
        const document::Failure b =
            document::writeSectionedSourceUtf8(fromBytes, declaration, mainText, options);
        const document::Failure t = document::writeSectionedSource(
            fromTexts, document::encoding::fromUtf8Exactly(declaration),
            document::encoding::fromUtf8Exactly(mainText), options);
        QCOMPARE(b.kind, t.kind);
        QCOMPARE(b.unstorable.inDeclaration, t.unstorable.inDeclaration);
        QCOMPARE(b.unstorable.line, t.unstorable.line);
        QCOMPARE(b.unstorable.column, t.unstorable.column);
        QCOMPARE(uint(b.unstorable.character), uint(t.unstorable.character));
        QCOMPARE(b.unstorable.codePage, t.unstorable.codePage);
        if (t.failed()) {
            QCOMPARE(readAll(fromBytes), old);
        } else {
            QVERIFY(readAll(fromBytes) == readAll(fromTexts));
            // readAll gives empty bytes for a file it cannot open, so two missing files would
            // compare equal. Asking for more than the old contents rules that out.
            QVERIFY(readAll(fromBytes).size() > old.size());
        }
#ifndef Q_OS_WIN
        QVERIFY(readAll(link) == readAll(fromBytes));
        QFile::remove(link);
#endif
        // Removed so that the next row starts without the results of this one.
        QFile::remove(fromBytes);
        QFile::remove(fromTexts);
    }

    // Converted while it is written, by threads a stretch at a time, a text gives the file the
    // converter makes of the whole text: every character of the Basic Multilingual Plane (which
    // GB18030 takes through its table) and characters beyond it, in stretches that end inside
    // characters, handed over in their order. Written beside the old file or, where the file
    // has a second name, in place. A character the code page lacks in the last stretch leaves
    // the old file as it was and nothing else in the folder.
    void convertedWhileWritten_data()
    {
        // Three texts, three tunings and two ways of writing give 18 rows. A small odd stretch
        // makes many boundaries, which fall at changing places within the characters.
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QString>("mainText");
        QTest::addColumn<int>("threads");
        QTest::addColumn<qsizetype>("stretch");
        QTest::addColumn<bool>("secondName");
        QString every;
        // The surrogates are left out, and at each of the 16 multiples of 4096 two characters
        // beyond the plane are added. One round is 63,552 UTF-16 units, so eight rounds make
        // 508,416.
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (c < 0xD800 || c >= 0xE000)
                every += QChar(char16_t(c));
            if (c % 4096 == 0)
                every += QStringLiteral("😀\U0010FFFF");
        }
        // Over one default stretch, so that threads take it.
        every = every.repeated(8);
        // A line is 29 bytes in GBK, so the text is 1,160,000 bytes; the variant below puts its
        // one refused character after all of them.
        const QString gbk = QStringLiteral("var 甲乙: integer; { 注释 }\r\n").repeated(40000);
        const QString lacking = gbk + QStringLiteral("{ ก }");
        struct Case {
            const char* name;
            const char* codePage;
            QString text;
        } cases[] = {{"GB18030, every character", "GB18030", every},
                     {"GBK", "GBK", gbk},
                     {"GBK, a character it lacks at the end", "GBK", lacking}};
        struct Tuning {
            const char* name;
            int threads;
            qsizetype stretch;
        } tunings[] = {{"as saved", -1, 0},
                       {"3 threads, 4099 bytes", 3, 4099},
                       {"the writer alone, 4099 bytes", 0, 4099}};
        for (const Case& c : cases)
            for (const Tuning& t : tunings)
                for (bool second : {false, true})
                    QTest::addRow("%s, %s, %s", c.name, t.name, second ? "in place" : "beside")
                        << page(c.codePage) << c.text << t.threads << t.stretch << second;
    }
    // Compares a save made in stretches with one conversion of the whole text. The folder is made
    // anew for each row, so that its listing at the end can show anything the save left behind.
    void convertedWhileWritten()
    {
        QFETCH(QByteArray, codePage);
        QFETCH(QString, mainText);
        QFETCH(int, threads);
        QFETCH(qsizetype, stretch);
        QFETCH(bool, secondName);
        if (!Encoder(codePage.constData()).isValid())
            QSKIP("this system has no converter for the code page (Wine: GB18030)");
#ifdef Q_OS_WIN
        if (secondName)
            QSKIP("Windows never writes in place");
#endif
        document::encoding::ConvertedPieces::setTuningForTesting({stretch, threads});
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("prog.pas"));
        const QByteArray old = "old\r\n";
        QVERIFY(writeBytes(path, old));
        const QString link = folder.filePath(QStringLiteral("link.pas"));
#ifndef Q_OS_WIN
        if (secondName)
            QVERIFY(::link(QFile::encodeName(path).constData(),
                           QFile::encodeName(link).constData()) == 0);
#endif
        const QString declaration = QStringLiteral("program p;");
        // The same text, composed with its header and converted in one call, gives the expected
        // bytes. Whether this encoder met an error also decides which outcome the row must have,
        // so the rows need no column for it.
        Encoder whole(codePage.constData(), QStringConverter::Flag::Stateless);
        const QByteArray expected =
            whole.encode(document::composeSectionedText(declaration, mainText));
        const bool storable = !whole.hasError();

        const document::Failure r = document::writeSectionedSourceUtf8(
            path, declaration.toUtf8(), mainText.toUtf8(), {codePage, false, true});
        document::encoding::ConvertedPieces::setTuningForTesting({});
        if (storable) {
            // Comparing the descriptions instead of a flag makes a failed check print the reason
            // for the failure.
            QCOMPARE(document::describe(r), document::describe({}));
            QVERIFY(readAll(path) == expected);
        } else {
            QCOMPARE(r.kind, document::FailureKind::Unrepresentable);
            QCOMPARE(uint(r.unstorable.character), 0x0E01u);
            QCOMPARE(readAll(path), old);
        }
        // Holds for both outcomes: after a save the second name shows the new bytes, after a
        // refusal the old ones.
        if (secondName)
            QVERIFY(readAll(link) == readAll(path));
        QStringList names{QStringLiteral("prog.pas")};
        if (secondName)
            names.prepend(QStringLiteral("link.pas"));
        // Hidden files are listed too, so a leftover working file with a leading dot would be
        // noticed. The listing is sorted by name, which is why link.pas is put before prog.pas.
        QCOMPARE(QDir(folder.path())
                     .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 names);
    }

    // A writer that stops part of the way (its disk full) leaves the threads ahead of it: they
    // stop too, however many stretches they hold.
    void convertingStopsWithTheWriter()
    {
        // With stretches of 16 bytes, the 19,000 bytes of text make well over a thousand, far more
        // than the loop takes.
        document::encoding::ConvertedPieces::setTuningForTesting({16, 3});
        const QByteArray text = QStringLiteral("甲乙 begin end;\r\n").repeated(1000).toUtf8();
        const QByteArrayView pieces[] = {text};
        for (int taken = 0; taken < 4; ++taken) {
            // Goes out of scope at the end of each round after 0 to 3 pieces were taken, so its
            // destructor has to end threads that still have work. One that kept waiting for a
            // reader would hang the test here. The text is passed as a view and must outlive this
            // object.
            document::encoding::ConvertedPieces converted(pieces, page("GBK"));
            QByteArrayView piece;
            for (int i = 0; i < taken; ++i) {
                QVERIFY(converted.next(piece));
                QVERIFY(!piece.isEmpty());
            }
        }
        document::encoding::ConvertedPieces::setTuningForTesting({});
    }

    // A code page without a converter is refused, on every system: nothing is written, and
    // never UTF-8 in its place.
    void unknownCodePageWritesNothing()
    {
        // The texts are plain ASCII, which nearly any encoding could store, so the refusal can
        // only come from the unknown name. The failure must repeat that name, and the old file
        // must remain.
        const QString path = dir.filePath(QStringLiteral("unknown.pas"));
        QVERIFY(writeBytes(path, "old\r\n"));
        document::codepage::testing::setSystemCodePageOverride("NO-SUCH-CODE-PAGE");
        const document::Failure r =
            document::writeSectionedSource(path, QStringLiteral("var a;"), QStringLiteral("end."));
        QCOMPARE(r.kind, document::FailureKind::UnknownCodePage);
        QCOMPARE(r.unstorable.codePage, QByteArray("NO-SUCH-CODE-PAGE"));
        QCOMPARE(readAll(path), QByteArray("old\r\n"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The class is declared in this
// source file, so the moc output has to be included below.
QTEST_GUILESS_MAIN(Encodings)
#include "test_encodings.moc"

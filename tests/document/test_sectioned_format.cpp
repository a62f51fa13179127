/*
 * Pins down how a two-pane source text is turned into file bytes and back, and when a save may
 * touch the file. Rows of expected bytes and texts check the writer and the reader apart; the
 * round-trip slots then chain them, bytes to panes to bytes and panes to bytes to panes. The
 * remaining slots cover a marked UTF-8 copy, a save that waits for permission and a missing file.
 * Slots share one temporary directory but use different file names in it, so none needs another to
 * have run first. The system code page override is state of the whole process, so a slot that sets
 * it has to clear it again.
 */
#include "core/code_page.h"
#include "core/converter.h"
#include "core/safe_save.h"
#include "core/sectioned_source.h"
#include "core/text_buffer.h"
#include "file_fixtures.h"
#include "support/opened_panes.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using fixtures::readAll;
using fixtures::writeBytes;

namespace {
// The first line of a written file, without its line end: rows add CR LF, a lone LF or a lone CR
// themselves, depending on what they test.
const QByteArray H = "{This program was edited by Korvane yu yan bian ji qi.}";

// With n left at -1 the text stops at the first NUL, so rows with a NUL inside pass a length. It
// counts bytes of UTF-8, not characters: "中" takes three.
QString s(const char* utf8, qsizetype n = -1)
{
    return QString::fromUtf8(utf8, n);
}
} // namespace

class SectionedFormat : public QObject {
    Q_OBJECT
private:
    // Deletes the directory and what the tests left in it when the test object is destroyed.
    QTemporaryDir dir;
    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }

private Q_SLOTS:
    // A failure here makes Qt Test skip the other slots, which could not write their files anyway.
    void initTestCase() { QVERIFY(dir.isValid()); }

    // The layout these rows fix: header line, {head}, declaration, {main}, main text, with one CR
    // LF after each of the five. The writer adds that CR LF whatever the pane ends in, which is
    // what lets the reader take exactly one off again.
    void writerBytes_data()
    {
        QTest::addColumn<QString>("declaration");
        QTest::addColumn<QString>("mainText");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("worked example")
            << s("program p;\r\nvar a: integer;") << s("begin\r\n  a := 1;\r\nend.")
            << H + "\r\n{head}\r\nprogram p;\r\nvar a: integer;\r\n{main}\r\nbegin\r\n  a := "
                   "1;\r\nend.\r\n";
        QTest::newRow("empty panes: five lines")
            << QString() << QString() << H + "\r\n{head}\r\n\r\n{main}\r\n\r\n";
        QTest::newRow("pane ending in CR LF gets an empty line")
            << s("var a;\r\n") << s("end.\r\n")
            << H + "\r\n{head}\r\nvar a;\r\n\r\n{main}\r\nend.\r\n\r\n";
        // The pane's own {head} line follows the writer's, so the file has two in a row; only the
        // first belongs to the format.
        QTest::newRow("markers inside a pane are not escaped")
            << s("{head}\r\nvar a;") << s("begin {head} end.")
            << H + "\r\n{head}\r\n{head}\r\nvar a;\r\n{main}\r\nbegin {head} end.\r\n";
    }
    void writerBytes()
    {
        QFETCH(QString, declaration);
        QFETCH(QString, mainText);
        QFETCH(QByteArray, bytes);
        const QString path = file("written.pas");
        // No encoding is passed, so the writer uses its default. The rows hold only ASCII, which
        // keeps the expected bytes the same in any code page that extends ASCII.
        const document::Failure r = document::writeSectionedSource(path, declaration, mainText);
        QVERIFY2(!r.failed(), qPrintable(document::describe(r)));
        QCOMPARE(readAll(path), bytes);
        // The composed text has to agree with the file the writer made; a change to the layout in
        // one and not the other fails here.
        QCOMPARE(document::composeSectionedText(declaration, mainText).toUtf8(), bytes);
    }

    // Bytes of a file in, the two pane texts out.
    void reader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("declaration");
        QTest::addColumn<QString>("mainText");
        // True when the text was split, not when a marker merely occurs: the row "marker only
        // first" contains {main} and expects false.
        QTest::addColumn<bool>("hadMarker");
        QTest::newRow("worked example")
            << H + "\r\n{head}\r\nprogram p;\r\nvar a: integer;\r\n{main}\r\nbegin\r\n  a := "
                   "1;\r\nend.\r\n"
            << s("program p;\r\nvar a: integer;") << s("begin\r\n  a := 1;\r\nend.") << true;
        // The last line end is taken off here too, although there is no header and no split.
        QTest::newRow("no marker: all of it is the declaration")
            << QByteArray("program x;\r\nbegin end.\r\n") << s("program x;\r\nbegin end.")
            << QString() << false;
        QTest::newRow("empty file") << QByteArray() << QString() << QString() << false;
        // A marker at the very start would leave nothing before it, so the search goes on to the
        // next one and the first stays in the declaration as text.
        QTest::newRow("marker first is skipped, the next one splits")
            << QByteArray("{main}\r\nvar a;\r\n{main}\r\nbegin end.\r\n") << s("{main}\r\nvar a;")
            << s("begin end.") << true;
        QTest::newRow("marker only first: no split")
            << QByteArray("{main}\r\nbegin end.\r\n") << s("{main}\r\nbegin end.") << QString()
            << false;
        // A lower case marker alone on its line is dropped with its line end. In upper case it
        // still splits, but the main text begins with it.
        QTest::newRow("upper case marker splits and stays in the text")
            << QByteArray("var a;\r\n{MAIN}\r\nbegin end.\r\n") << s("var a;")
            << s("{MAIN}\r\nbegin end.") << true;
        // A letter, digit or underscore touching either brace rules a marker out, and a Chinese
        // character counts as a letter. Five markers are passed over this way; the sixth stands
        // alone and splits.
        QTest::newRow("marker inside words is no split point")
            << QByteArray("a{main}\r\n{main}b\r\n_{main}\r\n{main}9\r\n\xe4\xb8\xad{main}\r\n{main}"
                          "\r\nend.\r\n")
            << s("a{main}\r\n{main}b\r\n_{main}\r\n{main}9\r\n中{main}") << s("end.") << true;
        // "]" and "[" are "}" and "{" with the bit that folds ASCII letters' case set.
        QTest::newRow("brackets are no braces")
            << QByteArray("var a;\r\n{main]\r\n[main}\r\nend.\r\n")
            << s("var a;\r\n{main]\r\n[main}\r\nend.") << QString() << false;
        // A letter outside the BMP is two UTF-16 characters and four bytes of UTF-8 or GB18030.
        QTest::newRow("marker next to a letter outside the BMP, in UTF-8")
            << QByteArray("\xf0\xa0\x80\x80{main}\r\n{main}\xf0\xa0\x80\x80\r\n{main}\r\nend.\r\n")
            << s("\xf0\xa0\x80\x80{main}\r\n{main}\xf0\xa0\x80\x80") << s("end.") << true;
        // The byte 0x95 cannot begin a character in UTF-8, so the file has to be read as GB18030;
        // its four bytes give the same letter as the row above. The tag must contain "GB18030",
        // because reader() looks for that word to decide whether to skip.
        QTest::newRow("marker next to a letter outside the BMP, in GB18030")
            << QByteArray("\x95\x32\x82\x36{main}\r\n{main}\x95\x32\x82\x36\r\n{main}\r\nend.\r\n")
            << s("\xf0\xa0\x80\x80{main}\r\n{main}\xf0\xa0\x80\x80") << s("end.") << true;
        // With other text on its line the marker stays in the main text, and the declaration keeps
        // the space before it, as there is no line end to take off.
        QTest::newRow("marker between other characters on a line")
            << QByteArray("var a; {main}(*x*) end.") << s("var a; ") << s("{main}(*x*) end.")
            << true;
        QTest::newRow("first of two markers wins")
            << QByteArray("var a;\r\n{main}\r\nx;\r\n{main}\r\ny;\r\n") << s("var a;")
            << s("x;\r\n{main}\r\ny;") << true;
        // Panes hold CR LF whatever the file used, so lone LF and lone CR both come out converted.
        QTest::newRow("lone LF line ends") << H + "\n{head}\nvar a;\nvar b;\n{main}\nbegin\nend.\n"
                                           << s("var a;\r\nvar b;") << s("begin\r\nend.") << true;
        QTest::newRow("lone CR line ends") << H + "\r{head}\rvar a;\r{main}\rbegin\rend.\r"
                                           << s("var a;") << s("begin\r\nend.") << true;
        // After "var a;" come a lone CR and then CR LF, two line ends: the one before the marker
        // is taken off and the other stays. LF followed by CR is no pair, so "begin" is followed
        // by two line ends as well. "end." has none to lose.
        QTest::newRow("mixed line ends, last line unterminated")
            << H + "\r\n{head}\nvar a;\r\r\n{main}\r\nbegin\n\rend." << s("var a;\r\n")
            << s("begin\r\n\r\nend.") << true;
        QTest::newRow("NUL characters are kept")
            << QByteArray("a\0b\r\n{main}\r\nc\0\r\n", 16) << s("a\0b", 3) << s("c\0", 2) << true;
        // Long files are decoded and checked in pieces of about a megabyte that end at an LF:
        // here the first piece ends after "y;" and the second begins with a lone LF.
        QTest::newRow("lone LF beginning the second megabyte")
            << QByteArray("x;\r\n").repeated(262144) + "y;\r\n\nz;\r\n{main}\r\nend.\r\n"
            << QString::fromLatin1(QByteArray("x;\r\n").repeated(262144) + "y;\r\n\r\nz;")
            << s("end.") << true;
        // A marker after an odd number of quotes on its own line is inside a string literal.
        QTest::newRow("marker inside a string is no split point")
            << QByteArray("program p;\r\nbegin writeln('{MAIN}'); end.\r\n")
            << s("program p;\r\nbegin writeln('{MAIN}'); end.") << QString() << false;
        // Three quotes stand before the first marker, one opening and two doubled, an odd number,
        // so it is inside the string. The marker on the next line has none before it and splits.
        QTest::newRow("marker in a string with a doubled quote, then a split")
            << QByteArray("writeln('it''s {main}');\r\n{main}\r\nend.\r\n")
            << s("writeln('it''s {main}');") << s("end.") << true;
        // Four quotes stand before the marker, an even number, so the string is closed.
        QTest::newRow("marker after a closed string splits")
            << QByteArray("x := 'a''b'; {main} end.") << s("x := 'a''b'; ") << s("{main} end.")
            << true;
        // The lone CR ends the line and the count starts again at zero; carried over, the open
        // quote would hide the marker.
        QTest::newRow("quotes of the line before do not count")
            << QByteArray("writeln('a\r{main}\r\nend.\r\n") << s("writeln('a") << s("end.") << true;
        QTest::newRow("marker in a string of a GB18030 file")
            << QByteArray("\xd6\xd0 writeln('{main}');\n{main}\nend.\n")
            << s("中 writeln('{main}');") << s("end.") << true;
        QTest::newRow("an extra empty last line belongs to the text")
            << H + "\r\n{head}\r\nvar a;\r\n{main}\r\nend.\r\n\r\n"
            << s("var a;") << s("end.\r\n") << true;
    }
    void reader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, declaration);
        QFETCH(QString, mainText);
        QFETCH(bool, hadMarker);
        // Tested through the row's tag, so only the rows that need the converter are skipped and
        // the others still run.
        if (QByteArray(QTest::currentDataTag()).contains("GB18030") &&
            !document::encoding::Encoder("GB18030").isValid())
            QSKIP("this system has no GB18030 converter (Wine has none)");
        const QString path = file("read.pas");
        QVERIFY(writeBytes(path, bytes));
        document::TextBuffer buffer;
        // Old content in the buffer shows that reading replaces it instead of adding to it.
        buffer.setText(QStringLiteral("left over from before"));
        const document::Utf8ReadResult r = document::readSectionedSourceUtf8(path, buffer);
        QVERIFY2(r.ok(), qPrintable(document::describe(r.failure)));
        QCOMPARE(r.declaration, declaration.toUtf8());
        QCOMPARE(r.mainText, mainText.toUtf8());
        QCOMPARE(r.hadMainMarker, hadMarker);
        // Holds for the GB18030 rows as well: their bytes must be decoded in the right encoding,
        // not patched with replacement characters.
        QVERIFY(!r.replacedInvalidBytes);
        // The parts took the text with them: the buffer keeps neither a copy nor what it held.
        QVERIFY(buffer.Text().isEmpty());
    }

    // Saving what was opened writes the same bytes: for the writer's files, and for files whose
    // marker lines were repeated by earlier versions.
    void roundTripIsByteIdentical_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("worked example")
            << H + "\r\n{head}\r\nprogram p;\r\nvar a: integer;\r\n{main}\r\nbegin\r\n  a := "
                   "1;\r\nend.\r\n";
        // Only the first header, {head} and {main} are taken off. The second header and {head}
        // stay at the top of the declaration and the second {main} at the top of the main text, so
        // the writer's own lines complete the file again.
        QTest::newRow("repeated marker lines")
            << H + "\r\n{head}\r\n" + H +
                   "\r\n{head}\r\nprogram p;\r\nvar a: "
                   "integer;\r\n\r\n{main}\r\n{main}\r\nbegin\r\n  a "
                   ":= 1;\r\nend.\r\n\r\n";
        QTest::newRow("empty panes") << H + "\r\n{head}\r\n\r\n{main}\r\n\r\n";
        // Three CR LF follow each marker line; one belongs to the format, so each pane holds two.
        QTest::newRow("panes of empty lines")
            << H + "\r\n{head}\r\n\r\n\r\n\r\n{main}\r\n\r\n\r\n\r\n";
        QTest::newRow("header text in a pane")
            << H + "\r\n{head}\r\n{head}\r\n" + H + "\r\n{main}\r\n" + H + "\r\n{head}\r\n";
    }
    void roundTripIsByteIdentical()
    {
        QFETCH(QByteArray, bytes);
        const QString path = file("cycle.pas");
        QVERIFY(writeBytes(path, bytes));
        // The second cycle opens a file the writer itself made.
        for (int cycle = 0; cycle < 2; ++cycle) {
            const testing::OpenedPanes r = testing::readAsOpen(path);
            QVERIFY2(r.ok(), qPrintable(document::describe(r.failure)));
            QVERIFY(!document::writeSectionedSource(path, r.declaration, r.mainText).failed());
            QCOMPARE(readAll(path), bytes);
        }
    }

    void panesSurviveARoundTrip_data()
    {
        QTest::addColumn<QString>("declaration");
        QTest::addColumn<QString>("mainText");
        QTest::newRow("ordinary") << s("program p;\r\nvar a: integer;")
                                  << s("begin\r\n  a := 1;\r\nend.");
        QTest::newRow("both end in CR LF") << s("var a;\r\n") << s("end.\r\n\r\n");
        QTest::newRow("only line breaks") << s("\r\n") << s("\r\n\r\n");
        // The file then has two {main} lines in a row: the writer's splits, and the pane's own
        // must survive behind it.
        QTest::newRow("main pane starts with the marker") << s("var a;") << s("{main}\r\nend.");
        QTest::newRow("markers in strings")
            << s("writeln('{main}');\r\nx := '''';") << s("writeln('{MAIN}');");
        QTest::newRow("Chinese, NUL and a tab")
            << s("{说明}\tvar 甲;") << s("writeln('\0中文');", 18);
    }
    void panesSurviveARoundTrip()
    {
        QFETCH(QString, declaration);
        QFETCH(QString, mainText);
#ifdef Q_OS_WIN
        // Chinese, which code page 1252 lacks: the round trip of a UTF-8 system.
        document::codepage::testing::setSystemCodePageOverride("UTF-8");
        // Failed checks return from the slot at once, so the override is cleared by a guard that
        // runs on any return.
        const auto restore =
            qScopeGuard([] { document::codepage::testing::setSystemCodePageOverride({}); });
#endif
        const QString path = file("panes.pas");
        QVERIFY(!document::writeSectionedSource(path, declaration, mainText).failed());
        const testing::OpenedPanes r = testing::readAsOpen(path);
        QVERIFY2(r.ok(), qPrintable(document::describe(r.failure)));
        QCOMPARE(r.declaration, declaration);
        QCOMPARE(r.mainText, mainText);
        QVERIFY(r.hadMainMarker);
    }

    // A copy written in UTF-8 with a byte order mark, whatever the system's code page, holds
    // every character and reads back as it was.
    void utf8WithMarkWhateverTheCodePage()
    {
        // This code page has neither the Chinese character nor the emoji, so the texts survive
        // only if the encoding passed below is used instead.
        document::codepage::testing::setSystemCodePageOverride("ISO-8859-1");
        const QString path = file("marked.pas");
        const QString declaration = s("var \xe4\xb8\xad: integer;");
        const QString mainText = s("begin writeln('\xf0\x9f\x98\x80') end.");
        const document::Failure r =
            document::writeSectionedSource(path, declaration, mainText, {"UTF-8", true, false});
        const testing::OpenedPanes back = testing::readAsOpen(path);
        // Cleared before the first check, because a failed check returns and would leave the
        // override set for later slots.
        document::codepage::testing::setSystemCodePageOverride({});
        QVERIFY2(!r.failed(), qPrintable(document::describe(r)));
        QVERIFY(readAll(path).startsWith("\xEF\xBB\xBF" + H));
        QCOMPARE(back.declaration, declaration);
        QCOMPARE(back.mainText, mainText);
    }

    // Bytes written in pieces replace the file only once the writer is told they may: told
    // not, it changes nothing, whether it would replace the file or (a file with a second
    // name) write it in place.
    void piecesReplaceTheFileOnlyWhenReady()
    {
        const QString path = dir.filePath(QStringLiteral("ready.pas"));
        const QByteArray old = "old\r\n";
        const QByteArrayView pieces[] = {"new ", "text", "\r\n"};
        for (const bool secondName : {false, true}) {
            // Restores the old bytes, as the pass before left "new text" in the file.
            QVERIFY(fixtures::writeBytes(path, old));
            const QString link = dir.filePath(QStringLiteral("ready-link.pas"));
            // link() fails if its new name already exists.
            QFile::remove(link);
#ifdef Q_OS_WIN
            if (secondName)
                continue;
#else
            // Both names lead to one file. Renaming a new file over the first would leave the
            // second name with the old bytes, so here the writer has to write in place.
            if (secondName)
                QVERIFY(::link(QFile::encodeName(path).constData(),
                               QFile::encodeName(link).constData()) == 0);
#endif
            int asked = 0;
            const document::Failure refused =
                document::saveBytes(path, pieces, true, document::InPlace::WhereNeeded, [&asked] {
                    ++asked;
                    return false;
                });
            // The permission callback is asked exactly once, and its false must come back as a
            // system failure with ECANCELED, which tells a refusal from a disk error.
            QCOMPARE(asked, 1);
            QCOMPARE(refused.kind, document::FailureKind::System);
            QCOMPARE(refused.error, ECANCELED);
            QCOMPARE(fixtures::readAll(path), old);
            // The temporary files' names begin with a dot, which hides them on Unix; without
            // QDir::Hidden the list would be empty even if one were left.
            QCOMPARE(QDir(dir.path())
                         .entryList(QDir::Hidden | QDir::Files)
                         .filter(QStringLiteral(".korvane-")),
                     QStringList());
            QVERIFY(!document::saveBytes(path, pieces, true, document::InPlace::WhereNeeded, [] {
                         return true;
                     }).failed());
            QCOMPARE(fixtures::readAll(path), QByteArray("new text\r\n"));
            // New bytes under the second name prove the file was written in place and the link
            // kept.
            if (secondName)
                QCOMPARE(fixtures::readAll(link), QByteArray("new text\r\n"));
            QFile::remove(link);
        }
    }

    void missingFileFails()
    {
        const QString path = file("no such file.pas");
        const testing::OpenedPanes r = testing::readAsOpen(path);
        QVERIFY(!r.ok());
        // The failure names the path that was asked for, so a message can be made from it alone.
        QCOMPARE(r.failure.path, path);
        QVERIFY(!document::describe(r.failure).isEmpty());
    }
};

// Runs without a GUI application, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(SectionedFormat)
#include "test_sectioned_format.moc"

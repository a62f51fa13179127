/*
 * Drives the editor window through its buttons and compares the files it writes byte for byte with
 * bytes encoded here. A test writes a file, overrides the system code page, opens the file, edits
 * the panes and saves. The override has to be in place before the open, because it takes part in
 * choosing how the bytes are decoded. The window and the temporary folder are made anew for each
 * test, while the override outlasts a test and is reset in cleanup.
 */
#include "dialog_helpers.h"
#include "file_fixtures.h"
#include "support/message_catcher.h"

#include "core/code_page.h"
#include "core/converter.h"
#include "core/sectioned_source.h"
#include "gui/editor_window.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QAction>
#include <QDir>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using fixtures::page;
using fixtures::readAll;
using fixtures::writeBytes;
using shell::windows::existing;

namespace {
using document::encoding::Decoder;
using document::encoding::Encoder;

// Both directions are needed: the tests encode the bytes they expect, and the window has to decode
// them.
bool hasConverter(const QByteArray& codePage)
{
    return Encoder(codePage.constData()).isValid() && Decoder(codePage.constData()).isValid();
}

// Builds the input files as well as the expected results. The mark is put in front as raw bytes,
// outside the encoder, and the two panes' texts are joined by composeSectionedText before
// encoding, so one encoder sees the whole document.
QByteArray fileBytes(const QByteArray& codePage, bool mark, const QString& declaration,
                     const QString& mainText)
{
    Encoder encoder(codePage.constData());
    return (mark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) +
           encoder.encode(document::composeSectionedText(declaration, mainText));
}

// Both panes get text outside ASCII, so that a wrong encoding shows in either of them.
const QString kDecl = QStringLiteral("program p;\r\n{ 成绩统计 }\r\nvar 甲: integer;");
const QString kMain = QStringLiteral("begin\r\n  writeln('你好，世界');\r\nend.");
} // namespace

// Save writes a document in the encoding its file was read in, and a new one in the system's
// code page, through the buttons as the user presses them.
class SaveEncoding : public QObject {
    Q_OBJECT
private:
    Form1* form = nullptr;
    std::unique_ptr<QTemporaryDir> dir;
    QString path(const char* name) const { return dir->filePath(QString::fromUtf8(name)); }
    // The tests press 0 for a new document, 1 to open and 2 to save.
    void click(int button) { QTest::mouseClick(form->C1[button], Qt::LeftButton); }

    // The answer is queued before the click, and the scripted dialogs stay alive until the click
    // has returned.
    void open(const QString& file)
    {
        ScriptedDialogs dialogs;
        dialogs.choose(file);
        click(1);
    }
    void save(const QString& file)
    {
        ScriptedDialogs dialogs;
        dialogs.choose(file);
        click(2);
    }
    // Typed at the end of the main pane: Latin characters as key presses, Chinese as an input
    // method commits it.
    void typeAtEnd(const QString& text)
    {
        // Key events need the focus on the pane, and the caret has to be at the end for the new
        // text to follow what is there.
        form->Text2->setFocus();
        form->Text2->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(form->Text2, char(c.unicode()));
            } else {
                // Each UTF-16 unit is committed by itself, so a character beyond U+FFFF would
                // arrive as two halves. The texts typed here stay below that; emoji come in
                // through the file instead.
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(form->Text2, &commit);
            }
        }
    }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        // A window left over from an earlier test would bring its document and encoding along.
        QVERIFY(!existing<Form1>());
        form = &shell::windows::showWindow<Form1>();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    void cleanup()
    {
        // Reset here rather than in the tests, since a failed check or a skip returns from a test
        // before its last line.
        document::codepage::testing::setSystemCodePageOverride({});
        if (existing<Form1>())
            existing<Form1>()->close();
        // The window may go away only after events have run, so this waits for it instead of
        // checking once.
        QTRY_VERIFY(!existing<Form1>());
    }

    // Opened and saved unedited, a file comes back byte for byte; edited, in its encoding
    // still, Save As another name included.
    void savesInTheEncodingItWasReadIn_data()
    {
        // The first two columns are code pages: the one the system claims to have, and the one the
        // file is written in.
        QTest::addColumn<QByteArray>("system");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("mark");
        QTest::addColumn<QString>("declaration");
        QTest::addColumn<QString>("mainText");
        QTest::addColumn<QString>("typed");
        const QString chinese = QStringLiteral(" { 改 }");
        const QString codepageUtf8 = QStringLiteral("{$codepage utf8}\r\n") + kDecl;
        const QString russian = QStringLiteral("{ привет }\r\n") + kDecl;
        // Four-byte GB18030 and UTF-8 characters, beyond GBK.
        const QString beyondGbk = kDecl + QStringLiteral("\r\n{ 😀 ก }");
        QTest::newRow("GB18030 locale, UTF-8")
            << page("GB18030") << page("UTF-8") << false << kDecl << kMain << chinese;
        QTest::newRow("GB18030 locale, UTF-8 declaring {$codepage utf8}")
            << page("GB18030") << page("UTF-8") << false << codepageUtf8 << kMain << chinese;
        QTest::newRow("GB18030 locale, UTF-8 with a byte order mark")
            << page("GB18030") << page("UTF-8") << true << kDecl << kMain << chinese;
        QTest::newRow("GB18030 locale, GB18030")
            << page("GB18030") << page("GB18030") << false << beyondGbk << kMain << chinese;
        QTest::newRow("UTF-8 locale, UTF-8")
            << page("UTF-8") << page("UTF-8") << false << beyondGbk << kMain << chinese;
        QTest::newRow("UTF-8 locale, UTF-8 with a byte order mark")
            << page("UTF-8") << page("UTF-8") << true << kDecl << kMain << chinese;
        // The characters in this row have the same two bytes in GBK and GB18030, so a file read as
        // GB18030 still has to match bytes encoded as GBK.
        QTest::newRow("UTF-8 locale, GBK read through the GB18030 fallback")
            << page("UTF-8") << page("GBK") << false << kDecl << kMain << chinese;
        QTest::newRow("UTF-8 locale, GB18030 beyond GBK through the fallback")
            << page("UTF-8") << page("GB18030") << false << beyondGbk << kMain << chinese;
        // The emoji and the Thai letter do not exist in GBK, so saving in the system's code page
        // could not give the expected bytes.
        QTest::newRow("GBK locale, UTF-8")
            << page("GBK") << page("UTF-8") << false << beyondGbk << kMain << chinese;
        // KOI8-R has no Chinese, so this row brings its own texts and types a Cyrillic letter.
        QTest::newRow("KOI8-R locale, KOI8-R")
            << page("KOI8-R") << page("KOI8-R") << false << QStringLiteral("{ привет }")
            << QStringLiteral("begin end.") << QStringLiteral(" { я }");
        QTest::newRow("KOI8-R locale, UTF-8 with Chinese")
            << page("KOI8-R") << page("UTF-8") << false << russian << kMain << chinese;
    }
    void savesInTheEncodingItWasReadIn()
    {
        QFETCH(QByteArray, system);
        QFETCH(QByteArray, file);
        QFETCH(bool, mark);
        QFETCH(QString, declaration);
        QFETCH(QString, mainText);
        QFETCH(QString, typed);
        if (!hasConverter(system) || !hasConverter(file))
            QSKIP("no converter for the code page here (Wine has no GB18030)");
        const QByteArray bytes = fileBytes(file, mark, declaration, mainText);
        const QString prog = path("prog.pas");
        QVERIFY(writeBytes(prog, bytes));
        document::codepage::testing::setSystemCodePageOverride(system);
        MessageCatcher messages;

        open(prog);
        // Checked before saving: text decoded wrongly could still be written back to the same
        // bytes.
        QCOMPARE(form->Text1->text(), declaration);
        QCOMPARE(form->Text2->text(), mainText);
        save(prog);
        QCOMPARE(messages.all(), QString());
        QCOMPARE(readAll(prog), bytes);

        // The expected text is put together here, apart from the pane, so lost or misplaced typing
        // is noticed before the save.
        const QString edited = mainText + typed;
        typeAtEnd(typed);
        QCOMPARE(form->Text2->text(), edited);
        save(prog);
        QCOMPARE(readAll(prog), fileBytes(file, mark, declaration, edited));
        {
            // The Save As action is triggered directly; the copy must have the same encoding and
            // mark as the file it came from.
            ScriptedDialogs dialogs;
            dialogs.choose(path("copy.pas"));
            form->baocun->trigger();
        }
        QCOMPARE(messages.all(), QString());
        QCOMPARE(readAll(path("copy.pas")), fileBytes(file, mark, declaration, edited));
    }

    // New starts a document of the system's code page, whatever the file before it was read in.
    void newDocumentGetsTheSystemCodePage()
    {
        const QByteArray system = page("GBK");
        const QString prog = path("prog.pas");
        // The earlier file differs from the system in both respects, UTF-8 against GBK and with a
        // mark, so either one carried over would change the bytes of new.pas.
        QVERIFY(writeBytes(prog, fileBytes(page("UTF-8"), true, kDecl, kMain)));
        document::codepage::testing::setSystemCodePageOverride(system);
        open(prog);
        QCOMPARE(form->Text1->text(), kDecl);
        click(0);
        form->Text1->setText(kDecl);
        form->Text2->setText(kMain);
        save(path("new.pas"));
        QCOMPARE(readAll(path("new.pas")), fileBytes(system, false, kDecl, kMain));
    }

    // A big document in GB18030 or GBK, which threads convert while Save writes it: unedited it
    // comes back byte for byte. A character GBK lacks, typed at its very end, is refused with
    // its place before the old file is touched, and nothing else is left in the folder; GB18030
    // holds it.
    void bigDocumentInAChineseCodePage_data()
    {
        QTest::addColumn<QByteArray>("system");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("GB18030 through the fallback") << page("UTF-8") << page("GB18030");
        QTest::newRow("GBK locale, GBK") << page("GBK") << page("GBK");
    }
    void bigDocumentInAChineseCodePage()
    {
        QFETCH(QByteArray, system);
        QFETCH(QByteArray, file);
        if (!hasConverter(system) || !hasConverter(file))
            QSKIP("no converter for the code page here (Wine has no GB18030)");
        // Some 2.5 MiB: more than one stretch of the converting threads.
        const QString mainText =
            QStringLiteral("begin\r\n") +
            QStringLiteral("  writeln('成绩：', s[i]);  { 第几个 }\r\n").repeated(60000) +
            QStringLiteral("end.");
        const QByteArray bytes = fileBytes(file, false, kDecl, mainText);
        const QString prog = path("prog.pas");
        QVERIFY(writeBytes(prog, bytes));
        document::codepage::testing::setSystemCodePageOverride(system);
        MessageCatcher messages;
        open(prog);
        QCOMPARE(form->Text2->text(), mainText);
        save(prog);
        QCOMPARE(messages.all(), QString());
        QVERIFY(readAll(prog) == bytes);

        // U+0E01 takes four bytes in GB18030 and has no place in GBK, so the same typing splits
        // the two rows.
        typeAtEnd(QStringLiteral("{ก}"));
        save(prog);
        // Hidden files are listed too, so a temporary file left behind by either a finished or a
        // refused save would show up.
        const QStringList names =
            QDir(dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(names, QStringList{QStringLiteral("prog.pas")});
        if (document::codepage::isGb18030(file)) {
            QCOMPARE(messages.all(), QString());
            QVERIFY(readAll(prog) ==
                    fileBytes(file, false, kDecl, mainText + QStringLiteral("{ก}")));
            // What follows is about the refusal, which only the GBK row reaches.
            return;
        }
        // No message had come before this save, so the single one caught belongs to it.
        QCOMPARE(messages.caught.size(), size_t(1));
        const document::Failure& f = messages.caught.at(0).failure;
        QCOMPARE(f.kind, document::FailureKind::Unrepresentable);
        QCOMPARE(uint(f.unstorable.character), 0x0E01u);
        QCOMPARE(f.unstorable.inDeclaration, false);
        QCOMPARE(f.unstorable.line, qsizetype(60002));
        // Columns count from 1 as well: "end." fills 1 to 4, the brace is 5 and the letter 6.
        QCOMPARE(f.unstorable.column, qsizetype(6));
        QVERIFY(readAll(prog) == bytes);
        // After a refusal the edit is still unsaved, so saving must remain available.
        QVERIFY(form->savemun->isEnabled());
    }

    // A character the file's encoding cannot hold refuses the save, naming that encoding, even
    // where the system's code page would hold it; the file keeps every byte.
    void characterTheFileCannotHoldIsRefused()
    {
        const QByteArray big5 = page("BIG5");
        if (!hasConverter(big5))
            QSKIP("no Big5 converter here");
        const QString prog = path("prog.pas");
        // Traditional characters, which Big5 holds; the simplified one typed later is not in it.
        const QString traditional = QStringLiteral("{ 註釋 }");
        const QByteArray bytes = fileBytes(big5, false, traditional, QStringLiteral("begin end."));
        QVERIFY(writeBytes(prog, bytes));
        document::codepage::testing::setSystemCodePageOverride(big5);
        open(prog);
        QCOMPARE(form->Text1->text(), traditional);
        // The system changes to UTF-8 after the file was read as Big5. UTF-8 could hold the typed
        // character, so a refusal proves that the save goes by the encoding remembered from the
        // open.
        document::codepage::testing::setSystemCodePageOverride("UTF-8");
        typeAtEnd(QStringLiteral("{说}"));

        MessageCatcher messages;
        save(prog);
        QCOMPARE(messages.caught.size(), size_t(1));
        const document::Failure& f = messages.caught.at(0).failure;
        QCOMPARE(f.kind, document::FailureKind::Unrepresentable);
        // The name is taken from the converter, since it may spell the code page differently from
        // the name it was asked for.
        const QByteArray name = Decoder(big5.constData()).name();
        QCOMPARE(f.unstorable.codePage, name);
        QCOMPARE(uint(f.unstorable.character), 0x8BF4u);
        QCOMPARE(f.unstorable.inDeclaration, false);
        // "begin end." fills columns 1 to 10, the brace is 11 and the character 12.
        QCOMPARE(f.unstorable.column, qsizetype(12));
        QVERIFY2(messages.all().contains(QString::fromLatin1(name)), qPrintable(messages.all()));
        QCOMPARE(readAll(prog), bytes);
        QVERIFY(form->savemun->isEnabled());
    }
};

// The window and its panes are widgets, which need a full QApplication.
QTEST_MAIN(SaveEncoding)
#include "test_save_encoding.moc"

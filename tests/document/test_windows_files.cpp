// Windows only: the files as the system's ANSI code page and file system have them, run
// under Wine with code page 936 and with 1252.
#include "dialog_helpers.h"
#include "file_fixtures.h"
#include "support/message_catcher.h"
#include "support/opened_panes.h"

#include "core/code_page.h"
#include "core/ide_setting.h"
#include "core/launch_plan.h"
#include "core/program_header.h"
#include "core/safe_save.h"
#include "core/sectioned_source.h"
#include "gui/editor_window.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QAction>
#include <QDir>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

using fixtures::readAll;
using fixtures::writeBytes;
using shell::windows::existing;

namespace {
DWORD attributesOf(const QString& path)
{
    return GetFileAttributesW(
        reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()));
}

// A file as Chinese Windows writes it: 说明 and 你好 in GBK.
const QByteArray kGbkFile = "{This program was edited by Korvane yu yan bian ji qi.}\r\n{head}\r\n"
                            "{ \xCB\xB5\xC3\xF7 }\r\n{main}\r\nwriteln('\xC4\xE3\xBA\xC3');\r\n";
} // namespace

class WindowsFiles : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cleanup()
    {
        if (existing<Form1>())
            existing<Form1>()->close();
        QTRY_VERIFY(!existing<Form1>());
    }

    // The ANSI code page is the one files are first read in after UTF-8, and written in.
    void ansiCodePageIsTheSystems()
    {
        const QByteArray expected =
            GetACP() == 936 ? QByteArray("GBK") : "windows-" + QByteArray::number(GetACP());
        QCOMPARE(document::codepage::systemCodePage(), expected);
    }

    // Under code page 936 a GBK file opens with its Chinese; under any code page it saves
    // back byte for byte.
    void gbkFileOpensAndSavesBackUnchanged()
    {
        const QString file = path("gbk.pas");
        QVERIFY(writeBytes(file, kGbkFile));
        const testing::OpenedPanes r = testing::readAsOpen(file);
        QVERIFY(r.ok());
        if (GetACP() == 936) {
            QCOMPARE(r.declaration, QStringLiteral("{ 说明 }"));
            QCOMPARE(r.mainText, QStringLiteral("writeln('你好');"));
            QCOMPARE(r.encoding, QStringLiteral("GBK"));
        }
        QVERIFY(!document::writeSectionedSource(file, r.declaration, r.mainText).failed());
        QCOMPARE(readAll(file), kGbkFile);
    }

    // Chinese typed into a pane: saved in GBK under code page 936; under 1252 the save is
    // refused with the message naming the pane, line, column and code page, nothing written.
    void typedChineseSavesOnlyWhereTheCodePageHasIt()
    {
        Form1& form = shell::windows::showWindow<Form1>();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString file = path("typed.pas");
        QVERIFY(writeBytes(file, "old\r\n"));
        form.Text2->setFocus();
        // Chinese comes from an input method, as the user types it.
        QTest::keyClicks(form.Text2, QStringLiteral("x:='"));
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("中文"));
        QCoreApplication::sendEvent(form.Text2, &typed);
        QTest::keyClicks(form.Text2, QStringLiteral("';"));
        QCOMPARE(form.Text2->text(), QStringLiteral("x:='中文';"));
        ScriptedDialogs dialogs;
        dialogs.choose(file);
        MessageCatcher messages;
        QTest::mouseClick(form.C1[2], Qt::LeftButton);
        if (GetACP() == 936) {
            QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.all()));
            QVERIFY(readAll(file).endsWith("x:='\xD6\xD0\xCE\xC4';\r\n"));
            return;
        }
        QCOMPARE(messages.caught.size(), size_t(1));
        const document::Failure& f = messages.caught[0].failure;
        QCOMPARE(f.kind, document::FailureKind::Unrepresentable);
        QVERIFY(!f.unstorable.inDeclaration);
        QCOMPARE(f.unstorable.line, qsizetype(1));
        QCOMPARE(f.unstorable.column, qsizetype(5));
        QCOMPARE(uint(f.unstorable.character), 0x4E2Du);
        QCOMPARE(f.unstorable.codePage, document::codepage::systemCodePage());
        QVERIFY(messages.texts()[0].contains(QStringLiteral("主程序部分第 1 行第 5 列")));
        QVERIFY(messages.texts()[0].contains(QDir::toNativeSeparators(file)));
        QCOMPARE(readAll(file), QByteArray("old\r\n"));
        QVERIFY(form.savemun->isEnabled());
    }

    // Save replaces the file whole and keeps its attributes; a read-only file is refused
    // and keeps every byte; no temporary file is left either way.
    void saveKeepsAttributesAndRefusesReadOnly()
    {
        const QString hidden = path("hidden.pas");
        QVERIFY(writeBytes(hidden, "old"));
        QVERIFY(SetFileAttributesW(
            reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(hidden).utf16()),
            FILE_ATTRIBUTE_HIDDEN));
        QVERIFY(!document::saveBytes(hidden, "new", true).failed());
        QCOMPARE(readAll(hidden), QByteArray("new"));
        QVERIFY(attributesOf(hidden) & FILE_ATTRIBUTE_HIDDEN);

        const QString readOnly = path("read-only.pas");
        QVERIFY(writeBytes(readOnly, "keep"));
        QVERIFY(fixtures::lockFile(readOnly, true));
        const document::Failure f = document::saveBytes(readOnly, "lost", false);
        QCOMPARE(f.kind, document::FailureKind::ReadOnlyFile);
        QCOMPARE(readAll(readOnly), QByteArray("keep"));
        QVERIFY(fixtures::lockFile(readOnly, false));

        const QString fresh = path("新 文件.pas");
        QVERIFY(!document::saveBytes(fresh, "made", false).failed());
        QCOMPARE(readAll(fresh), QByteArray("made"));
        const QStringList left =
            QDir(m_dir.path())
                .entryList({QStringLiteral(".korvane-*")}, QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }

    // The IDE path is stored with backslashes, in the key the test was given, never the
    // user's own.
    void settingIsStoredWithBackslashes()
    {
        const QString key = qEnvironmentVariable("KORVANE_SETTINGS_KEY");
        QVERIFY(key.contains(QStringLiteral("korvane-test")));
        QVERIFY(!ide::storeIdePath(QStringLiteral("C:/Program Files/程序 FPC/fp.exe")).failed());
        const QString stored = QStringLiteral("C:\\Program Files\\程序 FPC\\fp.exe");
        QCOMPARE(ide::readIdePath(), stored);
        QCOMPARE(QSettings(key, QSettings::NativeFormat).value(QStringLiteral("pascal/by")),
                 QVariant(stored));
    }

    // A console IDE gets a console of its own, a window program starts as it is: told by
    // the subsystem in the program's header.
    void consoleProgramsGetAConsole()
    {
        QCOMPARE(ide::windowsSubsystem(QStringLiteral(FAKE_IDE)), ide::WindowsSubsystem::Console);
        QCOMPARE(ide::windowsSubsystem(QStringLiteral(KORVANE_BINARY)), ide::WindowsSubsystem::Gui);
        QVERIFY(writeBytes(path("tool.bat"), "@echo off\r\n"));
        QCOMPARE(ide::windowsSubsystem(path("tool.bat")), ide::WindowsSubsystem::NotPe);
        const QString file = path("defu.pas");
        const ide::LaunchPlan console = ide::planLaunch(QStringLiteral(FAKE_IDE), file);
        QVERIFY(console.ok());
        QVERIFY(console.newConsole);
        QCOMPARE(console.arguments, QStringList{QDir::toNativeSeparators(file)});
        const ide::LaunchPlan window = ide::planLaunch(QStringLiteral(KORVANE_BINARY), file);
        QVERIFY(window.ok());
        QVERIFY(!window.newConsole);
        QCOMPARE(window.program, QDir::toNativeSeparators(QStringLiteral(KORVANE_BINARY)));
    }
};

QTEST_MAIN(WindowsFiles)
#include "test_windows_files.moc"

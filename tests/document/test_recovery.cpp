#include "dialog_helpers.h"
#include "faults/fault_env.h"
#include "file_fixtures.h"
#include "support/message_catcher.h"

#include "support/opened_panes.h"

#include "core/kept_copies.h"
#include "core/recovery_copy.h"
#include "core/sectioned_source.h"
#include "gui/editor_window.h"
#include "gui/pane_recovery.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using shell::windows::existing;
namespace recovery = document::recovery;
using recovery::Millis;

namespace {

// Characters of every width, and a NUL, which the copy must keep byte for byte.
const QString kDecl = QStringLiteral("program p;\r\nvar s: string; { 成绩 Ω 😀 }\r\n") + QChar(0) +
                      QStringLiteral("const n = 1;\r\n");
const QString kMain = QStringLiteral("begin\r\n  s := '你好';\r\nend.");
// Longer than a copy takes to write when the disk is slow and the machine busy.
constexpr int kWait = 30000;

QStringList entriesOf(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                               QDir::System);
}

QStringList copiesIn(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("*.pas")}, QDir::Files);
}

} // namespace

class Recovery : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> state;
    std::unique_ptr<QTemporaryDir> files;
    QString keptDir() const { return state->filePath(QStringLiteral("korvane/kept")); }
    QString recoveryDir() const { return state->filePath(QStringLiteral("korvane/recovery")); }

    Form1* showForm()
    {
        Form1* form = &shell::windows::showWindow<Form1>();
        return QTest::qWaitForWindowExposed(form) ? form : nullptr;
    }
    // Waits for the copy the pause leads to, and for its writer to end.
    static bool copyWritten(Form1* form)
    {
        document::PaneRecovery* r = document::recoveryOf(*form);
        return r && !r->file().path().isEmpty() && !r->file().writing() &&
               QFileInfo::exists(r->file().path());
    }
    static bool copyGone(Form1* form)
    {
        document::PaneRecovery* r = document::recoveryOf(*form);
        return r && !r->file().writing() && !QFileInfo::exists(r->file().path());
    }
    static QByteArray reference(const QString& path, const QString& decl, const QString& main)
    {
        if (document::writeSectionedSource(path, decl, main,
                                           document::WriteOptions{"UTF-8", true, false})
                .failed())
            return {};
        return fixtures::readAll(path);
    }

private Q_SLOTS:
    void init()
    {
        state = std::make_unique<QTemporaryDir>();
        files = std::make_unique<QTemporaryDir>();
        QVERIFY(state->isValid() && files->isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(state->path()));
        QVERIFY(!existing<Form1>());
    }
    void cleanup()
    {
        recovery::testing::setDelays(Millis{0}, Millis{0});
        shell::testing::setDialogAnswerer({});
        if (existing<Form1>())
            existing<Form1>()->close();
        QTRY_VERIFY(!existing<Form1>());
        qunsetenv("XDG_STATE_HOME");
    }

    // A copy follows a pause of 1.5 s, and comes at least every 10 s while typing goes on.
    void theDelay_data()
    {
        QTest::addColumn<int>("sinceChange");
        QTest::addColumn<int>("sinceFirst");
        QTest::addColumn<int>("wait");
        QTest::newRow("just typed") << 0 << 0 << 1500;
        QTest::newRow("half the pause") << 700 << 3000 << 800;
        QTest::newRow("paused") << 1500 << 1500 << 0;
        QTest::newRow("paused long ago") << 60000 << 60000 << 0;
        QTest::newRow("typing on, nearly due") << 100 << 9500 << 500;
        QTest::newRow("typing on for 10 s") << 100 << 10000 << 0;
    }
    void theDelay()
    {
        QFETCH(int, sinceChange);
        QFETCH(int, sinceFirst);
        QFETCH(int, wait);
        QCOMPARE(recovery::waitBeforeCopy(Millis{sinceChange}, Millis{sinceFirst}).count(), wait);
    }

    // After a pause the copy holds both panes exactly as a kept copy would, and reading it
    // took the editor's gap nowhere.
    void theCopyHoldsBothPanes()
    {
        Form1* form = showForm();
        QVERIFY(form);
        form->Text1->setText(kDecl);
        form->Text2->setText(kMain);
        // Typed in the middle, so the gap lies there.
        form->Text1->setFocus();
        form->Text1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 12);
        QTest::keyClicks(form->Text1, QStringLiteral("ab"));
        const long gap = form->Text1->SendScintilla(QsciScintillaBase::SCI_GETGAPPOSITION);
        QCOMPARE(gap, 14);
        QTRY_VERIFY_WITH_TIMEOUT(copyWritten(form), kWait);
        QCOMPARE(form->Text1->SendScintilla(QsciScintillaBase::SCI_GETGAPPOSITION), gap);

        const QString path = document::recoveryOf(*form)->file().path();
        QCOMPARE(QFileInfo(path).absolutePath(), recoveryDir());
        const QByteArray expected =
            reference(files->filePath("reference.pas"), form->Text1->text(), form->Text2->text());
        QVERIFY(!expected.isEmpty());
        QCOMPARE(fixtures::readAll(path), expected);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(recoveryDir()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        // Open reads it back as the panes were.
        const ::testing::OpenedPanes read = ::testing::readAsOpen(path);
        QVERIFY(read.ok());
        QCOMPARE(read.declaration, form->Text1->text());
        QCOMPARE(read.mainText, kMain);
    }

    // The copy lives while the panes hold text no file holds: saving, undoing back to the
    // saved text, New (which keeps a copy) and closing the window each take it away, and
    // nothing is left in the folder at the end.
    void theCopyGoesWhenTheTextIsStored()
    {
        Form1* form = showForm();
        QVERIFY(form);
        ScriptedDialogs dialogs;
        MessageCatcher messages;
        form->Text2->setFocus();
        const auto type = [&] {
            QTest::keyClicks(form->Text2, QStringLiteral("x := 1;"));
            QTRY_VERIFY_WITH_TIMEOUT(copyWritten(form), kWait);
        };

        type();
        dialogs.choose(files->filePath("saved.pas"));
        form->savemun->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(copyGone(form), kWait);

        type();
        for (int i = 0; i < 7 && form->Text2->isModified(); ++i)
            form->Text2->undo();
        QVERIFY(!form->Text2->isModified());
        QTRY_VERIFY_WITH_TIMEOUT(copyGone(form), kWait);

        type();
        form->C1[0]->click();
        QTRY_VERIFY_WITH_TIMEOUT(copyGone(form), kWait);
        QCOMPARE(copiesIn(keptDir()).size(), 1);

        type();
        form->close();
        QTRY_VERIFY(!existing<Form1>());
        QCOMPARE(entriesOf(recoveryDir()), QStringList());
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.all()));
    }

    // Typing that never pauses is still copied now and then (here every half second, the
    // pause made too long to come).
    void typingThatGoesOnIsCopied()
    {
        recovery::testing::setDelays(Millis{3600 * 1000}, Millis{500});
        Form1* form = showForm();
        QVERIFY(form);
        form->Text2->setFocus();
        QDeadlineTimer deadline(kWait);
        while (!copyWritten(form) && !deadline.hasExpired()) {
            QTest::keyClick(form->Text2, Qt::Key_A);
            QTest::qWait(50);
        }
        QVERIFY(copyWritten(form));
    }

    // A folder that is not the user's private one is refused: no copy is written into it,
    // nothing in it is taken for a copy to keep, and nobody is told.
    void aBadFolderIsRefused_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("a symbolic link") << "link";
        QTest::newRow("another user's") << "foreign";
        QTest::newRow("open to the group") << "group";
        QTest::newRow("open to others") << "others";
    }
    void aBadFolderIsRefused()
    {
        QFETCH(QString, fault);
        if (fault == QLatin1String("foreign") && faults::nobodyUid() < 0)
            QSKIP("giving a folder to another user needs root and a user \"nobody\"");
        const QString elsewhere = files->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QCOMPARE(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);
        QVERIFY(QDir().mkpath(QFileInfo(recoveryDir()).absolutePath()));
        QString watched = recoveryDir();
        if (fault == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere, recoveryDir()));
            watched = elsewhere;
        } else {
            QVERIFY(QDir().mkdir(recoveryDir()));
            const QByteArray native = QFile::encodeName(recoveryDir());
            QCOMPARE(::chmod(native.constData(), fault == QLatin1String("group")    ? 0770
                                                 : fault == QLatin1String("others") ? 0705
                                                                                    : 0700),
                     0);
            if (fault == QLatin1String("foreign"))
                QCOMPARE(::chown(native.constData(), uid_t(faults::nobodyUid()),
                                 gid_t(faults::nobodyGid())),
                         0);
        }
        // What a dead editor would have left, planted.
        QVERIFY(fixtures::writeBytes(watched + QStringLiteral("/123-0badf00d.pas"),
                                     reference(files->filePath("planted.pas"), kDecl, kMain)));
        const QStringList before = entriesOf(watched);

        MessageCatcher messages;
        Form1* form = showForm(); // the start, which keeps what dead editors left
        QVERIFY(form);
        QVERIFY(entriesOf(keptDir()).isEmpty());
        form->Text2->setFocus();
        QTest::keyClicks(form->Text2, QStringLiteral("x := 1;"));
        QVERIFY(!document::recoveryOf(*form)->copyNow());
        QCOMPARE(entriesOf(watched), before);
        QVERIFY(messages.texts().isEmpty());
    }
};

KORVANE_FAULT_TEST_MAIN(Recovery)
#include "test_recovery.moc"

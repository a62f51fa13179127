#include "core/open_limits.h"
#include "faults/fault_env.h"
#include "gui/common_dialog.h"
#include "gui/editor_window.h"
#include "gui/source_pane.h"
#include "gui/window_instance.h"
#include "support/message_catcher.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using shell::windows::existing;

// Whatever the open dialog lets the user pick ends without a crash or a hang, with either the
// file's text in the panes or a message naming the file, and, when it fails, the panes as
// they were.
namespace {
const QString keptDeclaration = QStringLiteral("var kept: integer;");
const QString keptMain = QStringLiteral("begin kept := 1 end.");

struct Outcome {
    QString text1;
    QString text2;
    QStringList messages;
};

// Opens path on the main window, through the real command, as the user would.
// The pane texts are left out of the outcome when the caller reads the panes itself.
Outcome openThroughWindow(const QString& path, const std::function<void()>& afterDialog = {},
                          bool withTexts = true)
{
    Form1& form = shell::windows::showWindow<Form1>();
    form.Text1->setText(keptDeclaration);
    form.Text2->setText(keptMain);
    shell::testing::setDialogAnswerer(
        [&](shell::CommonDialog::Mode mode, const shell::CommonDialog&) {
            if (mode != shell::CommonDialog::Mode::Open)
                return std::optional<QString>();
            if (afterDialog)
                afterDialog();
            return std::optional<QString>(path);
        });
    MessageCatcher catcher;
    form.open->trigger();
    shell::testing::setDialogAnswerer({});
    if (!withTexts)
        return {{}, {}, catcher.texts()};
    return {form.Text1->text(), form.Text2->text(), catcher.texts()};
}

// The child that opens a file as an unprivileged user, whose read permission goes between
// the dialog and the read.
int openUnreadableRole(const QStringList& args)
{
    const QString path = args.value(0);
    const Outcome o = openThroughWindow(path, [&] { ::chmod(QFile::encodeName(path), 0); });
    QJsonObject out{
        {"text1", o.text1}, {"text2", o.text2}, {"messages", QJsonValue::fromVariant(o.messages)}};
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}
const bool registered =
    (faults::registerChildRole(QStringLiteral("open-unreadable"), openUnreadableRole), true);
} // namespace

class OpenBadInput : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

    QString file(const char* name, const QByteArray& bytes)
    {
        const QString p = dir->filePath(QLatin1String(name));
        return faults::writeBytes(p, bytes) ? p : QString();
    }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }
    void cleanup()
    {
        shell::testing::setDialogAnswerer({});
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QTRY_VERIFY(!existing<Form1>());
        dir.reset();
    }

    // Files that open: what the two panes should hold, and whether the user is told that some
    // bytes could not be read. The expected texts and the files are made only for the row
    // that runs, so a large row costs its memory once and alone.
    void opens_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("toldOfReplacedBytes");

        QTest::newRow("empty file") << "empty" << false;
        QTest::newRow("full of NUL bytes") << "nul" << false;
        QTest::newRow("lone CR line ends") << "cr" << false;
        QTest::newRow("lone LF line ends") << "lf" << false;
        QTest::newRow("bytes no decoder takes") << "invalid" << true;
        // Not UTF-8, so decoded and given to the panes in UTF-8.
        QTest::newRow("Chinese in GB18030") << "gb18030" << false;
        // Longer than the pieces the decoder works in; how the panes cope with far longer
        // lines is measured by the benchmarks.
        QTest::newRow("one line over 1 MiB") << "long-line" << false;
        QTest::newRow("200 MB, mostly NUL bytes") << "huge" << false;
    }

    void opens()
    {
        QFETCH(QString, kind);
        QFETCH(bool, toldOfReplacedBytes);

        // A pane's expected text, in UTF-8: head, then `count` times `fill`, then tail.
        struct Expected {
            QByteArray head;
            qsizetype count = 0;
            char fill = 0;
            QByteArray tail;
        } text1, text2;
        QString path;
        if (kind == QLatin1String("empty")) {
            path = file("empty.pas", {});
        } else if (kind == QLatin1String("nul")) {
            path = file("nul.pas", QByteArray(65536, '\0'));
            text1 = {{}, 65536, '\0', {}};
        } else if (kind == QLatin1String("cr") || kind == QLatin1String("lf")) {
            path = kind == QLatin1String("cr") ? file("cr.pas", "var a;\rb\r{main}\rend.\r")
                                               : file("lf.pas", "var a;\nb\n{main}\nend.\n");
            text1.head = "var a;\r\nb";
            text2.head = "end.";
        } else if (kind == QLatin1String("invalid")) {
            // 0xFF and a lone 0x80 are no character in UTF-8, GB18030 or the C locale's code page.
            path = file("invalid.pas", "var\xff\r\n{main}\r\n\x80"
                                       "end.");
            text1.head = "var\uFFFD";
            text2.head = "\uFFFDend.";
        } else if (kind == QLatin1String("gb18030")) {
            path = file("gb.pas", "\xcb\xb5\xc3\xf7\r\n{main}\r\n\xd6\xf7;\r\n");
            text1.head = "说明";
            text2.head = "主;";
        } else if (kind == QLatin1String("long-line")) {
            constexpr qsizetype half = (1 << 20) / 2 + 1;
            path = file("line.pas", QByteArray(half, 'a') + " {main} " + QByteArray(half, 'b'));
            text1 = {{}, half, 'a', " "};
            text2 = {"{main} ", half, 'b', {}};
        } else if (kind == QLatin1String("huge")) {
            // Written with holes, so it costs neither time nor disk.
            path = dir->filePath(QStringLiteral("huge.pas"));
            QVERIFY(faults::makeSparseFile(path, 200 << 20, "program huge;\r\n",
                                           "\r\n{main}\r\nend.\r\n"));
            text1 = {"program huge;\r\n", (200 << 20) - 31, '\0', {}};
            text2.head = "end.";
        }
        QVERIFY(!path.isEmpty());

        const Outcome o = openThroughWindow(path, {}, false);
        QFile::remove(path);
        // Compared in the panes' own bytes: a copy of a large text would cost more than the
        // pane holding it.
        const auto holds = [](shell::SourcePane* pane, const Expected& e) {
            const auto length = qsizetype(pane->SendScintilla(shell::SourcePane::SCI_GETLENGTH));
            const auto* bytes = static_cast<const char*>(
                pane->SendScintillaPtrResult(shell::SourcePane::SCI_GETCHARACTERPOINTER));
            const QByteArrayView all(bytes, length);
            if (all.size() != e.head.size() + e.count + e.tail.size())
                return false;
            const QByteArrayView middle = all.sliced(e.head.size(), e.count);
            return all.startsWith(e.head) && all.endsWith(e.tail) &&
                   std::all_of(middle.begin(), middle.end(), [&](char c) { return c == e.fill; });
        };
        Form1& form = shell::windows::the<Form1>();
        QVERIFY(holds(form.Text1, text1));
        QVERIFY(holds(form.Text2, text2));
        if (toldOfReplacedBytes) {
            QCOMPARE(o.messages.size(), 1);
            QVERIFY2(o.messages.first().contains(QDir::toNativeSeparators(path)),
                     qPrintable(o.messages.first()));
        } else {
            QCOMPARE(o.messages, QStringList());
        }
    }

    // A program file opens too: its bytes are no text, so the user hears of it, and both
    // panes come from the file.
    void executableOpensWithNotice()
    {
        const QString path = dir->filePath(QStringLiteral("true"));
        QVERIFY(QFile::copy(QStringLiteral("/bin/true"), path));
        const Outcome o = openThroughWindow(path);
        QVERIFY(o.text1.startsWith(QStringLiteral("\u007fELF")));
        QVERIFY(o.text1 != keptDeclaration && o.text2 != keptMain);
        QCOMPARE(o.messages.size(), 1);
        QVERIFY(o.messages.first().contains(QDir::toNativeSeparators(path)));
    }

    // What cannot be read: a message naming it, and the panes as they were. A pipe or a device
    // that is opened for reading would never end; reaching the checks proves it was not.
    void refused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("/dev/zero") << "zero";
        QTest::newRow("vanishes after the dialog") << "vanishes";
        QTest::newRow("replaced by a FIFO after the dialog") << "becomes-fifo";
    }

    void refused()
    {
        QFETCH(QString, kind);
        QString path = dir->filePath(QStringLiteral("target.pas"));
        std::function<void()> afterDialog;
        const QByteArray native = QFile::encodeName(path);
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == QLatin1String("fifo")) {
            QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        } else if (kind == QLatin1String("zero")) {
            path = QStringLiteral("/dev/zero");
        } else {
            QVERIFY(faults::writeBytes(path, "var a;\r\n{main}\r\nend.\r\n"));
            afterDialog = [kind, path, native] {
                QVERIFY(QFile::remove(path));
                if (kind == QLatin1String("becomes-fifo"))
                    QVERIFY(::mkfifo(native.constData(), 0600) == 0);
            };
        }

        const Outcome o = openThroughWindow(path, afterDialog);
        QCOMPARE(o.text1, keptDeclaration);
        QCOMPARE(o.text2, keptMain);
        QCOMPARE(o.messages.size(), 1);
        QVERIFY2(o.messages.first().contains(QDir::toNativeSeparators(path)),
                 qPrintable(o.messages.first()));
    }

    // A file too big to hold is refused, by its size before anything is read, or while it is
    // read when its size was wrong: a message names the size and the limit, the panes keep
    // their text, and the program goes on. Rows with limits of their own stand for a machine
    // with less memory, so that the file that is refused stays small.
    void tooBigToHold_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("fileBytes"); // 0: the machine's own limits
        QTest::addColumn<qint64>("decodedFileBytes");
        QTest::addColumn<qint64>("paneBytes");
        QTest::addColumn<QString>("told");
        QTest::newRow("sparse 30 GiB") << "sparse" << qint64(0) << qint64(0) << qint64(0)
                                       << "文件大小为 30.0 GB（32212254720 字节）";
        QTest::newRow("/proc/self/pagemap, which reports 0 and never ends")
            << "pagemap" << qint64(8 << 20) << qint64(8 << 20) << qint64(8 << 20)
            << "实际内容比它报告的大小多";
        QTest::newRow("lone LF line ends that make a part too long for a pane")
            << "lf" << qint64(1 << 20) << qint64(1 << 20) << qint64(150000)
            << "有一部分大小为 195.3 kB（199998 字节）";
        QTest::newRow("GB18030 over what decoding may hold")
            << "gb18030" << qint64(1 << 20) << qint64(100000) << qint64(1 << 20)
            << "文件大小为 195.3 kB（200000 字节）";
    }
    void tooBigToHold()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, fileBytes);
        QFETCH(qint64, decodedFileBytes);
        QFETCH(qint64, paneBytes);
        QFETCH(QString, told);
        if (fileBytes)
            document::testing::setOpenLimitsOverride(
                document::OpenLimits{paneBytes, fileBytes, decodedFileBytes});
        QString path = dir->filePath(QStringLiteral("big.pas"));
        if (kind == QLatin1String("sparse"))
            QVERIFY(faults::makeSparseFile(path, qint64(30) << 30, "program big;\r\n", "end."));
        else if (kind == QLatin1String("pagemap"))
            path = QStringLiteral("/proc/self/pagemap");
        else if (kind == QLatin1String("lf"))
            QVERIFY(faults::writeBytes(path, QByteArray("x;\n").repeated(50000)));
        else
            QVERIFY(faults::writeBytes(path, QByteArray("\xd6\xd0").repeated(100000)));
        const qint64 limit = kind == QLatin1String("lf")        ? paneBytes
                             : kind == QLatin1String("gb18030") ? decodedFileBytes
                                                                : document::openLimits().fileBytes;

        const Outcome o = openThroughWindow(path);
        document::testing::setOpenLimitsOverride(std::nullopt);
        QCOMPARE(o.text1, keptDeclaration);
        QCOMPARE(o.text2, keptMain);
        QCOMPARE(o.messages.size(), 1);
        const QString& message = o.messages.first();
        QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
        QVERIFY2(message.contains(told), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("%1 字节").arg(limit)), qPrintable(message));
    }

    // Memory that runs out while a pane takes its text, within the limits (other programs
    // hold memory too): both panes keep the text they had and the user is told. The
    // process's address space is held to what the read needs, with room to spare, and less
    // than the pane needs besides: the second pane of a sectioned file (the read takes some
    // 2.1x the file, the first pane twice its 1 MB, the second twice its 100 MB on top of the
    // read main text), or the one pane a plain file is read into a piece at a time (its
    // buffers twice the file's 100 MB).
    void memoryRunsOutInAPane_data()
    {
        QTest::addColumn<bool>("sectioned");
        QTest::addColumn<qint64>("headroom");
        constexpr qint64 MB = 1000 * 1000;
        QTest::newRow("the second pane of a sectioned file") << true << 260 * MB;
        QTest::newRow("a plain file read into its pane") << false << 120 * MB;
    }
    void memoryRunsOutInAPane()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer's allocator ends the process where a mapping fails");
#else
        QFETCH(bool, sectioned);
        QFETCH(qint64, headroom);
        constexpr qint64 MB = 1000 * 1000;
        const QString path = dir->filePath(QStringLiteral("two.pas"));
        const QByteArray main = QByteArray("a := 1;\r\n").repeated(100 * MB / 9);
        QVERIFY(faults::writeBytes(path, sectioned ? QByteArray("var a;\r\n").repeated(100000) +
                                                         "{main}\r\n" + main
                                                   : main));
        // What this process has mapped now.
        QFile status(QStringLiteral("/proc/self/status"));
        QVERIFY(status.open(QIODevice::ReadOnly));
        qint64 mapped = -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                mapped = line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
        QVERIFY(mapped > 0);
        document::testing::setOpenLimitsOverride(
            document::OpenLimits{200 * MB, 400 * MB, 400 * MB});
        rlimit before{};
        QCOMPARE(::getrlimit(RLIMIT_AS, &before), 0);
        rlimit held = before;
        held.rlim_cur = rlim_t(mapped + headroom);
        QCOMPARE(::setrlimit(RLIMIT_AS, &held), 0);
        const Outcome o = openThroughWindow(path);
        ::setrlimit(RLIMIT_AS, &before);
        document::testing::setOpenLimitsOverride(std::nullopt);

        QCOMPARE(o.text1, keptDeclaration);
        QCOMPARE(o.text2, keptMain);
        QCOMPARE(o.messages.size(), 1);
        QVERIFY2(o.messages.first().contains(QDir::toNativeSeparators(path)),
                 qPrintable(o.messages.first()));
        QVERIFY2(o.messages.first().contains(shell::messages::systemReason(ENOMEM)),
                 qPrintable(o.messages.first()));
        // The panes go on as before: their history is the user's.
        Form1& form = shell::windows::the<Form1>();
        form.Text1->undo();
        QCOMPARE(form.Text1->text(), QString());
#endif
    }

    // Root reads any file whatever its permissions, so an unprivileged child process plays
    // the user whose file loses its read permission between the dialog and the read.
    void losesReadPermission()
    {
        const int uid = faults::nobodyUid();
        if (uid < 0)
            QSKIP("needs root and a user \"nobody\" to run the opening as another user");
        QVERIFY(QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ExeOwner | QFile::ReadOther |
                                                       QFile::ExeOther));
        const QString path = file("private.pas", "var a;\r\n{main}\r\nend.\r\n");
        QVERIFY(::chown(QFile::encodeName(path).constData(), uid_t(uid),
                        gid_t(faults::nobodyGid())) == 0);

        faults::ChildSpec job{QStringLiteral("open-unreadable"), {path}, uid};
        job.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        job.env.insert(QStringLiteral("HOME"), dir->path());
        job.env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        QProcess child;
        child.setProcessEnvironment(job.env);
        child.start(faults::childProgram(), faults::childArguments(job));
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const QJsonObject out = QJsonDocument::fromJson(child.readAllStandardOutput()).object();
        QCOMPARE(out.value("text1").toString(), keptDeclaration);
        QCOMPARE(out.value("text2").toString(), keptMain);
        const QStringList messages = out.value("messages").toVariant().toStringList();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(QDir::toNativeSeparators(path)),
                 qPrintable(messages.first()));
        QVERIFY2(messages.first().contains(shell::messages::systemReason(EACCES)),
                 qPrintable(messages.first()));
    }
};

KORVANE_FAULT_TEST_MAIN(OpenBadInput)
#include "test_open_bad_input.moc"

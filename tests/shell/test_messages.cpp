/*
 * Checks the wording that shell::messages::text() builds from an action, a document::Failure and
 * an optional command line, and the box that show() puts it in. sentences_data() fills a table of
 * messages with the full text expected of each, and Qt Test runs sentences() once per row, so a
 * new kind of failure needs only a new row. The expected texts are literal and compared whole,
 * line breaks and full stops included: changing a word in the messages means changing it here too.
 * realBox() takes the other way in, through show(), and holds the box's text against text() for
 * the same message.
 */
#include "document/dialog_helpers.h"
#include "gui/app.h"
#include "gui/messages.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>

using shell::messages::Action;
using shell::messages::Message;

// Needed by addColumn<Message>() and QFETCH, which carry a Message through the table by its
// metatype. It has to stand at global scope, before the class that uses it.
Q_DECLARE_METATYPE(Message)

// Every message reads as clean Chinese sentences: the file named whole on the line that says
// what failed, the reason in Chinese after "原因：" closed by one full stop, and no paragraph
// that begins in the middle of a sentence.
class Messages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sentences_data()
    {
        // The column names are the ones QFETCH looks up in sentences(), and each row streams its
        // values in this order: message first, then expected text.
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("expected");
        const QString file = QStringLiteral("/home/学生/作业 1.pas");
        // For failures told by their kind alone. Those that come from an errno are made with
        // document::systemFailure() instead.
        const auto f = [](document::FailureKind kind, const QString& path) {
            return document::failure(kind, path);
        };
        // The path holds a space and Chinese characters, so a name cut short or escaped would
        // show. The last field of Message is the command line, filled only in rows that start the
        // IDE.
        QTest::newRow("open, system reason")
            << Message{Action::Open, document::systemFailure(file, ENOENT), {}}
            << QStringLiteral("无法打开文件“/home/学生/作业 1.pas”。\n原因：文件或文件夹不存在。\n"
                              "窗口中的文本没有改变。");
        QTest::newRow("open, no permission")
            << Message{Action::Open, document::systemFailure(file, EACCES), {}}
            << QStringLiteral("无法打开文件“/home/学生/作业 1.pas”。\n原因：没有访问权限。\n"
                              "窗口中的文本没有改变。");
        // The closing line follows the action: a failed save also says that nothing was written,
        // where a failed open speaks only of the text in the window.
        QTest::newRow("save, disk full")
            << Message{Action::Save, document::systemFailure(file, ENOSPC), {}}
            << QStringLiteral("无法保存文件“/home/学生/作业 1.pas”。\n原因：磁盘空间不足。\n"
                              "文件没有写入，窗口中的文本没有改变。");
        // A reason without words of our own keeps the system's, and its number.
        QTest::newRow("save, rare system reason")
            << Message{Action::Save, document::systemFailure(file, EDOM), {}}
            << QStringLiteral("无法保存文件“/home/学生/作业 1.pas”。\n原因：%1（错误代码 %2）。\n"
                              "文件没有写入，窗口中的文本没有改变。")
                   .arg(QString::fromLocal8Bit(strerror(EDOM)))
                   .arg(EDOM);
        // Written in place, stopped half-way, not put back: never "not written".
        document::Failure damaged = f(document::FailureKind::PartlyWritten, file);
        // The kind and the errno each give a part of the text: ENOSPC the reason, the same words
        // as in the "disk full" row, and PartlyWritten the warning that the file may be damaged.
        damaged.error = ENOSPC;
        damaged.oldCopy = QStringLiteral("/home/学生/作业 1.pas.korvane-old-a1b2c3d4");
        QTest::newRow("save stopped half-way, old bytes kept")
            << Message{Action::Save, damaged, {}}
            << QStringLiteral("无法保存文件“/home/学生/作业 1.pas”。\n原因：磁盘空间不足。\n"
                              "文件写到一半时失败，原来的内容也没能恢复，这个文件可能已经损坏。"
                              "原来的完整内容保存在“/home/学生/作业 1.pas.korvane-old-a1b2c3d4”"
                              "中。\n窗口中的文本没有改变。");
        QTest::newRow("save onto a folder")
            << Message{Action::Save, f(document::FailureKind::IsFolder, file), {}}
            << QStringLiteral(
                   "无法保存文件“/home/学生/作业 1.pas”。\n原因：这是一个文件夹，不是文件。"
                   "\n文件没有写入，窗口中的文本没有改变。");
        document::Failure unstorable = f(document::FailureKind::Unrepresentable, file);
        unstorable.unstorable = {false, 2, 12, U'😀', "GBK"};
        QTest::newRow("character the code page lacks")
            << Message{Action::Save, unstorable, {}}
            << QStringLiteral("无法保存文件“/home/学生/作业 1.pas”。\n原因：主程序部分第 2 行第 12 "
                              "列的字符“😀”（U+1F600）无法用系统编码 GBK 保存。\n"
                              "文件没有写入，窗口中的文本没有改变。");
        // Nothing failed here, hence FailureKind::None: the text is a single paragraph with no
        // reason line.
        QTest::newRow("bytes shown as U+FFFD")
            << Message{Action::InvalidBytes, f(document::FailureKind::None, file), {}}
            << QStringLiteral("文件“/home/学生/作业 1.pas”中有些字节不是有效的文字编码，"
                              "已显示为“\uFFFD”。保存时，这些字节将被这个字符替换。");
        QTest::newRow("run folder refused")
            << Message{Action::RunFolder,
                       f(document::FailureKind::FolderOpenToOthers, QStringLiteral("/run/k")),
                       {}}
            << QStringLiteral("无法使用临时文件夹“/run/k”。\n原因：其他用户可以访问该文件夹。\n"
                              "PASCAL IDE 没有启动。");
        // With a command line given, it gets a line of its own between what failed and the reason.
        QTest::newRow("IDE not a program")
            << Message{Action::RunStart,
                       f(document::FailureKind::NotAProgram, QStringLiteral("/x/fp")),
                       QStringLiteral("/x/fp /run/k/defu.pas")}
            << QStringLiteral("无法启动 PASCAL IDE“/x/fp”。\n命令：/x/fp /run/k/defu.pas\n"
                              "原因：该文件不是可执行程序。");
        QTest::newRow("text-mode IDE, no terminal")
            << Message{Action::RunStart,
                       f(document::FailureKind::NoTerminal, QStringLiteral("/usr/bin/fp")),
                       QStringLiteral("/usr/bin/fp /run/k/defu.pas")}
            << QStringLiteral("无法启动 PASCAL IDE“/usr/bin/fp”。\n命令：/usr/bin/fp "
                              "/run/k/defu.pas\n原因：这是一个终端程序，但找不到终端窗口程序；"
                              "请安装 xterm 软件包。");
        // QProcess's English words for the start failure, in Chinese.
        const auto notStarted = [&](const char* said) {
            document::Failure failure =
                f(document::FailureKind::StartFailed, QStringLiteral("/x/fp"));
            // Only the detail differs between the rows below; kind, path and command stay the
            // same.
            failure.detail = QString::fromLatin1(said);
            return Message{Action::RunStart, failure, QStringLiteral("/x/fp /run/k/defu.pas")};
        };
        // The full stop after %1 belongs to this template, so the reasons are passed without one.
        const QString notStartedText =
            QStringLiteral("无法启动 PASCAL IDE“/x/fp”。\n命令：/x/fp /run/k/defu.pas\n原因：%1。");
#ifndef Q_OS_WIN // Qt for Windows gives the system's own words, not those of an errno
        // The part before the colon is dropped and the rest translated: "execv: Permission denied"
        // gives the same words as EACCES in the "open, no permission" row.
        QTest::newRow("IDE did not start: no permission")
            << notStarted("execv: Permission denied")
            << notStartedText.arg(QStringLiteral("没有访问权限"));
        QTest::newRow("IDE did not start: no program")
            << notStarted("execv: Exec format error")
            << notStartedText.arg(QStringLiteral("这个文件不是系统能运行的程序格式"));
        QTest::newRow("IDE did not start: missing")
            << notStarted("chdir: No such file or directory")
            << notStartedText.arg(QStringLiteral("文件或文件夹不存在"));
#endif
        // Words with no translation are kept whole, prefix included, in brackets after a general
        // Chinese reason.
        QTest::newRow("IDE did not start: words unknown")
            << notStarted("odd: never heard of")
            << notStartedText.arg(QStringLiteral("系统无法启动这个程序（odd: never heard of）"));
        // The path is empty, so no file is named and no reason given; the text says where to
        // choose the IDE.
        QTest::newRow("no IDE chosen")
            << Message{Action::RunStart, f(document::FailureKind::NoIdeChosen, QString()), {}}
            << QStringLiteral("还没有选择 PASCAL IDE。\n请在“设置”→“PASCAL IDE所在位置”中选择 "
                              "PASCAL IDE 的程序文件。");
        QTest::newRow("setting not stored")
            << Message{Action::StoreSetting,
                       document::systemFailure(QStringLiteral("/h/.config/qmr.ini"), EROFS),
                       {}}
            << QStringLiteral(
                   "无法把 PASCAL IDE 的位置保存到设置文件“/h/.config/qmr.ini”。\n"
                   "原因：所在的磁盘是只读的。\n选择的位置在“编译”窗口关闭之前仍然有效。");
    }
    void sentences()
    {
        QFETCH(Message, message);
        QFETCH(QString, expected);
#ifdef Q_OS_WIN
        // Paths named in a message are shown as Windows writes them.
        static const QRegularExpression named(QStringLiteral("“([^”]*)”"));
        // Matches run over a copy, since expected changes inside the loop. Only text between “ and
        // ” is converted: “/x/fp” becomes “\x\fp”, while the command line, which has no quotes,
        // keeps its slashes.
        for (const QRegularExpressionMatch& m : named.globalMatch(QString(expected)))
            expected.replace(m.captured(0),
                             QStringLiteral("“%1”").arg(QDir::toNativeSeparators(m.captured(1))));
#endif
        QCOMPARE(shell::messages::text(message), expected);
    }

    // Without a test sink the message is a real modal box over its owner, carrying the
    // program's caption.
    void realBox()
    {
        QWidget owner;
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Set up before show(), which does not return until the modal box is closed; accept()
        // below closes it. What the box showed is copied out for the comparisons that follow.
        whenModal<QMessageBox>([&](QMessageBox* box) {
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            QCOMPARE(box->parentWidget(), &owner);
            box->accept();
        });
        const Message m{
            Action::Open, document::systemFailure(QStringLiteral("/a.pas"), EACCES), {}};
        shell::messages::show(&owner, m);
        QCOMPARE(caption, shell::mainCaption());
        QCOMPARE(text, shell::messages::text(m));
        QCOMPARE(icon, QMessageBox::Warning);
    }
};

QTEST_MAIN(Messages)
#include "test_messages.moc"

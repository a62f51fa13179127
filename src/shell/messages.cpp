/*
 * Turns a message, made of an action and its failure, into Chinese words and puts them before the
 * user. show asks text for the words, text builds them from the quoted path and the sentence made
 * by because, and that takes system errors through systemReason and other failures through
 * document::reasonText. A sink set by a test receives the message and its words in place of the
 * box.
 */
#include "shell/messages.h"

#include "shell/app.h"

#include <QDir>
#include <QMessageBox>

#include <cerrno>
#include <cstring>

namespace shell::messages {
namespace {
// Kept inside the function, so it exists from the first call on, whichever of show or setSink
// comes first. An empty sink means that boxes are shown.
testing::Sink& sink()
{
    static testing::Sink s;
    return s;
}

QString quoted(const QString& path)
{
    return QStringLiteral("“%1”").arg(QDir::toNativeSeparators(path));
}

// "原因：…。" as the last sentence of its own line.
QString because(const document::Failure& failure)
{
    QString reason = failure.kind == document::FailureKind::System ? systemReason(failure.error)
                                                                   : document::reasonText(failure);
    // Reasons may come with their own full stop, Western or Chinese. All of them at the end are
    // cut so that the sentence closes with exactly one: "abc." and "abc。" both give "原因：abc。".
    while (reason.endsWith(QLatin1Char('.')) || reason.endsWith(QStringLiteral("。")))
        reason.chop(1);
    return QStringLiteral("原因：%1。").arg(reason);
}
} // namespace

// The system's reason in Chinese for the errors a file, folder or program start can meet;
// strerror() speaks the system's language, which is English in most locales. Anything else
// keeps the system's words and its number, so it can still be looked up.
QString systemReason(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case EACCES:
        return QStringLiteral("没有访问权限");
    case EPERM:
        return QStringLiteral("系统不允许这个操作");
    case EROFS:
        return QStringLiteral("所在的磁盘是只读的");
    case ENOSPC:
        return QStringLiteral("磁盘空间不足");
    case EDQUOT:
        return QStringLiteral("超出了磁盘配额");
    case EISDIR:
        return QStringLiteral("这是一个文件夹，不是文件");
    case ENOTDIR:
        return QStringLiteral("路径中有一部分不是文件夹");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case ELOOP:
        return QStringLiteral("符号链接的层次太多");
    case EIO:
        return QStringLiteral("读写磁盘时出错");
    case EEXIST:
        return QStringLiteral("文件已经存在");
    case EBUSY:
        return QStringLiteral("文件或设备正忙");
    case ETXTBSY:
        return QStringLiteral("这个程序文件正在运行");
    case EFBIG:
        return QStringLiteral("文件太大");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    case ENOMEM:
        return QStringLiteral("内存不足");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("没有这个设备");
    case EXDEV:
        return QStringLiteral("不能跨磁盘移动文件");
    case ENOTEMPTY:
        return QStringLiteral("文件夹不是空的");
    case ESTALE:
        return QStringLiteral("网络上的文件已经失效");
    case EINTR:
        return QStringLiteral("操作被中断");
    case EAGAIN:
        return QStringLiteral("资源暂时不可用");
    default:
        // strerror answers in the locale's encoding, hence fromLocal8Bit.
        return QStringLiteral("%1（错误代码 %2）")
            .arg(QString::fromLocal8Bit(std::strerror(error)), QString::number(error));
    }
}

// Each sentence gets its values in a single arg call, which fills all places in one pass. With
// chained calls a path containing "%2" would have that part replaced by the reason.
QString text(const Message& m)
{
    const document::Failure& f = m.failure;
    switch (m.action) {
    case Action::Open:
        return QStringLiteral("无法打开文件%1。\n%2\n窗口中的文本没有改变。")
            .arg(quoted(f.path), because(f));
    case Action::Save:
        return QStringLiteral("无法保存文件%1。\n%2\n文件没有写入，窗口中的文本没有改变。")
            .arg(quoted(f.path), because(f));
    case Action::InvalidBytes:
        return QStringLiteral("文件%1中有些字节不是有效的文字编码，已显示为“\uFFFD”。"
                              "保存时，这些字节将被这个字符替换。")
            .arg(quoted(f.path));
    case Action::RunFolder:
        return QStringLiteral("无法使用临时文件夹%1。\n%2\nPASCAL IDE 没有启动。")
            .arg(quoted(f.path), because(f));
    case Action::RunFile:
        return QStringLiteral("无法写入临时文件%1。\n%2\nPASCAL IDE 没有启动。")
            .arg(quoted(f.path), because(f));
    case Action::RunStart:
        // This failure has no path or command to show, so it must be caught before the general
        // start message.
        if (f.kind == document::FailureKind::NoIdeChosen)
            return QStringLiteral("还没有选择 PASCAL IDE。\n请在“设置”→“PASCAL IDE所在位置”"
                                  "中选择 PASCAL IDE 的程序文件。");
        return QStringLiteral("无法启动 PASCAL IDE%1。\n命令：%2\n%3")
            .arg(quoted(f.path), m.command, because(f));
    case Action::StoreSetting:
        return QStringLiteral("无法把 PASCAL IDE 的位置保存到设置文件%1。\n%2\n"
                              "选择的位置在“编译”窗口关闭之前仍然有效。")
            .arg(quoted(f.path), because(f));
    }
    // Reached only with a value outside the cases above; there is no default branch, so a compiler
    // can warn when a new action has no text.
    return QString();
}

// Blocks until the user closes the box, because exec runs its own event loop. With a sink set it
// returns at once and the owner is not used.
void show(QWidget* owner, const Message& message)
{
    const QString words = text(message);
    if (sink()) {
        sink()(message, words);
        return;
    }
    // Invalid bytes do not stop the file from opening, so that message informs; the other actions
    // report something that failed and warn.
    const auto icon =
        message.action == Action::InvalidBytes ? QMessageBox::Information : QMessageBox::Warning;
    QMessageBox box(icon, shell::mainCaption(), words, QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("message"));
    box.exec();
}

namespace testing {
void setSink(Sink s)
{
    // Replaces the sink for the whole process; passing an empty one brings the boxes back.
    sink() = std::move(s);
}
} // namespace testing

} // namespace shell::messages

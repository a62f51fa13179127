/*
 * Turns a Message, an action together with the failure it met, into Chinese text and puts it
 * before the user. show() has text() choose the sentences by action; text() takes the cause from
 * because(), which asks reasonOf() by kind of failure, and that leads on to systemReason() for an
 * errno. The one shared state is the sink: while it is set, show() hands it the message and the
 * finished words and opens no box.
 */
#include "gui/messages.h"

#include "gui/app.h"

#include <QDir>
#include <QLocale>
#include <QMessageBox>

#include <cerrno>
#include <cstring>

namespace shell::messages {
namespace {
// The sink is built on the first call, so it is ready even for code that runs during static
// initialisation. It starts empty, which means boxes are shown.
testing::Sink& sink()
{
    static testing::Sink s;
    return s;
}

QString quoted(const QString& path)
{
    return QStringLiteral("“%1”").arg(QDir::toNativeSeparators(path));
}

using document::FailureKind;

QString paneName(bool declaration)
{
    return declaration ? QStringLiteral("说明部分") : QStringLiteral("主程序部分");
}

QString unstorableText(const document::Unstorable& u)
{
    const char32_t c = u.character;
    // An unprintable character leaves the quotes empty, and the code after it still identifies it.
    // That code has at least four hex digits: 0xE9 becomes 00E9, while 0x1F600 keeps its five.
    const QString shown = QChar::isPrint(c) ? QString::fromUcs4(&c, 1) : QString();
    return QStringLiteral("%1第 %2 行第 %3 列的字符“%4”（U+%5）无法用系统编码 %6 保存")
        .arg(paneName(u.inDeclaration))
        .arg(u.line)
        .arg(u.column)
        .arg(shown)
        .arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')))
        .arg(QString::fromLatin1(u.codePage));
}
// QProcess says why a program did not start in English, as "execv: " and the words Qt has for
// the errno; the errno whose words they are gives the reason in Chinese.
QString startReason(const QString& said)
{
    // "execv: No such file or directory" is cut after the first ": ", and the rest equals the
    // words for ENOENT, so systemReason(ENOENT) answers. Text without a colon is compared whole.
    const qsizetype colon = said.indexOf(QStringLiteral(": "));
    QString words = colon < 0 ? said : said.mid(colon + 2);
    while (words.endsWith(QLatin1Char('.')))
        words.chop(1);
    // The lowest matching errno below 256 wins. Empty words match nothing, so they reach the
    // fallback, which quotes the whole original text, prefix included.
    for (int error = 1; error < 256; ++error)
        if (!words.isEmpty() && words == qt_error_string(error))
            return systemReason(error);
    return QStringLiteral("系统无法启动这个程序（%1）").arg(said);
}

// A size as people read it, with the exact count of bytes after it.
QString sizeText(qint64 bytes)
{
    const QString exact = QStringLiteral("%1 字节").arg(bytes);
    if (bytes < 1024)
        return exact;
    // 1536 bytes read as 1.5 in units of 1024, with 1536 in brackets. The C locale keeps the
    // decimal point the same whatever the user's regional settings.
    const QString rounded =
        QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
    return QStringLiteral("%1（%2）").arg(rounded, exact);
}

QString tooBigText(const document::Failure& f)
{
    if (f.kind == FailureKind::TooBigForPane)
        return QStringLiteral("文件转换成窗格中的文字后，有一部分大小为 %1，超过了一个窗格能容纳的"
                              "上限 %2")
            .arg(sizeText(f.size), sizeText(f.limit));
    // A negative size means there is no total to quote, so only the limit is named. The pane case
    // above has to come first, since its size is that of the converted text and not of the file.
    if (f.size < 0)
        return QStringLiteral("文件的实际内容比它报告的大小多，超过了本机能打开的上限 %1")
            .arg(sizeText(f.limit));
    return QStringLiteral("文件大小为 %1，超过了本机能打开的上限 %2")
        .arg(sizeText(f.size), sizeText(f.limit));
}

// The reason in our words for each kind of failure, the system's errno among them.
QString reasonOf(const document::Failure& f)
{
    // Without a default label, a compiler that checks enum switches can point out a kind that has
    // no words here.
    switch (f.kind) {
    case FailureKind::None:
        return QString();
    case FailureKind::System:
    // Only the errno is explained here; what became of the file is told by text() in its Save
    // case.
    case FailureKind::PartlyWritten:
        return systemReason(f.error);
    case FailureKind::IsFolder:
        return QStringLiteral("这是一个文件夹，不是文件");
    case FailureKind::NotRegularFile:
        return QStringLiteral("这不是普通文件（可能是管道或设备）");
    case FailureKind::ReadOnlyFile:
        return QStringLiteral("这个文件是只读的");
    case FailureKind::Unrepresentable:
        return unstorableText(f.unstorable);
    case FailureKind::UnknownCodePage:
        return QStringLiteral("这台计算机上没有系统编码 %1 的转换程序，无法用它保存")
            .arg(QString::fromLatin1(f.unstorable.codePage));
    case FailureKind::FolderIsLink:
        return QStringLiteral("该文件夹是一个符号链接");
    case FailureKind::NotAFolder:
        return QStringLiteral("它不是文件夹");
    case FailureKind::FolderOfOtherUser:
        return QStringLiteral("该文件夹属于其他用户");
    case FailureKind::FolderOpenToOthers:
        return QStringLiteral("其他用户可以访问该文件夹");
    case FailureKind::NoIdeChosen:
        return QStringLiteral("还没有选择 PASCAL IDE");
    case FailureKind::ProgramMissing:
        return QStringLiteral("文件不存在");
    case FailureKind::ProgramIsFolder:
        return QStringLiteral("这是一个文件夹，不是程序");
    case FailureKind::NotAProgram:
        return QStringLiteral("该文件不是可执行程序");
    case FailureKind::NoTerminal:
        return QStringLiteral("这是一个终端程序，但找不到终端窗口程序；请安装 xterm 软件包");
    case FailureKind::StartFailed:
        return startReason(f.detail);
    case FailureKind::TooBig:
    case FailureKind::TooBigForPane:
        return tooBigText(f);
    }
    return QString();
}

// "原因：…。" as the last sentence of its own line.
QString because(const document::Failure& failure)
{
    // Reasons may come from the system or from QProcess with their own full stop. It is taken off,
    // in either script, so that the sentence doesn't end in two.
    QString reason = reasonOf(failure);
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
    // Two labels of equal value don't compile, so a code that is an alias on some platform can't
    // have its own case: on Linux EWOULDBLOCK is EAGAIN.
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
#ifdef EDQUOT
    // Not every platform defines this code, hence the preprocessor test around it; the same goes
    // for ELIBBAD and ESTALE.
    case EDQUOT:
        return QStringLiteral("超出了磁盘配额");
#endif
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
    case ENOEXEC:
        return QStringLiteral("这个文件不是系统能运行的程序格式");
    case E2BIG:
        return QStringLiteral("命令行参数太长");
#ifdef ELIBBAD
    case ELIBBAD:
        return QStringLiteral("程序需要的共享库已损坏");
#endif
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
#ifdef ESTALE
    case ESTALE:
        return QStringLiteral("网络上的文件已经失效");
#endif
    case EINTR:
        return QStringLiteral("操作被中断");
    case EAGAIN:
        return QStringLiteral("资源暂时不可用");
    default:
        // strerror() answers in the locale's 8-bit encoding and may reuse its buffer, so its words
        // are converted to a QString at once.
        return QStringLiteral("%1（错误代码 %2）")
            .arg(QString::fromLocal8Bit(std::strerror(error)), QString::number(error));
    }
}

// All strings go into one arg() call, which fills the places in a single pass. With chained calls,
// a file named "a%2.pas" would have the reason inserted into its name.
QString text(const Message& m)
{
    const document::Failure& f = m.failure;
    switch (m.action) {
    case Action::Open:
        return QStringLiteral("无法打开文件%1。\n%2\n窗口中的文本没有改变。")
            .arg(quoted(f.path), because(f));
    case Action::Save:
        // Bytes of the file changed: saying it was not written would send the user away from
        // the only complete copy of the old text.
        if (f.kind == FailureKind::PartlyWritten)
            return QStringLiteral("无法保存文件%1。\n%2\n文件写到一半时失败，原来的内容也没能恢复，"
                                  "这个文件可能已经损坏。原来的完整内容保存在%3中。\n"
                                  "窗口中的文本没有改变。")
                .arg(quoted(f.path), because(f), quoted(f.oldCopy));
        // Every kind except PartlyWritten is reported as leaving the file unwritten. A new kind
        // that can leave it changed needs its own branch above.
        return QStringLiteral("无法保存文件%1。\n%2\n文件没有写入，窗口中的文本没有改变。")
            .arg(quoted(f.path), because(f));
    case Action::InvalidBytes:
        // Nothing failed here, so no reason is given and only the path of the failure is read.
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
        // With no program chosen there is no path or command to quote, so the user is told where
        // to choose one.
        if (f.kind == document::FailureKind::NoIdeChosen)
            return QStringLiteral("还没有选择 PASCAL IDE。\n请在“设置”→“PASCAL IDE所在位置”"
                                  "中选择 PASCAL IDE 的程序文件。");
        return QStringLiteral("无法启动 PASCAL IDE%1。\n命令：%2\n%3")
            .arg(quoted(f.path), m.command, because(f));
    case Action::StoreSetting:
        // The last sentence relies on Form4 putting the chosen path into its field before trying
        // to store it, as the run command takes the path from that field.
        return QStringLiteral("无法把 PASCAL IDE 的位置保存到设置文件%1。\n%2\n"
                              "选择的位置在“编译”窗口关闭之前仍然有效。")
            .arg(quoted(f.path), because(f));
    }
    // Reached only by a value that is none of the enumerators.
    return QString();
}

void show(QWidget* owner, const Message& message)
{
    const QString words = text(message);
    // The words are already built at this point, so a sink receives exactly what the box would
    // have shown, and the caller isn't held up.
    if (sink()) {
        sink()(message, words);
        return;
    }
    const auto icon =
        message.action == Action::InvalidBytes ? QMessageBox::Information : QMessageBox::Warning;
    // exec() runs its own event loop and returns once the box is closed. The box is on the stack
    // with owner as its parent, so owner must outlive this call.
    QMessageBox box(icon, shell::mainCaption(), words, QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("message"));
    box.exec();
}

namespace testing {
// Replaces the sink for the whole process. Whatever the new one captures by reference must live
// until it is replaced in turn, and a sink must not call this while it is running, as that would
// destroy it under its own feet.
void setSink(Sink s)
{
    sink() = std::move(s);
}
} // namespace testing

} // namespace shell::messages

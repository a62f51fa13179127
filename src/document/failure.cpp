/*
 * Turns a failure into a Chinese phrase for the user. The kind selects the phrase, and the other
 * fields count only for some kinds: error for System, unstorable for Unrepresentable and detail
 * for StartFailed. The remaining kinds give fixed text, or an empty string for None.
 */
#include "document/failure.h"

#include <cstring>

namespace document {
namespace {
QString paneName(bool declaration)
{
    return declaration ? QStringLiteral("说明部分") : QStringLiteral("主程序部分");
}

QString unstorableText(const Unstorable& u)
{
    const char32_t c = u.character;
    const QString shown = QChar::isPrint(c) ? QString::fromUcs4(&c, 1) : QString();
    // An unprintable character leaves the quotes empty, so its number alone identifies it. That
    // number has at least four hex digits: 0xE9 gives 00E9, while 0x1F600 stays 1F600.
    return QStringLiteral("%1第 %2 行第 %3 列的字符“%4”（U+%5）无法用系统编码 %6 保存")
        .arg(paneName(u.inDeclaration))
        .arg(u.line)
        .arg(u.column)
        .arg(shown)
        .arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')))
        .arg(QString::fromLatin1(u.codePage));
}
} // namespace

QString reasonText(const Failure& f)
{
    switch (f.kind) {
    case FailureKind::None:
        return QString();
    case FailureKind::System: {
        // strerror answers in the locale's encoding, not necessarily UTF-8. Closing full stops are
        // cut, so the phrase ends like the fixed ones.
        QString words = QString::fromLocal8Bit(std::strerror(f.error));
        while (words.endsWith(QLatin1Char('.')))
            words.chop(1);
        return words;
    }
    case FailureKind::IsFolder:
        return QStringLiteral("这是一个文件夹，不是文件");
    case FailureKind::NotRegularFile:
        return QStringLiteral("这不是普通文件（可能是管道或设备）");
    case FailureKind::Unrepresentable:
        return unstorableText(f.unstorable);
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
        return f.detail;
    }
    // With no default in the switch, a compiler can warn of a kind left out; a value that matches
    // no case gives empty text.
    return QString();
}

} // namespace document

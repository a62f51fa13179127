#include "shell/messages.h"

#include "shell/app.h"

#include <QDir>
#include <QMessageBox>

namespace shell::messages {
namespace {
testing::Sink& sink()
{
    static testing::Sink s;
    return s;
}

QString quoted(const QString& path)
{
    return QStringLiteral("“%1”").arg(QDir::toNativeSeparators(path));
}

QString because(const document::Failure& failure)
{
    return QStringLiteral("原因：%1。").arg(document::reasonText(failure));
}
} // namespace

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
        if (f.kind == document::FailureKind::NoIdeChosen)
            return QStringLiteral("还没有选择 PASCAL IDE。\n请在“设置”→“PASCAL IDE所在位置”"
                                  "中选择 PASCAL IDE 的程序文件。");
        return QStringLiteral("无法启动 PASCAL IDE：%1\n程序：%2\n%3")
            .arg(m.command, QDir::toNativeSeparators(f.path), because(f));
    case Action::StoreSetting:
        return QStringLiteral("无法保存 PASCAL IDE 的位置。\n设置文件：%1\n%2")
            .arg(QDir::toNativeSeparators(f.path), because(f));
    }
    return QString();
}

void show(QWidget* owner, const Message& message)
{
    const QString words = text(message);
    if (sink()) {
        sink()(message, words);
        return;
    }
    const auto icon =
        message.action == Action::InvalidBytes ? QMessageBox::Information : QMessageBox::Warning;
    QMessageBox box(icon, shell::mainCaption(), words, QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("message"));
    box.exec();
}

namespace testing {
void setSink(Sink s)
{
    sink() = std::move(s);
}
} // namespace testing

} // namespace shell::messages

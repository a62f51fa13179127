/*
 * Builds the boxes that report a failed open, a failed save or replaced bytes. Each public
 * function fills in its text and passes it to the local show, which blocks until the user closes
 * the box.
 */
#include "document/file_messages.h"

#include <QDir>
#include <QMessageBox>

namespace filemessages {
namespace {
void show(QWidget* owner, QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QStringLiteral("KORVANE PASCAL语言编辑器"), text, QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("fileMessage"));
    box.exec();
}

QString shownPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}
} // namespace

void cannotOpen(QWidget* owner, const FileResult& result)
{
    // Both values go into one arg call, so a file name that itself contains %2 is not filled in
    // with the reason.
    show(owner, QMessageBox::Warning,
         QStringLiteral("无法打开文件：\n%1\n\n原因：%2\n\n窗口中的文本没有改变。")
             .arg(shownPath(result.path), result.reason));
}

void cannotSave(QWidget* owner, const FileResult& result)
{
    show(owner, QMessageBox::Warning,
         QStringLiteral("无法保存文件：\n%1\n\n原因：%2\n\n窗口中的文本没有改变。")
             .arg(shownPath(result.path), result.reason));
}

void invalidBytesReplaced(QWidget* owner, const ReadResult& result)
{
    show(owner, QMessageBox::Information,
         QStringLiteral("文件：\n%1\n\n中有些字节不是有效的文字编码，已显示为“\uFFFD”。"
                        "保存时，这些字节将被这个字符替换。")
             .arg(shownPath(result.path)));
}
} // namespace filemessages

/*
 * Hands each message to the installed sink or, when that is empty, shows a modal warning box.
 */
#include "ide/ide_message.h"

#include <QMessageBox>

namespace ide {
namespace {
MessageSink& sink()
{
    static MessageSink s;
    return s;
}
} // namespace

void setMessageSink(MessageSink s)
{
    sink() = std::move(s);
}

void showMessage(QWidget* parent, const QString& text)
{
    if (sink()) {
        sink()(text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("KORVANE PASCAL语言编辑器"), text,
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ideMessage"));
    // Blocks until the box is dismissed, so it can live on the stack.
    box.exec();
}

} // namespace ide

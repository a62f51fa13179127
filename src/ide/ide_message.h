#pragma once

#include <QString>

#include <functional>

class QWidget;

// The messages of the IDE location window and the run command: a warning box over the window
// concerned. Tests catch them through the sink instead.
namespace ide {

void showMessage(QWidget* parent, const QString& text);

using MessageSink = std::function<void(const QString& text)>;
// Pass {} to show real message boxes again.
void setMessageSink(MessageSink sink);

} // namespace ide

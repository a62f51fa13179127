#pragma once

#include "core/failure.h"

#include <functional>

class QWidget;

// Every message the program shows: a modal box over the window concerned, in Chinese, built
// here from what was being done and what came of it, so that all of them read alike.
namespace shell::messages {

enum class Action {
    Open,         // reading a file into the panes
    Save,         // writing the panes to a file
    InvalidBytes, // an opened file had bytes no encoding takes (information, no failure)
    RunFolder,    // the run's private temporary folder
    RunFile,      // writing the run's temporary file
    RunStart,     // starting the IDE
    StoreSetting, // storing the IDE's path
};

struct Message {
    Action action;
    document::Failure failure; // the path concerned is failure.path, also for InvalidBytes
    QString command;           // RunStart: the command line as the user reads it
};

void show(QWidget* owner, const Message& message);

// The sentence a message box shows.
QString text(const Message& message);

// The reason a message gives for an errno, in Chinese where the program has words for it.
QString systemReason(int error);

namespace testing {
// Receives each message instead of a box while set; pass {} to show boxes again.
using Sink = std::function<void(const Message& message, const QString& text)>;
void setSink(Sink sink);
} // namespace testing

} // namespace shell::messages

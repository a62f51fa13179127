#pragma once

#include "core/failure.h"

#include <QString>
#include <QStringList>

#include <functional>

// How a run starts the IDE: a program and its arguments, never a shell command line. The
// program is the IDE path exactly as the field holds it (not trimmed, not split at spaces)
// and its one argument is the temporary file. A terminal program (see terminal_rule.h) is
// started inside the desktop's terminal emulator instead, with the IDE and the file as
// separate arguments. On Windows a console program is started in a console of its own.
namespace ide {

struct LaunchPlan {
    QString program;
    QStringList arguments;
    // Windows: the program is a console program and gets a console window of its own.
    bool newConsole = false;
    document::Failure failure; // why the IDE cannot be started, naming its path
    bool ok() const { return !failure.failed(); }
};

// Finds a program by name on the search path; empty when there is none.
using ProgramFinder = std::function<QString(const QString& name)>;

// fileCodePage is the code page the file was written in, empty for the system's: a terminal that
// can be told the encoding of what the program prints is told that one.
LaunchPlan planLaunch(const QString& idePath, const QString& file, const ProgramFinder& find = {},
                      const QByteArray& fileCodePage = {});

// The command as the user reads it in a message: IDE path, one space, the file.
QString displayCommand(const QString& idePath, const QString& file);

} // namespace ide

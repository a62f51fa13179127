#pragma once

#include <QString>

// What a Windows program file says of itself in its PE header: a window program, a console
// program, another kind (a driver, say), or no PE file at all (a batch file, a text). Read the
// same way on every system, so it is tested everywhere.
namespace ide {

enum class WindowsSubsystem { NotPe, Gui, Console, Other };
WindowsSubsystem windowsSubsystem(const QString& path);

} // namespace ide

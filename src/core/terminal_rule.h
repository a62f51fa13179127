#pragma once

#include <QString>

// Which programs need a terminal window on Linux, where a console program gets none of its
// own: a script, and an ELF executable that links no GUI library (libX11, libxcb,
// libwayland-client, libgtk, libQt…Gui), a statically linked one included. An ELF executable
// linking one of them is a GUI program and starts directly, as does anything else.
namespace ide {

// What the program file is to a run. It is read through its own descriptor and never waited
// on: a pipe or a device is no program, whatever its permissions.
enum class ProgramFile { NotAProgram, Terminal, Direct };
ProgramFile programFile(const QString& program);

} // namespace ide

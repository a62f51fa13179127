#pragma once

#include <QString>
#include <QStringList>

// Which programs need a terminal window on Linux, where a console program gets none of its
// own: a script, and an ELF executable that links no GUI library (libX11, libxcb,
// libwayland-client, libgtk, libQt…Gui), a statically linked one included. An ELF executable
// linking one of them is a GUI program and starts directly, as does anything else.
namespace ide {

bool needsTerminal(const QString& program);

// The libraries an ELF file names as needed (DT_NEEDED), read from its dynamic section.
// Empty for a static executable; nothing when the file is not ELF or cannot be read.
struct NeededLibraries {
    bool isElf = false;
    QStringList names;
};
NeededLibraries neededLibraries(const QString& path);

bool isGuiLibrary(const QString& soname);

} // namespace ide

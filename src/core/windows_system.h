#pragma once

#include <QString>

// Windows only: the system's error codes as the errno values the rest of the program and its
// messages speak in, and the folder for this user's own files on this machine.
namespace document {

// The errno that means what the Windows error code (GetLastError) means; EIO for the rest.
int errnoOfWindowsError(unsigned long error);

// %LOCALAPPDATA% (normally C:\Users\<name>\AppData\Local), else the system's local
// application data folder; with '/' separators, as Qt writes paths.
QString localAppDataFolder();

} // namespace document

#pragma once

// The IDE commands of the main window.
namespace commands {
void run();             // C1[3]
void showIdeLocation(); // pascalideside
} // namespace commands

#include "shell/commands.h"

// The About window and the contact links arrive with the information windows.
namespace commands {
void showAbout() {}
void openHomepage() {}
void openEmail() {}
} // namespace commands

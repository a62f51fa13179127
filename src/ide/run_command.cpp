#include "shell/commands.h"

// The IDE location window and the run command arrive with the IDE integration.
namespace commands {
void run() {}
void showIdeLocation() {}
} // namespace commands

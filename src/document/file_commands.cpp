#include "shell/commands.h"

// The file commands arrive with the sectioned source format.
namespace commands {
void newDocument() {}
void openSource() {}
void saveSource() {}
void saveAs() {}
} // namespace commands

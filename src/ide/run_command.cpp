#include "shell/commands.h"

#include "ide/ide_location_window.h"
#include "shell/window_instance.h"

namespace commands {

void showIdeLocation()
{
    windows::showWindow<Form4>();
}

// The run command arrives with the sectioned source writer.
void run() {}

} // namespace commands

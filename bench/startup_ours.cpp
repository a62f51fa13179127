// The program's own start, unchanged; the probe linked beside it reports the splash's first
// paint and ends the process.
#include "gui/app.h"

int main(int argc, char* argv[])
{
    return shell::runKorvane(argc, argv);
}

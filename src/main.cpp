/*
 * Passes the command line to shell::runKorvane and returns its result as the exit status.
 */
#include "gui/app.h"

int main(int argc, char* argv[])
{
    return shell::runKorvane(argc, argv);
}

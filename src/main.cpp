#include "shell/app.h"

int main(int argc, char* argv[])
{
    return runKorvane(argc, argv);
}

// Program entry. The game's data file and compiled code are not part of the
// build yet, so the runner says so and stops instead of pretending to run.
#include <cstdio>

#include "Code/Code_Error.h"

int main(int argc, char** argv)
{
    // In the program (not in tests that run the engine in-process) a fatal
    // runtime error ends the process once it has been reported.
    Error_FatalEndsProcess = true;
    (void)argc;
    (void)argv;
    fprintf(stderr, "runner: no game is built yet (no game data file and no compiled game code); nothing to run\n");
    return 1;
}

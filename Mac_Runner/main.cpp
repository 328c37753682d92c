// Program entry. The application shell and the frame loop come later: for
// now the runner loads and prepares the game named with -game and reports
// how that went through its exit status.
#include "Code/Code_Error.h"
#include "Runner/LoadGame.h"

int main(int argc, char** argv)
{
    // In the program (not in tests that run the engine in-process) a fatal
    // runtime error ends the process once it has been reported.
    Error_FatalEndsProcess = true;
    return Runner_LoadAndPrepareFromCommandLine(argc, argv);
}

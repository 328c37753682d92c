// Program entry: the memory manager's pools, then the application, whose
// delegate starts the runner and drives it until the game ends.
#include "Code/Code_Error.h"
#include "Mac_Runner/Mac_Application.h"
#include "Platform/MemoryManager.h"

int main(int argc, char** argv)
{
    // In the program (not in tests that run the engine in-process) a fatal
    // runtime error ends the process once it has been reported.
    Error_FatalEndsProcess = true;
    MemoryManager_Init();
    return Mac_ApplicationMain(argc, argv);
}

// Program entry: the memory manager's pools and the game's link record, then
// the application, whose delegate starts the runner and drives it until the
// game ends.
#include "Code/Code_Error.h"
#include "Mac_Runner/Mac_Application.h"
#include "Platform/MemoryManager.h"
#include "Runner/LoadGame.h"
#include "game/GameLink.h"

int main(int argc, char** argv)
{
    // In the program (not in tests that run the engine in-process) a fatal
    // runtime error ends the process once it has been reported.
    Error_FatalEndsProcess = true;
    MemoryManager_Init();
    Runner_LinkFiller = CompiledCode_FillLink;
    return Mac_ApplicationMain(argc, argv);
}

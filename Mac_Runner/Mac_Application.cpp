/*
 * Turns the process's arguments into either a printed answer or a running application, then drives
 * the delegate until it terminates. Each pass of the loop delivers events, checks for a quit
 * signal, polls HTTP and runs one tick, in that order. Events reach the delegate through small
 * adapter functions, whose shared context pointer is the delegate itself; input goes on to its
 * view's queue.
 */
#include "Mac_Runner/Mac_Application.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "Debug/Profiler.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Platform/Console.h"
#include "Platform/PlatformLayer.h"
#include "Run/Run_Loop.h"
#include "Runner/Loomcraft.h"

namespace {

// The cast holds only because Mac_DeliverEvents puts the delegate into the handlers' context;
// another kind of context there would break every adapter below.
Mac_RunnerAppDelegate* Delegate(void* context) { return static_cast<Mac_RunnerAppDelegate*>(context); }

void QuitRequested(void* context) { Delegate(context)->terminate(); }
void CloseRequested(void* context) { Delegate(context)->closeWindow(); }
void DisplayChanged(void* context) { Delegate(context)->windowChangedScreen(); }
void FocusLost(void* context) { Delegate(context)->windowDidResignKey(); }
void FocusGained(void* context) { Delegate(context)->windowDidBecomeKey(); }
void Resized(void* context) { Delegate(context)->mainWindowResized(); }
void MouseEntered(void* context) { Delegate(context)->mouseEntered(); }
void MouseLeft(void* context) { Delegate(context)->mouseExited(); }

void Input(const SDL_Event* event, void* context)
{
    // F11 is the full-screen switch (the menu item's key elsewhere): the
    // window's, not the game's.
    if (event->type == SDL_KEYDOWN && event->key.keysym.sym == SDLK_F11 && (event->key.keysym.mod & KMOD_CTRL) == 0) {
        // Holding the key down sends repeated key-down events; only the first toggles, or the
        // window would flip back and forth. The repeats are still swallowed.
        if (event->key.repeat == 0) Delegate(context)->safeToggleFullScreen();
        return;
    }
    // The release is swallowed too, so the view does not get a key-up for a press it never saw.
    // With Ctrl held, F11 passes through to the view.
    if (event->type == SDL_KEYUP && event->key.keysym.sym == SDLK_F11 && (event->key.keysym.mod & KMOD_CTRL) == 0)
        return;
    ZQGLView* view = Delegate(context)->glView();
    // Without a view there is no window that input could come from.
    if (view != nullptr) view->QueueEvent(*event);
}

// The program's own name, without its folder.
const char* ProgramName(const char* path)
{
    // "/opt/game/runner" gives "runner"; a missing or empty path falls back to that same word.
    if (path == nullptr || path[0] == '\0') return "runner";
    const char* slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

} // namespace

// =========================================================== information

EMacInformation Mac_InformationAsked(int32_t argc, char* const* argv)
{
    // Starts at 1 to skip the program path. The whole list is searched, so "-game x --help" still
    // answers the usage text.
    for (int32_t i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) return kMacInformationHelp;
        if (strcmp(argv[i], "--version") == 0) return kMacInformationVersion;
    }
    return kMacInformationNone;
}

std::string Mac_UsageText(const char* program)
{
    std::string text = "Usage: ";
    text += program;
    text += " [options]\n\nRuns a game. Without -game the data file is " + Mac_BundledDataPath() + ".\n\nOptions:\n";
    Runner_WriteUsage(&text);
    char line[256];
    const struct {
        const char* name;
        const char* help;
    } programOptions[] = {
        {kMacDevDownloadOption, "with no data file, download the game from the authoring tool"},
        {"-h, --help", "show this text and end"},
        {"--version", "show the version and end"},
    };
    for (const auto& option : programOptions) {
        // The name is padded to 26 columns so that the help texts line up.
        snprintf(line, sizeof line, "  %-26s %s\n", option.name, option.help);
        text += line;
    }
    return text;
}

std::string Mac_VersionText(const char* program)
{
    char line[256];
    snprintf(line, sizeof line, "%s %d.%d.%d (r%d)\n", program, kRunnerVersionMajor, kRunnerVersionMinor,
             kRunnerVersionBuild, kRunnerRevision);
    return line;
}

// ================================================================ signals

void Mac_RunnerAppDelegate::quitOnSignal()
{
    // The run flag is cleared before the runner is stopped, and the restart and chained-game
    // requests before terminate, so neither is still pending when the application is told to end.
    Run_Running = false;
    stopRunner();
    Runner_RestartPending = false;
    Run_ChainedGame = false;
    terminate();
}

// ============================================================ application

void Mac_DeliverEvents(Mac_RunnerAppDelegate* delegate)
{
    CProfileScope profile(kProfileProcessMessages);
    SHostEventHandlers handlers;
    handlers.quitRequested = QuitRequested;
    handlers.closeRequested = CloseRequested;
    handlers.displayChanged = DisplayChanged;
    handlers.focusLost = FocusLost;
    handlers.focusGained = FocusGained;
    handlers.resized = Resized;
    handlers.mouseEntered = MouseEntered;
    handlers.mouseLeft = MouseLeft;
    handlers.input = Input;
    handlers.context = delegate;
    HostWindow_PumpEvents(handlers);
}

void Mac_RunTimerLoop(Mac_RunnerAppDelegate* delegate)
{
    while (!delegate->terminated()) {
        Mac_DeliverEvents(delegate);
        if (Platform_QuitSignalled()) delegate->quitOnSignal();
        // An event or the signal may have terminated the delegate during this pass; leaving here
        // keeps it from being polled and ticked once more.
        if (delegate->terminated()) break;
        delegate->pollHttp();
        delegate->timerFunc();
        if (delegate->engineState() != kMacStateRun) SDL_Delay(1);
    }
}

int32_t Mac_ApplicationMain(int32_t argc, char** argv)
{
    const char* program = ProgramName(argc > 0 ? argv[0] : nullptr);
    // Answered before signals, console or delegate are touched, so asking for help or the version
    // needs no display and no game.
    switch (Mac_InformationAsked(argc, argv)) {
    case kMacInformationHelp: fputs(Mac_UsageText(program).c_str(), stdout); return 0;
    case kMacInformationVersion: fputs(Mac_VersionText(program).c_str(), stdout); return 0;
    case kMacInformationNone: break;
    }
    Platform_InstallQuitSignals();
    // The terminal stays quiet unless "-verbose" asks otherwise: the debug
    // log goes to the run's log file in the save area.
    Console_Quiet = true;
    // Stored before the delegate launches, because the start-up sequence reads the arguments from
    // here.
    Runner_ArgumentCount = argc;
    Runner_Arguments = argv;
    Mac_RunnerAppDelegate delegate(true);
    delegate.applicationDidFinishLaunching();
    Mac_RunTimerLoop(&delegate);
    // Runs after the loop has ended, so no further poll follows, and while the delegate still
    // exists: it is destroyed only when this function returns.
    Http_Shutdown();
    return delegate.exitStatus();
}

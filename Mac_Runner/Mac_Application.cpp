#include "Mac_Runner/Mac_Application.h"

#include <SDL.h>

#include "IO/IO_Main.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Runner/Loomcraft.h"

namespace {

Mac_RunnerAppDelegate* Delegate(void* context) { return static_cast<Mac_RunnerAppDelegate*>(context); }

void QuitRequested(void* context) { Delegate(context)->terminate(); }
void CloseRequested(void* context) { Delegate(context)->closeWindow(); }
void DisplayChanged(void* context) { Delegate(context)->windowChangedScreen(); }

void Input(const SDL_Event* event, void* context)
{
    ZQGLView* view = Delegate(context)->glView();
    if (view != nullptr) view->QueueEvent(*event);
    else IO_HandleSDLEvent(event);
}

} // namespace

void Mac_DeliverEvents(Mac_RunnerAppDelegate* delegate)
{
    SHostEventHandlers handlers;
    handlers.quitRequested = QuitRequested;
    handlers.closeRequested = CloseRequested;
    handlers.displayChanged = DisplayChanged;
    handlers.input = Input;
    handlers.context = delegate;
    HostWindow_PumpEvents(handlers);
}

void Mac_RunTimerLoop(Mac_RunnerAppDelegate* delegate)
{
    while (!delegate->terminated()) {
        Mac_DeliverEvents(delegate);
        if (delegate->terminated()) break;
        delegate->timerFunc();
        if (delegate->engineState() != kMacStateRun) SDL_Delay(1);
    }
}

int32_t Mac_ApplicationMain(int32_t argc, char** argv)
{
    Runner_ArgumentCount = argc;
    Runner_Arguments = argv;
    Mac_RunnerAppDelegate delegate(true);
    delegate.applicationDidFinishLaunching();
    Mac_RunTimerLoop(&delegate);
    return delegate.exitStatus();
}

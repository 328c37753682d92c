// The application delegate: it owns the game window, the OpenGL view and
// the display link, and every tick of the application's timer runs one
// step of its start-up state machine. In order, the machine finds the game
// data file, starts the runner, shows the splash for 0.2 + 0.2 + 3.0
// seconds, runs the runner's second start-up stage and then one main-loop
// iteration per tick until the game ends; then it stops the runner and
// either starts it again (a restart or a chained game: always a full
// start, without the splash) or quits.
//
// States: 0 connect, 1 downloading, 2 downloaded, 3 expand, 4 download
// failed (the development download and the package expansion are not
// built: states 0 and 3 say so and quit with status 1), 5 start the runner,
// 6 reveal the view, 7 splash, 8 splash hold, 9 second stage, 10 no work,
// 11 run, 12 stop, 13 quit.
//
// With no data file the machine does not download one unless the command
// line holds kMacDevDownloadOption: a download from the authoring tool
// fetches a package over plain HTTP and runs what it holds, so it is never
// started unasked. Without the option the data file looked for is named
// and the program ends with status 1.
//
// Under "-headless" no window is shown and the splash states pass without
// waiting.
//
// Main thread only, apart from the display link's callback.
#pragma once

#include <cstdint>
#include <memory>

#include "Host/DisplayLink.h"
#include "Host/Window.h"
#include "Mac_Runner/ZQGLView.h"

enum EMacEngineState : int32_t {
    kMacStateConnect = 0,
    kMacStateDownloading = 1,
    kMacStateDownloaded = 2,
    kMacStateExpand = 3,
    kMacStateDownloadFailed = 4,
    kMacStateStartRunner = 5,
    kMacStateRevealView = 6,
    kMacStateSplash = 7,
    kMacStateSplashHold = 8,
    kMacStateSecondStage = 9,
    kMacStateIdle = 10,
    kMacStateRun = 11,
    kMacStateStop = 12,
    kMacStateQuit = 13,
};

// Splash timings, in seconds of the delegate's clock.
constexpr float kMacRevealDelay = 0.2f;
constexpr float kMacSplashDelay = 0.2f;
constexpr float kMacSplashHold = 3.0f;

// The command-line option that allows the development download.
constexpr const char* kMacDevDownloadOption = "-devdownload";

// The runner's start-up calls the machine makes; tests put fakes in.
struct SMacRunnerCalls {
    void (*start)();
    void (*startupStage)();
    int32_t (*tick)();
    void (*stop)();
};
// Runner_Start, Runner_StartupStage, Runner_Tick and Runner_Stop.
SMacRunnerCalls Mac_RunnerCalls();

// Seconds from any fixed origin, never going back.
typedef double (*TMacClock)();
double Mac_SteadyClock();

// The display link's output callback: the refresh rate becomes 1 / the
// link's period when that is above 0; the refresh count goes up by one on
// every call. The context is unused.
void Mac_DisplayLinkCallback(CDisplayLink* link, void* context);

// The delegate of this process, once launched (the dialog and HTTP bridges
// reach it through here); null before.
class Mac_RunnerAppDelegate;
extern Mac_RunnerAppDelegate* Mac_Delegate;

class Mac_RunnerAppDelegate {
public:
    // `withWindow`: the delegate starts video and makes its window and
    // view at launch; without, it runs the machine with neither (tests).
    explicit Mac_RunnerAppDelegate(bool withWindow);
    ~Mac_RunnerAppDelegate();
    Mac_RunnerAppDelegate(const Mac_RunnerAppDelegate&) = delete;
    Mac_RunnerAppDelegate& operator=(const Mac_RunnerAppDelegate&) = delete;

    void setRunnerCalls(const SMacRunnerCalls& calls) { m_calls = calls; }
    void setClock(TMacClock clock) { m_clock = clock; }

    // Launch: the first command-line parse of the process arguments
    // (Runner_ArgumentCount, Runner_Arguments), the data path, the window
    // and view, network reachability and startGame. An argument that no
    // command-line token can carry (Runner_AppendToken) ends the program
    // with status 1 before anything starts.
    void applicationDidFinishLaunching();
    // Picks the data file and the first state; starts the display link.
    void startGame();
    void setupDisplayLink();
    // The window moved to another display: the display link follows it.
    void windowChangedScreen();

    // One timer tick: a step unless the window is miniaturised; a tick that
    // finds state 13 terminates the application.
    void timerFunc();
    void performGameStep();
    void enterState(int32_t state);
    bool beenInStateForSecs(float seconds) const;
    int32_t engineState() const { return m_engineState; }

    // The bracket of one frame drawn outside the run state.
    void beginFrame();
    void endFrame();

    // Quitting and closing. terminate asks applicationShouldTerminate and,
    // when allowed, runs applicationWillTerminate and marks the
    // application terminated.
    void terminate();
    bool applicationShouldTerminate();
    void applicationWillTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    bool windowShouldClose();
    void windowWillClose();
    void mainWindowIsClosing();
    // The window's close button: windowShouldClose, then, when it answers
    // true, windowWillClose and mainWindowIsClosing.
    void closeWindow();

    bool terminated() const { return m_terminated; }
    // 0 after a normal quit; 1 when the game could not start.
    int32_t exitStatus() const { return m_exitStatus; }
    // Set while the runner has started and not yet stopped.
    bool runnerActive() const { return m_runnerActive; }

    // One paused frame is to run (the debug window's single step).
    void setSingleStep(bool singleStep) { m_singleStep = singleStep; }
    bool haveInternet() const { return m_haveInternet; }

    CHostWindow* window() { return m_window.get(); }
    ZQGLView* glView() { return m_glView.get(); }
    CDisplayLink* displayLink() { return m_displayLink.get(); }

private:
    bool makeWindow();
    void failBeforeStart();
    void stopRunner();
    void bracketSplash(bool drawSplash);
    void contentSize(int32_t* width, int32_t* height) const;

    void stepStartRunner();
    void stepRevealView();
    void stepSplash();
    void stepSplashHold();
    void stepSecondStage();
    void stepRun();
    void stepStop();
    void stepNotBuilt();

    bool m_withWindow;
    SMacRunnerCalls m_calls;
    TMacClock m_clock = Mac_SteadyClock;
    int32_t m_engineState = kMacStateQuit;
    double m_dateStateEntered = 0.0;
    std::unique_ptr<CHostWindow> m_window;
    std::unique_ptr<ZQGLView> m_glView;
    std::unique_ptr<CDisplayLink> m_displayLink;
    int32_t m_mainViewDisplayID = 0;
    bool m_singleStep = false;
    bool m_haveInternet = false;
    bool m_runnerActive = false;
    bool m_terminated = false;
    bool m_videoStarted = false;
    int32_t m_exitStatus = 0;
};

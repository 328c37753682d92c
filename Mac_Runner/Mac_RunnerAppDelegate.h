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
// failed (the development download, Mac_RunnerDownload.cpp), 5 start the
// runner, 6 reveal the view, 7 splash, 8 splash hold, 9 second stage, 10 no work,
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
#include <string>

#include "Host/DisplayLink.h"
#include "Host/Http.h"
#include "Host/Window.h"
#include "Mac_Runner/DownloadView.h"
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

// The built-in image shown as the splash when the game's info flags ask
// for it (kInfoFlagBuiltinSplash).
constexpr int32_t kMacBuiltinSplashImage = 17;
// The command-line option that allows the development download.
constexpr const char* kMacDevDownloadOption = "-devdownload";

// The development download's package check: true when the archive's
// SHA-256 is the digest text (any case, blanks around it ignored; an empty
// text matches nothing). *actual gets the archive's digest in lower-case
// hexadecimal, "" when the archive cannot be read.
bool Mac_PackageMatchesDigest(const char* archive, const std::string& digestText, std::string* actual);
// Expands the package into the folder (made, with its "assets" folder,
// when missing), the data file and splash picture an earlier package left
// removed first: null once folder/assets/game.ios is there, else the
// download panel's message of why not.
const char* Mac_ExpandPackage(const std::string& folder, const std::string& archive);

// The runner's start-up calls the machine makes; tests put fakes in.
struct SMacRunnerCalls {
    void (*start)();
    void (*startupStage)();
    int32_t (*tick)();
    void (*stop)();
};
// Runner_Start, Runner_StartupStage, Runner_Tick and Runner_Stop.
SMacRunnerCalls Mac_RunnerCalls();

// The data file looked for when the command line names none: "game.ios"
// beside the program.
std::string Mac_BundledDataPath();
// GameDataPath becomes a copy (memory manager) of the path; the old one is
// freed. Unchanged when no memory is left.
void Mac_SetGameDataPath(const std::string& path);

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

// ---- panels and the message box: the message window record
class CBackground;
class CSprite;

struct SMessageButton {
    // The left mouse button was held at the previous message step.
    bool bMouseWasDownOver = false;
    // An empty text hides the button.
    std::string text;
};

// The engine-drawn message window. While bIsInMessageMode is set the game
// is paused and the state machine runs the message step instead.
struct SMessageWindow {
    bool bIsInMessageMode = false;
    // 0 the message box; 1 a text-entry mode that nothing opens.
    int32_t messageMode = 0;
    // The box in view pixels; 0 takes the default.
    int32_t positionX = 0;
    int32_t positionY = 0;
    int32_t width = 0;
    int32_t height = 0;
    CBackground* backgroundTexture = nullptr;
    std::string message;
    std::string getStringText;
    CSprite* buttonSprite = nullptr;
    SMessageButton button[3];
    // The index of the button that closed the box; -1 while none has, and
    // when a quit closed it.
    int32_t nButtonHit = -1;
};

struct SMessageRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// The message loop's wait between steps, in seconds.
typedef void (*TMacMessageSleep)(float seconds);
void Mac_MessageSleep(float seconds);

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
    // A picture finished in the middle of a run tick (a sleep that shows the
    // room first), shown at once: the tick's drawing bracket is closed with
    // a present and opened again.
    void presentNow();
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

    // ---- window options (Mac_RunnerWindow.cpp)
    // The game's window options (info flags of the general chunk) applied
    // to the window: centred, texture filtering, cursor, vertical sync,
    // sizeable, full-screen switching, size limits; then the window comes
    // to the front.
    void setWindowOptions();
    // Fits the game's window size into the visible area of the window's
    // display (Mac_FitContentSize) and gives the window that content size.
    void setContentSize();
    // After the game changed its window size: the window fitted again, the
    // cursor as the game wants it, the view's render size the game's.
    void updateRoomSize();
    // Full screen here is the window system's desktop full screen, never
    // the older switching of the content view alone.
    bool useOldSchoolFullScreenSwitching() const { return false; }
    // toggleFullScreen when the game allows full-screen switching (bit 7).
    void safeToggleFullScreen();
    // Into or out of full screen, with the notifications around the change.
    // Under "-headless" nothing is shown, so nothing changes.
    void toggleFullScreen();
    void windowWillEnterFullScreen();
    void windowDidEnterFullScreen();
    void windowWillExitFullScreen();
    void windowDidExitFullScreen();
    // The system pointer hidden once and shown again only when hidden.
    void hideMouseCursor();
    void showMouseCursor();
    bool cursorHidden() const { return m_cursorHidden; }
    // The pointer's position, read outside the event stream, to the view.
    void updateMousePos();
    // The game's name for the window's title (and the about box): the name
    // given, else the game's display name, else the program's file name.
    void propagateGameName(const char* name);
    const std::string& gameDisplayName() const { return m_gameDisplayName; }
    // The size a user's resize to the proposed content size ends at.
    void windowWillResize(int32_t width, int32_t height, int32_t* allowedWidth, int32_t* allowedHeight) const;
    bool windowShouldZoom() const;
    // The window system's own events.
    void mainWindowResized();
    void windowDidResignKey();
    void windowDidBecomeKey();
    void mouseEntered();
    void mouseExited();
    // The window module's size limits handed to the window; while the game
    // forbids resizing (options applied, bit 6 clear) none apply, as
    // windowWillResize answers.
    void applySizeLimits();
    bool optionsApplied() const { return m_optionsApplied; }
    bool needsResize() const { return m_needsResize; }
    void setNeedsResize() { m_needsResize = true; }

    // ---- platform layer and command line (Mac_Application.cpp)
    // SIGINT or SIGTERM arrived: the process ends whatever the state. The
    // running game ends as a quit ends it (its game end and saves run);
    // what was to follow (the second stage after the splash, a chained
    // game, the "-exit" game) is dropped; then the normal quit.
    void quitOnSignal();

    // ---- panels and the message box (Mac_RunnerPanels.cpp)
    // Keeps the message and the three button texts and shows the box until
    // a button closes it; answers 0 whichever did. A response file (or no
    // display) answers it without showing it.
    int32_t Message_ShowMessage(const char* message, const char* button1, const char* button2,
                                const char* button3);
    // Pauses the game and runs message steps, sleeping between them, until
    // the box closes; answers 0.
    int32_t showMessageWindow();
    void enterMessageWindowMode(int32_t mode);
    void exitMessageWindowMode();
    void releaseOldMessageData();
    // One step of the box: the window's events (a quit or a close closes
    // the box with no button and is posted again for the application), then
    // one frame drawing the box and reading its buttons.
    void performMessageStep();
    // Draws the box and reads the buttons from the view's mouse state; a
    // click closes the box and clears the view's keys.
    void updateRenderMessageWindow();
    SMessageRect getMesageWindowRect() const;
    // The view's render size, or before the game set one the window's
    // content area: the pixels the box is laid out in.
    void messageViewSize(int32_t* width, int32_t* height) const;
    void messageRenderBackground(const SMessageRect& rect);
    void messageRenderMessage(const SMessageRect& rect);
    // The index of the button clicked this step, -1 for none.
    int32_t messageRenderButtons(const SMessageRect& rect);
    // Draws one button at its rectangle; true when it was clicked: the left
    // button released inside it after being held at the previous step.
    bool messageRenderButton(int32_t index, const SMessageRect& rect);
    int32_t messageGetButtonWidth(int32_t buttons, int32_t width, int32_t spacing) const;
    int32_t messageGetInterButtonDist(int32_t buttons, int32_t width) const;
    int32_t messageGetButtonCentreX(int32_t listed, int32_t buttons, int32_t width) const;
    int32_t messageGetButtonHeight() const;
    // The button sprite's sub-image: 2 pressed over the button, 1 hovering,
    // else 0; 0 when the sprite has too few.
    int32_t messageButtonSubImage(bool down, bool inside) const;
    void Message_SetBackground(CBackground* background) { m_windowMessage.backgroundTexture = background; }
    void Message_SetButtonSprite(CSprite* sprite) { m_windowMessage.buttonSprite = sprite; }
    SMessageWindow& windowMessage() { return m_windowMessage; }
    void setMessageSleep(TMacMessageSleep sleep) { m_messageSleep = sleep; }

    // The error window, titled, showing the text; returns once it closed.
    void errorWindowOpenWithMessage(const char* title, const char* text);
    // OK: completes the pending dialog request with 1 and "OK".
    void errorWindowOKClicked();
    void errorWindowWillClose() {}

    // The debug window: run, pause and single step change Run_Paused (not
    // while the message box shows); single stop quits.
    void debugWindowOpen();
    void debugWindowOKClicked();
    void debugWindowRun();
    void debugWindowPause();
    void debugWindowSingleStep();
    void debugWindowSingleStop();
    bool singleStep() const { return m_singleStep; }

    // The about box, logged: name, version, copyright.
    void showAboutWindow();
    // Keeps a copy of the copyright text; null forgets it.
    void propagateCopyright(const char* copyright);

    // ---- HTTP bridge and development download (Mac_RunnerHttp.cpp,
    // Mac_RunnerDownload.cpp)
    // Transfers for the engine's request records (Async/HttpRequest.h),
    // tagged with the record's id; results come back through
    // LoadSave_HttpRequestCompleted. A GET reports progress; a POST sends
    // the text as a form body; the general request sends, of the header
    // text's "\r\n"-separated lines, those that ": " splits into exactly
    // two parts.
    void httpGet(const char* url, int32_t id);
    void httpPost(const char* url, const char* postString, int32_t id);
    void httpRequest(const char* url, const char* method, const char* headers, const char* postData, int32_t id);
    // Every waiting event of the HTTP client to httpEvent; the application
    // loop calls this on every pass.
    void pollHttp();
    // One event of the HTTP client, to the callback of its kind.
    void httpEvent(const SHttpEvent& event);
    void requestDidReceiveBytes(const SHttpEvent& event);
    void requestFinished(const SHttpEvent& event);
    void requestFailed(const SHttpEvent& event);
    // Drops the package download in progress, if any (none of its events
    // arrive afterwards), and connects again at once. Refused once the
    // download is over (a game has started).
    void restartDownload();
    DownloadView& downloadPanel() { return m_downloadPanel; }
    // The package download in progress (the HTTP client's handle), 0 for
    // none.
    uint64_t currentRequest() const { return m_currentRequest; }

private:
    // ---- HTTP bridge and development download
    void stepConnect();
    void stepDownloaded();
    void stepExpand();
    void stepDownloadFailed();
    void showDownloadSettings();
    void downloadEnded(const std::string& error);
    void retryDownload(const char* message);
    void refusePackage(const char* message);
    bool packageTrusted(const std::string& archive);
    void startExpandedGame(const std::string& assets);

    DownloadView m_downloadPanel;
    uint64_t m_currentRequest = 0;
    // The host the package came from; empty while none has been fetched.
    std::string m_packageHost;
    // Connecting waits until the clock reaches m_retryAt; each failure
    // doubles the wait (1 s first, 30 s at most).
    double m_retryAt = 0.0;
    double m_retryDelay = 0.0;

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

    // ---- panels and the message box
    void pumpMessageEvents();
    SMessageWindow m_windowMessage;
    TMacMessageSleep m_messageSleep = Mac_MessageSleep;
    std::string m_copyright;
    bool m_hasCopyright = false;

    // ---- window options
    void applyCursorKind();
    std::string m_gameDisplayName;
    bool m_optionsApplied = false;
    bool m_cursorHidden = false;
    bool m_needsResize = false;
    // Resizes reach the view (set at launch).
    bool m_windowResizable = false;
};

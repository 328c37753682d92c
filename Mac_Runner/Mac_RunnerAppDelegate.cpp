#include "Mac_Runner/Mac_RunnerAppDelegate.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "Async/HttpRequest.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/BuiltinImage.h"
#include "Graphics_API/DriverHeap.h"
#include "Graphics_API/Graphics_Frame.h"
#include "Mac_Runner/Mac_RunnerHttp.h"
#include "Mac_Runner/Mac_RunnerPlatform.h"
#include "Mac_Runner/Mac_RunnerWindow.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Platform/PlatformPaths.h"
#include "Run/Run_Loop.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"

Mac_RunnerAppDelegate* Mac_Delegate = nullptr;

SMacRunnerCalls Mac_RunnerCalls() { return {Runner_Start, Runner_StartupStage, Runner_Tick, Runner_Stop}; }

double Mac_SteadyClock()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Mac_DisplayLinkCallback(CDisplayLink* link, void*)
{
    const double period = link->ActualOutputRefreshPeriod();
    if (period > 0.0) Run_DisplayRefreshRate.store(float(1.0 / period), std::memory_order_relaxed);
    Run_DisplayRefreshCount.fetch_add(1, std::memory_order_relaxed);
}

std::string Mac_BundledDataPath()
{
    std::string path = Platform_GetExecutablePath();
    const size_t slash = path.rfind('/');
    path.erase(slash == std::string::npos ? 0 : slash + 1);
    return path + "game.ios";
}

// ================================================================ helpers

namespace {

bool ArgumentGiven(const char* option)
{
    for (int32_t i = 1; i < Runner_ArgumentCount; ++i)
        if (strcmp(Runner_Arguments[i], option) == 0) return true;
    return false;
}

bool RegularFileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

const char* LastComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// The extension after the last dot of the name compares equal to "zip",
// exactly and in lower case.
bool IsPackageName(const char* name)
{
    const char* dot = strrchr(name, '.');
    return dot != nullptr && strcmp(dot + 1, "zip") == 0;
}

void SetGameFileName(const char* name)
{
    snprintf(Runner_GameFileName, sizeof Runner_GameFileName, "%s", name);
}

void PresentThroughDelegate()
{
    if (Mac_Delegate != nullptr) Mac_Delegate->presentNow();
}

} // namespace

void Mac_SetGameDataPath(const std::string& path)
{
    auto* copy = static_cast<char*>(MemoryManager_Alloc(path.size() + 1, __FILE__, __LINE__, false));
    if (copy == nullptr) return;
    memcpy(copy, path.c_str(), path.size() + 1);
    MemoryManager_Free(GameDataPath);
    GameDataPath = copy;
}

// ================================================================ launch

Mac_RunnerAppDelegate::Mac_RunnerAppDelegate(bool withWindow) : m_withWindow(withWindow), m_calls(Mac_RunnerCalls()) {}

Mac_RunnerAppDelegate::~Mac_RunnerAppDelegate()
{
    if (m_currentRequest != 0) Http_Cancel(m_currentRequest);
    m_displayLink.reset();
    m_glView.reset();
    m_window.reset();
    if (m_videoStarted) HostWindow_QuitVideo();
    if (Mac_Delegate == this) {
        Mac_Delegate = nullptr;
        Graphics_InstallPresentNowCall(nullptr);
    }
}

void Mac_RunnerAppDelegate::applicationDidFinishLaunching()
{
    Mac_Delegate = this;
    Mac_InstallWindowCalls();
    Graphics_InstallPresentNowCall(PresentThroughDelegate);
    LoadSave_SetHttpGetBridge(Mac_HttpGet);
    LoadSave_SetHttpPostBridge(Mac_HttpPost);
    LoadSave_SetHttpRequestBridge(Mac_HttpRequest);
    // The process arguments, program path included; one that no token can
    // carry ends the program before anything starts.
    std::string commandLine;
    if (!Runner_JoinArguments(Runner_ArgumentCount, Runner_Arguments, 0, &commandLine)) {
        failBeforeStart();
        return;
    }
    DebugConsole->Output("Command Line = %s\n", commandLine.c_str());
    Runner_ParseCommandLine(commandLine.c_str());
    const char* saveArea = Platform_GetAppSupportDirectory();
    // Under a quiet terminal the run's log lies in the save area, begun
    // afresh at every start, so it holds this run's text only.
    if (Console_Quiet && saveArea[0] != '\0') Console_SetRunLogFile((std::string(saveArea) + "/runner.log").c_str());
    DebugConsole->Output("Data path = <%s>\n", saveArea);
    if (m_withWindow && !makeWindow()) {
        failBeforeStart();
        return;
    }
    propagateGameName(nullptr);
    m_windowResizable = true;
    m_haveInternet = Platform_IsNetworkConnected();
    DebugConsole->Output("Reachable = %s\n", m_haveInternet ? "have internet" : "no internet");
    startGame();
}

// A hidden window with its OpenGL context, of the size the window module
// holds for it, so that the game's first Window_SetSize compares with the
// window's real size.
bool Mac_RunnerAppDelegate::makeWindow()
{
    m_videoStarted = HostWindow_InitVideo(Runner_Headless);
    if (!m_videoStarted) return false;
    m_window = std::make_unique<CHostWindow>();
    m_glView = std::make_unique<ZQGLView>();
    // A window made anew for a new size keeps the game's drawing context.
    m_window->SetReplacedHandler(
        [](SDL_Window* replacement, void* view) { static_cast<ZQGLView*>(view)->AttachWindow(replacement); },
        m_glView.get());
    if (!m_window->Create("", Window_GetContentWidth(), Window_GetContentHeight())) return false;
    // The drawing context is the driver's.
    const CDriverHeapScope driverHeap;
    return m_glView->prepareGL(m_window->Handle());
}

void Mac_RunnerAppDelegate::startGame()
{
    Runner_GameFileName[0] = 0;
    const std::string candidate = GameDataPath != nullptr ? GameDataPath : Mac_BundledDataPath();
    if (RegularFileExists(candidate)) {
        SetGameFileName(LastComponent(candidate));
        DebugConsole->Output("requested file - %s\n", Runner_GameFileName);
        if (IsPackageName(Runner_GameFileName)) {
            enterState(kMacStateExpand);
        } else {
            SetGameFileName(candidate.c_str());
            Mac_SetGameDataPath(candidate);
            Platform_MarkFoldersStale();
            enterState(kMacStateStartRunner);
        }
    } else {
        Runner_AddGameOption = false;
        if (ArgumentGiven(kMacDevDownloadOption)) {
            enterState(kMacStateConnect);
            setWindowOptions();
        } else {
            const char* notAFile = Runner_NotAFile(candidate.c_str());
            if (notAFile != nullptr)
                ErrorConsole->Output("runner: the game data file %s is not a file: it is %s (give one with -game)\n",
                                     candidate.c_str(), notAFile);
            else
                ErrorConsole->Output("runner: no game data file at %s (give one with -game)\n", candidate.c_str());
            failBeforeStart();
        }
    }
    setupDisplayLink();
    m_displayLink->Start();
}

void Mac_RunnerAppDelegate::setupDisplayLink()
{
    m_mainViewDisplayID = m_window != nullptr ? m_window->DisplayIndex() : 0;
    const double period = m_videoStarted ? CDisplayLink::PeriodOfDisplay(m_mainViewDisplayID)
                                         : DisplayLink_PeriodForRate(0);
    m_displayLink = std::make_unique<CDisplayLink>(period);
    m_displayLink->SetOutputCallback(Mac_DisplayLinkCallback, this);
}

void Mac_RunnerAppDelegate::windowChangedScreen()
{
    if (m_window == nullptr || m_displayLink == nullptr) return;
    const int32_t display = m_window->DisplayIndex();
    if (display == m_mainViewDisplayID) return;
    m_displayLink->SetCurrentDisplay(display);
    m_mainViewDisplayID = display;
}

// ========================================================= state machine

void Mac_RunnerAppDelegate::enterState(int32_t state)
{
    m_engineState = state;
    m_dateStateEntered = m_clock();
}

bool Mac_RunnerAppDelegate::beenInStateForSecs(float seconds) const
{
    return m_clock() - m_dateStateEntered >= double(seconds);
}

void Mac_RunnerAppDelegate::timerFunc()
{
    if (m_window == nullptr || !m_window->IsMiniaturized()) performGameStep();
    if (m_engineState == kMacStateQuit) terminate();
}

void Mac_RunnerAppDelegate::performGameStep()
{
    if (m_engineState == kMacStateQuit) return;
    if (m_engineState >= kMacStateIdle) {
        Graphics_PresentFlag = true;
        if (m_glView != nullptr) m_glView->beginRender(false);
    }
    // While the message box shows, its step replaces the state's work.
    if (m_windowMessage.bIsInMessageMode) {
        performMessageStep();
    } else switch (m_engineState) {
    case kMacStateConnect: stepConnect(); break;
    case kMacStateDownloaded: stepDownloaded(); break;
    case kMacStateExpand: stepExpand(); break;
    case kMacStateDownloadFailed: stepDownloadFailed(); break;
    case kMacStateStartRunner: stepStartRunner(); break;
    case kMacStateRevealView: stepRevealView(); break;
    case kMacStateSplash: stepSplash(); break;
    case kMacStateSplashHold: stepSplashHold(); break;
    case kMacStateSecondStage: stepSecondStage(); break;
    case kMacStateRun: stepRun(); break;
    case kMacStateStop: stepStop(); break;
    default: break;
    }
    if (m_engineState >= kMacStateIdle && m_glView != nullptr && m_glView->HasContext()) {
        int32_t width, height;
        contentSize(&width, &height);
        m_glView->endRender(width, height, Graphics_PresentFlag);
    }
}

void Mac_RunnerAppDelegate::presentNow()
{
    if (m_engineState < kMacStateIdle || m_glView == nullptr || !m_glView->HasContext()) return;
    int32_t width, height;
    contentSize(&width, &height);
    m_glView->endRender(width, height, true);
    m_glView->beginRender(false);
}

void Mac_RunnerAppDelegate::stepStartRunner()
{
    m_calls.start();
    m_runnerActive = true;
    // The game's name comes with its data file, read by the start.
    propagateGameName(nullptr);
    // The picture is decoded and uploaded while the reveal delay runs.
    if ((GeneralInfo.infoFlags & kInfoFlagBuiltinSplash) != 0 && m_glView != nullptr)
        m_glView->holdSplashData(BuiltinImage_GetData(kMacBuiltinSplashImage),
                                 BuiltinImage_GetLength(kMacBuiltinSplashImage));
    if ((GeneralInfo.infoFlags & kInfoFlagFullScreen) != 0) {
        toggleFullScreen();
        Window_FullscreenFlag = true;
    }
    enterState(kMacStateRevealView);
}

// Under "-headless" the splash states pass at once and nothing is shown.
void Mac_RunnerAppDelegate::stepRevealView()
{
    if (!Runner_Headless && !beenInStateForSecs(kMacRevealDelay)) {
        // The delay's first step readies the splash (its picture and what
        // the driver needs to draw it), so the first picture is presented
        // as soon as the delay is over.
        if (m_glView != nullptr) m_glView->prepareSplash();
        return;
    }
    bracketSplash(true);
    if (m_window != nullptr && !Runner_Headless) m_window->Show();
    enterState(kMacStateSplash);
}

void Mac_RunnerAppDelegate::stepSplash()
{
    bracketSplash(true);
    if (Runner_Headless || beenInStateForSecs(kMacSplashDelay)) enterState(kMacStateSplashHold);
}

void Mac_RunnerAppDelegate::stepSplashHold()
{
    const bool done = Runner_Headless || beenInStateForSecs(kMacSplashHold);
    bracketSplash(!done);
    if (!done) return;
    // Nothing shows the splash again (a restart skips it): its picture is
    // let go before the second stage loads the game's own.
    if (m_glView != nullptr) m_glView->releaseSplash();
    enterState(kMacStateSecondStage);
}

// A restart comes here after Runner_Stop has freed every module and the
// data image: the runner is started again in full before its second stage.
void Mac_RunnerAppDelegate::stepSecondStage()
{
    Runner_RestartPending = false;
    enterState(kMacStateRun);
    if (!m_runnerActive) {
        m_calls.start();
        m_runnerActive = true;
    }
    if (m_glView != nullptr && m_glView->HasContext()) {
        int32_t width, height;
        contentSize(&width, &height);
        m_glView->beginRender(false);
        m_glView->clearBuffers();
        m_glView->endRender(width, height, false);
    }
    m_calls.startupStage();
    Mac_ApplyBundleInfo();
    m_exitStatus = Run_Running ? 0 : 1;
    if (Run_Running) return;
    stopRunner();
    enterState(kMacStateQuit);
}

void Mac_RunnerAppDelegate::stepRun()
{
    Graphics_PresentFlag = false;
    const bool wasPaused = Run_Paused;
    const bool singleStep = m_singleStep;
    if (singleStep) Run_Paused = false;
    if (m_glView != nullptr) m_glView->updateEvents();
    m_calls.tick();
    if (!Run_Running) {
        stopRunner();
        if (Runner_RestartPending) {
            enterState(kMacStateSecondStage);
            Runner_FirstRun = false;
        } else {
            enterState(kMacStateQuit);
        }
    }
    if (singleStep) {
        m_singleStep = false;
        Run_Paused = wasPaused;
    }
}

void Mac_RunnerAppDelegate::stepStop()
{
    stopRunner();
    if (!Run_ChainedGame && !Runner_RestartPending) return;
    enterState(kMacStateSecondStage);
    Runner_FirstRun = false;
}

void Mac_RunnerAppDelegate::bracketSplash(bool drawSplash)
{
    if (m_glView == nullptr) return;
    // What the splash's frames leave on the heap (its picture, the
    // programs the driver builds for its drawing) is the driver's.
    const CDriverHeapScope driverHeap;
    int32_t width, height;
    contentSize(&width, &height);
    m_glView->beginRender(drawSplash);
    m_glView->endRender(width, height, false);
}

void Mac_RunnerAppDelegate::contentSize(int32_t* width, int32_t* height) const
{
    *width = 0;
    *height = 0;
    if (m_window != nullptr) m_window->GetContentSize(width, height);
}

void Mac_RunnerAppDelegate::stopRunner()
{
    if (!m_runnerActive) return;
    m_calls.stop();
    m_runnerActive = false;
}

// No runner was started, so there is nothing to start again: the restart
// flag, set until a first second stage, must not turn the quit into a
// restart.
void Mac_RunnerAppDelegate::failBeforeStart()
{
    Runner_RestartPending = false;
    m_exitStatus = 1;
    enterState(kMacStateQuit);
}

// ========================================================= engine frames

void Mac_RunnerAppDelegate::beginFrame()
{
    if (m_glView != nullptr) {
        m_glView->beginRender(false);
        m_glView->updateEvents();
    }
    Start_Frame();
}

void Mac_RunnerAppDelegate::endFrame()
{
    End_Frame(true);
    int32_t width, height;
    contentSize(&width, &height);
    if (m_glView != nullptr) m_glView->endRender(width, height, true);
}

// ==================================================== quitting, closing

void Mac_RunnerAppDelegate::terminate()
{
    if (m_terminated || !applicationShouldTerminate()) return;
    applicationWillTerminate();
    m_terminated = true;
}

// A quit while another game is to follow ends only the running game. A
// real quit stops a runner that is still started even when a close
// handler already cleared Run_Running, so that the game's end runs and
// what the shutdown saves is saved.
bool Mac_RunnerAppDelegate::applicationShouldTerminate()
{
    if (Runner_RestartPending || Run_ChainedGame) {
        Run_Running = false;
        m_engineState = kMacStateStop;
        return false;
    }
    Run_Running = false;
    stopRunner();
    m_engineState = kMacStateQuit;
    return true;
}

void Mac_RunnerAppDelegate::applicationWillTerminate()
{
    if (Run_ChainedGame) {
        enterState(kMacStateStop);
        return;
    }
    if (Run_Running || m_engineState != kMacStateQuit) {
        Run_Running = false;
        m_engineState = kMacStateStop;
    }
}

bool Mac_RunnerAppDelegate::windowShouldClose()
{
    if (!Runner_RestartPending && !Run_ChainedGame) return true;
    Run_Running = false;
    m_engineState = kMacStateStop;
    return false;
}

void Mac_RunnerAppDelegate::windowWillClose()
{
    Run_Running = false;
    m_engineState = kMacStateStop;
}

void Mac_RunnerAppDelegate::mainWindowIsClosing() { terminate(); }

void Mac_RunnerAppDelegate::closeWindow()
{
    if (!windowShouldClose()) return;
    windowWillClose();
    mainWindowIsClosing();
}

// The application delegate's panels and its engine-drawn message box, and
// the bridges that reach them.
#include "Mac_Runner/Mac_RunnerPanels.h"

#include <SDL.h>

#include <string>

#include "Async/HttpRequest.h"
#include "Base/ScriptValue.h"
#include "Debug/InputQuery.h"
#include "Font/Graphics_Text.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Primitives.h"
#include "Host/Panels.h"
#include "IO/IO_Main.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/PlatformWindow.h"
#include "Platform/Timing.h"
#include "Run/Run_Loop.h"
#include "Runner/Loomcraft.h"
#include "Sprite/Sprite_Class.h"

// Shows the runner's dialogs and turns the user's answers into replies to the engine. Error,
// login, text and question panels run to their end inside the call and then report to InputQuery;
// this id names the request that an error or login window answers, with -1 for none. The message
// box is different: it is drawn with the engine's own primitives in a nested loop that pumps
// events, draws a frame and tests the mouse, while Run_Paused holds the game. Its answer is left
// in m_windowMessage.nButtonHit, counted from 0, and is -1 when no button was chosen.
int32_t Mac_PendingDialogId = -1;

namespace {

constexpr int32_t kMessageInsetX = 30;
constexpr int32_t kMessageInsetY = 50;
constexpr int32_t kMessageSeparation = 20;
constexpr size_t kMessageBytes = 249;
constexpr int32_t kButtonSeparation = 10;
constexpr size_t kButtonTextBytes = 99;
constexpr int32_t kButtonHeight = 20;
constexpr int32_t kButtonBottomMargin = 20;
constexpr float kMessageStepSeconds = 0.05f;
constexpr float kDialogSleepSeconds = 0.01f;
constexpr const char* kDefaultCopyright = "All rights reserved by the game's makers.";

const char* Text(const char* text) { return text != nullptr ? text : ""; }

const char* WindowCaption() { return Text(CaptionText); }

// At most `bytes` bytes of the text, never ending inside a character.
std::string CutUtf8(const char* text, size_t bytes)
{
    std::string cut(Text(text));
    if (cut.size() <= bytes) return cut;
    // cut[end] is the first byte to go. While it is a continuation byte (binary 10xxxxxx) the cut
    // moves back, dropping the whole character: a two-byte "é" cut to 1 byte leaves an empty
    // string. The index is valid because the size is greater than `bytes` here.
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
    cut.resize(end);
    return cut;
}

// The draw colour as red, green, blue, fully opaque.
void SetColour(int32_t red, int32_t green, int32_t blue) { Graphics_SetDrawColourAlpha(blue, green, red, 1.0f); }

// A rectangle covering exactly its width and height in view pixels: the
// primitive covers both corners it is given.
void DrawBox(bool outline, const SMessageRect& rect)
{
    // With x 10 and width 5 the corners are 10 and 14, which covers five pixels.
    Graphics_DrawRectangle(outline, float(rect.x), float(rect.y), float(rect.x + rect.width - 1),
                           float(rect.y + rect.height - 1));
}

// The box is laid out in the view's pixels, whatever view the game drew
// through last: draw over the whole view, one unit a pixel.
void ShowViewPixels(int32_t width, int32_t height)
{
    Graphics_SetViewport(0, 0, width, height);
    Graphics_SetViewArea(0, 0, float(width), float(height), 0);
}

// The error window's OK button.
void CompletePendingDialog()
{
    // An error window opened by Platform_ShowErrorWindow sets no id, so it normally ends here
    // without answering any request.
    if (Mac_PendingDialogId < 0) return;
    InputQuery_CompleteRequest(Mac_PendingDialogId, 1, String_Duplicate("OK"));
    Mac_PendingDialogId = -1;
}

// The error window, with or without a delegate.
void RunErrorWindow(const char* title, const char* text)
{
    // Both branches show the window first and complete the pending request after it; the delegate
    // does so through errorWindowOKClicked.
    if (Mac_Delegate != nullptr) {
        Mac_Delegate->errorWindowOpenWithMessage(title, text);
        return;
    }
    Panels_ShowError(title, text);
    CompletePendingDialog();
}

// While the message loop runs, events go to the view as always, except
// that a quit or a close of the window only closes the box: they are
// posted again afterwards, for the application to act on.
struct SMessagePump {
    // The handlers receive this struct as their void* context. Quit and close are only noted in
    // the flags, and pumpMessageEvents acts on them once the pump has returned.
    Mac_RunnerAppDelegate* delegate;
    bool quit = false;
    bool close = false;
};

void MessageQuit(void* context) { static_cast<SMessagePump*>(context)->quit = true; }
void MessageClose(void* context) { static_cast<SMessagePump*>(context)->close = true; }
// Unlike quit and close, a display change is passed on at once, so the next frame of the box is
// drawn for the new screen.
void MessageDisplayChanged(void* context) { static_cast<SMessagePump*>(context)->delegate->windowChangedScreen(); }
void MessageInput(const SDL_Event* event, void* context)
{
    ZQGLView* view = static_cast<SMessagePump*>(context)->delegate->glView();
    // Without a view there is no window that input could come from.
    if (view != nullptr) view->QueueEvent(*event);
}

} // namespace

// Seconds become microseconds: the box's step of 0.05 is 50000.
void Mac_MessageSleep(float seconds) { Timing_Sleep(int64_t(seconds * 1000000.0f)); }

// ============================================================= the bridges

int32_t Mac_ShowMessage(const char* message, const char* button1, const char* button2, const char* button3)
{
    // No box is opened once the game is quitting, so the nested loop cannot hold up the shutdown.
    if (!Run_Running) {
        DebugConsole->Output("Messages are disabled whilst game is quitting on Mac (%s)\n", Text(message));
        return 0;
    }
    if (Mac_Delegate == nullptr) {
        ErrorConsole->Output("The message box cannot be shown before the application has launched (%s)\n",
                             Text(message));
        return 0;
    }
    // The result is 0 whether or not a button was chosen; the choice itself is in the delegate's
    // nButtonHit.
    return Mac_Delegate->Message_ShowMessage(message, button1, button2, button3);
}

void Mac_SetMessageBackground(CBackground* background)
{
    if (Mac_Delegate != nullptr) Mac_Delegate->Message_SetBackground(background);
}

void Mac_SetMessageButtonSprite(CSprite* sprite)
{
    if (Mac_Delegate != nullptr) Mac_Delegate->Message_SetButtonSprite(sprite);
}

void Platform_ShowErrorWindow(const char* message)
{
    // The console line is written in every case, so a headless run still leaves a trace of the
    // error.
    ErrorConsole->Output("Loomcraft: %s\n", Text(message));
    if (!Runner_Headless) RunErrorWindow(WindowCaption(), Text(message));
}

void Platform_ShowMessageAsync(const char* title, const char* message, int32_t id)
{
    // The id must be set before the window opens, because CompletePendingDialog reads it when the
    // window closes. The request is thus complete before this function returns.
    Mac_PendingDialogId = id;
    RunErrorWindow(Text(title), Text(message));
}

// The answer is the user name, a zero byte and the password, with the
// terminating zero counted, as the login request's reader splits it.
void Platform_ShowLoginAsync(const char* userName, const char* password, int32_t id)
{
    Mac_PendingDialogId = id;
    std::string user, secret;
    const bool ok = Panels_GetLogin(WindowCaption(), Text(userName), Text(password), &user, &secret);
    std::string answer = user;
    // The zeros are appended as single characters, since appending a C string would stop at them.
    // "ann" with "pw" gives 3 + 1 + 2 + 1 = 7 bytes.
    answer += '\0';
    answer += secret;
    answer += '\0';
    // The bytes are sent even when the panel was not confirmed; the 0 in the status is what tells
    // the reader so.
    InputQuery_CompleteRequestBytes(Mac_PendingDialogId, ok ? 1 : 0, answer.data(), int32_t(answer.size()));
    Mac_PendingDialogId = -1;
}

namespace {

// Each flag is true just while its panel's call runs. It is cleared before the answer is reported,
// so code run by the report already finds the panel closed.
bool s_inputPanelVisible = false;
bool s_questionPanelVisible = false;

} // namespace

// The first parameter is ignored and the window's caption serves as the title. If the panel leaves
// `text` untouched, the empty string is reported.
void Mac_ShowInputPanel(const char*, const char* prompt, const char* defaultText)
{
    s_inputPanelVisible = true;
    std::string text;
    Panels_GetText(WindowCaption(), Text(prompt), Text(defaultText), &text);
    s_inputPanelVisible = false;
    InputQuery_OnTextEntered(text.c_str());
}

bool Mac_InputPanelVisible() { return s_inputPanelVisible; }

// Follows the order of Mac_ShowInputPanel: raise the flag, run the panel, clear the flag, report.
void Mac_ShowQuestionPanel(const char* question)
{
    s_questionPanelVisible = true;
    const bool yes = Panels_AskQuestion(WindowCaption(), Text(question));
    s_questionPanelVisible = false;
    InputQuery_OnQuestionAnswered(yes ? 1 : 0);
}

bool Mac_QuestionPanelVisible() { return s_questionPanelVisible; }

void Mac_DialogSleep() { Timing_Sleep(int64_t(kDialogSleepSeconds * 1000000.0f)); }

// ======================================================= the message box

int32_t Mac_RunnerAppDelegate::Message_ShowMessage(const char* message, const char* button1, const char* button2,
                                                   const char* button3)
{
    releaseOldMessageData();
    // The texts are copied, so the caller's strings need not outlive the call. A null button
    // becomes an empty text, which is how a button is hidden.
    m_windowMessage.message = Text(message);
    const char* texts[3] = {button1, button2, button3};
    for (int32_t i = 0; i < 3; ++i) m_windowMessage.button[i].text = Text(texts[i]);
    int32_t answered = 0;
    // When Panels_AnswerBox supplies an answer, nothing is drawn and the message loop is never
    // entered. The answer counts from 1 and must be 1 to 3, as it indexes the three buttons after
    // 1 is taken off.
    if (!Panels_AnswerBox(&answered)) return showMessageWindow();
    // A hidden button cannot have closed the box: the first shown one did.
    int32_t hit = answered - 1;
    if (m_windowMessage.button[hit].text.empty()) {
        ErrorConsole->Output("Panels: the message box shows no button %d; the first button answers\n", answered);
        hit = -1;
        // Running downwards leaves the lowest shown index in `hit`. With texts "", "Yes", "No" and
        // the answer 1, button 0 is hidden, so hit becomes 2 and then 1: "Yes". With no text at
        // all it stays -1.
        for (int32_t i = 2; i >= 0; --i)
            if (!m_windowMessage.button[i].text.empty()) hit = i;
    }
    m_windowMessage.nButtonHit = hit;
    return 0;
}

int32_t Mac_RunnerAppDelegate::showMessageWindow()
{
    enterMessageWindowMode(0);
    // The caller is blocked here until a button, a quit or a close calls exitMessageWindowMode. A
    // box without shown buttons cannot be ended by a click.
    while (m_windowMessage.bIsInMessageMode) {
        m_messageSleep(kMessageStepSeconds);
        performMessageStep();
    }
    return 0;
}

void Mac_RunnerAppDelegate::enterMessageWindowMode(int32_t mode)
{
    m_windowMessage.messageMode = mode;
    m_windowMessage.bIsInMessageMode = true;
    m_windowMessage.nButtonHit = -1;
    // Without this, a flag left set by an earlier box could make its first step count as a
    // release, and so as a click.
    for (SMessageButton& button : m_windowMessage.button) button.bMouseWasDownOver = false;
    Run_Paused = true;
}

void Mac_RunnerAppDelegate::exitMessageWindowMode()
{
    m_windowMessage.bIsInMessageMode = false;
    Run_Paused = false;
}

void Mac_RunnerAppDelegate::releaseOldMessageData()
{
    m_windowMessage.message.clear();
    for (SMessageButton& button : m_windowMessage.button) button.text.clear();
}

void Mac_RunnerAppDelegate::pumpMessageEvents()
{
    SMessagePump pump{this};
    SHostEventHandlers handlers;
    handlers.quitRequested = MessageQuit;
    handlers.closeRequested = MessageClose;
    handlers.displayChanged = MessageDisplayChanged;
    handlers.input = MessageInput;
    handlers.context = &pump;
    HostWindow_PumpEvents(handlers);
    if (!pump.quit && !pump.close) return;
    // Undoes nothing the user chose: buttons are tested later in the step, so a quit or close
    // always leaves -1 as the answer.
    m_windowMessage.nButtonHit = -1;
    exitMessageWindowMode();
    SDL_Event again{};
    // Posted only after the pump has returned and the box has left its mode; posted from inside a
    // handler, the event could be read again by the same pump.
    if (pump.quit) {
        again.type = SDL_QUIT;
        SDL_PushEvent(&again);
    }
    if (pump.close) {
        // The quit branch may have filled the same union, so it is zeroed before the window fields
        // are set.
        again = SDL_Event{};
        again.type = SDL_WINDOWEVENT;
        again.window.event = SDL_WINDOWEVENT_CLOSE;
        // Without a window the id is 0, which SDL gives to no window.
        again.window.windowID = m_window != nullptr && m_window->Handle() != nullptr ? SDL_GetWindowID(m_window->Handle()) : 0;
        SDL_PushEvent(&again);
    }
}

void Mac_RunnerAppDelegate::performMessageStep()
{
    pumpMessageEvents();
    // The pump may just have closed the box; going on would draw one more frame of it.
    if (!m_windowMessage.bIsInMessageMode) return;
    beginFrame();
    updateRenderMessageWindow();
    endFrame();
}

void Mac_RunnerAppDelegate::updateRenderMessageWindow()
{
    if (!m_windowMessage.bIsInMessageMode) return;
    const SMessageRect rect = getMesageWindowRect();
    int32_t width = 0, height = 0;
    messageViewSize(&width, &height);
    ShowViewPixels(width, height);
    messageRenderBackground(rect);
    messageRenderMessage(rect);
    // The buttons are drawn and tested in one pass, so the frame that takes the click still shows
    // the whole box.
    const int32_t hit = messageRenderButtons(rect);
    if (hit < 0) return;
    m_windowMessage.nButtonHit = hit;
    exitMessageWindowMode();
    // Key state is cleared only when a button closes the box; the quit and close path in
    // pumpMessageEvents leaves it as it is.
    if (m_glView != nullptr) m_glView->clearKeys();
    else IO_Clear();
}

void Mac_RunnerAppDelegate::messageViewSize(int32_t* width, int32_t* height) const
{
    *width = m_glView != nullptr ? m_glView->renderWidth() : 0;
    *height = m_glView != nullptr ? m_glView->renderHeight() : 0;
    // One missing dimension replaces both, so width and height always come from the same source.
    if (*width <= 0 || *height <= 0) contentSize(width, height);
}

SMessageRect Mac_RunnerAppDelegate::getMesageWindowRect() const
{
    int32_t width = 0, height = 0;
    messageViewSize(&width, &height);
    const SMessageWindow& box = m_windowMessage;
    // Zero in a field means "not set". For a view of 800 by 600 the defaults are x 400 - 200 =
    // 200, y 150, width 400 and height 300: half the view each way, centred across and starting a
    // quarter down.
    return SMessageRect{box.positionX != 0 ? box.positionX : int32_t(float(width) / 2.0f - float(width) / 4.0f),
                        box.positionY != 0 ? box.positionY : int32_t(float(height) / 4.0f),
                        box.width != 0 ? box.width : width / 2, box.height != 0 ? box.height : height / 2};
}

// Backgrounds carry no texture yet, so a box with one is drawn as the
// plain grey box.
void Mac_RunnerAppDelegate::messageRenderBackground(const SMessageRect& rect)
{
    SetColour(128, 128, 128);
    DrawBox(false, rect);
}

void Mac_RunnerAppDelegate::messageRenderMessage(const SMessageRect& rect)
{
    // The inset comes off both sides. The 400 by 300 box at (200, 150) leaves x 230, y 200, width
    // 340 and height 200; only x, y and width are used below, so long text is wrapped but not
    // limited in height here.
    const SMessageRect inset{rect.x + kMessageInsetX, rect.y + kMessageInsetY, rect.width - 2 * kMessageInsetX,
                             rect.height - 2 * kMessageInsetY};
    const std::string text = CutUtf8(m_windowMessage.message.c_str(), kMessageBytes);
    SetColour(0, 0, 0);
    const int32_t widest = Text_StringWidth(text.c_str(), kMessageSeparation, inset.width);
    // Centres the block by its widest line: a width of 100 in that inset starts at 230 + 170 - 50
    // = 350.
    Text_Draw(text.c_str(), kMessageSeparation, inset.width, float(inset.x + inset.width / 2 - widest / 2),
              float(inset.y));
}

int32_t Mac_RunnerAppDelegate::messageRenderButtons(const SMessageRect& rect)
{
    int32_t listed[3];
    int32_t shown = 0;
    // Hidden buttons leave no gap, so a button's place on screen and its index differ. With only
    // the first and third shown, `listed` is {0, 2}, and a click on the second place answers 2.
    for (int32_t i = 0; i < 3; ++i)
        if (!m_windowMessage.button[i].text.empty()) listed[shown++] = i;
    const int32_t buttons = shown > 0 ? shown : 1;
    // Two buttons in a 400 wide box at x 200: spacing 133, width 133 - 33 = 100, centres 133 and
    // 266, so they start at x 283 and 416.
    const int32_t spacing = messageGetInterButtonDist(buttons, rect.width);
    const int32_t buttonWidth = messageGetButtonWidth(buttons, rect.width, spacing);
    const int32_t buttonHeight = messageGetButtonHeight();
    int32_t hit = -1;
    for (int32_t i = 0; i < shown; ++i) {
        const int32_t centre = messageGetButtonCentreX(i, buttons, rect.width);
        const SMessageRect at{rect.x + centre - buttonWidth / 2,
                              rect.y + rect.height - kButtonBottomMargin - buttonHeight, buttonWidth, buttonHeight};
        // messageRenderButton must stay on the left of &&: it draws the button and updates its
        // mouse flag, which has to happen for the others even after one was hit. The first hit
        // wins.
        if (messageRenderButton(listed[i], at) && hit < 0) hit = listed[i];
    }
    return hit;
}

// Sprite frames carry no texture yet, so a sprite button is drawn as the
// plain one, in the sprite's size.
bool Mac_RunnerAppDelegate::messageRenderButton(int32_t index, const SMessageRect& rect)
{
    SMessageButton& button = m_windowMessage.button[index];
    // Without a view the pointer counts as being at (-1, -1) with the button up, so no click can
    // arise.
    const int32_t x = m_glView != nullptr ? m_glView->mouseX() : -1;
    const int32_t y = m_glView != nullptr ? m_glView->mouseY() : -1;
    const bool down = m_glView != nullptr && m_glView->leftButtonDown();
    // The right and bottom edges are excluded, matching the pixels that DrawBox covers.
    const bool inside = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
    // A click is the release, not the press: the mouse button was down in the last step and is up
    // now, with the pointer inside. It must be worked out before the flag is overwritten below.
    const bool clicked = !down && button.bMouseWasDownOver && inside;
    if (inside && !down) SetColour(192, 192, 255);
    else if (inside) SetColour(192, 192, 192);
    else SetColour(64, 64, 64);
    DrawBox(false, rect);
    SetColour(0, 0, 0);
    DrawBox(true, rect);
    const std::string text = CutUtf8(button.text.c_str(), kButtonTextBytes);
    const int32_t widest = Text_StringWidth(text.c_str(), kButtonSeparation, rect.width);
    Text_Draw(text.c_str(), kButtonSeparation, rect.width, float(rect.x + rect.width / 2 - widest / 2),
              float(rect.y));
    // Despite its name, the flag holds the mouse button's state wherever the pointer was; only the
    // pointer's place at the release is tested.
    button.bMouseWasDownOver = down;
    return clicked;
}

// Without a sprite, one button takes the half of the box between its two
// quarter spacings; two or three take three quarters of the spacing, which
// keeps them apart around their centres.
int32_t Mac_RunnerAppDelegate::messageGetButtonWidth(int32_t buttons, int32_t width, int32_t spacing) const
{
    if (m_windowMessage.buttonSprite != nullptr) return m_windowMessage.buttonSprite->width;
    // In a box 400 wide, one button has spacing 100 and width 200, while three have spacing 100
    // and width 75.
    if (buttons <= 1) return width - spacing * 2;
    return spacing - spacing / 4;
}

int32_t Mac_RunnerAppDelegate::messageGetInterButtonDist(int32_t buttons, int32_t width) const
{
    return buttons <= 1 ? width / 4 : width / (buttons + 1);
}

int32_t Mac_RunnerAppDelegate::messageGetButtonCentreX(int32_t listed, int32_t buttons, int32_t width) const
{
    if (buttons <= 1) return width / 2;
    // Dividing before multiplying drops the remainder first: a width of 400 gives centres 133 and
    // 266. Three buttons get 100, 200 and 300.
    if (buttons == 2) return width / 3 * (listed + 1);
    return width / 4 * (listed + 1);
}

int32_t Mac_RunnerAppDelegate::messageGetButtonHeight() const
{
    return m_windowMessage.buttonSprite != nullptr ? m_windowMessage.buttonSprite->height : kButtonHeight;
}

int32_t Mac_RunnerAppDelegate::messageButtonSubImage(bool down, bool inside) const
{
    const int32_t wanted = down && inside ? 2 : inside ? 1 : 0;
    const CSprite* sprite = m_windowMessage.buttonSprite;
    // A sprite with too few frames falls back to frame 0: pressed wants frame 2, so a sprite of
    // two frames gives 0.
    return sprite != nullptr && wanted < sprite->frameCount ? wanted : 0;
}

// ========================================================== other windows

void Mac_RunnerAppDelegate::errorWindowOpenWithMessage(const char* title, const char* text)
{
    Panels_ShowError(title, text);
    errorWindowOKClicked();
}

void Mac_RunnerAppDelegate::errorWindowOKClicked() { CompletePendingDialog(); }

void Mac_RunnerAppDelegate::debugWindowOpen() { DebugConsole->Output("Debug window: run, pause, single step\n"); }

void Mac_RunnerAppDelegate::debugWindowOKClicked() { DebugConsole->Output("Debug window closed\n"); }

void Mac_RunnerAppDelegate::debugWindowRun() { Run_Paused = false; }

void Mac_RunnerAppDelegate::debugWindowPause()
{
    // The box already holds the game paused, and leaving it clears Run_Paused, so a pause asked
    // for now would be lost.
    if (!m_windowMessage.bIsInMessageMode) Run_Paused = true;
}

void Mac_RunnerAppDelegate::debugWindowSingleStep()
{
    // Returning before either flag is set keeps a step requested during the box from taking effect
    // after it closes.
    if (m_windowMessage.bIsInMessageMode) return;
    Run_Paused = true;
    m_singleStep = true;
}

void Mac_RunnerAppDelegate::debugWindowSingleStop() { enterState(kMacStateQuit); }

void Mac_RunnerAppDelegate::showAboutWindow()
{
    if (gameDisplayName().empty()) {
        DebugConsole->Output("About\n");
        return;
    }
    DebugConsole->Output("About %s: version %d.%d.%d; %s\n", gameDisplayName().c_str(), IniOptions.majorVersion,
                         IniOptions.minorVersion, IniOptions.buildVersion,
                         m_hasCopyright ? m_copyright.c_str() : kDefaultCopyright);
}

void Mac_RunnerAppDelegate::propagateCopyright(const char* copyright)
{
    // Null and empty differ: null brings back the default notice in the About line, while an empty
    // text is shown as empty.
    m_hasCopyright = copyright != nullptr;
    m_copyright = Text(copyright);
}

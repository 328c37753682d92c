/*
 * Gives game code its dialogs, file panels, message-window settings and splash players by
 * registering a table row per built-in. A call reads its arguments through the ZQGet readers,
 * gives up if they were rejected, hands the work to the platform, input-query or error layer, and
 * usually clears the input afterwards. The blocking message window holds the frame, while the
 * asynchronous forms return a request's number at once. Built-ins without work here share template
 * bodies that print a line, point to a replacement or do nothing. The shared state is the caption,
 * which InitDialogFunctions sets before it adds the rows.
 */
#include "Function/Function_Dialog.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "Background/Background_Main.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Debug/DebugLink.h"
#include "Debug/InputQuery.h"
#include "Font/Graphics_Text.h"
#include "Function/Function_HighScore.h"
#include "IO/IO_Main.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Platform/PlatformWindow.h"
#include "Sprite/Sprite_Main.h"
#include "Support/LoadSave.h"
#include "Support/RunSwitches.h"
#include "Support/TextHelpers.h"

namespace {

// The runner's caption while the data file names no game.
constexpr const char* kDefaultCaption = "Made with Loomcraft: Studio";
// The dialog text's first block; it grows as the text needs.
constexpr int32_t kDialogTextStart = 16;
// The tag kind of both "Show modal dialog" and "Show error".
constexpr int32_t kDialogTagKind = 1;

// The caption handed to the asynchronous message, question and text requests. It is empty after
// Dialog_Reset until Dialog_SetCaption or InitDialogFunctions fills it again.
std::string s_caption;

void SetReal(ScriptValue* result, double value) { *result = ScriptValue::FromReal(value); }

// Stands in for a missing text wherever a C string is required; assigning a null pointer to
// s_caption, for one, would be undefined behaviour.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

// The debugger hears of dialogs in games of the newer format, unless the
// data file turned debugging off.
bool DebugTagsWanted() { return Run_NewFormat && !DebugDisabled; }

// The text form of a dialog text of any kind, "#" converted as the data
// format says; a memory-manager block the caller frees, null without one.
char* DialogText(const ScriptValue* value)
{
    char* text = Graphics_ValueToText(value, kDialogTextStart);
    // The conversion works inside the block: its pointer is unchanged, so the caller can still
    // free what Graphics_ValueToText made.
    String_ConvertHashNewlines(text);
    return text;
}

// ================================================================ dialogs

// The window holds up the frame until the player closes it; a connected
// debugger is served by the poll thread meanwhile.
void F_ShowMessage(ScriptValue*, ScriptValue* args)
{
    char* text = DialogText(&args[0]);
    // Read once and kept, so that starting and stopping the poll thread stay paired even if the
    // debugger connects or drops while the window is up.
    const bool connected = Debug_IsConnected();
    if (connected && DebugTagsWanted()) Debug_AddTag(kDialogTagKind, "Show modal dialog");
    // Must come before the window call, which does not return until the player closes the window;
    // started later, the thread would serve nobody.
    if (connected) Debug_StartPollThread();
    Platform_ShowErrorWindow(Text(text));
    if (connected) Debug_StopPollThread();
    // Cleared only after the window has closed, so input gathered while it was up goes too.
    IO_Clear();
    MemoryManager_Free(text);
}

using TTextRequest = int32_t (*)(const char* caption, const char* message);

// One body for both the message and the question form; the request function is the only
// difference. Its return value becomes the built-in's result. The text block is freed as soon as
// Request returns, so a request must not hold on to that pointer.
template <TTextRequest Request>
void F_AsyncTextDialog(ScriptValue* result, ScriptValue* args)
{
    char* text = DialogText(&args[0]);
    SetReal(result, Request(s_caption.c_str(), Text(text)));
    IO_Clear();
    MemoryManager_Free(text);
}

// get_string_async and get_integer_async: the number is read from the
// answer's "value" key.
void F_GetStringAsync(ScriptValue* result, ScriptValue* args)
{
    const char* message = ZQGetString(args, 0);
    // The default may be of any kind: a number given to get_integer_async becomes its text form
    // here.
    char* defaultText = DialogText(&args[1]);
    if (!ZQArgumentsRejected())
        SetReal(result, InputQuery_GetStringAsync(s_caption.c_str(), message, Text(defaultText)));
    // Stands outside the check, because the block exists even when the arguments were rejected and
    // would leak otherwise.
    MemoryManager_Free(defaultText);
}

// Both texts are read before the single check, so a rejected one stops the request and leaves the
// result as it came in.
void F_GetLoginAsync(ScriptValue* result, ScriptValue* args)
{
    const char* userName = ZQGetString(args, 0);
    const char* password = ZQGetString(args, 1);
    if (!ZQArgumentsRejected()) SetReal(result, InputQuery_GetLoginAsync(userName, password));
}

// The blocking forms are not offered here: each shows, as an asynchronous
// message whose id nobody holds, which form to use instead.
struct SDeprecatedForm {
    const char* name;
    const char* replacement;
};

// F_Deprecated takes the addresses of these as template arguments, so they need static storage and
// cannot become locals.
constexpr SDeprecatedForm kShowQuestion{"show_question", "show_question_async"};
constexpr SDeprecatedForm kGetString{"get_string", "get_string_async"};
constexpr SDeprecatedForm kGetInteger{"get_integer", "get_integer_async"};

// Reads no arguments and writes no result. For kGetString the message says that 'get_string' has
// been deprecated and asks for 'get_string_async' instead.
template <const SDeprecatedForm* Form>
void F_Deprecated(ScriptValue*, ScriptValue*)
{
    char message[1024];
    // snprintf cuts the text to the buffer, at most 1023 characters and the terminator. The buffer
    // is gone when the function returns, so the request must not keep its address.
    snprintf(message, sizeof message, "'%s' has been deprecated on this platform.\nPlease use '%s' instead.",
             Form->name, Form->replacement);
    InputQuery_ShowMessageAsync(s_caption.c_str(), message);
    IO_Clear();
}

// The window does not tell which button closed it, so the answer is 0.
void F_ShowMessageExt(ScriptValue* result, ScriptValue* args)
{
    const char* message = ZQGetString(args, 0);
    // A braced list is evaluated left to right, so the button texts are read in argument order.
    const char* buttons[3] = {ZQGetString(args, 1), ZQGetString(args, 2), ZQGetString(args, 3)};
    if (ZQArgumentsRejected()) return;
    Mac_ShowMessage(Text(message), Text(buttons[0]), Text(buttons[1]), Text(buttons[2]));
    SetReal(result, 0.0);
    IO_Clear();
}

// The tag follows the error call, unlike in F_ShowMessage, so it is added only if
// Error_ShowRuntime returns.
void F_ShowError(ScriptValue*, ScriptValue* args)
{
    const char* message = ZQGetString(args, 0);
    const bool abort = ZQGetBool(args, 1);
    if (ZQArgumentsRejected()) return;
    Error_ShowRuntime(Text(message), abort);
    if (DebugTagsWanted()) Debug_AddTag(kDialogTagKind, "Show error");
}

// =========================================================== file panels

using TFilePanel = char* (*)(const char* filter, const char* fileName, const char* folder, const char* title);

// (filter, default name) or, with the folder and title, (filter, default
// name, folder, title). A chosen path goes on the panel's list, through
// which the file mapping lets it be opened as it stands.
template <TFilePanel Panel, LoadSaveWhitelistEntry** List, bool WithFolder>
void F_FilePanel(ScriptValue* result, ScriptValue* args)
{
    const char* filter = ZQGetString(args, 0);
    const char* fileName = ZQGetString(args, 1);
    // The two-argument form must not touch args[2] or args[3]; its panel gets null for both folder
    // and title.
    const char* folder = WithFolder ? ZQGetString(args, 2) : nullptr;
    const char* title = WithFolder ? ZQGetString(args, 3) : nullptr;
    if (ZQArgumentsRejected()) return;
    char* chosen = Panel(filter, fileName, folder, title);
    // A null path means nothing was chosen: the list stays as it is and game code gets an empty
    // string.
    if (chosen != nullptr) LoadSave_AddToWhitelist(List, chosen, false);
    ScriptValue_SetString(result, Text(chosen));
    // Freed last, since both the list and the result are filled from this block.
    MemoryManager_Free(chosen);
    IO_Clear();
}

// ================================================== the message window

void F_MessageBackground(ScriptValue*, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    // The background is looked up only once the index has been accepted.
    if (!ZQArgumentsRejected()) Mac_SetMessageBackground(Background_Get(index));
}

// An index without a sprite leaves the current button sprite in place.
void F_MessageButton(ScriptValue*, ScriptValue* args)
{
    CSprite* sprite = Sprite_Get(ZQGetInt32(args, 0));
    if (sprite != nullptr && !ZQArgumentsRejected()) Mac_SetMessageButtonSprite(sprite);
}

// ======================================================= splash and show

// The players show nothing on this platform and report success; a failure
// would be reported with the player's own message.
void AfterPlayer(bool shown, const char* failure)
{
    // False is the abort flag that F_ShowError passes from its second argument.
    if (!shown) Error_ShowRuntime(failure, false);
    IO_Clear();
}

// The failure texts go by media type, so a splash form and its show form share one.
constexpr const char* kVideoMissing = "Video file not found (or name too long).";
constexpr const char* kImageMissing = "Image file not found.";
constexpr const char* kTextMissing = "Text file not found.";

// The splash forms match the show forms but have no full-screen argument and pass false for it.
void F_SplashShowVideo(ScriptValue*, ScriptValue* args)
{
    const char* file = ZQGetString(args, 0);
    const bool loop = ZQGetBool(args, 1);
    if (!ZQArgumentsRejected()) AfterPlayer(Run_ShowVideo(file, false, loop), kVideoMissing);
}

void F_SplashShowImage(ScriptValue*, ScriptValue* args)
{
    const char* file = ZQGetString(args, 0);
    const int32_t delay = ZQGetInt32(args, 1);
    if (!ZQArgumentsRejected()) AfterPlayer(Run_ShowImage(file, false, delay), kImageMissing);
}

// Has no colour argument either; 0 goes where F_ShowText passes its colour.
void F_SplashShowText(ScriptValue*, ScriptValue* args)
{
    const char* file = ZQGetString(args, 0);
    const int32_t delay = ZQGetInt32(args, 1);
    if (!ZQArgumentsRejected()) AfterPlayer(Run_ShowText(file, false, 0, delay), kTextMissing);
}

void F_ShowVideo(ScriptValue*, ScriptValue* args)
{
    const char* file = ZQGetString(args, 0);
    const bool fullScreen = ZQGetBool(args, 1), loop = ZQGetBool(args, 2);
    if (!ZQArgumentsRejected()) AfterPlayer(Run_ShowVideo(file, fullScreen, loop), kVideoMissing);
}

void F_ShowImage(ScriptValue*, ScriptValue* args)
{
    const char* file = ZQGetString(args, 0);
    const bool fullScreen = ZQGetBool(args, 1);
    const int32_t delay = ZQGetInt32(args, 2);
    if (!ZQArgumentsRejected()) AfterPlayer(Run_ShowImage(file, fullScreen, delay), kImageMissing);
}

// The colour comes before the delay, both here and in Run_ShowText; both are int32_t, so a swap
// would compile unnoticed.
void F_ShowText(ScriptValue*, ScriptValue* args)
{
    const char* file = ZQGetString(args, 0);
    const bool fullScreen = ZQGetBool(args, 1);
    const int32_t colour = ZQGetInt32(args, 2), delay = ZQGetInt32(args, 3);
    if (!ZQArgumentsRejected()) AfterPlayer(Run_ShowText(file, fullScreen, colour, delay), kTextMissing);
}

// ================================================================ stubs

// Built-ins without work here that say so: one fixed line on the debug
// console, no argument read, then their neutral result.
enum EStubResult { kNoResult, kZero, kEmptyText };

// What one stub prints and leaves behind. kNoResult leaves the result value untouched, and the
// line carries its own newline.
struct SStub {
    const char* line;
    EStubResult result;
    bool clearsInput;
};

// The show and get forms clear the input; load_info and the message settings do not.
constexpr SStub kShowInfo{"show_info(str) not supported\n", kNoResult, true};
constexpr SStub kLoadInfo{"load_info(str) not supported\n", kZero, false};
constexpr SStub kShowMenu{"show_menu(str,default) not implemented.\n", kZero, true};
constexpr SStub kShowMenuPos{"show_menu_pos(X,Y,str,default) not implemented.\n", kZero, true};
constexpr SStub kGetColor{"get_color(def) is not implemented\n", kZero, true};
constexpr SStub kGetDirectory{"get_directory(dname) not implemented.\n", kEmptyText, true};
constexpr SStub kGetDirectoryAlt{"get_directory_alt(capt,root) not implemented.\n", kEmptyText, true};
constexpr SStub kTextFont{"message_text_font(name,size,color,style) not impleneted\n", kNoResult, false};
constexpr SStub kButtonFont{"message_button_font(name,size,color,style) not impleneted\n", kNoResult, false};
constexpr SStub kInputFont{"message_input_font(name,size,color,style) not impleneted\n", kNoResult, false};
constexpr SStub kAlpha{"message_alpha(alpha) not impleneted\n", kNoResult, false};
constexpr SStub kMouseColor{"message_mouse_color(col) not impleneted\n", kNoResult, false};
constexpr SStub kInputColor{"message_input_color(col) not impleneted\n", kNoResult, false};
constexpr SStub kPosition{"message_position(x,y) not impleneted\n", kNoResult, false};
constexpr SStub kSize{"message_size(w,h)not impleneted\n", kNoResult, false};
constexpr SStub kCaption{"message_caption(show,str) not impleneted\n", kNoResult, false};

// With kGetDirectory it prints the line, returns an empty string and clears the input; with kSize
// it only prints. The line is an argument of "%s", so a percent sign in it would be harmless.
template <const SStub* Stub>
void F_Stub(ScriptValue* result, ScriptValue*)
{
    DebugConsole->Output("%s", Stub->line);
    if (Stub->result == kZero) SetReal(result, 0.0);
    if (Stub->result == kEmptyText) ScriptValue_SetString(result, "");
    if (Stub->clearsInput) IO_Clear();
}

// The splash settings take their arguments and change nothing here.
void F_Nothing(ScriptValue*, ScriptValue*) {}

// ========================================================= registration

struct SDialogBuiltin {
    const char* name;
    TBuiltinFunction function;
    // The count declared for the built-in, which can exceed what its body reads: show_menu_pos
    // declares 4 and its stub reads none.
    int32_t argumentCount;
};

// The file panels by the panel and list they use.
constexpr TArgumentsBody kOpenPanel = F_FilePanel<Platform_GetOpenFileName, &LoadSaveReadWhitelist, false>;
// Named constants are needed for the rows below: the commas between template arguments would split
// DIALOG's own arguments. F_AsyncTextDialog has a single template argument and can stand in a row
// directly.
constexpr TArgumentsBody kSavePanel = F_FilePanel<Platform_GetSaveFileName, &LoadSaveSaveWhitelist, false>;
constexpr TArgumentsBody kOpenPanelExt = F_FilePanel<Platform_GetOpenFileName, &LoadSaveReadWhitelist, true>;
constexpr TArgumentsBody kSavePanelExt = F_FilePanel<Platform_GetSaveFileName, &LoadSaveSaveWhitelist, true>;

// The count is used twice, for the wrapper and for the row, so a body may read only args[0] to
// args[count - 1]. IGNORED and STUB give the wrapper 0, as their bodies read nothing, and keep the
// declared count in the row.
#define DIALOG(name, body, count) {name, ZQBuiltin<body, count>, count}
#define IGNORED(name, count) {name, ZQBuiltin<F_Nothing, 0>, count}
#define STUB(name, stub, count) {name, ZQBuiltin<F_Stub<&stub>, 0>, count}

// Registered ahead of the high-score built-ins; moving a row to the other table changes when it is
// registered. The deprecated forms are written out because their wrapper count of 0 differs from
// the declared one.
constexpr SDialogBuiltin kBeforeHighScores[] = {
    IGNORED("splash_set_caption", 1),
    IGNORED("splash_set_fullscreen", 1),
    IGNORED("splash_set_border", 1),
    IGNORED("splash_set_size", 2),
    IGNORED("splash_set_adapt", 1),
    IGNORED("splash_set_top", 1),
    IGNORED("splash_set_color", 1),
    IGNORED("splash_set_main", 1),
    IGNORED("splash_set_scale", 1),
    IGNORED("splash_set_cursor", 1),
    IGNORED("splash_set_interrupt", 1),
    IGNORED("splash_set_stop_key", 1),
    IGNORED("splash_set_stop_mouse", 1),
    DIALOG("splash_show_video", F_SplashShowVideo, 2),
    DIALOG("splash_show_image", F_SplashShowImage, 2),
    DIALOG("splash_show_text", F_SplashShowText, 2),
    DIALOG("show_video", F_ShowVideo, 3),
    DIALOG("show_image", F_ShowImage, 3),
    DIALOG("show_text", F_ShowText, 4),
    DIALOG("show_message", F_ShowMessage, 1),
    {"show_question", ZQBuiltin<F_Deprecated<&kShowQuestion>, 0>, 1},
    DIALOG("show_message_async", F_AsyncTextDialog<InputQuery_ShowMessageAsync>, 1),
    DIALOG("show_question_async", F_AsyncTextDialog<InputQuery_ShowQuestionAsync>, 1),
    DIALOG("show_error", F_ShowError, 2),
    STUB("show_info", kShowInfo, 0),
    STUB("load_info", kLoadInfo, 1),
};
// Built at compile time, so each entry of the table has to be a constant expression.
constexpr auto kBeforeHighScoreRows = Code_Function_RowsOf(kBeforeHighScores, true);

constexpr SDialogBuiltin kAfterHighScores[] = {
    DIALOG("show_message_ext", F_ShowMessageExt, 4),
    DIALOG("message_background", F_MessageBackground, 1),
    DIALOG("message_button", F_MessageButton, 1),
    STUB("message_text_font", kTextFont, 4),
    STUB("message_button_font", kButtonFont, 4),
    STUB("message_input_font", kInputFont, 4),
    STUB("message_alpha", kAlpha, 1),
    STUB("message_mouse_color", kMouseColor, 1),
    STUB("message_input_color", kInputColor, 1),
    STUB("message_position", kPosition, 2),
    STUB("message_size", kSize, 2),
    STUB("message_caption", kCaption, 2),
    STUB("show_menu", kShowMenu, 2),
    STUB("show_menu_pos", kShowMenuPos, 4),
    {"get_integer", ZQBuiltin<F_Deprecated<&kGetInteger>, 0>, 2},
    DIALOG("get_integer_async", F_GetStringAsync, 2),
    {"get_string", ZQBuiltin<F_Deprecated<&kGetString>, 0>, 2},
    DIALOG("get_string_async", F_GetStringAsync, 2),
    DIALOG("get_login_async", F_GetLoginAsync, 2),
    STUB("get_color", kGetColor, 1),
    DIALOG("get_open_filename", kOpenPanel, 2),
    DIALOG("get_save_filename", kSavePanel, 2),
    DIALOG("get_open_filename_ext", kOpenPanelExt, 4),
    DIALOG("get_save_filename_ext", kSavePanelExt, 4),
    STUB("get_directory", kGetDirectory, 1),
    STUB("get_directory_alt", kGetDirectoryAlt, 2),
};
constexpr auto kAfterHighScoreRows = Code_Function_RowsOf(kAfterHighScores, true);

#undef DIALOG
#undef IGNORED
#undef STUB

}  // namespace

// CaptionText is read once, here, so it must be set before this runs; a later change needs
// Dialog_SetCaption. Only a null caption brings the default, an empty one stays empty.
void InitDialogFunctions()
{
    Dialog_SetCaption(CaptionText != nullptr ? CaptionText : kDefaultCaption);
    Code_Function_AddRows(kBeforeHighScoreRows);
    InitHighScoreFunctions();
    Code_Function_AddRows(kAfterHighScoreRows);
}

// The pointer leads into s_caption, so it may dangle after the next Dialog_SetCaption or
// Dialog_Reset.
const char* Dialog_GetCaption() { return s_caption.c_str(); }

// Keeps its own copy of the text; null gives an empty caption.
void Dialog_SetCaption(const char* text) { s_caption = Text(text); }

// Drops the caption only; the registered built-ins stay.
void Dialog_Reset() { s_caption.clear(); }

// As this returns true, AfterPlayer skips its error, and show_video and splash_show_video come
// down to clearing the input.
bool Run_ShowVideo(const char*, bool, bool) { return true; }

bool Run_ShowImage(const char*, bool, int32_t) { return true; }

// The parameters are file, full screen, colour and delay, in that order.
bool Run_ShowText(const char*, bool, int32_t, int32_t) { return true; }

/*
 * Answers the script built-ins for advertising, social and gaming networks, analytics and phone
 * tiles on a platform that has none of these services. Most calls take one path: a short pattern
 * says which arguments to read, the values go to a service operation with an empty body, and a
 * fixed answer is written to the result. Built-ins with extra rules, such as a legal advertising
 * slot, an optional argument or well-formed analytics pairs, check or complete their arguments
 * first and may report an error. The tile built-ins reach no service operation and print to the
 * debug console instead. No state is kept between calls, so their order does not matter.
 */
#include "Function/Services_Absent.h"

#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Function/Services_Builtins.h"
#include "Platform/Console.h"

namespace {

// Advertising slots are numbered 0 to kAdSlotCount - 1.
constexpr uint32_t kAdSlotCount = 5;
// The most files a tile cycles through.
constexpr int32_t kTileCycleMaxImages = 9;
// The most arguments any of these built-ins hands on (facebook_post_message).
constexpr int32_t kServiceArgumentMax = 7;

// The text carries its own line end and is printed through a "%s" format, so nothing in it is
// taken as a format directive.
constexpr const char* kTileNotSupported = "Windows Phone functionality not supported on this platform\n";

// ================================================ the platform's services
// None of these services exists on this platform: each operation takes what
// the built-in read and does nothing; queries answer 0 or the empty text.

// What a built-in read for its service, in argument order.
struct SServiceArguments {
    // Both arrays share this index, so a value keeps its argument's position and the other array
    // stays null or 0 there. Reading "it" from two arguments fills integers[0] and texts[1] and
    // leaves count at 2.
    int32_t count = 0;
    const char* texts[kServiceArgumentMax] = {};
    int32_t integers[kServiceArgumentMax] = {};
};

// The key is only a pointer to text held elsewhere, so a pair must not be kept beyond the call
// that built it.
struct SAnalyticsPair {
    const char* key;
    double value;
};

// The built-ins read and check their arguments before they get here, so argument errors are still
// reported although the request itself has no effect.
void Platform_ServiceRequest(const char*, const SServiceArguments&) {}
void Platform_AnalyticsEvent(const char*) {}
void Platform_AnalyticsEventExt(const char*, int32_t, const SAnalyticsPair*) {}

// ================================================ reading and answering

enum EAbsentResult : uint8_t {
    // SetResult writes nothing for this kind, so the script receives whatever was in the result
    // before the built-in ran.
    RESULT_UNDEFINED,  // left as the caller preset it
    RESULT_ZERO,
    RESULT_EMPTY_TEXT,
    RESULT_IDLE,  // the social network's status text
};

// One built-in's service role, the arguments it reads ('t' a text, 'i' an
// integer, one letter each, from argument 0 on) and its answer.
struct SAbsentCall {
    // A label handed to Platform_ServiceRequest, which ignores it; it has no influence on the
    // arguments read or on the answer.
    const char* service;
    const char* reads;
    EAbsentResult result;
};

// Reads by the pattern, never past the arguments given.
SServiceArguments ReadArguments(const char* reads, int32_t argumentCount, const ScriptValue* args)
{
    // Every slot starts as null or 0, so a short call leaves the remaining entries in that state.
    // With the pattern "ttii" and two arguments, texts[0] and texts[1] are filled, integers[2] and
    // integers[3] stay 0 and count ends at 2. A pattern may not be longer than
    // kServiceArgumentMax, because the loop does not test the array size.
    SServiceArguments read;
    for (; reads[read.count] != '\0' && read.count < argumentCount; ++read.count) {
        // Any letter other than 't' is read as an integer, so a new kind of argument needs its own
        // branch here as well as a new letter.
        if (reads[read.count] == 't') read.texts[read.count] = ZQGetString(args, read.count);
        else read.integers[read.count] = ZQGetInt32(args, read.count);
    }
    return read;
}

// There is no default branch: a new kind of answer needs a case of its own, or the result stays as
// the caller left it.
void SetResult(ScriptValue* result, EAbsentResult kind)
{
    switch (kind) {
    case RESULT_ZERO: *result = ScriptValue::FromReal(0.0); break;
    case RESULT_EMPTY_TEXT: ScriptValue_SetString(result, ""); break;
    case RESULT_IDLE: ScriptValue_SetString(result, "IDLE"); break;
    case RESULT_UNDEFINED: break;
    }
}

void CallService(ScriptValue* result, int32_t argumentCount, const ScriptValue* args, const SAbsentCall& call)
{
    // The answer does not depend on the request, which returns nothing; it comes from the call
    // description alone.
    Platform_ServiceRequest(call.service, ReadArguments(call.reads, argumentCount, args));
    SetResult(result, call.result);
}

// The slot compares without sign, so a negative one is refused as well.
bool CheckAdSlot(int32_t slot)
{
    // A slot of -1 turns into 4294967295 and fails the same comparison that refuses 5, while 0 to
    // 4 pass. A refusal raises a non-fatal runtime error, so callers must still stop by themselves
    // when this returns false.
    if (uint32_t(slot) < kAdSlotCount) return true;
    Error_ShowRuntime("Illegal advertising slot number", false);
    return false;
}

// Hands the slot alone to the advertising service when it is legal.
void AdSlotRequest(int32_t slot)
{
    if (!CheckAdSlot(slot)) return;
    SServiceArguments read;
    // The slot goes to position 0 and the count becomes 1, the same layout ReadArguments gives for
    // the pattern "i".
    read.integers[read.count++] = slot;
    Platform_ServiceRequest("ads", read);
}

void AdDisplaySize(ScriptValue* result, int32_t argumentCount, const ScriptValue* args)
{
    *result = ScriptValue::FromReal(0.0);
    // The 0 is already in the result, so an illegal slot raises its error and the script still
    // gets a number. Without arguments there is neither a request nor an error.
    if (argumentCount > 0) AdSlotRequest(ZQGetInt32(args, 0));
}

// The one-text tile built-ins: one string is the only call they accept.
void TileText(ScriptValue* result, int32_t argumentCount, const ScriptValue* args, const char* name,
              const char* parameter)
{
    // The count is tested first, so args[0] is not touched when the call has no arguments. Both
    // outcomes answer 0, and a wrong call is only logged with the built-in's name and parameter,
    // without a runtime error.
    if (argumentCount == 1 && args[0].Kind() == KIND_STRING) DebugConsole->Output("%s", kTileNotSupported);
    else DebugConsole->Output("incorrect arguments to %s( %s )\n", name, parameter);
    *result = ScriptValue::FromReal(0.0);
}

}  // namespace

// ====================================================== advertising, rating

void F_AdsEnable(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"ads", "iii", RESULT_UNDEFINED});
}

void F_EnableAds(ScriptValue*, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    // Two integers are read and a 0 is appended, giving the three-integer layout F_AdsEnable can
    // hand on. The 0 goes to the first free position: after two arguments that is integers[2],
    // after one it is integers[1].
    SServiceArguments read = ReadArguments("ii", count, args);
    read.integers[read.count++] = 0;
    Platform_ServiceRequest("ads", read);
}

// Ruvo_DisableAds shares this body and is called without a slot: slot 0.
void F_AdsDisable(ScriptValue*, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    AdSlotRequest(count > 0 ? ZQGetInt32(args, 0) : 0);
}

void F_AdsMove(ScriptValue*, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    // The slot is the third argument, so the count is tested before it is read. Too few arguments
    // end the call silently, while an illegal slot also raises the runtime error from CheckAdSlot.
    if (count < 3 || !CheckAdSlot(ZQGetInt32(args, 2))) return;
    Platform_ServiceRequest("ads", ReadArguments("iii", count, args));
}

// Width and height share AdDisplaySize, since no advertisement is ever shown and both answers are
// 0.
void F_AdsGetDisplayWidth(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    AdDisplaySize(result, count, args);
}

void F_AdsGetDisplayHeight(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    AdDisplaySize(result, count, args);
}

// The text is optional here and in the two built-ins below: without an argument the request
// carries a count of 0 and the result is left alone.
void F_AdsEvent(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"ads", "t", RESULT_UNDEFINED});
}

void F_AdsEventPreload(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"ads", "t", RESULT_UNDEFINED});
}

void F_AdsSetup(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"ads", "t", RESULT_UNDEFINED});
}

// An empty pattern reads nothing however many arguments the script passes. The 0 tells a script
// that asks first that there is nothing to display.
void F_AdsInterstitialAvailable(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"ads", "", RESULT_ZERO});
}

void F_AdsInterstitialDisplay(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"ads", "", RESULT_ZERO});
}

void F_AdsEngagementAvailable(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"ads", "", RESULT_ZERO});
}

void F_AdsEngagementActive(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"ads", "", RESULT_ZERO});
}

// Unlike the queries above, this one writes no answer.
void F_AdsEngagementLaunch(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"ads", "", RESULT_UNDEFINED});
}

void F_AdsSetRewardCallback(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"ads", "", RESULT_UNDEFINED});
}

// Up to four texts are read, and those the script leaves out stay null in the request.
void F_ShopLeaveRating(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"rating", "tttt", RESULT_UNDEFINED});
}

// The clickable areas read nothing.
void F_ClickableAdd(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ClickableAddExt(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ClickableChange(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ClickableChangeExt(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ClickableDelete(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
// The result is not written even here, where a script expects an answer, so the caller's preset
// value is what it receives.
void F_ClickableExists(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ClickableSetStyle(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}

// ============================================================ social network

void F_FacebookInit(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"social", "", RESULT_ZERO});
}

void F_FacebookLogin(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"social", "ii", RESULT_ZERO});
}

// The status text is fixed: no login or logout call changes it, because none of them stores
// anything.
void F_FacebookStatus(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"social", "", RESULT_IDLE});
}

void F_FacebookGraphRequest(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    // The pattern mixes kinds by position: texts from arguments 0 and 1, integers from 2 and 3.
    CallService(result, count, args, {"social", "ttii", RESULT_ZERO});
}

void F_FacebookDialog(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"social", "tii", RESULT_ZERO});
}

void F_FacebookLaunchOfferwall(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"social", "", RESULT_ZERO});
}

void F_FacebookPostMessage(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    // Seven letters fill the argument arrays exactly. A longer pattern needs kServiceArgumentMax
    // raised first.
    CallService(result, count, args, {"social", "ttttttt", RESULT_ZERO});
}

void F_FacebookSendInvite(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"social", "tttti", RESULT_ZERO});
}

// This and the access token answer with an empty text rather than 0, so a script that treats the
// value as a string gets one.
void F_FacebookUserId(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"social", "", RESULT_EMPTY_TEXT});
}

void F_FacebookAccesstoken(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"social", "", RESULT_EMPTY_TEXT});
}

void F_FacebookLogout(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"social", "", RESULT_ZERO});
}

// The three permission built-ins read none of their arguments, so the answer is 0 whichever
// permission is named.
void F_FacebookCheckPermission(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"social", "", RESULT_ZERO});
}

void F_FacebookRequestReadPermissions(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"social", "", RESULT_ZERO});
}

void F_FacebookRequestPublishPermissions(ScriptValue* result, CInstance*, CInstance*, int32_t count,
                                         ScriptValue* args)
{
    CallService(result, count, args, {"social", "", RESULT_ZERO});
}

// ===================================================== social gaming network

void F_OFStartDashboard(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"gaming network", "", RESULT_UNDEFINED});
}

void F_OFAddAchievement(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"gaming network", "tt", RESULT_UNDEFINED});
}

// The leaderboard kind is optional: 1 unless a third argument is given.
void F_OFAddLeaderboard(ScriptValue*, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    // Reading stops after two texts, so with three arguments the kind lands in integers[2]. A call
    // with two arguments puts the default 1 in the same place.
    SServiceArguments read = ReadArguments("tt", count, args);
    read.integers[read.count++] = count == 3 ? ZQGetInt32(args, 2) : 1;
    Platform_ServiceRequest("gaming network", read);
}

void F_OFSendChallenge(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"gaming network", "ttt", RESULT_UNDEFINED});
}

void F_OFSendInvite(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"gaming network", "t", RESULT_UNDEFINED});
}

void F_OFSendSocial(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"gaming network", "ttt", RESULT_UNDEFINED});
}

void F_OFSetURL(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"gaming network", "t", RESULT_UNDEFINED});
}

// There is no challenge to hand over, so the answer is an empty text and the request carries no
// arguments.
void F_OFAcceptChallenge(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"gaming network", "", RESULT_EMPTY_TEXT});
}

void F_OFIsOnline(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"gaming network", "", RESULT_ZERO});
}

// The order differs from the other challenge call: the integer comes first, then the text.
void F_OFSendChallengeResult(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    CallService(result, count, args, {"gaming network", "it", RESULT_UNDEFINED});
}

// ================================================ analytics and extensions

void F_AnalyticsEvent(ScriptValue*, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    // A call without arguments still reaches the service, with a null name.
    Platform_AnalyticsEvent(count > 0 ? ZQGetString(args, 0) : nullptr);
}

// Pairs of (string, real) after the name; one bad pair spoils the whole
// call, which then sends nothing. An odd last argument is ignored.
void F_AnalyticsEventExt(ScriptValue*, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    const char* name = count > 0 ? ZQGetString(args, 0) : nullptr;
    // The keys point at text owned by the script arguments, which stay in place while this call
    // runs, so the list can be handed on without copying them.
    std::vector<SAnalyticsPair> pairs;
    bool malformed = false;
    // Both halves of a pair must exist before either is looked at. With four arguments, i = 1
    // takes arguments 1 and 2; at i = 3 the test 4 < 4 fails and the last argument is left out.
    for (int32_t i = 1; i + 1 < count; i += 2) {
        // The kinds are tested before the text and the number are taken out, because the real
        // field is read directly and without conversion. The loop carries on after a bad pair.
        if (args[i].Kind() == KIND_STRING && args[i + 1].Kind() == KIND_NUMBER)
            pairs.push_back({ScriptValue_GetText(&args[i]), args[i + 1].real});
        else malformed = true;
    }
    // The error is raised here, after the loop, so several bad pairs give one message. A
    // well-formed call without pairs is sent as a plain event, for example one with only a name,
    // or with a name and one stray argument.
    if (malformed) Error_Show("malformed analytics parameter must be string, number pair", false);
    else if (pairs.empty()) Platform_AnalyticsEvent(name);
    else Platform_AnalyticsEventExt(name, int32_t(pairs.size()), pairs.data());
}

void F_ExtensionStubfuncReal(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetResult(result, RESULT_ZERO);
}

// The text counterpart of the stub above: callers that expect a string get an empty one instead of
// 0.
void F_ExtensionStubfuncString(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetResult(result, RESULT_EMPTY_TEXT);
}

void F_GetSessionKey(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetResult(result, RESULT_ZERO);
}

// ========================================================= phone start tiles

void F_WinphoneTileTitle(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    TileText(result, count, args, "winphone_tile_title", "title");
}

void F_WinphoneTileBackTitle(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    TileText(result, count, args, "winphone_tile_back_title", "title");
}

void F_WinphoneTileBackContent(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    TileText(result, count, args, "winphone_tile_back_content", "content");
}

void F_WinphoneTileBackContentWide(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    TileText(result, count, args, "winphone_tile_back_content_wide", "content");
}

void F_WinphoneTileFrontImage(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    TileText(result, count, args, "winphone_tile_front_image", "filename");
}

void F_WinphoneTileFrontImageSmall(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    TileText(result, count, args, "winphone_tile_front_image_small", "filename");
}

void F_WinphoneTileFrontImageWide(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    TileText(result, count, args, "winphone_tile_front_image_wide", "filename");
}

void F_WinphoneTileBackImage(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    TileText(result, count, args, "winphone_tile_back_image", "filename");
}

void F_WinphoneTileBackImageWide(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    TileText(result, count, args, "winphone_tile_back_image_wide", "filename");
}

void F_WinphoneTileIconImage(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    TileText(result, count, args, "winphone_tile_icon_image", "filename");
}

void F_WinphoneTileSmallIconImage(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    TileText(result, count, args, "winphone_tile_small_icon_image", "filename");
}

void F_WinphoneTileSmallBackgroundImage(ScriptValue* result, CInstance*, CInstance*, int32_t count,
                                        ScriptValue* args)
{
    TileText(result, count, args, "winphone_tile_small_background_image", "filename");
}

// Neither the argument count nor the kinds are checked, and the result is left as the caller set
// it; the same holds for the background colour below.
void F_WinphoneTileCount(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    DebugConsole->Output("%s", kTileNotSupported);
}

void F_WinphoneTileBackgroundColor(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    DebugConsole->Output("%s", kTileNotSupported);
}

// Unlike the count and colour calls, this one answers 0, though it checks no arguments either.
void F_WinphoneTileWideContent(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    DebugConsole->Output("%s", kTileNotSupported);
    SetResult(result, RESULT_ZERO);
}

void F_WinphoneTileCycleImages(ScriptValue* result, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    // The answer is written first because both ways out of the function give 0.
    SetResult(result, RESULT_ZERO);
    // One to nine arguments are accepted, and only the first one's kind is looked at. Testing the
    // count first keeps args[0] from being read in a call without arguments.
    if (count >= 1 && count <= kTileCycleMaxImages && args[0].Kind() == KIND_STRING) {
        DebugConsole->Output("%s", kTileNotSupported);
        return;
    }
    DebugConsole->Output("incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to "
                         "filename9 )\n");
    // A refused call here raises a non-fatal runtime error besides the console line, whereas the
    // one-text tile built-ins only log.
    Error_ShowRuntime("Illegal argument count", false);
}

// ========================================================== console platforms

void F_ConsolePlatform(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    *result = ScriptValue::FromReal(-1.0);
}

// The services module's built-ins, one declaration each, grouped by the
// file that defines them. Function_Services.cpp registers them in their
// fixed order; a name registered twice (the Ruvo_ forms, the British and
// American spellings, the openfeint_ names) shares one body.
#pragma once

#include <cstdint>

// Incomplete types are enough here, since the declarations use them only through pointers. A
// source file that looks inside a value includes Base/ScriptValue.h itself, as
// Services_Achievements.cpp does.
struct ScriptValue;
// The built-ins below share one signature, so a single function-pointer type can hold each of
// them. Keep definitions in step with it: a definition with other parameter types compiles as a
// separate overload, and the function declared here then fails at link time. Parameter names are
// not part of the type, so a body may leave out the names it does not use.
class CInstance;

// Services_Achievements.cpp: the achievement built-ins.
void F_AchievementAvailable(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// Reads no arguments and does not write `result`, which keeps whatever the caller put there. The
// caller must therefore prepare it before the call.
void F_AchievementLogin(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// Leaves the submission queue and its available flag as they are, so entries waiting there outlast
// a logout. `result` is not written.
void F_AchievementLogout(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// Takes exactly two arguments, a string and a value of kind KIND_NUMBER. Another count or kind
// raises a runtime error message and hands nothing on; the answer is 0.0 in each case. The call
// goes past the checks to the platform hook only while the available flag is set, and it does not
// add an entry to the achievement cache.
void F_AchievementPost(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// Checks its arguments as F_AchievementPost does and passes the second one on as a float. No
// running total is kept on this side: the hook gets just the amount of the one call. The answer is
// 0.0 whether or not the call was accepted.
void F_AchievementIncrement(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// The score must arrive as a plain real, although it is handed on as a 32-bit integer. A script
// value that is already of an integer kind is refused with "Illegal argument type", so the check
// looks at the kind of the value and not at whether the number is whole.
void F_AchievementPostScore(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// Writes a line to the error console on each call, before the argument is read, so the line
// appears even though the hook does nothing. It reads arguments[0] as a string without looking at
// argumentCount, so the caller must supply that value. The answer is 0.0.
void F_AchievementEvent(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// Not a way to empty the achievement cache: it does not call AchievementCache_Reset, and the queue
// and its file stay as they are. `result` is not written.
void F_AchievementReset(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// Takes nothing from the script and gives nothing back; `result` keeps its earlier value.
void F_AchievementShowAchievements(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// Separate from F_AchievementShow, which takes a number and a string; this one reads no arguments
// and leaves `result` alone.
void F_AchievementShowLeaderboards(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// Reads arguments[0] as a 32-bit integer and arguments[1] as a string, so both must be present;
// argumentCount is not consulted. `result` is not written.
void F_AchievementShow(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// Returns at once without a list or a status in `result`, so a script cannot tell from the answer
// whether anything was loaded.
void F_AchievementLoadFriends(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// Reads four arguments, a string followed by three 32-bit integers, and passes them on in that
// order without checking their range. The answer of 0.0 is fixed and says nothing about success.
void F_AchievementLoadLeaderboard(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// Reads no arguments, yet sets `result` to 0.0, unlike F_AchievementLoadFriends, which leaves it
// untouched. It does not read the cache file; AchievementCache_Load does that.
void F_AchievementLoadProgress(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// Reads arguments[0] as a string and leaves `result` unwritten, so the caller's initial value is
// what the script sees.
void F_AchievementGetPic(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// Reads one string like F_AchievementGetPic, but answers 0.0 instead of leaving `result` as it
// was.
void F_AchievementGetInfo(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// The five arguments are positional: string, string, integer, integer, string. They are read
// without a look at argumentCount, so the array must hold five values. The answer is 0.0.
void F_AchievementSendChallenge(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// Takes no arguments and does not write `result`; nothing is returned to the script directly.
void F_AchievementGetChallenges(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// Reads three 32-bit integers from arguments[0] to arguments[2] and passes them on in the same
// order. `result` is not written.
void F_AchievementShowChallengeNotifications(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);

// Services_Cloud.cpp: the cloud storage built-ins.
void F_CloudFileSave(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_CloudStringSave(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// Declared in one spelling only, so a second spelling of the script name has to be registered with
// this same function.
void F_CloudSynchronise(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);

// Services_Device.cpp: the operating-system, device and display built-ins.
void F_GetTimer(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_GetPlatform(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_GetDevice(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_GetCPUDetails(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OsGetConfig(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OsGetInfo(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OsGetLanguage(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OsGetRegion(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OsRequestPermission(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OsCheckPermission(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_DisplayGetDpiX(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_DisplayGetDpiY(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_DisplaySetGuiSize(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_DisplayGetGuiWidth(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_DisplayGetGuiHeight(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// As with F_CloudSynchronise, another spelling of the script name needs no declaration of its own,
// just a registration that points here.
void F_DisplaySetGuiMaximise(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_DeviceMouseCheckButton(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_DeviceMouseCheckButtonPressed(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_DeviceMouseCheckButtonReleased(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_DeviceMouseX(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_DeviceMouseY(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_DeviceMouseRawX(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_DeviceMouseRawY(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_DeviceMouseXToGui(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_DeviceMouseYToGui(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_DeviceGetTiltX(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_DeviceGetTiltY(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_DeviceGetTiltZ(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_DeviceIsKeypadOpen(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OsIsNetworkConnected(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OsPowersaveEnable(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OsLockOrientation(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);

// Services_Digest.cpp: the digest and Base64 built-ins.
void F_Base64Encode(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// In Base64 four characters carry three bytes: "TWFu" stands for "Man". Lengths that are not a
// multiple of three are padded with "=", so "TWE=" stands for "Ma".
void F_Base64Decode(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_Md5StringUnicode(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// MD5 works on bytes, not on characters. The same text in two encodings gives two different
// digests, so the two string forms cannot be swapped without changing results that scripts may
// have stored.
void F_Md5StringUtf8(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_Md5File(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_Sha1StringUnicode(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// SHA-1 depends on the encoding of the text just as MD5 does. Its digest has 20 bytes where MD5
// has 16, so a buffer sized for one does not fit the other.
void F_Sha1StringUtf8(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_Sha1File(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);

// Services_Runner.cpp: the application-surface, URL, pause, launcher and virtual-key built-ins.
void F_ApplicationSurfaceEnable(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_ApplicationSurfaceDrawEnable(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_ApplicationSurfaceIsEnabled(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_ApplicationGetPosition(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_LclReleaseMode(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_CodeIsCompiled(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_WindowHasFocus(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OsIsPaused(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_UrlGetDomain(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_UrlOpen(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// Needs a name of its own because C++ cannot overload on an identical parameter list. A difference
// in script arguments shows only at run time, in argumentCount and the array.
void F_UrlOpenExt(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_UrlOpenFull(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_ZqgPlayerLaunchArgs(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_ZqgPlayerRestarted(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_ZqgPlayerRun(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_VirtualKeyAdd(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_VirtualKeyDelete(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_VirtualKeyShow(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_VirtualKeyHide(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);

// Services_Absent.cpp: the built-ins of services this platform lacks.
void F_AdsEnable(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// A function apart from F_AdsEnable despite the similar name, so each of the two needs its own
// definition.
void F_EnableAds(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_AdsDisable(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_AdsMove(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_AdsGetDisplayWidth(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_AdsGetDisplayHeight(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_AdsEvent(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_AdsEventPreload(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_AdsSetup(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_AdsInterstitialAvailable(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_AdsInterstitialDisplay(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_AdsEngagementAvailable(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_AdsEngagementActive(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_AdsEngagementLaunch(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_AdsSetRewardCallback(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_ShopLeaveRating(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_ClickableAdd(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_ClickableAddExt(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_ClickableChange(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_ClickableChangeExt(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_ClickableDelete(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_ClickableExists(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_ClickableSetStyle(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_FacebookInit(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_FacebookLogin(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_FacebookStatus(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_FacebookGraphRequest(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_FacebookDialog(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_FacebookLaunchOfferwall(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_FacebookPostMessage(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_FacebookSendInvite(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_FacebookUserId(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_FacebookAccesstoken(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_FacebookLogout(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_FacebookCheckPermission(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_FacebookRequestReadPermissions(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_FacebookRequestPublishPermissions(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OFStartDashboard(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OFAddAchievement(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OFAddLeaderboard(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OFSendChallenge(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OFSendInvite(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OFSendSocial(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OFSetURL(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OFAcceptChallenge(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OFIsOnline(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_OFSendChallengeResult(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_AnalyticsEvent(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_AnalyticsEventExt(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_ExtensionStubfuncReal(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_ExtensionStubfuncString(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_GetSessionKey(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_WinphoneTileTitle(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_WinphoneTileCount(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_WinphoneTileBackTitle(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_WinphoneTileBackContent(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_WinphoneTileBackContentWide(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_WinphoneTileFrontImage(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_WinphoneTileFrontImageSmall(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_WinphoneTileFrontImageWide(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_WinphoneTileBackImage(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_WinphoneTileBackImageWide(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_WinphoneTileBackgroundColor(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_WinphoneTileIconImage(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_WinphoneTileSmallIconImage(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_WinphoneTileWideContent(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_WinphoneTileCycleImages(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_WinphoneTileSmallBackgroundImage(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
// The one body of every console-platform name: -1, nothing read.
void F_ConsolePlatform(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);

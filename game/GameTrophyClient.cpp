// The trophy service's web client: setting it up, the four signed
// requests, the sign-in read from the launch parameters and the readers of
// the client's state. No unit of the game calls these scripts; they work
// when called. The answers are parsed in GameTrophyClientAnswer.cpp.
//
// The game holds no game id, key or service address: the id and the key
// reach lcl_Script_gj_init as its arguments, and the scheme and host come
// from the defaults file's setting kTrophyServiceSetting, empty unless the
// player's set-up names one. An empty address leaves a URL that http_get
// refuses, so nothing is sent.
//
// The query carries the user's token, so an address that is not https is
// refused (one line on the error console, then taken as empty), except a
// plain http address on this machine. Every value put into the query is
// percent-encoded first, since the user name and token come from outside:
// a "&", "=", "#" or space in them would otherwise change what the service
// reads and what the signature covers. The signature covers the encoded
// URL. The key is used for the digest alone and never logged.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "Function/Function_DS_Map.h"
#include "Host/BundleDefaults.h"
#include "Platform/Console.h"
#include "game/GameFrame.h"

namespace {

using V = EGameVar;
using F = EGameFunction;

constexpr const char* kTrophyServiceSetting = "gj_api_base";

// What an answer is parsed as: the two the requests register.
constexpr double kTypeRows = 1;
constexpr double kTypeDone = 2;

const ScriptValue kNoArgument;

ScriptValue* Answer(ScriptValue* result, const ScriptValue& value)
{
    *result = value;
    return result;
}

// Argument i as given, undefined past the count.
const ScriptValue& Argument(int32_t count, ScriptValue** arguments, int32_t i)
{
    return i < count && arguments != nullptr && arguments[i] != nullptr ? *arguments[i] : kNoArgument;
}

// ============================================================ the address

// Plain http only to this machine: the host between "http://" and the
// first ":", "/", "?" or "#" is exactly one of the loopback names.
bool AddressAllowed(const std::string& base)
{
    if (base.rfind("https://", 0) == 0) return true;
    constexpr size_t kSchemeLength = 7;
    if (base.rfind("http://", 0) != 0) return false;
    const std::string host = base.substr(kSchemeLength, base.find_first_of(":/?#", kSchemeLength) - kSchemeLength);
    return host == "127.0.0.1" || host == "localhost";
}

// The scheme and host every request starts with; empty when unset or
// refused.
std::string ServiceAddress()
{
    std::string base;
    if (!BundleDefaults_GetString(kTrophyServiceSetting, &base) || base.empty()) return std::string();
    if (!AddressAllowed(base)) {
        ErrorConsole->Output("trophy service: the address \"%s\" (setting %s) is refused: requests carry the "
                             "user's token and go to https only; nothing is sent\n",
                             base.c_str(), kTrophyServiceSetting);
        return std::string();
    }
    if (base.back() == '/') base.pop_back();
    return base;
}

// ============================================================== the query

// The value's text percent-encoded: the unreserved characters of URIs
// stay, every other byte of its UTF-8 becomes %XX. A value that is not a
// string puts nothing in.
void AppendEncoded(std::string* url, const ScriptValue& value)
{
    static const char kHex[] = "0123456789ABCDEF";
    const char* text = ScriptValue_GetText(&value);
    if (text == nullptr) return;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        const bool unreserved = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
                                *c == '-' || *c == '.' || *c == '_' || *c == '~';
        if (unreserved) {
            url->push_back(char(*c));
        } else {
            url->push_back('%');
            url->push_back(kHex[*c >> 4]);
            url->push_back(kHex[*c & 15]);
        }
    }
}

struct SQueryField {
    const char* name;  // "?name=" or "&name="
    const ScriptValue& value;
};

// The service address, the path, then the game, the user and the token
// and the request's own fields, in that order.
std::string RequestUrl(const char* path, std::initializer_list<SQueryField> fields)
{
    std::string url = ServiceAddress() + path;
    const SQueryField common[] = {{"?game_id=", *Game_Global(V::gj_gameid)},
                                  {"&username=", *Game_Global(V::gj_user)},
                                  {"&user_token=", *Game_Global(V::gj_token)}};
    const auto append = [&url](const SQueryField& field) {
        url += field.name;
        AppendEncoded(&url, field.value);
    };
    for (const SQueryField& field : common) append(field);
    for (const SQueryField& field : fields) append(field);
    return url;
}

// ============================================================== sending

// Signs the URL (the MD5 of the URL followed by the key), sends it and
// notes what its answer is parsed as; the request id, -1 when nothing was
// sent (a request never sent has no answer to wait for, so it is not
// noted).
ScriptValue SignAndSend(CInstance* self, CInstance* other, CGameUnitFrame* frame, std::string url, double type)
{
    frame->Statement(2);
    std::string signedText = url;
    if (const char* key = ScriptValue_GetText(Game_Global(V::gj_privatekey))) signedText += key;
    const ScriptValue signature = Game_Call(self, other, F::md5_string_utf8, signedText.c_str());
    frame->Statement(3);
    url += "&signature=";
    if (const char* digest = ScriptValue_GetText(&signature)) url += digest;
    frame->Statement(4);
    const ScriptValue id = Game_Call(self, other, F::http_get, url.c_str());
    frame->Statement(5);
    if (Game_AtLeast(id, 0)) {
        const ScriptValue handleType = ScriptValue::FromReal(type);
        DS_MapAdd(int32_t(Game_Real(*Game_Global(V::gj_handletypemap))), &id, &handleType);
    }
    return id;
}

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return value;
}

} // namespace

// ================================================================ set-up

// Arguments: the game's id and its private key, both texts. Maps made by
// an earlier call stay.
ScriptValue* lcl_Script_gj_init(CInstance* self, CInstance* other, ScriptValue* result, int32_t argumentCount,
                                ScriptValue** arguments)
{
    CGameUnitFrame frame("lcl_Script_gj_init");
    *result = ScriptValue::FromReal(0);
    frame.Statement(1);
    Game_AssignText(Game_Global(V::gj_user), "");
    Game_AssignText(Game_Global(V::gj_token), "");
    frame.Statement(2);
    Game_Assign(Game_Global(V::gj_gameid), Argument(argumentCount, arguments, 0));
    Game_Assign(Game_Global(V::gj_privatekey), Argument(argumentCount, arguments, 1));
    frame.Statement(3);
    Game_Assign(Game_Global(V::gj_handletypemap), Game_Call(self, other, F::ds_map_create));
    Game_Assign(Game_Global(V::gj_infomap), Game_Call(self, other, F::ds_map_create));
    frame.Statement(4);
    Game_AssignText(Game_Global(V::gj_tempuser), "");
    Game_AssignText(Game_Global(V::gj_temptoken), "");
    return result;
}

// ============================================================== requests

// Optional argument: only trophies achieved (true) or not (false); the
// filter goes in with exactly one argument.
ScriptValue* lcl_Script_gj_trophy_get(CInstance* self, CInstance* other, ScriptValue* result, int32_t argumentCount,
                                      ScriptValue** arguments)
{
    CGameUnitFrame frame("lcl_Script_gj_trophy_get");
    *result = ScriptValue::FromReal(0);
    frame.Statement(1);
    std::string url = RequestUrl("/api/game/v1/trophies/", {});
    if (argumentCount == 1)
        url += Game_True(Argument(argumentCount, arguments, 0)) ? "&achieved=true" : "&achieved=false";
    return Answer(result, SignAndSend(self, other, &frame, std::move(url), kTypeRows));
}

// Argument: the trophy's id, a text.
ScriptValue* lcl_Script_gj_trophy_get_id(CInstance* self, CInstance* other, ScriptValue* result, int32_t argumentCount,
                                         ScriptValue** arguments)
{
    CGameUnitFrame frame("lcl_Script_gj_trophy_get_id");
    *result = ScriptValue::FromReal(0);
    frame.Statement(1);
    std::string url =
        RequestUrl("/api/game/v1/trophies/", {{"&trophy_id=", Argument(argumentCount, arguments, 0)}});
    return Answer(result, SignAndSend(self, other, &frame, std::move(url), kTypeRows));
}

// Argument: the trophy's id, a text.
ScriptValue* lcl_Script_gj_trophy_add(CInstance* self, CInstance* other, ScriptValue* result, int32_t argumentCount,
                                      ScriptValue** arguments)
{
    CGameUnitFrame frame("lcl_Script_gj_trophy_add");
    *result = ScriptValue::FromReal(0);
    frame.Statement(1);
    std::string url = RequestUrl("/api/game/v1/trophies/add-achieved/",
                                 {{"&trophy_id=", Argument(argumentCount, arguments, 0)}});
    return Answer(result, SignAndSend(self, other, &frame, std::move(url), kTypeDone));
}

// Arguments: the table's id (text), the score and the sort value (any
// value, written as `string` writes them) and extra data (text).
ScriptValue* lcl_Script_gj_scores_add(CInstance* self, CInstance* other, ScriptValue* result, int32_t argumentCount,
                                      ScriptValue** arguments)
{
    CGameUnitFrame frame("lcl_Script_gj_scores_add");
    *result = ScriptValue::FromReal(0);
    frame.Statement(1);
    const ScriptValue score = Game_Call(self, other, F::string, Argument(argumentCount, arguments, 1));
    const ScriptValue sort = Game_Call(self, other, F::string, Argument(argumentCount, arguments, 2));
    std::string url = RequestUrl("/api/game/v1/scores/add/",
                                 {{"&table_id=", Argument(argumentCount, arguments, 0)},
                                  {"&score=", score},
                                  {"&sort=", sort},
                                  {"&extra_data=", Argument(argumentCount, arguments, 3)}});
    return Answer(result, SignAndSend(self, other, &frame, std::move(url), kTypeDone));
}

// ============================================================== sign-in

// Reads "gjapi_username=<name>" and "gjapi_token=<token>" among the launch
// parameters (a later one of the same key wins); 0 and nothing read when
// there are fewer than two parameters.
ScriptValue* lcl_Script_gj_user_autologin(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                          ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_gj_user_autologin");
    *result = ScriptValue::FromReal(0);
    frame.Statement(1);
    if (Game_Below(Game_Call(self, other, F::parameter_count), 2)) return result;
    frame.Statement(2);
    for (int32_t i = 1; Game_AtLeast(Game_Call(self, other, F::parameter_count), i); ++i) {
        const ScriptValue parameter = Game_Call(self, other, F::parameter_string, i);
        const char* text = ScriptValue_GetText(&parameter);
        const char* equals = text != nullptr ? strchr(text, '=') : nullptr;
        if (equals == nullptr) continue;
        const std::string key(text, size_t(equals - text));
        if (key == "gjapi_username") Game_AssignText(Game_Global(V::gj_user), equals + 1);
        else if (key == "gjapi_token") Game_AssignText(Game_Global(V::gj_token), equals + 1);
    }
    frame.Statement(3);
    *result = ScriptValue::FromReal(1);
    return result;
}

// ============================================================== readers

ScriptValue* lcl_Script_gj_result_id(CInstance* self, CInstance* other, ScriptValue* result, int32_t, ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_gj_result_id");
    *result = ScriptValue::FromReal(0);
    frame.Statement(1);
    return Answer(result, Game_Call(self, other, F::ds_map_find_value,
                                    Game_Builtin(self, EGameBuiltinVar::async_load), "id"));
}

// Argument: a field name; row 0's field of the last answer, undefined
// when it has none. A name that is not a text reads the key "0".
ScriptValue* lcl_Script_gj_result_data_field(CInstance* self, CInstance* other, ScriptValue* result,
                                             int32_t argumentCount, ScriptValue** arguments)
{
    CGameUnitFrame frame("lcl_Script_gj_result_data_field");
    *result = ScriptValue::FromReal(0);
    frame.Statement(1);
    const char* name = ScriptValue_GetText(&Argument(argumentCount, arguments, 0));
    const ScriptValue key = Text((std::string("0") + (name != nullptr ? name : "")).c_str());
    return Answer(result, Game_Call(self, other, F::ds_map_find_value, *Game_Global(V::gj_infomap), key));
}

ScriptValue* lcl_Script_gj_result_clear(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                        ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_gj_result_clear");
    *result = ScriptValue::FromReal(0);
    frame.Statement(1);
    Game_Call(self, other, F::ds_map_clear, *Game_Global(V::gj_infomap));
    return result;
}

ScriptValue* lcl_Script_gj_user_username(CInstance*, CInstance*, ScriptValue* result, int32_t, ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_gj_user_username");
    *result = ScriptValue::FromReal(0);
    frame.Statement(1);
    return Answer(result, *Game_Global(V::gj_user));
}

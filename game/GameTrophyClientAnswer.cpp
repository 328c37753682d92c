// The trophy service's answers, parsed in the asynchronous HTTP event by
// lcl_Script_gj_result_status into gj_infomap.
//
// An answer is lines of key:"value" ended by CR LF (a quote inside a value
// comes as backslash-quote); the first line's value is "true" on success.
// Type 4 answers are "SUCCESS" or "FAILURE", CR LF, then raw text. The
// request's type comes from gj_handletypemap by the answer's id; an id the
// map does not hold is some other request's answer and is left alone, so
// no stray answer can touch the signed-in user.
//
// Every pair step consumes at least three bytes (or what is left), so a
// malformed answer always ends the parse.
#include <cstdint>
#include <string>
#include <string_view>

#include "Function/Function_DS_Map.h"
#include "game/GameFrame.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

constexpr int32_t kTypeSignIn = 0;
constexpr int32_t kTypeRows = 1;
constexpr int32_t kTypeUsers = 3;
constexpr int32_t kTypeRaw = 4;

ScriptValue Text(std::string_view text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, std::string(text).c_str());
    return value;
}

// ============================================================ the text

// The answer's text with every backslash-quote made two apostrophes, read
// from the front one pair at a time.
class CAnswerText {
public:
    explicit CAnswerText(const char* text) : m_text(text != nullptr ? text : "")
    {
        for (size_t at = 0; (at = m_text.find("\\\"", at)) != std::string::npos; at += 2) m_text.replace(at, 2, "''");
    }

    bool Empty() const { return m_at >= m_text.size(); }

    // The key is what stands before the first colon-quote (empty when
    // there is none, and then one byte goes); the value is what stands
    // before the next quote, which goes with the two bytes after it.
    void TakePair(std::string_view* key, std::string_view* value)
    {
        const std::string_view rest = Rest();
        const size_t colon = rest.find(":\"");
        *key = colon != std::string_view::npos ? rest.substr(0, colon) : std::string_view();
        Skip(colon != std::string_view::npos ? colon + 2 : 1);
        const std::string_view after = Rest();
        const size_t quote = after.find('"');
        *value = quote != std::string_view::npos ? after.substr(0, quote) : std::string_view();
        Skip(quote != std::string_view::npos ? quote + 3 : 2);
    }

private:
    std::string_view Rest() const { return Empty() ? std::string_view() : std::string_view(m_text).substr(m_at); }
    void Skip(size_t bytes) { m_at += bytes; }

    std::string m_text;
    size_t m_at = 0;
};

// ============================================================ the maps

class CAnswerMaps {
public:
    CAnswerMaps(CInstance* self, CInstance* other)
        : m_self(self), m_other(other), m_info(*Game_Global(V::gj_infomap)),
          m_infoIndex(int32_t(Game_Real(m_info)))
    {
    }

    ScriptValue Find(const ScriptValue& map, const ScriptValue& key) const
    {
        return Game_Call(m_self, m_other, F::ds_map_find_value, map, key);
    }
    bool Exists(const ScriptValue& map, const ScriptValue& key) const
    {
        return Game_True(Game_Call(m_self, m_other, F::ds_map_exists, map, key));
    }
    void Delete(const ScriptValue& map, const ScriptValue& key) const
    {
        Game_Call(m_self, m_other, F::ds_map_delete, map, key);
    }
    void ClearInfo() const { Game_Call(m_self, m_other, F::ds_map_clear, m_info); }
    // Adds to gj_infomap; a key it holds already keeps its value.
    void AddInfo(const ScriptValue& key, const ScriptValue& value) const { DS_MapAdd(m_infoIndex, &key, &value); }
    void AddInfo(std::string_view key, const ScriptValue& value) const { AddInfo(Text(key), value); }
    bool HasInfo(const ScriptValue& key) const { return Exists(m_info, key); }

private:
    CInstance* m_self;
    CInstance* m_other;
    ScriptValue m_info;
    int32_t m_infoIndex;
};

// ============================================================ the types

// Rows of pairs: a key that row `row` already holds starts the next row.
// Users' rows also get "is_guest" and "display_name" from their "user"
// and "guest" pairs; the first display name of a row wins.
void ReadRows(const CAnswerMaps& maps, CAnswerText* text, bool users)
{
    int32_t row = 0;
    std::string_view key, value;
    while (!text->Empty()) {
        text->TakePair(&key, &value);
        std::string rowKey = std::to_string(row).append(key);
        ScriptValue rowKeyValue = Text(rowKey);
        if (maps.HasInfo(rowKeyValue)) {
            rowKey = std::to_string(++row).append(key);
            rowKeyValue = Text(rowKey);
        }
        const std::string prefix = std::to_string(row);
        if (users && key == "user") {
            maps.AddInfo(prefix + "is_guest", ScriptValue::FromReal(value.empty() ? 1 : 0));
            if (!value.empty()) maps.AddInfo(prefix + "display_name", Text(value));
        } else if (users && key == "guest" && !value.empty()) {
            maps.AddInfo(prefix + "display_name", Text(value));
        }
        maps.AddInfo(rowKeyValue, Text(value));
    }
    maps.AddInfo("fieldnum", ScriptValue::FromReal(row));
}

// The sign-in the waiting pair stood for is confirmed.
void ConfirmSignIn()
{
    Game_Assign(Game_Global(V::gj_user), *Game_Global(V::gj_tempuser));
    Game_Assign(Game_Global(V::gj_token), *Game_Global(V::gj_temptoken));
    Game_AssignText(Game_Global(V::gj_tempuser), "");
    Game_AssignText(Game_Global(V::gj_temptoken), "");
}

// "SUCCESS" or "FAILURE", the line break, then the data or the message;
// the request is done whatever came. 1 for a success.
double ReadRaw(const CAnswerMaps& maps, const ScriptValue& typeMap, const ScriptValue& id, const char* answer)
{
    const std::string_view text = answer != nullptr ? answer : "";
    maps.Delete(typeMap, id);
    const bool success = text.substr(0, 7) == "SUCCESS";
    if (!success && text.substr(0, 7) != "FAILURE") return 0;
    constexpr size_t kHeadLength = 9;
    maps.ClearInfo();
    maps.AddInfo(success ? "0data" : "error", Text(text.size() > kHeadLength ? text.substr(kHeadLength) : ""));
    return success ? 1 : 0;
}

// Types 0 to 3 and any other: 1 for a success, which ends the request;
// a failure keeps it and stores the second line's value as "error".
double ReadLines(const CAnswerMaps& maps, const ScriptValue& typeMap, const ScriptValue& id, double type,
                 const char* answer)
{
    maps.ClearInfo();
    CAnswerText text(answer);
    std::string_view key, value;
    text.TakePair(&key, &value);
    if (value != "true") {
        text.TakePair(&key, &value);
        maps.AddInfo("error", Text(value));
        return 0;
    }
    switch (Real_TruncateToInt64(type)) {
    case kTypeRows: ReadRows(maps, &text, false); break;
    case kTypeUsers: ReadRows(maps, &text, true); break;
    case kTypeSignIn: ConfirmSignIn(); break;
    default: break;
    }
    maps.Delete(typeMap, id);
    return 1;
}

} // namespace

// Reads async_load in the asynchronous HTTP event: the answer's status
// when it is negative (nothing changes), else 1 for a successful answer
// and 0 for any other, including one to a request this client did not
// make.
ScriptValue* lcl_Script_gj_result_status(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                         ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_gj_result_status");
    *result = ScriptValue::FromReal(0);
    frame.Statement(1);
    const ScriptValue answer = Game_Builtin(self, B::async_load);
    const ScriptValue status = Game_Call(self, other, F::ds_map_find_value, answer, "status");
    if (Game_Below(status, 0)) {
        *result = status;
        return result;
    }
    frame.Statement(2);
    const CAnswerMaps maps(self, other);
    const ScriptValue typeMap = *Game_Global(V::gj_handletypemap);
    const ScriptValue id = maps.Find(answer, Text("id"));
    if (!maps.Exists(typeMap, id)) return result;
    const ScriptValue type = maps.Find(typeMap, id);
    const ScriptValue text = maps.Find(answer, Text("result"));
    frame.Statement(3);
    const double parsed = Game_Equals(type, kTypeRaw)
                              ? ReadRaw(maps, typeMap, id, ScriptValue_GetText(&text))
                              : ReadLines(maps, typeMap, id, Game_Real(type), ScriptValue_GetText(&text));
    *result = ScriptValue::FromReal(parsed);
    return result;
}

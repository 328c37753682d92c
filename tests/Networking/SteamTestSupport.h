// The world of the Steam tests: a private folder that the start-up takes
// for the executable's (steam_appid.txt and the library are looked for
// there), the test library of tests/fakes/steam linked into it as
// "libsteam_api.so" and opened by the test too so its controls are at
// hand, the debug console recorded, the steam_* and ds built-ins
// registered, and an instance whose Steam event (Other 69) keeps a copy of
// every map it is given.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Run/EventLogWorld.h"
#include "support/BuiltinCall.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "../Code/ErrorTestSupport.h"

// One entry of an event map, by its kind.
struct SSteamValue {
    uint32_t kind = KIND_UNDEFINED;
    double number = std::nan("");
    int64_t whole = 0;
    std::string text;
};

struct SSteamEvent {
    // The keys as game code walks them.
    std::vector<std::string> walk;
    std::map<std::string, SSteamValue> entries;
    // "results_list": a copy of each map the list holds.
    std::vector<SSteamEvent> results;

    bool Has(const char* key) const { return entries.count(key) != 0; }
    double Number(const char* key) const;
    int64_t Whole(const char* key) const;
    std::string Text(const char* key) const;
};

// A copy of a map's entries (and of the maps of a "results_list").
SSteamEvent SteamEvent_Snapshot(int32_t map);

// The fake library's controls, found by dlsym on the test's own handle.
struct SFakeSteam {
    void (*reset)();
    bool (*set)(const char* name, int64_t value);
    void (*nullInterface)(const char* version);
    const char* (*calls)();
    void (*forget)();
    int32_t (*registered)();
    void (*queueCallback)(int32_t number, const void* record, int32_t size);
    void (*addPersona)(uint64_t user, const char* name, bool known);
    void (*addBoard)(const char* name);
    void (*addEntry)(const char* board, uint64_t user, int32_t score, int32_t rank, const int32_t* details,
                     int32_t count);
    const int32_t* (*lastDetails)(int32_t* count);
    void (*putFile)(const char* name, const void* bytes, int32_t size);
    const char* (*file)(const char* name, int32_t* size);
    void (*addItem)(uint64_t item, uint32_t app, uint32_t state, const char* folder);
};

class CSteamTest : public CEventLogWorld {
protected:
    void SetUp() override;
    void TearDown() override;

    // Links the library into the folder (the executable's when empty): the
    // full one, or the one lacking an entry point; then opens it for the
    // controls and resets it.
    void InstallLibrary(bool partial = false, const std::string& folder = "");
    // The app id in the game options, then the Steam group's registration
    // (which starts Steam first).
    void Register(int32_t appId);
    // The library installed and Steam started with app id 480; the start's
    // lines and the call log forgotten.
    void StartSteam();

    // One frame's Steam update, then its asynchronous stage.
    void Frame();
    // A frame for the statistics to arrive, then its events, lines and
    // calls forgotten.
    void Settle();
    // The Steam events performed since the last call.
    std::vector<SSteamEvent> TakeEvents();

    static ScriptValue Call(const char* name, std::vector<ScriptValue> args = {});
    static double CallReal(const char* name, std::vector<ScriptValue> args = {});
    static ScriptValue Text(const std::string& text);
    static ScriptValue Real(double value) { return ScriptValue::FromReal(value); }

    // The fake's call log since the last Forget, one call a line.
    std::string Calls() const { return fake.calls(); }
    void Forget() const { fake.forget(); }
    // How many lines of the call log start with the text.
    int32_t CallCount(const std::string& start) const;
    void QueueCallback(int32_t number, const void* record, int32_t size) const
    {
        fake.queueCallback(number, record, size);
    }

    std::string DebugText() const { return m_debug.text; }
    void ClearDebugText() { m_debug.text.clear(); }

    // The folder standing in for the executable's, and the executable.
    std::string Folder() const { return m_folder->Path(); }
    std::string Executable() const { return m_folder->File("runner"); }

    SFakeSteam fake{};

private:
    CErrorStateGuard m_errors;
    CRecordingConsole m_debug;
    std::unique_ptr<CTempDir> m_folder;
    std::unique_ptr<CBuiltinTableScope> m_builtins;
    void* m_library = nullptr;
    std::vector<SSteamEvent> m_events;
};

// Lines of a text, each with its "\n".
std::vector<std::string> SteamTest_Lines(const std::string& text);
// True when the lines appear in the text in this order (others may lie
// between them).
bool SteamTest_InOrder(const std::string& text, const std::vector<std::string>& lines);

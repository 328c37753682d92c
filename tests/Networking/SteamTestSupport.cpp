/*
 * Builds the world the Steam tests run in and turns event maps into plain C++ values that can be
 * compared after the maps are gone. SetUp installs a handler that copies the map named by
 * Async_LoadMap into m_events; Frame runs Steam's update and then the asynchronous stage, where
 * that handler fires, and TakeEvents hands the copies over. InstallLibrary has to run before
 * Register and before anything that reads the call log, because it fills in the function pointers
 * of fake. StartSteam does both in that order.
 */
#include "SteamTestSupport.h"

#include <dlfcn.h>
#include <unistd.h>

#include "Code/Code_Function.h"
#include "Function/Function_DS.h"
#include "Function/Function_Steam.h"
#include "Option/Options.h"
#include "Run/Run_Async.h"
#include "Steam/Steam_Main.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

// ================================================================ events

double SSteamEvent::Number(const char* key) const
{
    // A missing key and an entry of another kind both give NaN, which equals nothing, itself
    // included, so a comparison with any expected number fails.
    const auto found = entries.find(key);
    return found != entries.end() && found->second.kind == KIND_NUMBER ? found->second.number : std::nan("");
}

int64_t SSteamEvent::Whole(const char* key) const
{
    // Numbers are not converted: an entry stored as a real gives INT64_MIN here, so a test of the
    // value also tests that the id was stored as a 64-bit integer.
    const auto found = entries.find(key);
    return found != entries.end() && found->second.kind == KIND_INT64 ? found->second.whole : INT64_MIN;
}

std::string SSteamEvent::Text(const char* key) const
{
    const auto found = entries.find(key);
    return found != entries.end() && found->second.kind == KIND_STRING ? found->second.text : "(no text)";
}

namespace {

SSteamValue CopyValue(const ScriptValue& value)
{
    SSteamValue copy;
    copy.kind = value.Kind();
    if (copy.kind == KIND_NUMBER) copy.number = value.real;
    if (copy.kind == KIND_INT64) copy.whole = value.i64;
    if (copy.kind == KIND_STRING) {
        const char* text = ScriptValue_GetText(&value);
        copy.text = text != nullptr ? text : "";
    }
    return copy;
}

std::vector<SSteamEvent> ListMaps(int32_t list)
{
    std::vector<SSteamEvent> maps;
    const CDS_List* found = DS_FindList(list);
    // An unknown list gives no maps. Each item's real is taken as a map index, and the snapshot of
    // that map comes back here if it has a "results_list" of its own.
    for (int32_t i = 0; found != nullptr && i < found->Size(); ++i)
        maps.push_back(SteamEvent_Snapshot(int32_t(found->GetItem(i)->real)));
    return maps;
}

}  // namespace

SSteamEvent SteamEvent_Snapshot(int32_t map)
{
    SSteamEvent event;
    // Nested result maps are copied while this lock is held, so the same thread locks again and
    // the mutex has to allow that.
    DS_LockMutex();
    const CDS_Map* found = DS_GetMap(map);
    for (const CDS_MapEntry* entry = found != nullptr ? found->FindFirst() : nullptr; entry != nullptr;
         entry = found->NextEntry(entry)) {
        const char* key = ScriptValue_GetText(&entry->key);
        event.walk.push_back(key != nullptr ? key : "(not a text key)");
        // The walk keeps the order and any repeats, while entries is sorted by name and keeps the
        // last value of a name. Keys that are not text share one placeholder entry.
        event.entries[event.walk.back()] = CopyValue(entry->value);
    }
    const ScriptValue* list = found != nullptr ? found->FindValue("results_list") : nullptr;
    if (list != nullptr) event.results = ListMaps(int32_t(list->real));
    DS_UnlockMutex();
    return event;
}

// ================================================================= world

namespace {

template <typename T>
void Resolve(void* library, const char* name, T* entry)
{
    *entry = reinterpret_cast<T>(dlsym(library, name));
    EXPECT_NE(*entry, nullptr) << name;
}

}  // namespace

void CSteamTest::SetUp()
{
    CEventLogWorld::SetUp();
    Runner_ShowErrors = false;
    DebugConsole = &m_debug;
    m_folder = std::make_unique<CTempDir>();
    Steam_SetExecutablePath(Executable().c_str());
    m_builtins = std::make_unique<CBuiltinTableScope>();
    DS_RegisterStackQueueListFunctions();
    DS_RegisterMapFunctions();
    const int32_t object = AddLoggingObject({{EVENT_OTHER, kSteamAsyncEvent}}, kUnitLogAndAct);
    Make(object, 0, 0);
    HandlerAction() = [this](CInstance*) { m_events.push_back(SteamEvent_Snapshot(Async_LoadMap)); };
}

void CSteamTest::TearDown()
{
    // Steam is reset while the test's handle still keeps the library loaded. The handler is
    // cleared because it captures this fixture.
    Steam_Reset();
    if (m_library != nullptr) dlclose(m_library);
    m_library = nullptr;
    m_builtins.reset();
    HandlerAction() = nullptr;
    CEventLogWorld::TearDown();
}

void CSteamTest::InstallLibrary(bool partial, const std::string& folder)
{
    ASSERT_EQ(m_library, nullptr) << "one library a test";
    const std::string installed = (folder.empty() ? m_folder->Path() : folder) + "/libsteam_api.so";
    ASSERT_EQ(symlink(partial ? TEST_STEAM_PARTIAL_LIBRARY : TEST_STEAM_LIBRARY, installed.c_str()), 0);
    // Opening the same file twice yields one loaded library, so the controls found here change the
    // state that the code under test sees.
    m_library = dlopen(installed.c_str(), RTLD_LAZY);
    ASSERT_NE(m_library, nullptr) << dlerror();
    Resolve(m_library, "fake_steam_reset", &fake.reset);
    Resolve(m_library, "fake_steam_set", &fake.set);
    Resolve(m_library, "fake_steam_null_interface", &fake.nullInterface);
    Resolve(m_library, "fake_steam_calls", &fake.calls);
    Resolve(m_library, "fake_steam_forget", &fake.forget);
    Resolve(m_library, "fake_steam_registered", &fake.registered);
    Resolve(m_library, "fake_steam_queue_callback", &fake.queueCallback);
    Resolve(m_library, "fake_steam_add_persona", &fake.addPersona);
    Resolve(m_library, "fake_steam_add_board", &fake.addBoard);
    Resolve(m_library, "fake_steam_add_entry", &fake.addEntry);
    Resolve(m_library, "fake_steam_last_details", &fake.lastDetails);
    Resolve(m_library, "fake_steam_put_file", &fake.putFile);
    Resolve(m_library, "fake_steam_file", &fake.file);
    Resolve(m_library, "fake_steam_add_item", &fake.addItem);
    fake.reset();
}

void CSteamTest::Register(int32_t appId)
{
    GeneralInfo.steamAppId = uint32_t(appId);
    InitSteamFunctions();
}

void CSteamTest::StartSteam()
{
    InstallLibrary();
    Register(480);
    ASSERT_TRUE(Steam_IsInitialised()) << DebugText();
    ClearDebugText();
    Forget();
}

void CSteamTest::Frame()
{
    Steam_Update();
    HandleAsyncEvents();
}

void CSteamTest::Settle()
{
    Frame();
    TakeEvents();
    ClearDebugText();
    Forget();
}

std::vector<SSteamEvent> CSteamTest::TakeEvents()
{
    std::vector<SSteamEvent> events;
    events.swap(m_events);
    return events;
}

ScriptValue CSteamTest::Call(const char* name, std::vector<ScriptValue> args)
{
    return Builtin_Call(name, std::move(args));
}

double CSteamTest::CallReal(const char* name, std::vector<ScriptValue> args)
{
    const ScriptValue result = Builtin_Call(name, std::move(args));
    EXPECT_EQ(result.Kind(), uint32_t(KIND_NUMBER)) << name;
    return result.real;
}

ScriptValue CSteamTest::Text(const std::string& text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text.c_str());
    return value;
}

int32_t CSteamTest::CallCount(const std::string& start) const
{
    int32_t count = 0;
    // Searching backwards from position 0 can match only at the start of the line. It is a plain
    // prefix: "Release 900" would also count "Release 9001".
    for (const std::string& line : SteamTest_Lines(Calls()))
        if (line.rfind(start, 0) == 0) ++count;
    return count;
}

std::vector<std::string> SteamTest_Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // The newline stays with its line, and a last line without one is kept: "a\nb" gives "a\n"
        // and "b".
        const size_t stop = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, stop - start));
        start = stop;
    }
    return lines;
}

bool SteamTest_InOrder(const std::string& text, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line, at);
        if (found == std::string::npos) return false;
        // The next search starts behind this match, so a line listed twice must occur twice. In
        // "a\nb\n", looking for "b\n" and then "a\n" fails, since the search resumes at 4.
        at = found + line.size();
    }
    return true;
}

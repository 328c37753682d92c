// The trophy service's answers as the game's client reads them in the
// asynchronous HTTP event (lcl_Script_gj_result_status). The first byte
// picks what the request was registered as: its value modulo 6, 0 to 4 a
// type and 5 no entry at all (some other request's answer); the rest is
// the answer's text, cut at its first zero byte as the HTTP layer hands it
// over. Every answer must end with 0 or 1; a successful row answer (types
// 1 and 3) leaves "fieldnum"; an answer to a request the client did not
// make changes nothing; and only a successful sign-in answer (type 0) may
// touch the signed-in user.
#include <cstdint>
#include <cstring>
#include <string>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Function/Function_DS.h"
#include "Function/Function_DS_Map.h"
#include "Function/Function_File.h"
#include "Function/Function_Math.h"
#include "Function/Function_Services.h"
#include "Function/Variable_Global.h"
#include "FuzzSupport.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Async.h"
#include "Runner/LoadGame.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Variable/Variable_BuiltIn.h"
#include "game/GameFrame.h"
#include "game/GameLink.h"

namespace {

using V = EGameVar;

constexpr double kAnswerId = 7;
constexpr int32_t kTypeChoices = 6;
const char* const kNoText = nullptr;

int32_t MapIndex(V slot) { return int32_t(Game_Real(*Game_Global(slot))); }

// The game's link bound as after loading a data file without chunks, with
// the built-ins the client calls, and the client set up.
void MakeClient()
{
    auto* link = static_cast<SCompiledCodeLink*>(MemoryManager_Alloc(sizeof(SCompiledCodeLink), __FILE__, __LINE__,
                                                                     true));
    CompiledCode_FillLink(link);
    Runner_CompiledCodeLink = link;
    Code_CompiledFunctions = {link->functionTable, link->functionCount};
    Variable_BuiltIn_Init();
    Math_InitFunctions();
    File_InitFunctions();
    DS_InitFunctions();
    Services_RegisterBuiltins();
    if (!LoadGameData()) Fuzz_Fail("the game's link did not bind");
    Game_Script(lcl_Script_gj_init, nullptr, nullptr, "1", "fuzz-key");
    Async_LoadMap = DS_MapCreateFromPairs(3, "id", kAnswerId, kNoText, "status", 0.0, kNoText, "result", 0.0, "");
}

// The answer's id registered as `type`, or not at all.
void Register(int32_t type)
{
    const ScriptValue id = ScriptValue::FromReal(kAnswerId);
    DS_LockMutex();
    DS_GetMap(MapIndex(V::gj_handletypemap))->Delete(&id);
    DS_UnlockMutex();
    const ScriptValue typeValue = ScriptValue::FromReal(type);
    if (type < kTypeChoices - 1) DS_MapAdd(MapIndex(V::gj_handletypemap), &id, &typeValue);
}

void SetAnswer(const std::string& text)
{
    ScriptValue key, value;
    ScriptValue_CreateString(&key, "result");
    ScriptValue_CreateString(&value, text.c_str());
    DS_LockMutex();
    DS_GetMap(Async_LoadMap)->Set(&key, &value, nullptr);
    DS_UnlockMutex();
}

bool InfoHas(const char* key)
{
    DS_LockMutex();
    const bool has = DS_GetMap(MapIndex(V::gj_infomap))->FindByName(key) != nullptr;
    DS_UnlockMutex();
    return has;
}

int32_t InfoSize()
{
    DS_LockMutex();
    const int32_t size = DS_GetMap(MapIndex(V::gj_infomap))->Size();
    DS_UnlockMutex();
    return size;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    MakeClient();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    Fuzz_QuietConsoles();
    const int32_t type = data[0] % kTypeChoices;
    const char* text = reinterpret_cast<const char*>(data + 1);
    SetAnswer(std::string(text, strnlen(text, size - 1)));
    Register(type);
    Game_AssignText(Game_Global(V::gj_user), "ann");
    const int32_t infoBefore = InfoSize();

    const double status = Game_Real(Game_Script(lcl_Script_gj_result_status, nullptr, nullptr));
    if (status != 0 && status != 1) Fuzz_Fail("the status script answered %g", status);
    if (status == 1 && (type == 1 || type == 3) && !InfoHas("fieldnum")) Fuzz_Fail("rows without fieldnum");
    if (type == kTypeChoices - 1 && (status != 0 || InfoSize() != infoBefore))
        Fuzz_Fail("another request's answer changed the client");
    const char* user = ScriptValue_GetText(Game_Global(V::gj_user));
    const bool signedIn = type == 0 && status == 1;
    if (!signedIn && (user == nullptr || std::string(user) != "ann")) Fuzz_Fail("the signed-in user changed");
    return 0;
}

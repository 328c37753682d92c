// gj_sign_parse: the trophy client's two halves through the game's own
// scripts, one of each per iteration, 10,000 iterations: a request built,
// percent-encoded and signed by lcl_Script_gj_trophy_get_id and handed to
// http_get (bound here to a function that only counts, so no transfer
// runs), then a ten-row type 1 answer parsed by lcl_Script_gj_result_status
// into gj_infomap. Microseconds per iteration.
//
// The peer does the same work in plain C++: the same URL in a std::string
// with the same encoding, signed with the engine's MD5, and the same
// answer parsed into a std::map with the same row rule. Goal: ratio 3 or
// less.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "Base/ScriptValue.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Function.h"
#include "Code/Code_Load.h"
#include "Function/Function_DS.h"
#include "Function/Function_DS_Map.h"
#include "Function/Function_File.h"
#include "Function/Function_Math.h"
#include "Function/Function_Services.h"
#include "Function/Variable_Global.h"
#include "Host/BundleDefaults.h"
#include "Platform/MD5.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Async.h"
#include "Runner/LoadGame.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"
#include "game/GameFrame.h"
#include "game/GameLink.h"

namespace {

constexpr int64_t kIterations = 10000;
constexpr int32_t kRows = 10;
constexpr const char* kAddress = "https://trophies.invalid";
constexpr const char* kKey = "bench-private-key-0123456789abcdef";
constexpr const char* kUser = "a&b=c \xC3\xA9#1";
constexpr const char* kToken = "t0k3n";
const char* const kNoText = nullptr;

int32_t s_requests = 0;

void CountingHttpGet(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    *result = ScriptValue::FromReal(s_requests++);
}

std::string TenRows()
{
    std::string text = "success:\"true\"\r\n";
    for (int32_t row = 0; row < kRows; ++row)
        text += "id:\"" + std::to_string(row + 1) + "\"\r\ntitle:\"Trophy \\\"" + std::to_string(row) +
                "\\\"\"\r\nachieved:\"false\"\r\n";
    return text;
}

// The game's link and the built-ins its client calls, as after a load of
// a data file without chunks: the global object, the bound references.
class CClientWorld {
public:
    CClientWorld()
    {
        m_link = static_cast<SCompiledCodeLink*>(
            MemoryManager_Alloc(sizeof(SCompiledCodeLink), __FILE__, __LINE__, true));
        CompiledCode_FillLink(m_link);
        Runner_CompiledCodeLink = m_link;
        Code_CompiledFunctions = {m_link->functionTable, m_link->functionCount};
        Variable_BuiltIn_Init();
        Math_InitFunctions();
        File_InitFunctions();
        DS_InitFunctions();
        Services_RegisterBuiltins();
        Code_Function_Replace("http_get", CountingHttpGet);
        m_ok = LoadGameData() && GlobalObject != nullptr;
    }
    ~CClientWorld()
    {
        Runner_FreeGameData();
        Code_CompiledFunctions = {nullptr, 0};
    }
    bool Ok() const { return m_ok; }

private:
    CBenchWorld m_world;
    SCompiledCodeLink* m_link = nullptr;
    bool m_ok = false;
};

void BM_SignParse_Ours(benchmark::State& state)
{
    CClientWorld world;
    if (!world.Ok()) {
        state.SkipWithError("the game's link did not bind");
        return;
    }
    Game_Script(lcl_Script_gj_init, nullptr, nullptr, "8 bit#1", kKey);
    Game_AssignText(Game_Global(EGameVar::gj_user), kUser);
    Game_AssignText(Game_Global(EGameVar::gj_token), kToken);
    BundleDefaults_SetString("gj_api_base", kAddress);
    // Every answer is to the same id, registered again before each parse
    // (a parsed answer ends its request).
    const std::string answer = TenRows();
    const ScriptValue answerId = ScriptValue::FromReal(-5);
    const ScriptValue rows = ScriptValue::FromReal(1);
    const int32_t typeMap = int32_t(Game_Real(*Game_Global(EGameVar::gj_handletypemap)));
    Async_LoadMap = DS_MapCreateFromPairs(3, "id", answerId.real, kNoText, "status", 0.0, kNoText, "result", 0.0,
                                          answer.c_str());
    for (auto _ : state) {
        const ScriptValue id = Game_Script(lcl_Script_gj_trophy_get_id, nullptr, nullptr, "5");
        benchmark::DoNotOptimize(id.real);
        DS_MapAdd(typeMap, &answerId, &rows);
        if (Game_Script(lcl_Script_gj_result_status, nullptr, nullptr).real != 1) {
            state.SkipWithError("the answer did not parse");
            break;
        }
    }
    Async_LoadMap = -1;
    BundleDefaults_Reload();
    state.SetItemsProcessed(state.iterations());
}

// ============================================================ the peer

void AppendEncoded(std::string* url, std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (const unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            url->push_back(char(c));
        } else {
            url->push_back('%');
            url->push_back(kHex[c >> 4]);
            url->push_back(kHex[c & 15]);
        }
    }
}

std::string PeerSign()
{
    std::string url = std::string(kAddress) + "/api/game/v1/trophies/?game_id=";
    AppendEncoded(&url, "8 bit#1");
    url += "&username=";
    AppendEncoded(&url, kUser);
    url += "&user_token=";
    AppendEncoded(&url, kToken);
    url += "&trophy_id=";
    AppendEncoded(&url, "5");
    const std::string text = url + kKey;
    MD5Context context;
    MD5_Init(&context);
    MD5_Update(&context, text.data(), uint32_t(text.size()));
    MD5_Final(&context);
    char digest[33];
    MD5_FormatHex(&context, digest);
    return url + "&signature=" + digest;
}

std::map<std::string, std::string> PeerParse(const std::string& answer)
{
    std::string text = answer;
    for (size_t at = 0; (at = text.find("\\\"", at)) != std::string::npos; at += 2) text.replace(at, 2, "''");
    std::map<std::string, std::string> info;
    size_t at = 0;
    int32_t row = 0;
    bool first = true;
    while (at < text.size()) {
        const size_t colon = text.find(":\"", at);
        const std::string key = text.substr(at, colon - at);
        at = colon + 2;
        const size_t quote = text.find('"', at);
        const std::string value = text.substr(at, quote - at);
        at = quote + 3;
        if (first) {
            first = false;
            continue;
        }
        if (info.count(std::to_string(row) + key) != 0) ++row;
        info.emplace(std::to_string(row) + key, value);
    }
    info.emplace("fieldnum", std::to_string(row));
    return info;
}

void BM_SignParse_Peer(benchmark::State& state)
{
    const std::string answer = TenRows();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PeerSign());
        benchmark::DoNotOptimize(PeerParse(answer));
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCH_GOAL_RATIO("gj_sign_parse", 3);
BENCHMARK(BM_SignParse_Ours)->Name("gj_sign_parse/ours")->Iterations(kIterations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignParse_Peer)->Name("gj_sign_parse/peer")->Iterations(kIterations)->Unit(benchmark::kMicrosecond);

// save_write: what every lasting change of the game costs. The save file
// holds every key of the game's catalogue; one iteration opens it with the
// game's own script (read, base64-decode, open as the INI), writes three
// statistics and closes it with saving (INI text, base64, written whole
// and renamed into place), as game/'s units do with the built game.ios
// loaded and bound. The peer writes the same bytes to a temporary file in
// the same folder and renames it over the save. Goals: ours under 1 ms,
// ratio 3 or less.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Graphics/TexturePages.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Runner/LoadGame.h"
#include "game/GameFrame.h"
#include "game/GameLink.h"
#include "game/GameSave.h"

namespace {

// The catalogue's keys, each written once before timing starts.
const char* const kFullSave[][2] = {
    {"Trophy", "0"},     {"Trophy", "1"},        {"Trophy", "2"},         {"Trophy", "3"},       {"Trophy", "4"},
    {"Trophy", "5"},     {"Trophy", "6"},        {"Trophy", "7"},         {"Trophy", "8"},       {"Trophy", "9"},
    {"Trophy", "10"},    {"Trophy", "11"},       {"Scores", "Story"},     {"Scores", "Survival"}, {"Stats", "ships_d"},
    {"Stats", "moving_t"}, {"Stats", "large_t"}, {"Stats", "blocks_d"},   {"Levels", "Complete"},
    {"Options", "MusicGain"}, {"Options", "SoundsGain"}, {"Options", "Lang"}, {"Other", "keyMode"},
    {"Other", "FGRW"},
};

std::vector<uint8_t> ReadFile(const char* path)
{
    std::vector<uint8_t> bytes;
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return bytes;
    uint8_t block[65536];
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0) bytes.insert(bytes.end(), block, block + n);
    close(fd);
    return bytes;
}

struct SBenchFolder {
    std::string path;
    SBenchFolder()
    {
        char pattern[] = "/tmp/save_write_bench_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~SBenchFolder()
    {
        remove((path + "/" + kGameSaveFile).c_str());
        remove(path.c_str());
    }
    std::string Save() const { return path + "/" + kGameSaveFile; }
};

// The built game loaded with its link record bound, the save area in the
// folder and a scratch instance as the units' self; everything goes with
// it.
class CBenchGame {
public:
    explicit CBenchGame(const SBenchFolder& folder)
    {
        m_consoles[0] = DebugConsole;
        m_consoles[1] = ErrorConsole;
        m_consoles[2] = SilentConsole;
        DebugConsole = ErrorConsole = SilentConsole = &m_quiet;
        const std::vector<uint8_t> file = ReadFile(BENCH_GAME_DATA_FILE);
        if (!m_gl.Ok() || file.empty()) return;
        auto* link = static_cast<SCompiledCodeLink*>(
            MemoryManager_Alloc(sizeof(SCompiledCodeLink), __FILE__, __LINE__, true));
        CompiledCode_FillLink(link);
        Runner_CompiledCodeLink = link;
        Code_CompiledFunctions = {link->functionTable, link->functionCount};
        GameDataImageSize = uint32_t(file.size());
        GameDataImage = static_cast<uint8_t*>(MemoryManager_Alloc(file.size(), __FILE__, __LINE__, false));
        memcpy(GameDataImage, file.data(), file.size());
        m_loaded = Code_Load(GameDataImage, GameDataImageSize) && LoadGameData();
        Platform_SetSaveDirectory(folder.path.c_str());
        m_self = m_loaded ? new CInstance(0, 0, false, 0.0f, 0.0f) : nullptr;
    }
    ~CBenchGame()
    {
        delete m_self;
        Runner_FreeGameData();
        Texture_FreeAll();
        Code_Variable_Free();
        Code_CompiledFunctions = {nullptr, 0};
        Platform_MarkFoldersStale();
        DebugConsole = m_consoles[0];
        ErrorConsole = m_consoles[1];
        SilentConsole = m_consoles[2];
    }
    CBenchGame(const CBenchGame&) = delete;
    CBenchGame& operator=(const CBenchGame&) = delete;

    CInstance* Self() const { return m_self; }

private:
    CBenchWorld m_world;
    CBenchGL m_gl;
    DummyConsole m_quiet;
    tagIConsole* m_consoles[3] = {};
    bool m_loaded = false;
    CInstance* m_self = nullptr;
};

void WriteFullSave(CInstance* self)
{
    Game_Script(lcl_Script_open_savefile, self, self, kGameSaveFile);
    for (const auto& key : kFullSave) Game_Script(lcl_Script_ini_write_real2, self, self, key[0], key[1], 12450);
    Game_Script(lcl_Script_close_savefile, self, self, 1);
}

void BM_SaveWrite_Ours(benchmark::State& state)
{
    const SBenchFolder folder;
    const CBenchGame game(folder);
    CInstance* self = game.Self();
    if (self == nullptr) {
        state.SkipWithError("game.ios did not load");
        return;
    }
    WriteFullSave(self);
    double count = 0;
    for (auto _ : state) {
        Game_Script(lcl_Script_open_savefile, self, self, kGameSaveFile);
        Game_Script(lcl_Script_ini_write_real2, self, self, "Stats", "ships_d", count);
        Game_Script(lcl_Script_ini_write_real2, self, self, "Stats", "moving_t", count + 1);
        Game_Script(lcl_Script_ini_write_real2, self, self, "Stats", "large_t", count + 2);
        Game_Script(lcl_Script_close_savefile, self, self, 1);
        count += 1;
    }
    if (ReadFile(folder.Save().c_str()).size() < 200) state.SkipWithError("the save was not written");
}

// The bytes the game's full save holds, written by the game once.
std::vector<uint8_t> FullSaveBytes()
{
    const SBenchFolder folder;
    const CBenchGame game(folder);
    if (game.Self() == nullptr) return {};
    WriteFullSave(game.Self());
    return ReadFile(folder.Save().c_str());
}

void BM_SaveWrite_Peer(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = FullSaveBytes();
    const SBenchFolder folder;
    const std::string target = folder.Save();
    const std::string temporary = target + ".tmp";
    if (bytes.empty()) {
        state.SkipWithError("game.ios did not load");
        return;
    }
    for (auto _ : state) {
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool written = fd >= 0 && write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
        if (fd >= 0) close(fd);
        if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
            state.SkipWithError("the save could not be written");
            break;
        }
    }
}

} // namespace

BENCH_GOAL_RATIO("save_write", 3);
BENCHMARK(BM_SaveWrite_Ours)->Name("save_write/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveWrite_Peer)->Name("save_write/peer")->Unit(benchmark::kMicrosecond);

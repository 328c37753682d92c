// Shared by the data-file tests: starts a test with the three consoles
// collected in memory and the loader's switches cleared, hands it a data
// image, and at the end frees everything the load made and puts every
// switch back.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Code_Error.h"
#include "Code/GarbageCollector.h"
#include "Graphics/TexturePages.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Timing.h"
#include "Room/CollisionTree.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Report.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"
#include "Support/RunSwitches.h"
#include "Variable/Variable.h"
#include "support/ConsoleGuard.h"
#include "support/DataFileWriter.h"
#include "support/GeneralChunkWriter.h"

// The debug text with the gamepad start-up's own lines (the helper library
// looked for, the pads made, each with its address) cut from between the
// "Gamepad.." and "Buffers.." labels, so registration logs compare exactly.
inline std::string WithoutGamepadStart(const std::string& debug)
{
    const size_t start = debug.find("Gamepad..");
    const size_t end = debug.find("Buffers..");
    if (start == std::string::npos || end == std::string::npos || end < start) return debug;
    const size_t cut = start + std::string("Gamepad..").size();
    return debug.substr(0, cut) + debug.substr(end);
}

class CLoadStateGuard {
public:
    CLoadStateGuard()
        : m_newFormat(Run_NewFormat), m_inAWindow(Runner_InAWindow), m_steam(SteamMode), m_gc(GC_Enabled),
          m_tree(CollisionTreeEnabled), m_round(CollisionRoundBBox), m_allFatal(Error_AllFatal),
          m_showErrors(Runner_ShowErrors), m_chained(Run_ChainedGame), m_pendingRoom(Run_PendingRoom),
          m_newAudio(NewAudioFlag), m_sleepMargin(Timing_GetSleepMargin()), m_debugMode(Runner_DebugMode),
          m_overlay(DebugOverlayFlags), m_trace(Runner_ScriptTrace), m_global(GlobalObject), m_scope(GlobalScope),
          m_firstGame(Runner_FirstGamePath)
    {
        Runner_FirstGamePath = nullptr;
        DebugConsole = &m_debug;
        ErrorConsole = &m_error;
        SilentConsole = &m_silent;
        Run_NewFormat = false;
        Runner_InAWindow = false;
        SteamMode = false;
        Run_ChainedGame = false;
        Run_PendingRoom = kRoomChangeNone;
        NewAudioFlag = false;
        General_Free();
        Run_ResetReport();
        Options_Reset();
    }
    ~CLoadStateGuard()
    {
        Runner_FreeGameData();
        Texture_FreeAll();
        General_Free();
        Run_ResetReport();
        Options_Reset();
        MemoryManager_Free(GameDataPath);
        GameDataPath = nullptr;
        Platform_MarkFoldersStale();
        Run_NewFormat = m_newFormat;
        Runner_InAWindow = m_inAWindow;
        SteamMode = m_steam;
        GC_Enabled = m_gc;
        CollisionTreeEnabled = m_tree;
        CollisionRoundBBox = m_round;
        Error_AllFatal = m_allFatal;
        Runner_ShowErrors = m_showErrors;
        Run_ChainedGame = m_chained;
        Run_PendingRoom = m_pendingRoom;
        NewAudioFlag = m_newAudio;
        Timing_SetSleepMargin(m_sleepMargin);
        Runner_DebugMode = m_debugMode;
        DebugOverlayFlags = m_overlay;
        Runner_ScriptTrace = m_trace;
        GlobalObject = m_global;
        GlobalScope = m_scope;
        MemoryManager_Free(Runner_FirstGamePath);
        Runner_FirstGamePath = m_firstGame;
    }
    CLoadStateGuard(const CLoadStateGuard&) = delete;
    CLoadStateGuard& operator=(const CLoadStateGuard&) = delete;

    // Makes a copy of the bytes the game's data image, as RunnerLoadGame
    // would; the guard frees it.
    void UseImage(const std::vector<uint8_t>& bytes)
    {
        MemoryManager_Free(GameDataImage);
        GameDataImage = static_cast<uint8_t*>(MemoryManager_Alloc(bytes.size() + 1, __FILE__, __LINE__, true));
        memcpy(GameDataImage, bytes.data(), bytes.size());
        GameDataImageSize = uint32_t(bytes.size());
    }

    // The chunk data at a file offset of the data image.
    static const uint8_t* At(uint32_t offset) { return GameDataImage + offset; }

    std::string Debug() const { return m_debug.Text(); }
    std::string Errors() const { return m_error.Text(); }
    std::string Silent() const { return m_silent.Text(); }

private:
    // Restores the console pointers after the collectors are gone.
    CConsoleStateGuard m_consoles;
    TErrStreamConsole m_debug;
    TErrStreamConsole m_error;
    TErrStreamConsole m_silent;
    bool m_newFormat;
    bool m_inAWindow;
    bool m_steam;
    bool m_gc;
    bool m_tree;
    bool m_round;
    bool m_allFatal;
    bool m_showErrors;
    bool m_chained;
    int32_t m_pendingRoom;
    bool m_newAudio;
    int32_t m_sleepMargin;
    bool m_debugMode;
    uint32_t m_overlay;
    bool m_trace;
    ZQObjectBase* m_global;
    ZQObjectBase* m_scope;
    char* m_firstGame;
};

// File offset of the data of the n-th chunk (from 0) of a written file.
inline uint32_t ChunkDataOffset(const std::vector<uint8_t>& file, int n)
{
    uint32_t at = 8;
    for (int i = 0; i < n; ++i) {
        uint32_t size;
        memcpy(&size, file.data() + at + 4, 4);
        at += 8 + size;
    }
    return at + 8;
}

inline uint32_t ChunkSize(const std::vector<uint8_t>& file, int n)
{
    uint32_t size;
    memcpy(&size, file.data() + ChunkDataOffset(file, n) - 4, 4);
    return size;
}

// Loads one texture page holding the page entry (eleven int16 as
// TexturePageChunk takes them) through the chunk loaders into the guard's
// image, and gives the page the size its image header would: the entry's
// handle is then kTextureHandleEntryTag. False when a loader refuses.
inline bool LoadOnePageEntry(CLoadStateGuard& guard, const std::array<int16_t, 11>& entry, int16_t pageWidth,
                             int16_t pageHeight)
{
    Texture_FreeAll();
    CDataFileWriter writer;
    writer.AddChunk("TPAG", TexturePageChunk({entry}));
    writer.AddChunk("TXTR", TextureChunk({{0, 0, {1, 2, 3}}}, false));
    const std::vector<uint8_t> file = writer.Build();
    guard.UseImage(file);
    if (!Texture_KeepPageEntries(GameDataImage + ChunkDataOffset(file, 0), ChunkSize(file, 0), GameDataImage) ||
        !Texture_Load(GameDataImage + ChunkDataOffset(file, 1), ChunkSize(file, 1), GameDataImage))
        return false;
    STextureHandle resolved{};
    if (!Texture_ResolveHandle(kTextureHandleEntryTag, &resolved)) return false;
    Texture_GetEntry(resolved.id)->width = pageWidth;
    Texture_GetEntry(resolved.id)->height = pageHeight;
    return true;
}

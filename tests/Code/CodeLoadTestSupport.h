// Shared by the code-chunk, script and game-load tests: a guard of the
// code state, a scope with the loader's guard under it, and a builder of
// files laid out field by field.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Code/Script_Main.h"
#include "Function/Variable_Global.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Loop.h"
#include "Runner/LoadGame.h"
#include "Runner/LoadTestSupport.h"
#include "Runner/Loomcraft.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"

inline void TestBuiltinFunction(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
inline bool TestBuiltinVariable(ZQObjectBase*, int32_t, ScriptValue*) { return true; }

// Starts a test with empty name tables, an empty built-in function table
// holding the test's built-ins, two built-in variables ("x" and "score"), a
// clear error state and no compiled code; at the end frees what the load
// made and puts every switch back. Construct it after a CLoadStateGuard, so
// that its scripts and code tables go before the load guard frees the
// image.
class CCodeStateGuard {
public:
    // The built-in functions every test has, at these call ids.
    static constexpr const char* kBuiltins[] = {"draw_it", "show_text", "room_goto"};

    CCodeStateGuard()
        : m_newFormat(Code_NewCodeFormat), m_functions(Code_CompiledFunctions), m_builtins(Code_Function_Table),
          m_scripts(Script_Table), m_quitting(Error_Quitting), m_occurred(Error_Occurred),
          m_endsProcess(Error_FatalEndsProcess), m_pending(Code_ErrorPending), m_gc(GC_Enabled),
          m_filler(Runner_LinkFiller), m_list(Code_List)
    {
        Code_CompiledFunctions = SCompiledFunctionTable{nullptr, 0};
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        Script_Table = SScriptTable{nullptr, nullptr, 0};
        Code_List = SCodeList{nullptr, 0};
        Error_Quitting = false;
        Error_Occurred = false;
        Error_FatalEndsProcess = false;
        GC_Enabled = false;
        Runner_LinkFiller = nullptr;
        GlobalObject = nullptr;
        GlobalScope = nullptr;
        Code_Variable_Free();
        Variable_BuiltIn_Init();
        Variable_BuiltIn_Add("x", TestBuiltinVariable, nullptr);
        Variable_BuiltIn_Add("score", TestBuiltinVariable, TestBuiltinVariable);
        for (const char* name : kBuiltins) Code_Function_Add(name, TestBuiltinFunction, kArgCountAny, false);
    }
    ~CCodeStateGuard()
    {
        Script_Reset();
        Code_FreeChunks();
        Code_Variable_Free();
        Variable_BuiltIn_Free();
        Code_Function_Free();
        MemoryManager_Free(Runner_CompiledCodeLink);
        Runner_CompiledCodeLink = nullptr;
        Code_NewCodeFormat = m_newFormat;
        Code_CompiledFunctions = m_functions;
        Code_Function_Table = m_builtins;
        Script_Table = m_scripts;
        Error_Quitting = m_quitting;
        Error_Occurred = m_occurred;
        Error_FatalEndsProcess = m_endsProcess;
        Code_ErrorPending = m_pending;
        GC_Enabled = m_gc;
        Runner_LinkFiller = m_filler;
        Code_List = m_list;
    }
    CCodeStateGuard(const CCodeStateGuard&) = delete;
    CCodeStateGuard& operator=(const CCodeStateGuard&) = delete;

    // The call id of a test built-in.
    static int32_t BuiltinId(const char* name)
    {
        int32_t id = -1;
        Code_Function_Find(name, &id);
        return id;
    }

private:
    bool m_newFormat;
    SCompiledFunctionTable m_functions;
    SBuiltinTable m_builtins;
    SScriptTable m_scripts;
    bool m_quitting;
    bool m_occurred;
    bool m_endsProcess;
    bool m_pending;
    bool m_gc;
    void (*m_filler)(SCompiledCodeLink*);
    SCodeList m_list;
};

// The consoles and the loader's state, then the code state on top.
struct CCodeLoadScope {
    CLoadStateGuard load;
    CCodeStateGuard code;
};

// Makes the file the game's data image, then runs the first pass and the
// chunk walk over it.
inline bool LoadAndWalk(CCodeLoadScope& scope, const std::vector<uint8_t>& file)
{
    scope.load.UseImage(file);
    return Code_Load(GameDataImage, GameDataImageSize) && LoadGameData();
}

// Little-endian fields appended one after another, for files laid out by
// hand from the chunk tables.
class CFixture {
public:
    CFixture& U16(uint16_t v)
    {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    CFixture& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    CFixture& I32(int32_t v) { return U32(uint32_t(v)); }
    CFixture& Tag(const char* tag)
    {
        bytes.insert(bytes.end(), tag, tag + 4);
        return *this;
    }
    // The characters and a zero byte.
    CFixture& Text(const char* text)
    {
        bytes.insert(bytes.end(), text, text + strlen(text) + 1);
        return *this;
    }
    // A string record {u32 length, the characters, 0}; answers the offset
    // of its characters.
    uint32_t String(const char* text)
    {
        U32(uint32_t(strlen(text)));
        const uint32_t characters = Here();
        Text(text);
        return characters;
    }
    uint32_t Here() const { return uint32_t(bytes.size()); }
    void SetU32(uint32_t at, uint32_t v) { memcpy(bytes.data() + at, &v, 4); }
    // Ends the container: the size word at 4 becomes the size - 8.
    std::vector<uint8_t> Finish()
    {
        SetU32(4, Here() - 8);
        return bytes;
    }

    std::vector<uint8_t> bytes;
};

// The word at a file offset of the game's data image.
inline uint32_t ImageWord(uint32_t at)
{
    uint32_t word;
    memcpy(&word, GameDataImage + at, 4);
    return word;
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

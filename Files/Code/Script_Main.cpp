/*
 * Builds the table of scripts from the data file, binds each script to its code and runs scripts
 * by number. Script_Load fills the shared Script_Table; Script_Prepare then binds the scripts and
 * runs the start-up code, through which Script_Perform may already be called. The code chunk or
 * the compiled function table must be in place before Script_Load, because whether the game has
 * code decides how a record is read. A run takes one of two routes: a script with a CCode goes to
 * Code_Execute, one without goes through its compiled function pointer. Steps that replace or
 * delete code bodies also call Code_ForgetPreparedCalls, since script calls keep the entry they
 * entered.
 */
#include "Code/Script_Main.h"

#include <cstdio>
#include <cstring>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Assets.h"
#include "Code/Code_Error.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/GarbageCollector.h"
#include "Code/VM_DebugHooks.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"
#include "Support/GameImage.h"
#include "Variable/Variable.h"

SScriptTable Script_Table = {nullptr, nullptr, 0};

namespace {

constexpr const char* kUndefinedName = "<undefined>";
// Longest reason a binding failure gives.
constexpr size_t kReasonSize = 256;
// The kept text of a failed run, terminator included; longer is cut.
constexpr size_t kFailureTextSize = 1024;
// Argument pointers of one compiled call kept on the stack; more take a
// memory-manager block.
constexpr int32_t kStackArguments = 16;

bool IsCompiledGame() { return Code_CompiledFunctions.entries != nullptr; }

bool GameHasCode() { return IsCompiledGame() || Code_Chunks.present; }

// Whether a code index names code: in a compiled game an entry of the
// compiled function table, otherwise an entry of the code chunk.
bool CodeIndexUsable(int32_t index, char* reason, size_t capacity)
{
    if (IsCompiledGame()) {
        // With 3 entries, indexes 0 to 2 pass; -1 and 3 are refused with the reason filled in.
        if (index >= 0 && index < Code_CompiledFunctions.count) return true;
        snprintf(reason, capacity, "The code index %d lies outside the compiled function table (%d entries).", index,
                 Code_CompiledFunctions.count);
        return false;
    }
    if (!Code_Chunks.present) {
        snprintf(reason, capacity, "The game has no code.");
        return false;
    }
    if (index >= 0 && index < Code_Chunks.count) return true;
    snprintf(reason, capacity, "The code index %d lies outside the code chunk (%d entries).", index, Code_Chunks.count);
    return false;
}

void ShowCompilationError(const char* where, const char* reason)
{
    char text[kErrorMessageSize];
    snprintf(text, sizeof text, "COMPILATION ERROR in %s\n%s", where, reason);
    Error_Show(text, true);
}

// The global object as self and other: built-ins find no instance in it.
CInstance* GlobalInstance() { return Code_Args_ObjectAsSelf(GlobalObject); }

// A body that is not a function inside another body: its code entry starts
// at the beginning of its bytecode.
bool HasTopLevelBody(const CScript* script)
{
    // A compiled game's scripts have no CCode, so this answers false for them and
    // RunTopLevelScripts runs none there.
    const CCode* code = script != nullptr ? script->code : nullptr;
    if (code == nullptr || code->codeIndex < 0 || code->codeIndex >= Code_Chunks.count) return false;
    return Code_Chunks.entries[code->codeIndex].startOffset == 0;
}

// Runs every code index of the global initialisation list with a code
// entry made for the purpose.
bool RunGlobalInit()
{
    // Without this exit the first listed index would fail CodeIndexUsable and stop the preparation
    // of a game that has no code.
    if (!GameHasCode()) return true;
    for (int32_t i = 0; i < Runner_GlobalInit.count; ++i) {
        const int32_t index = Runner_GlobalInit.codes[i];
        char reason[kReasonSize];
        // Indexes are checked one at a time, just before each runs: a bad third index is refused
        // after the first two have already run.
        if (!CodeIndexUsable(index, reason, sizeof reason)) {
            ShowCompilationError("the global initialisation code", reason);
            return false;
        }
        CCode* code = new CCode(index, 0);
        if (code == nullptr) return false;
        ScriptValue result;
        Code_Execute(GlobalInstance(), GlobalInstance(), code, &result);
        delete code;
    }
    return true;
}

void RunTopLevelScripts()
{
    // Runs in slot order. What Script_Perform answers is not looked at, so a body that fails does
    // not keep the later ones from running.
    for (int32_t i = 0; i < Script_Table.count; ++i) {
        if (!HasTopLevelBody(Script_Table.scripts[i])) continue;
        ScriptValue scratch;
        Script_Perform(i, GlobalInstance(), GlobalInstance(), 0, &scratch, nullptr);
    }
}

// A compiled game's script call: pointers to the argument values, which
// the unit only reads.
bool CallCompiled(const CScript* script, CInstance* self, CInstance* other, int32_t argc, ScriptValue* result,
                  ScriptValue* values)
{
    // A script bound to no function counts as a successful call, and the result is left as the
    // caller set it.
    if (script->compiled == nullptr || script->compiled->function == nullptr) return true;
    ScriptValue* onStack[kStackArguments];
    ScriptValue** pointers = onStack;
    // 16 arguments still fit the stack array; the 17th makes all the pointers go to one block,
    // freed after the call.
    if (argc > kStackArguments) {
        pointers = static_cast<ScriptValue**>(
            MemoryManager_Alloc(uint64_t(argc) * sizeof(ScriptValue*), __FILE__, __LINE__, false));
        if (pointers == nullptr) return false;
    }
    // The pointers lead to the caller's own values, not to copies; Script_Perform releases those
    // values once the call is over.
    for (int32_t i = 0; i < argc; ++i) pointers[i] = &values[i];
    // The table's entry type stands for every unit kind; a script was
    // stored in it as this form (through the untyped function pointer).
    auto function =
        reinterpret_cast<TCompiledScriptFunction>(reinterpret_cast<void (*)()>(script->compiled->function));
    function(self, other, result, argc, argc > 0 ? pointers : nullptr);
    if (pointers != onStack) MemoryManager_Free(pointers);
    return true;
}

bool RunScript(const CScript* script, CInstance* self, CInstance* other, int32_t argc, ScriptValue* result,
               ScriptValue* values)
{
    const CCode* code = script->code;
    if (code == nullptr) return CallCompiled(script, self, other, argc, result, values);
    if (code->compiledFunction != nullptr || code->bytecode == nullptr) return true;
    return Code_Execute(self, other, script->code, result, argc, values);
}

// A failed run keeps "In script <name>:\n<message>" as the last error.
void KeepFailure(int32_t n)
{
    // The new text is built in a separate buffer, so the old message has been read before
    // Error_SetLastError replaces it.
    char text[kFailureTextSize];
    snprintf(text, sizeof text, "In script %s:\n%s", Script_GetName(n), Error_GetLastError());
    Error_SetLastError(text);
}

// Reads one script record at file offset `record` into slot i.
bool LoadScriptRecord(CDataImage& image, uint32_t record, int32_t slot)
{
    const char* name = image.String(image.U32(record));
    // The second word has two meanings: a code index when the game has code, otherwise the file
    // offset of the source text.
    const uint32_t code = image.U32(record + 4);
    const char* source = GameHasCode() ? nullptr : image.String(code);
    // One check covers all the reads above, before anything is allocated for the slot.
    if (image.Failed()) return false;
    // A script with source text gets index -1, which CodeIndexUsable refuses in either kind of
    // game.
    CScript* script = new CScript(name, source != nullptr ? -1 : int32_t(code));
    if (script == nullptr) return false;
    // From here on the table owns the script, so a failure in a later record frees it through
    // Script_Reset.
    Script_Table.scripts[slot] = script;
    Code_ForgetPreparedCalls();
    if (source != nullptr) script->sourceText = String_Duplicate(source);
    if (name != nullptr) Script_Table.names[slot] = String_Duplicate(name);
    return true;
}

} // namespace

// ================================================================ scripts

// Not cleared: the constructor gives every field its value.
void* CScript::operator new(size_t bytes) noexcept
{
    // Because the operator is noexcept, a null block makes the new expression give null without
    // running the constructor; LoadScriptRecord tests for that.
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, false);
}

void CScript::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

// The name pointer is kept as it is and handed out by Script_GetName, so the data image must
// outlive the script. Script_Find compares the table's own copies instead.
CScript::CScript(const char* scriptName, int32_t index)
    : code(nullptr), compiled(nullptr), codeIndex(index), sourceText(nullptr), name(scriptName), extra(0)
{
}

CScript::~CScript()
{
    // The compiled pointer is left alone: it points into the function table, which the script does
    // not own.
    delete code;
    MemoryManager_Free(sourceText);
}

bool CScript::Compile(char* reason, size_t capacity)
{
    // Tested before anything changes, so a refused index leaves an earlier binding as it was.
    if (!CodeIndexUsable(codeIndex, reason, capacity)) return false;
    if (IsCompiledGame()) {
        // The code member stays null here, and that is how RunScript knows to take the compiled
        // route.
        compiled = &Code_CompiledFunctions.entries[codeIndex];
        return true;
    }
    // Compiling again replaces the body. Prepared calls may still hold the old one until
    // Code_ForgetPreparedCalls below, so no script may run in between.
    delete code;
    code = new CCode(codeIndex, 0);
    // Calls that kept the script's old code find the new one.
    Code_ForgetPreparedCalls();
    if (code != nullptr) return true;
    snprintf(reason, capacity, "No memory is left.");
    return false;
}

// ================================================================= table

CScript* Script_Data(int32_t index)
{
    // Null stands for both an empty slot and an index out of range, so the queries built on this
    // take any integer.
    if (index < 0 || index >= Script_Table.count) return nullptr;
    return Script_Table.scripts[index];
}

int32_t Script_Count()
{
    return Script_Table.count;
}

bool Script_Exists(int32_t index)
{
    return Script_Data(index) != nullptr;
}

const char* Script_GetName(int32_t index)
{
    const CScript* script = Script_Data(index);
    return script != nullptr && script->name != nullptr ? script->name : kUndefinedName;
}

int32_t Script_Find(const char* name)
{
    if (name == nullptr || Script_Table.names == nullptr) return -1;
    // If slots 1 and 4 hold the same name, the answer is 4. Empty and nameless slots have a null
    // name and are passed over.
    for (int32_t i = Script_Table.count - 1; i >= 0; --i) {
        const char* slotName = Script_Table.names[i];
        if (slotName != nullptr && strcmp(slotName, name) == 0) return i;
    }
    return -1;
}

CScript* Script_FindByCodeIndex(int32_t codeIndex)
{
    for (int32_t i = 0; i < Script_Table.count; ++i) {
        CScript* script = Script_Table.scripts[i];
        if (script == nullptr) continue;
        // A script not yet bound has neither pointer and never matches, even when its stored
        // codeIndex is equal; before Script_Prepare nothing is found.
        if (script->code != nullptr ? script->code->codeIndex == codeIndex
                                    : script->compiled != nullptr && script->codeIndex == codeIndex)
            return script;
    }
    return nullptr;
}

void Script_Reset()
{
    for (int32_t i = 0; i < Script_Table.count; ++i) {
        delete Script_Table.scripts[i];
        MemoryManager_Free(Script_Table.names[i]);
    }
    MemoryManager_Free(Script_Table.scripts);
    MemoryManager_Free(Script_Table.names);
    Script_Table = SScriptTable{nullptr, nullptr, 0};
    // The bodies just deleted may still be held by prepared calls, which must look their scripts
    // up anew.
    Code_ForgetPreparedCalls();
}

// =============================================================== loading

bool Script_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    // Loading again replaces the old table, and the early returns below leave an empty one.
    Script_Reset();
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk body(&image, chunk, size);
    const uint32_t count = body.CountedTable(0, 4);
    // Checked before the count is used to size the two arrays.
    if (image.Failed()) return image.Report("script chunk");
    if (count == 0) return true;
    // Both arrays are asked for cleared, because a slot whose record offset is 0 is never written
    // and must read as null.
    Script_Table.scripts =
        static_cast<CScript**>(MemoryManager_Alloc(uint64_t(count) * sizeof(CScript*), __FILE__, __LINE__, true));
    Script_Table.names =
        static_cast<char**>(MemoryManager_Alloc(uint64_t(count) * sizeof(char*), __FILE__, __LINE__, true));
    Script_Table.count = int32_t(count);
    if (Script_Table.scripts == nullptr || Script_Table.names == nullptr) {
        Script_Reset();
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The offsets follow the 4-byte count: slot 0 is read at byte 4, slot 3 at byte 16. An
        // offset of 0 leaves its slot empty, so later scripts keep their numbers.
        const uint32_t record = body.U32(4 + 4 * i);
        if (record != 0 && !LoadScriptRecord(image, record, int32_t(i))) break;
    }
    if (!image.Failed()) return true;
    // A bad record may turn up after earlier slots were filled; the whole table is dropped so that
    // callers never see part of one.
    Script_Reset();
    return image.Report("script chunk");
}

bool Script_Prepare()
{
    // Every script is bound before any code runs, because the initialisation code and the
    // top-level bodies may call scripts in any slot.
    for (int32_t i = 0; i < Script_Table.count; ++i) {
        CScript* script = Script_Table.scripts[i];
        char reason[kReasonSize];
        if (script == nullptr || script->Compile(reason, sizeof reason)) continue;
        char where[kReasonSize];
        snprintf(where, sizeof where, "Script: %s", Script_GetName(i));
        ShowCompilationError(where, reason);
        return false;
    }
    if (!RunGlobalInit()) return false;
    if (!GC_Enabled) return true;
    // A runner waiting for a debugger runs no script before it is resumed.
    while (VM_DebugHooks.waiting()) VM_DebugHooks.update();
    RunTopLevelScripts();
    return true;
}

bool Script_Perform(int32_t n, CInstance* self, CInstance* other, int32_t argc, ScriptValue* result,
                    ArrayRow* arguments)
{
    const CScript* script = Script_Data(n);
    if (script == nullptr) return false;
    ScriptValue* values = arguments != nullptr ? arguments->elements : nullptr;
    // The count is held to the array's length: argc 5 with 3 elements passes 3, a negative argc
    // passes none.
    const int32_t count = values == nullptr || argc < 0 ? 0 : (argc < arguments->length ? argc : arguments->length);
    // Cleared first, or an error left by an earlier run would be taken for a failure of this one.
    Code_ErrorPending = false;
    bool ran = RunScript(script, self, other, count, result, values);
    // Done whether or not the run succeeded. Only the values passed are cleared: with argc 2 of 5
    // elements, the last three keep theirs.
    for (int32_t i = 0; i < count; ++i) values[i] = ScriptValue();
    // A run can also answer false with no error pending, as when the pointer block cannot be had;
    // the last error text then stays as it was.
    if (Code_ErrorPending) {
        KeepFailure(n);
        ran = false;
    }
    return ran;
}

void Script_RegisterAssetKind()
{
    // The registered functions read Script_Table when called, so the registration stays good when
    // the table is reloaded.
    Asset_RegisterKind(ASSET_SCRIPT, SAssetKind{Script_Count, Script_Exists, Script_GetName, Script_Find});
}

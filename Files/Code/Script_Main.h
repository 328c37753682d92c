// Scripts: the named, numbered pieces of game code that other code calls by
// number (call id 100000 + index) and finds by name.
//
// The table is filled from the data file's script chunk "SCPT":
//   u32 count, count u32 offsets to script records (0: an empty slot);
//   a record: u32 name (string offset, 0 for none), u32 code index (in a
//   game without any code: the offset of the script's source text).
// Script_Prepare binds every script to its code: in a compiled game to the
// compiled function table's entry of its code index, otherwise to a code
// entry (CCode) made from the code chunk. A code index outside the table
// it names is refused, and the game's preparation fails with "Failed to
// compile the scripts.".
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class CCode;
class CInstance;
struct ArrayRow;
struct SCompiledFunction;
struct ScriptValue;

// A compiled script unit: (self, other, result, argument count, pointers to
// the argument values, which it only reads). It sets the result to the real
// 0 on entry, leaves its return value there and answers the result. The
// function table keeps scripts as their entry's plain function type; the
// script call casts back to this form.
typedef ScriptValue* (*TCompiledScriptFunction)(CInstance* self, CInstance* other, ScriptValue* result,
                                                int32_t argumentCount, ScriptValue** arguments);

class CScript {
public:
    // A script of the name (not owned: it lies in the data image) and code
    // index, bound to nothing yet.
    CScript(const char* scriptName, int32_t index);
    // Deletes the code body and the source text.
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Binds the script to its code (see the file comment). False, with the
    // reason in `reason` (at most `capacity` bytes), when the code index
    // names no function of the compiled table or no entry of the code
    // chunk, or there is no code at all.
    bool Compile(char* reason, size_t capacity);

    // The code body; null in a compiled game.
    CCode* GetCode() const { return code; }

    // Owned; games running code entries. Whoever re-points it raises
    // Code_PreparedCallEpoch (Code_ForgetPreparedCalls), as Compile does:
    // script calls keep the entry they entered until the epoch rises.
    CCode* code;
    const SCompiledFunction* compiled;   // compiled games: the function table's entry
    int32_t codeIndex;
    char* sourceText;                    // owned copy; games without any code
    const char* name;                    // null for none
    uint32_t extra;
};

// Script index n is slot n. A slot may be empty (null script, null name).
// names holds owned copies of the scripts' names.
struct SScriptTable {
    CScript** scripts;
    char** names;
    int32_t count;
};

extern SScriptTable Script_Table;

// The script of an index, null when the slot is empty or the index lies
// outside the table.
CScript* Script_Data(int32_t index);
int32_t Script_Count();
bool Script_Exists(int32_t index);
// The script's name; "<undefined>" for an empty slot, a script without a
// name, or an index outside the table.
const char* Script_GetName(int32_t index);

// Index of the script with exactly that name, searching from the last slot
// to the first (the last of equal names wins); -1 for none or a null name.
int32_t Script_Find(const char* name);

// The first script whose code body was made for the code index, or that a
// compiled game bound to the compiled unit of that index; null for none.
CScript* Script_FindByCodeIndex(int32_t codeIndex);

// Deletes every script and frees the table with its name copies (before
// the chunks are read, and at shutdown).
void Script_Reset();

// "SCPT" (chunk data, size, start of file): builds the table. False, with
// the table empty, when the chunk or a record, name or source text does
// not lie inside the file.
bool Script_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// Binds every script in slot order; the first failure is shown as a fatal
// error "COMPILATION ERROR in Script: %s\n%s" (name, reason) and answers
// false. Then runs the global initialisation code (Runner_GlobalInit) with
// the global object as self and other; a code index there outside the code
// is refused the same way. In a game without any code that list names
// nothing that can run and is passed over. With the collector on
// (GC_Enabled), every script whose body is a top-level body then runs once
// with the global object as self and other and no arguments.
bool Script_Prepare();

// Runs script n for self and other into result with the first argc values
// of `arguments` (null: none). A body bound to a compiled function, or one
// without bytecode, runs nothing and succeeds; a compiled game's script
// calls its compiled function. Afterwards every argument value passed is
// released and left undefined: the caller's values are consumed. False
// for an index that names no script, and when the body failed (left a code
// error pending), whose last error text then becomes "In script
// <name>:\n<message>".
bool Script_Perform(int32_t n, CInstance* self, CInstance* other, int32_t argc, ScriptValue* result,
                    ArrayRow* arguments);

// Registers the script queries as an asset kind of the script runtime
// (Code/Code_Assets.h); start-up and the test reset call it.
void Script_RegisterAssetKind();

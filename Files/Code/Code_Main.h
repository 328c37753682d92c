// Code entries: every piece of game logic the runner executes (an object's
// event, a timeline moment, a script, instance and room creation code, the
// global initialisation code) is a CCode made from a code index of the
// data file.
//
// In this runner each entry is bound to the compiled function of the same
// index in the compiled code's function table and runs it. An entry can
// also carry a bytecode body for the interpreter, which is used only when
// an entry has no compiled function; this runner has no interpreter, so
// such an entry reports that it cannot run.
//
// Live entries with a code index are kept in one list (newest first); the
// code table is a separate array of entries whose places rooms store for
// instance and room creation code. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

class CInstance;
class VMBuffer;
struct ScriptValue;

// The function of an object event, a timeline moment or creation code.
// Scripts have the five-argument form of the script call, which casts the
// entry to it.
typedef void (*TCompiledCodeFunction)(CInstance* self, CInstance* other);

// One entry of the compiled code's function table: the unit's name
// ("lcl_Script_device_touch" and the like) and its function. 16 bytes, as
// the compiled code lays the table out.
struct SCompiledFunction {
    const char* unitName;
    TCompiledCodeFunction function;
};

// The compiled code's function table, one entry per code index; bound at
// load from the compiled code's link record. Empty until then.
struct SCompiledFunctionTable {
    const SCompiledFunction* entries;
    int32_t count;
};

extern SCompiledFunctionTable Code_CompiledFunctions;

// Stored kinds that Code_Execute runs (the kind given at creation plus 1).
constexpr int32_t kCodeKindEvent = 1;
constexpr int32_t kCodeKindScript = 2;

class CCode {
public:
    // An entry for the code index, of stored kind `kind` + 1. A code index
    // inside the compiled function table binds the entry to its function
    // and takes the unit's name; any other index gives an empty entry (no
    // name, no function, no bytecode). An index of 0 or more also puts the
    // entry at the front of the list of entries.
    CCode(int32_t codeIndex, int32_t kind);
    // Unless unlisted, the entry leaves the list of entries.
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;
    // Destroys the entry; its memory goes back to the manager unless it
    // was made inside a block of its owner's (inBlock), whose owner frees
    // the block.
    static void operator delete(CCode* code, std::destroying_delete_t) noexcept;

    CCode* next;  // the list of entries, newest first
    int32_t kind;
    uint8_t ready;
    uint8_t inBlock;  // set by an owner that made the entry in its own block
    const char* source;  // "" for compiled entries
    uint64_t state[9];
    // The bytecode body and its debug line table; null for compiled
    // entries, and nothing in this runner makes them yet.
    VMBuffer* bytecode;
    VMBuffer* debugLines;
    const char* sourceForErrors;  // the same text; the error report reads it
    const char* name;             // the unit name, not owned; null for an empty entry
    int32_t codeIndex;
    // Code_PreparedCallEpoch when a script call last found the entry ready
    // to enter as it stands (Code_NotePreparedCall); any other value makes
    // the next call check the entry whole.
    uint32_t preparedCallEpoch;
    const SCompiledFunction* compiledFunction;  // null for an empty entry
    uint8_t unlisted;  // set: destruction leaves the list alone
    int32_t startOffset;
    // The instruction index of startOffset in the pre-decoded bytecode, as
    // the last script call that checked the entry found it
    // (Code_NotePreparedCall).
    int32_t startIndex;
    int32_t locals;
    int32_t arguments;  // low 13 bits of the argument word
    int32_t flags;      // top 3 bits of the argument word
};

// What a script call checks before it enters an entry's bytecode at once
// (bytecode whose pre-decoding and verification are done from the entry's
// start, no compiled function, no call trace) is remembered on the entry
// as this epoch. Raising it forgets every entry's: each run of bytecode
// raises it when it starts, so an entry changed between runs is checked
// again, and so does a preparation that moves a buffer's prepared start.
// Script calls by a constant id keep the entry they entered under it
// (VM_CallCacheAt), so it also rises whenever the script table or a
// script's code changes (Script_Main) and when an entry is destroyed.
// Never 0, which no entry is marked with.
extern uint32_t Code_PreparedCallEpoch;

// Keeps the instruction index of the entry's start, which a call of the
// entry then starts from, and remembers that the entry may be entered at
// once until the epoch rises. Entries outside the list of entries and
// entries without a name are never marked, so that a call entering a
// marked entry takes its name as it is.
inline void Code_NotePreparedCall(CCode* code, int32_t startIndex)
{
    code->startIndex = startIndex;
    if (code->codeIndex >= 0 && code->unlisted == 0 && code->name != nullptr)
        code->preparedCallEpoch = Code_PreparedCallEpoch;
}

// Whether the entry is one of the list of entries, whose code the epoch's
// restart reaches (Code_ForgetPreparedCalls).
inline bool Code_IsListed(const CCode* code)
{
    return code->codeIndex >= 0 && code->unlisted == 0;
}

// Whether a script call found the entry ready since the epoch last rose.
inline bool Code_PreparedForCall(const CCode* code)
{
    return code->preparedCallEpoch == Code_PreparedCallEpoch;
}

// Raises the epoch; when it runs out, every listed entry and the call
// caches of its code are cleared and it starts again at 1.
void Code_ForgetPreparedCalls();

// The list of live entries with a code index.
struct SCodeList {
    CCode* head;
    int32_t count;
};

extern SCodeList Code_List;

// Entries whose places rooms store. A place may hold null (code index -1).
// Invariant: 0 <= count <= capacity.
struct SCodeTable {
    CCode** entries;
    int32_t count;
    int32_t capacity;
};

extern SCodeTable Code_Table;

// Appends a new entry for the code index (a null place for -1) and answers
// its place. A full table grows, the first time to the compiled function
// count, then to (capacity * 3 + 1) / 2. -1, with nothing appended and no
// entry made, when the table cannot grow: the caller's preparation fails.
int32_t Code_CreateEntry(int32_t codeIndex, int32_t kind);

// The entry at a place of the table, null outside it.
CCode* Code_GetEntry(int32_t index);

// Deletes every entry of the table and frees it.
void Code_FreeTable();

// The compiled function Code_Execute calls for the entry: null for a null
// or empty entry, one of another kind, one bound to an empty table slot and
// one with only a bytecode body. A caller that runs it straight clears
// Code_ErrorPending first, as Code_Execute does.
inline TCompiledCodeFunction Code_CompiledFunctionOf(const CCode* code)
{
    if (code == nullptr || code->compiledFunction == nullptr) return nullptr;
    if (code->kind != kCodeKindEvent && code->kind != kCodeKindScript) return nullptr;
    return code->compiledFunction->function;
}

// Runs the entry for self and other. Entries of stored kind 1 or 2 call
// their compiled function with (self, other); the result is left as it
// is. An entry of another kind, an empty entry and a null entry run
// nothing. True unless the entry has only a bytecode body, which this
// runner cannot run: that is reported as a fatal runtime error, marks the
// code error pending and answers false. Clears the pending code error
// first. A bytecode body runs with the argc values of `arguments` as its
// current arguments (script calls; none for events).
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, ScriptValue* result, int32_t argc = 0,
                  ScriptValue* arguments = nullptr);

// The memory manager's allocate (not cleared), reallocate and free for
// this module; compiled game code frees its blocks through Code_Free.
void* Code_Alloc(size_t size);
void* Code_Realloc(void* block, size_t size);
void Code_Free(void* block);

// The actions' relative flag (built-in variable argument_relative).
// Performing an event clears it for the duration of the event's code.
extern bool ActionRelative;

bool Code_GetArgumentRelative();
// The flag becomes whether the value is 1.
void Code_SetArgumentRelative(int32_t value);

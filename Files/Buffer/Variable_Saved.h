// Variables outside the slot access of Variable.h: the global section of a
// saved game, the debug text of a value, and CVariableList, a small hashed
// container of variables keyed by id or name with its own node pool and
// save format.
//
// Everything read back from a save is checked against the bytes left
// before anything is made from it; a stored value only ever becomes a
// plain data kind (ScriptValue_Deserialise). Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

class IBuffer;
class tagIConsole;

// A stored value of a variable: as ScriptValue_Deserialise, except that a
// variable saved without a value (unset) comes back without one rather
// than as undefined.
bool Variable_ReadStoredValue(IBuffer* buffer, ScriptValue* value);

// ---------------------------------------------------------- saved globals ---
// The global section, every number a little-endian s32:
//   N, then N values (ScriptValue_Serialise) from GlobalObject's slots 0 to
//   N - 1, where N is the game's global-variable count;
//   M, then M truth words, one per GlobalVarFlags byte.

// The section read but not yet applied: reading may fail part way without
// the running game seeing any of it.
struct SSavedGlobals {
    int32_t count;
    ScriptValue* values;  // count values, memory-manager block; null while count is 0
    int32_t flagCount;
    uint8_t* flags;       // flagCount bytes, memory-manager block; null while flagCount is 0
};

// Why a global section was or was not read. A save whose N is not the
// game's count was made by another build of the game ("Save game format
// has changed"): a save to refuse like any other, never a reason to stop
// the running game.
enum class ESavedGlobalsRead { Read, FormatChanged, Damaged };

// False when a write did not fit the buffer.
bool Variable_SaveGlobals(IBuffer* buffer);
// Reads the section into `saved`. Anything but Read (a count other than
// the game's, a count beyond the bytes left, a value that cannot be read)
// leaves `saved` empty and reports nothing: the caller tells the player.
ESavedGlobalsRead Variable_ReadGlobals(IBuffer* buffer, SSavedGlobals* saved);
// Moves the values into GlobalObject's slots and the marks into
// GlobalVarFlags; `saved` ends empty.
void Variable_ApplyGlobals(SSavedGlobals* saved);
// Releases what `saved` holds; it ends empty.
void Variable_FreeSavedGlobals(SSavedGlobals* saved);
// Read and apply in one; false, with nothing applied, when the read fails.
bool Variable_LoadGlobals(IBuffer* buffer);

// ------------------------------------------------------- value debug text ---

// Writes the value's debug text through the console: reals as "%d" when
// integral, else "%f"; strings quoted; arrays at most 30 rows of at most 30
// elements each, " ... " marking what is cut.
void Variable_PrintValue(tagIConsole* console, const ScriptValue* value);

// ---------------------------------------------------------- variable list ---

class CVariableListNode {
public:
    CVariableListNode* next;     // next node of the same bucket
    CVariableListNode* nextAll;  // next node of the list's all chain; the pool's link
    ScriptValue key;   // an id (int32), a name (string) or any value
    ScriptValue value;
    int32_t hash;      // the id, the name's CRC-32 or the value's hash
};

// Nodes come from one global pool: a released node keeps its memory, with
// key and value released to undefined, and is handed out again.
class CVariableList {
public:
    CVariableList() = default;
    virtual ~CVariableList();
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    static constexpr int32_t kBucketCount = 4;

    // New, unlinked nodes (value the real 0 unless given).
    static CVariableListNode* NewById(int32_t id);
    static CVariableListNode* NewByName(const char* name);
    static CVariableListNode* NewByValueKey(const ScriptValue* key);
    static CVariableListNode* NewByKeyAndValue(const ScriptValue* key, const ScriptValue* value);
    static CVariableListNode* NewCopy(const CVariableListNode* other);

    // Pushes the node on the front of its bucket and of the all chain.
    void Link(CVariableListNode* node);
    CVariableListNode* FindById(int32_t id) const;
    CVariableListNode* FindByName(const char* name) const;
    CVariableListNode* FindByValue(const ScriptValue* value) const;
    // Assigns into the id's node (made and linked when missing) with the
    // array index.
    void SetById(int32_t id, int32_t arrayIndex, const ScriptValue* value);
    // The element read of the id's node; false, with out the real 0, when
    // there is none.
    bool GetById(int32_t id, int32_t arrayIndex, ScriptValue* out) const;
    CVariableListNode* FindOrAddById(int32_t id);
    // Unlinks the node from its bucket and the all chain, counts it out
    // and releases it to the pool. A node of another list is left alone.
    void Remove(CVariableListNode* node);
    // Releases every node; the list ends empty.
    void Clear();
    // Clears this list, then links a copy of each of the other's nodes.
    void Assign(const CVariableList& other);
    // s32 count, then per node (bucket 0 to 3, each chain from its head)
    // the variable's name and its value. False when a write did not fit.
    bool Save(IBuffer* buffer) const;
    // Clears the list and reads what Save wrote. Names the game does not
    // know are reported and their values skipped. False when the count
    // exceeds the bytes left or an entry cannot be read; the entries read
    // so far stay.
    bool Load(IBuffer* buffer);
    void Print(tagIConsole* console) const;
    // Every node in exactly one bucket chain and on the all chain, count
    // equal to both.
    bool Validate() const;

    int32_t Count() const { return m_count; }

    // Nodes waiting in the pool (tests).
    static int32_t PoolCount();
    // Frees the pool's nodes (shutdown).
    static void FreePool();

private:
    CVariableListNode* m_buckets[kBucketCount] = {nullptr, nullptr, nullptr, nullptr};
    CVariableListNode* m_all = nullptr;
    int32_t m_count = 0;
};

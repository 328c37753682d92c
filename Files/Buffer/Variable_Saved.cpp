/*
 * Saves and restores the global variables with their flags and hashed lists of variables, and
 * prints values as debug text. Globals are read whole into a holding record and put in place only
 * once every field was read, so a failed read changes no live global. A list links each node
 * twice, into a hash bucket for lookup and into a chain of all its nodes for clearing. Nodes come
 * from one pool shared by all lists, through TakeNode, and go back to it through ReleaseNode.
 * Nothing locks that pool.
 */
#include "Buffer/Variable_Saved.h"

#include <cmath>
#include <cstring>

#include "Base/Array.h"
#include "Base/ZQObjectBase.h"
#include "Buffer/IBuffer.h"
#include "Buffer/SaveFields.h"
#include "Buffer/ScriptValue_Serialise.h"
#include "Code/Code_Load.h"
#include "Code/Code_Variable.h"
#include "Platform/CRC32.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Variable/Variable.h"

namespace {

// The smallest serialised value is its kind word alone.
constexpr int32_t kMinValueBytes = 4;
// Rows, and elements of a row, that the debug text prints before " ... ".
constexpr int32_t kPrintLimit = 30;
// Two numbers closer than this are one key, as the data structures compare.
constexpr double kKeyPrecision = 0.0000001;

// ------------------------------------------------------------ globals ---

int32_t GameGlobalCount()
{
    // A negative count is taken as zero, so it can be compared with a saved count, which
    // Run_ReadCount never lets be negative.
    return Code_GlobalVariableCount > 0 ? Code_GlobalVariableCount : 0;
}

// Constructs every element before any is read into, because Variable_FreeSavedGlobals destroys all
// count of them, including those a damaged read never reached.
ScriptValue* AllocValues(int32_t count)
{
    auto* values = static_cast<ScriptValue*>(
        MemoryManager_Alloc(uint64_t(count) * sizeof(ScriptValue), __FILE__, __LINE__, true));
    if (values != nullptr)
        for (int32_t i = 0; i < count; ++i) new (&values[i]) ScriptValue();
    return values;
}

// Fills the count and values of the holding record. When a value in the middle is damaged, both
// stay set so that Variable_ReadGlobals can free them.
ESavedGlobalsRead ReadGlobalValues(IBuffer* buffer, SSavedGlobals* saved)
{
    if (!Run_ReadCount(buffer, kMinValueBytes, &saved->count)) return ESavedGlobalsRead::Damaged;
    if (saved->count != GameGlobalCount()) {
        // No values are allocated yet, and freeing walks count of them, so the count must go back
        // to zero before returning.
        saved->count = 0;
        return ESavedGlobalsRead::FormatChanged;
    }
    if (saved->count == 0) return ESavedGlobalsRead::Read;
    saved->values = AllocValues(saved->count);
    if (saved->values == nullptr) {
        saved->count = 0;
        return ESavedGlobalsRead::Damaged;
    }
    for (int32_t i = 0; i < saved->count; ++i)
        if (!Variable_ReadStoredValue(buffer, &saved->values[i])) return ESavedGlobalsRead::Damaged;
    return ESavedGlobalsRead::Read;
}

// Reads the flags that follow the values. Each takes four bytes in the buffer but one in memory; a
// count of zero leaves the pointer null.
bool ReadGlobalFlags(IBuffer* buffer, SSavedGlobals* saved)
{
    int32_t count;
    if (!Run_ReadCount(buffer, 4, &count)) return false;
    if (count == 0) return true;
    saved->flags = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(count), __FILE__, __LINE__, true));
    if (saved->flags == nullptr) return false;
    saved->flagCount = count;
    for (int32_t i = 0; i < count; ++i) {
        bool marked;
        if (!Run_ReadFlag(buffer, &marked)) return false;
        saved->flags[i] = marked ? 1 : 0;
    }
    return true;
}

// ----------------------------------------------------------- debug text ---

void PrintArray(tagIConsole* console, const RefCountedArray* record)
{
    console->Output("{ ");
    const int32_t rows = record != nullptr ? record->rowCount : 0;
    // Stops after kPrintLimit rows: an array of 40 rows shows the first 30, and the test after the
    // loop adds the dots.
    for (int32_t r = 0; r < rows && r < kPrintLimit; ++r) {
        const ArrayRow& row = record->rows[r];
        console->Output("{ ");
        for (int32_t c = 0; c < row.length && c < kPrintLimit; ++c) {
            if (c > 0) console->Output(" ,");
            // Goes back through Variable_PrintValue, so an array held in an element is printed in
            // this same nested form.
            Variable_PrintValue(console, &row.elements[c]);
        }
        if (row.length > kPrintLimit) console->Output(" ... ");
        console->Output("},  ");
    }
    if (rows > kPrintLimit) console->Output(" ... ");
    console->Output(" }");
}

// Whole numbers print without a fraction: 3.0 gives 3, while 2.5 gives 2.500000. A NaN equals
// nothing, itself included, and so takes the second form.
void PrintReal(tagIConsole* console, double real)
{
    if (real == std::nearbyint(real))
        console->Output("%d", Real_TruncateToInt32(real));
    else
        console->Output("%f", real);
}

// ------------------------------------------------------------ node pool ---

CVariableListNode* s_pool = nullptr;
int32_t s_poolCount = 0;

// Hands out a node that is in no list, with its value set to real zero and its hash to 0. The
// caller must set the key and hash, then pass it to Link. Null when the pool is empty and no
// memory can be had.
CVariableListNode* TakeNode()
{
    CVariableListNode* node = s_pool;
    if (node != nullptr) {
        s_pool = node->nextAll;
        --s_poolCount;
    } else {
        node = static_cast<CVariableListNode*>(
            MemoryManager_Alloc(sizeof(CVariableListNode), __FILE__, __LINE__, true));
        if (node == nullptr) return nullptr;
        // Only a new block needs constructing; a pooled node still holds constructed values, which
        // FreePool alone destroys.
        new (&node->key) ScriptValue();
        new (&node->value) ScriptValue();
    }
    node->next = nullptr;
    node->nextAll = nullptr;
    node->value = ScriptValue::FromReal(0.0);
    node->hash = 0;
    return node;
}

// The node must already be out of its bucket, or the whole list about to be dropped, because both
// of its links are overwritten here.
void ReleaseNode(CVariableListNode* node)
{
    // Emptying the key and value now lets go of any string or array at once, not when the node is
    // next taken.
    node->key = ScriptValue();
    node->value = ScriptValue();
    node->next = nullptr;
    node->nextAll = s_pool;
    s_pool = node;
    ++s_poolCount;
}

// If either key is a string, both must yield text and the texts must match. Otherwise the kinds
// must be the same, so int32 5 and number 5.0 are different keys. Numbers 1.0 and 1.00000005 count
// as one key here.
bool KeysEqual(const ScriptValue* a, const ScriptValue* b)
{
    const uint32_t kind = a->Kind();
    if (kind == KIND_STRING || b->Kind() == KIND_STRING) {
        const char* ta = ScriptValue_GetText(a);
        const char* tb = ScriptValue_GetText(b);
        return ta != nullptr && tb != nullptr && strcmp(ta, tb) == 0;
    }
    if (kind != b->Kind()) return false;
    if (kind == KIND_NUMBER || kind == KIND_BOOL) return std::fabs(a->real - b->real) <= kKeyPrecision;
    if (kind == KIND_INT32) return a->i32 == b->i32;
    return a->i64 == b->i64;
}

const char* InstanceVariableName(int32_t id)
{
    return Code_Variable_GetName(kVariableScopeInstance, id);
}

}  // namespace

// --------------------------------------------------------- saved globals ---

bool Variable_ReadStoredValue(IBuffer* buffer, ScriptValue* value)
{
    uint32_t kind;
    // Looks at the kind word without moving the position. An unset value is its kind word alone,
    // so skipping four bytes passes all of it; ScriptValue_Deserialise would turn it into
    // undefined.
    if (Run_SaveBytesLeft(buffer) >= 4 && (memcpy(&kind, buffer->data + buffer->position, 4), kind == KIND_UNSET)) {
        buffer->Seek(BUFFER_SEEK_RELATIVE, 4);
        *value = ScriptValue::Unset();
        return true;
    }
    return ScriptValue_Deserialise(value, buffer);
}

// Writes the value count, the values, the flag count and the flags, in the order
// Variable_ReadGlobals expects. The first failed write stops the rest.
bool Variable_SaveGlobals(IBuffer* buffer)
{
    const int32_t count = GameGlobalCount();
    bool ok = Run_WriteS32(buffer, count);
    const ScriptValue none;
    for (int32_t i = 0; i < count && ok; ++i) {
        // A global without a cell is still written, as a default value, so that the number of
        // values matches the count already written.
        const ScriptValue* cell = GlobalObject != nullptr ? Variable_GetSlotCell(GlobalObject, i) : nullptr;
        ok = ScriptValue_Serialise(cell != nullptr ? cell : &none, buffer);
    }
    ok = ok && Run_WriteS32(buffer, GlobalVarFlags.count);
    for (int32_t i = 0; i < GlobalVarFlags.count && ok; ++i) ok = Run_WriteS32(buffer, GlobalVarFlags.flags[i] != 0 ? 1 : 0);
    return ok;
}

// The holding record is overwritten without being freed, so it must not own anything on entry. On
// any result but Read it comes back empty; on Read the caller must apply it or free it.
ESavedGlobalsRead Variable_ReadGlobals(IBuffer* buffer, SSavedGlobals* saved)
{
    *saved = SSavedGlobals{0, nullptr, 0, nullptr};
    ESavedGlobalsRead result = ReadGlobalValues(buffer, saved);
    // The flags lie after the values in the buffer, so they can be read only once all the values
    // were.
    if (result == ESavedGlobalsRead::Read && !ReadGlobalFlags(buffer, saved)) result = ESavedGlobalsRead::Damaged;
    if (result != ESavedGlobalsRead::Read) Variable_FreeSavedGlobals(saved);
    return result;
}

// Moves a read record into the live globals and leaves it empty. Without a global object the
// values are dropped, but the flags are still replaced.
void Variable_ApplyGlobals(SSavedGlobals* saved)
{
    for (int32_t i = 0; i < saved->count && GlobalObject != nullptr; ++i) {
        ScriptValue* cell = Variable_GetSlotCell(GlobalObject, i);
        if (cell != nullptr) cell->Assign(saved->values[i]);
    }
    Variable_FreeGlobalVarFlags();
    GlobalVarFlags = SGlobalVarFlags{saved->flagCount, saved->flags};
    // GlobalVarFlags owns the block now; left in place, the pointer would be freed below while
    // still in use.
    saved->flags = nullptr;
    saved->flagCount = 0;
    Variable_FreeSavedGlobals(saved);
}

void Variable_FreeSavedGlobals(SSavedGlobals* saved)
{
    for (int32_t i = 0; i < saved->count; ++i) saved->values[i].~ScriptValue();
    MemoryManager_Free(saved->values);
    MemoryManager_Free(saved->flags);
    *saved = SSavedGlobals{0, nullptr, 0, nullptr};
}

// Reading comes wholly before applying, so false means that the globals and their flags are as
// they were.
bool Variable_LoadGlobals(IBuffer* buffer)
{
    SSavedGlobals saved;
    if (Variable_ReadGlobals(buffer, &saved) != ESavedGlobalsRead::Read) return false;
    Variable_ApplyGlobals(&saved);
    return true;
}

// ------------------------------------------------------ value debug text ---

void Variable_PrintValue(tagIConsole* console, const ScriptValue* value)
{
    switch (value->Kind()) {
    case KIND_NUMBER: PrintReal(console, value->real); break;
    case KIND_STRING: console->Output("\"%s\"", ScriptValue_GetText(value) != nullptr ? ScriptValue_GetText(value) : ""); break;
    case KIND_ARRAY: PrintArray(console, value->arr); break;
    case KIND_PTR: console->Output("%p", value->ptr); break;
    case KIND_UNDEFINED: console->Output("undefined"); break;
    case KIND_OBJECT: console->Output("[[Object %p]]", static_cast<void*>(value->obj)); break;
    case KIND_INT32: console->Output("%d", value->i32); break;
    case KIND_INT64: console->Output("%ld", long(value->i64)); break;
    case KIND_BOOL: console->Output(value->real != 0.0 ? "true" : "false"); break;
    case KIND_ITERATOR: console->Output("iterator"); break;
    case KIND_UNSET: console->Output("unset"); break;
    default: console->Output("UNKNOWN TYPE!!!"); break;
    }
}

// ---------------------------------------------------------- variable list ---

CVariableList::~CVariableList()
{
    Clear();
}

// The id serves as its own hash, which is why FindById can pick the bucket straight from the id.
// As with the other New methods, the node is not in the list until Link is called.
CVariableListNode* CVariableList::NewById(int32_t id)
{
    CVariableListNode* node = TakeNode();
    if (node == nullptr) return nullptr;
    node->key = ScriptValue::FromInt32(id);
    node->hash = id;
    return node;
}

// The hash must be computed as in FindByName, or the node would not be found again. A null name is
// hashed as the empty text.
CVariableListNode* CVariableList::NewByName(const char* name)
{
    CVariableListNode* node = TakeNode();
    if (node == nullptr) return nullptr;
    ScriptValue_SetString(&node->key, name);
    node->hash = int32_t(CRC32_ComputeString(name != nullptr ? name : ""));
    return node;
}

CVariableListNode* CVariableList::NewByValueKey(const ScriptValue* key)
{
    CVariableListNode* node = TakeNode();
    if (node == nullptr) return nullptr;
    node->key = *key;
    node->hash = int32_t(ScriptValue_GetHash(key));
    return node;
}

CVariableListNode* CVariableList::NewByKeyAndValue(const ScriptValue* key, const ScriptValue* value)
{
    CVariableListNode* node = NewByValueKey(key);
    if (node != nullptr) node->value = *value;
    return node;
}

// Takes over the stored hash, which works for id, name and value keys alike without knowing how
// each was computed.
CVariableListNode* CVariableList::NewCopy(const CVariableListNode* other)
{
    CVariableListNode* node = TakeNode();
    if (node == nullptr) return nullptr;
    node->key = other->key;
    node->value = other->value;
    node->hash = other->hash;
    return node;
}

// Puts the node at the head of its bucket and of the chain of all nodes. It does not look for an
// equal key, so a caller that wants keys to be unique must search first. The mask gives an index
// in range for negative hashes too, where a remainder could be negative.
void CVariableList::Link(CVariableListNode* node)
{
    CVariableListNode*& bucket = m_buckets[node->hash & (kBucketCount - 1)];
    node->next = bucket;
    bucket = node;
    node->nextAll = m_all;
    m_all = node;
    ++m_count;
}

CVariableListNode* CVariableList::FindById(int32_t id) const
{
    for (CVariableListNode* node = m_buckets[id & (kBucketCount - 1)]; node != nullptr; node = node->next)
        if (node->key.Kind() == KIND_INT32 && node->key.i32 == id) return node;
    return nullptr;
}

CVariableListNode* CVariableList::FindByName(const char* name) const
{
    if (name == nullptr) return nullptr;
    const int32_t hash = int32_t(CRC32_ComputeString(name));
    for (CVariableListNode* node = m_buckets[hash & (kBucketCount - 1)]; node != nullptr; node = node->next) {
        const char* text = ScriptValue_GetText(&node->key);
        if (node->hash == hash && text != nullptr && strcmp(text, name) == 0) return node;
    }
    return nullptr;
}

// The hash is compared before the keys, so the tolerance in KeysEqual only matters between numbers
// whose hashes are equal.
CVariableListNode* CVariableList::FindByValue(const ScriptValue* value) const
{
    const int32_t hash = int32_t(ScriptValue_GetHash(value));
    for (CVariableListNode* node = m_buckets[hash & (kBucketCount - 1)]; node != nullptr; node = node->next)
        if (node->hash == hash && KeysEqual(&node->key, value)) return node;
    return nullptr;
}

CVariableListNode* CVariableList::FindOrAddById(int32_t id)
{
    CVariableListNode* node = FindById(id);
    if (node != nullptr) return node;
    node = NewById(id);
    if (node != nullptr) Link(node);
    return node;
}

// Creates the variable when it is missing. If no node can be had, the value is dropped without a
// report.
void CVariableList::SetById(int32_t id, int32_t arrayIndex, const ScriptValue* value)
{
    ArrayAccessError.flag = 0;
    CVariableListNode* node = FindOrAddById(id);
    if (node != nullptr) Array_AssignElement(&node->value, value, arrayIndex);
}

// A missing variable gives real zero and false, and is not created. The error state is cleared
// first, so what it shows afterwards does not come from an earlier access.
bool CVariableList::GetById(int32_t id, int32_t arrayIndex, ScriptValue* out) const
{
    ArrayAccessError.flag = 0;
    Variable_TargetNotFound = false;
    CVariableListNode* node = FindById(id);
    if (node == nullptr) {
        *out = ScriptValue::FromReal(0.0);
        return false;
    }
    return Array_GetElement(out, &node->value, arrayIndex);
}

// Unlinks the node from both chains before releasing it, walking pointers to links so that the
// head needs no special case.
void CVariableList::Remove(CVariableListNode* node)
{
    CVariableListNode** link = &m_buckets[node->hash & (kBucketCount - 1)];
    while (*link != nullptr && *link != node) link = &(*link)->next;
    // A node that is not in this list's bucket is left alone; the loop below has no end test and
    // relies on the node being present.
    if (*link == nullptr) return;
    *link = node->next;
    CVariableListNode** all = &m_all;
    while (*all != node) all = &(*all)->nextAll;
    *all = node->nextAll;
    --m_count;
    ReleaseNode(node);
}

void CVariableList::Clear()
{
    for (CVariableListNode* node = m_all; node != nullptr;) {
        // Must be read before the release, which points nextAll into the pool.
        CVariableListNode* following = node->nextAll;
        ReleaseNode(node);
        node = following;
    }
    for (CVariableListNode*& bucket : m_buckets) bucket = nullptr;
    m_all = nullptr;
    m_count = 0;
}

// Copying onto itself has to return early, since Clear would empty the source. Link adds at the
// head, so a bucket holding A then B is copied as B then A. Nodes that cannot be allocated are
// left out.
void CVariableList::Assign(const CVariableList& other)
{
    if (&other == this) return;
    Clear();
    for (CVariableListNode* chain : other.m_buckets) {
        for (const CVariableListNode* node = chain; node != nullptr; node = node->next) {
            CVariableListNode* copy = NewCopy(node);
            if (copy != nullptr) Link(copy);
        }
    }
}

// Writes each variable's name instead of its id, so that Load can find the right slot even when
// the ids have changed since.
bool CVariableList::Save(IBuffer* buffer) const
{
    bool ok = Run_WriteS32(buffer, m_count);
    for (CVariableListNode* chain : m_buckets) {
        for (const CVariableListNode* node = chain; node != nullptr && ok; node = node->next) {
            const int32_t id = node->key.Kind() == KIND_INT32 ? node->key.i32 : -1;
            ok = Run_WriteText(buffer, InstanceVariableName(id)) && ScriptValue_Serialise(&node->value, buffer);
        }
    }
    return ok;
}

// Replaces the list's contents. A failure part way returns false and keeps the variables linked so
// far.
bool CVariableList::Load(IBuffer* buffer)
{
    Clear();
    int32_t count;
    // The smallest record is an empty name, one byte, and a kind word, four: with 23 bytes left a
    // count above 4 is refused.
    if (!Run_ReadCount(buffer, 1 + kMinValueBytes, &count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        char* name = nullptr;
        if (!Run_ReadText(buffer, &name)) return false;
        const int32_t slot = Code_Variable_FindInstanceSlot(name);
        ScriptValue value;
        // The value is read even when the name is unknown, because that moves the position on to
        // the next record.
        const bool read = ScriptValue_Deserialise(&value, buffer);
        if (slot < 0) DebugConsole->Output("WARNING: Load game failed to find variable \"%s\"\n", name);
        MemoryManager_Free(name);
        if (!read) return false;
        if (slot < 0) continue;
        CVariableListNode* node = NewById(kVariableSlotIdBase + slot);
        if (node == nullptr) return false;
        node->value = value;
        Link(node);
    }
    return true;
}

void CVariableList::Print(tagIConsole* console) const
{
    for (CVariableListNode* chain : m_buckets) {
        for (const CVariableListNode* node = chain; node != nullptr; node = node->next) {
            if (node->key.Kind() == KIND_STRING) {
                const char* text = ScriptValue_GetText(&node->key);
                console->Output("%s = ", text != nullptr && text[0] != '\0' ? text : "NULL");
            } else {
                const int32_t id = node->key.Kind() == KIND_INT32 ? node->key.i32 : -1;
                console->Output("%s(%d) = ", InstanceVariableName(id), id);
            }
            Variable_PrintValue(console, &node->value);
            console->Output("\n");
        }
    }
}

// Checks that each node sits in the bucket its hash selects, and that the buckets and the chain of
// all nodes both hold m_count nodes.
bool CVariableList::Validate() const
{
    int32_t inBuckets = 0;
    for (int32_t b = 0; b < kBucketCount; ++b) {
        for (const CVariableListNode* node = m_buckets[b]; node != nullptr; node = node->next) {
            if ((node->hash & (kBucketCount - 1)) != b) return false;
            // Stopping once the count is passed also ends the walk when a damaged chain loops back
            // on itself.
            if (++inBuckets > m_count) return false;
        }
    }
    int32_t onChain = 0;
    for (const CVariableListNode* node = m_all; node != nullptr; node = node->nextAll)
        if (++onChain > m_count) return false;
    return inBuckets == m_count && onChain == m_count;
}

int32_t CVariableList::PoolCount()
{
    return s_poolCount;
}

// Frees only the nodes waiting in the pool; those linked in a list stay valid and return to the
// pool later.
void CVariableList::FreePool()
{
    while (s_pool != nullptr) {
        CVariableListNode* node = s_pool;
        s_pool = node->nextAll;
        node->key.~ScriptValue();
        node->value.~ScriptValue();
        MemoryManager_Free(node);
    }
    s_poolCount = 0;
}

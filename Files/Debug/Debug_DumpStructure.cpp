// The game's structure (command 2) and the debug file (command 21).
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "Buffer/IBuffer.h"
#include "Code/Code_Function.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Code/Event.h"
#include "Code/Script_Main.h"
#include "Code/VM_Buffer.h"
#include "Debug/Debug_Dump.h"
#include "Networking/Sockets/zqSocket.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Platform/Console.h"
#include "Platform/PlatformLayer.h"
#include "Room/Room.h"
#include "Room/Room_Main.h"
#include "Support/GameImage.h"
#include "Support/RunSwitches.h"
#include "TimeLine/TimeLine_Main.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

// Section tags: u32 values whose big-endian reading spells the tag.
constexpr uint32_t kTagVersion = 0x5645525F;    // VER_
constexpr uint32_t kTagCode = 0x434F4445;       // CODE
constexpr uint32_t kTagObjects = 0x4F424A5F;    // OBJ_
constexpr uint32_t kTagScripts = 0x53435254;    // SCRT
constexpr uint32_t kTagFunctions = 0x46554E43;  // FUNC
constexpr uint32_t kTagRoomCode = 0x43434F44;   // CCOD
constexpr uint32_t kTagTimeLines = 0x544D4C4E;  // TMLN
constexpr uint32_t kStructureVersion = 9;
constexpr int32_t kStructureCommand = 2;
// The bases keep the id ranges apart: slot 12 is 12 for a global, 100012 for an instance name and
// 200012 for a local.
constexpr int32_t kVariableIdBase = 100000;
constexpr int32_t kLocalIdBase = 200000;
constexpr uint32_t kNoCode = 0xFFFFFFFFu;

// An address used as an identifier, which lets the debugger match the same code between sections;
// 0 stands for no code or no buffer. Entries in one buffer share the id, which is why scripts also
// send it plus startOffset.
uint64_t CodeId(const CCode* code)
{
    const VMBuffer* buffer = code != nullptr ? code->bytecode : nullptr;
    return buffer != nullptr ? uint64_t(reinterpret_cast<uintptr_t>(buffer->words)) : 0;
}

// Has to be the last step of a reply, since Debug_EndReply fills in the length of what was
// written. A short send is reported on the console and not tried again.
void Send(zqSocket* connection, IBuffer* reply, const char* what)
{
    const int32_t size = Debug_EndReply(reply);
    DebugConsole->Output("%s: packet size %d\n", what, size);
    if (connection != nullptr && connection->Send(reply->data, size) < size)
        DebugConsole->Output("Debugger: the reply to the debugger was cut\n");
}

void WriteCodeSection(IBuffer* out)
{
    const int32_t countAt = Debug_ReserveCount(out);
    uint32_t count = 0;
    for (const CCode* code = Code_List.head; code != nullptr; code = code->next, ++count) {
        Debug_WriteU32(out, uint32_t(code->codeIndex));
        Debug_WriteString(out, code->name);
        const VMBuffer* buffer = code->bytecode;
        // An entry that starts inside its buffer (startOffset not 0) doesn't repeat the words. It
        // sends a lone 0, which reads as a byte block of length 0, so the layout is the same for
        // all entries.
        if (code->startOffset == 0 && buffer != nullptr && buffer->words != nullptr)
            Debug_WriteByteBlock(out, buffer->words, buffer->size);
        else
            Debug_WriteU32(out, 0);
    }
    Debug_FillCount(out, countAt, count);
    DebugConsole->Output("%d code buffers added (%d)\n", int32_t(count), out->position);
}

// Subtypes without an event or code are left out, so each entry carries its subtype number and the
// count can be lower than row.count.
void WriteEventRow(IBuffer* out, const SObjectEventRow& row)
{
    const int32_t countAt = Debug_ReserveCount(out);
    uint32_t count = 0;
    for (int32_t subtype = 0; subtype < row.count; ++subtype) {
        const CEvent* event = row.events[subtype];
        if (event == nullptr || event->code == nullptr) continue;
        Debug_WriteU32(out, uint32_t(subtype));
        Debug_WriteU32(out, uint32_t(event->code->codeIndex));
        Debug_WriteU64(out, CodeId(event->code));
        Debug_WriteString(out, event->code->name);
        ++count;
    }
    Debug_FillCount(out, countAt, count);
}

void WriteObjectSection(IBuffer* out)
{
    const int32_t countAt = Debug_ReserveCount(out);
    uint32_t count = 0;
    const int32_t limit = Object_WalkLimit();
    for (int32_t index = 0; index < limit; ++index) {
        const CObject* object = Object_Get(index);
        if (object == nullptr) continue;
        for (const int32_t word : {index, int32_t(object->flags), object->sprite, object->mask, object->depth,
                                   object->parent})
            Debug_WriteU32(out, uint32_t(word));
        Debug_WriteString(out, object->name);
        // Rows go out in array order, empty ones too, and without a row number, so the event type
        // follows from the row's place alone.
        for (const SObjectEventRow& row : object->events) WriteEventRow(out, row);
        ++count;
    }
    Debug_FillCount(out, countAt, count);
}

// Each index gets an entry, so the count can be written first without a reservation. A script
// without code sends -1 and leaves out both u64 fields; a reader must test the code index before
// reading on.
void WriteScriptSection(IBuffer* out)
{
    const int32_t count = Script_Count();
    Debug_WriteU32(out, uint32_t(count));
    for (int32_t index = 0; index < count; ++index) {
        const CScript* script = Script_Data(index);
        const CCode* code = script != nullptr ? script->code : nullptr;
        const int32_t codeIndex = code != nullptr ? code->codeIndex : -1;
        Debug_WriteU32(out, uint32_t(codeIndex));
        if (codeIndex >= 0) {
            Debug_WriteU64(out, CodeId(code));
            Debug_WriteU64(out, CodeId(code) + uint64_t(code->startOffset));
        }
        Debug_WriteString(out, Script_GetName(index));
    }
}

// Ids come from the slot, not from the running count: names in slots 0 and 2 with base 100000 get
// 100000 and 100002, and the count is 2.
void WriteNames(IBuffer* out, int32_t scope, int32_t idBase)
{
    const int32_t countAt = Debug_ReserveCount(out);
    uint32_t count = 0;
    const int32_t slots = Code_Variable_NameCount(scope);
    for (int32_t slot = 0; slot < slots; ++slot) {
        const char* name = Code_Variable_NameAt(scope, slot);
        if (name == nullptr) continue;
        Debug_WriteU32(out, uint32_t(slot + idBase));
        Debug_WriteString(out, name);
        ++count;
    }
    Debug_FillCount(out, countAt, count);
}

const char* InstanceCodeName(uint32_t i);

// The debug file's instance-name table: its address, its count, then each
// name; an entry of -4 (and one whose offset leads nowhere) is "<null>".
void WriteDebugNameTable(IBuffer* out)
{
    const SDebugFile& file = Runner_DebugFile;
    const bool present = file.image != nullptr && file.instanceNames != 0;
    Debug_WriteU64(out, present ? uint64_t(reinterpret_cast<uintptr_t>(file.image + file.instanceNames)) : 0);
    // Only the entries that lie whole inside the file.
    const uint32_t fits = present && file.instanceNames < file.size ? (file.size - file.instanceNames) / 4 : 0;
    // The smaller number wins. A 100-byte file with its table at 80 has room for 5 offsets of 4
    // bytes, whatever instanceNameCount says.
    const uint32_t count = std::min(present ? file.instanceNameCount : 0, fits);
    Debug_WriteU32(out, count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = InstanceCodeName(i);
        Debug_WriteString(out, name != nullptr ? name : "<null>");
    }
}

void WriteFunctionSection(IBuffer* out)
{
    Debug_WriteU32(out, uint32_t(Code_Function_Table.count));
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) Debug_WriteString(out, Code_Function_Table.entries[i].name);
    // In the new format the count is left out as well, not sent as 0, so the layout of this
    // section depends on Run_NewFormat, here and at its end.
    if (!Run_NewFormat) {
        const int32_t named = BuiltinVariables.count;
        Debug_WriteU32(out, uint32_t(named));
        for (int32_t i = 0; i < named; ++i) Debug_WriteString(out, Variable_BuiltIn_GetName(i));
    }
    WriteNames(out, kVariableScopeGlobal, 0);
    WriteNames(out, kVariableScopeInstance, kVariableIdBase);
    const int32_t lists = Code_Variable_LocalListCount();
    Debug_WriteU32(out, uint32_t(lists));
    for (int32_t list = 0; list < lists; ++list) {
        Debug_WriteString(out, Code_Variable_LocalListOwner(list));
        const int32_t length = Code_Variable_LocalListLength(list);
        Debug_WriteU32(out, uint32_t(length));
        for (int32_t i = 0; i < length; ++i) {
            // Ids start again at 200000 for each list, so a local is identified by its owner and
            // its id together.
            Debug_WriteU32(out, uint32_t(kLocalIdBase + i));
            Debug_WriteString(out, Code_Variable_LocalListName(list, i));
        }
    }
    if (!Run_NewFormat) WriteDebugNameTable(out);
}

// Name i of the debug file's instance-code list: a u32 offset into the
// file of a zero-terminated text; null past its end or for a bad offset.
const char* InstanceCodeName(uint32_t i)
{
    const SDebugFile& file = Runner_DebugFile;
    if (file.image == nullptr || file.instanceNames == 0 || i >= file.instanceNameCount) return nullptr;
    // Summed in 64 bits so that a large offset or index can't wrap round and pass the size test.
    const uint64_t at = uint64_t(file.instanceNames) + uint64_t(i) * 4;
    if (at + 4 > file.size) return nullptr;
    uint32_t offset;
    // Copied because the place in the file need not be aligned for a direct u32 read.
    memcpy(&offset, file.image + at, 4);
    // The text must start inside the file and meet its zero before the file ends, because callers
    // read it as a C string. An entry of -4 reads as 4294967292 and fails the first test.
    if (offset >= file.size || memchr(file.image + offset, 0, file.size - offset) == nullptr) return nullptr;
    return reinterpret_cast<const char*>(file.image + offset);
}

void WriteRoomSection(IBuffer* out)
{
    const int32_t rooms = Room_Count();
    Debug_WriteU32(out, uint32_t(rooms));
    // Runs on across the rooms. If room 0 has two instances with creation code, the first one in
    // room 1 takes name 2. The walk must therefore keep the table's order, and the index steps on
    // just for instances that are sent.
    uint32_t nameIndex = 0;
    for (int32_t index = 0; index < rooms; ++index) {
        const CRoom* room = Room_Get(index);
        Debug_WriteString(out, Room_GetName(index));
        const CCode* creation = room != nullptr ? room->creationCode : nullptr;
        Debug_WriteU32(out, creation != nullptr ? uint32_t(creation->codeIndex) : kNoCode);
        // Left out when there is no creation code; the kNoCode before it tells the reader so.
        if (creation != nullptr) Debug_WriteU64(out, CodeId(creation));
        const int32_t countAt = Debug_ReserveCount(out);
        uint32_t count = 0;
        for (int32_t i = 0; room != nullptr && i < room->placedInstances.count; ++i) {
            const SRoomInstanceRecord& placed = room->placedInstances.records[i];
            const CCode* code = placed.creationCode >= 0 ? Code_GetEntry(placed.creationCode) : nullptr;
            if (code == nullptr || code->codeIndex < 0) continue;
            Debug_WriteU32(out, uint32_t(code->codeIndex));
            Debug_WriteU64(out, CodeId(code));
            Debug_WriteString(out, InstanceCodeName(nameIndex++));
            Debug_WriteU32(out, uint32_t(placed.id));
            ++count;
        }
        Debug_FillCount(out, countAt, count);
    }
}

void WriteTimeLineSection(IBuffer* out)
{
    const int32_t timeLines = TimeLine_Count();
    Debug_WriteU32(out, uint32_t(timeLines));
    for (int32_t index = 0; index < timeLines; ++index) {
        const CTimeLine* timeLine = TimeLine_Get(index);
        Debug_WriteString(out, TimeLine_GetName(index));
        const int32_t moments = timeLine != nullptr ? timeLine->GetCount() : 0;
        Debug_WriteU32(out, uint32_t(moments));
        for (int32_t i = 0; i < moments; ++i) {
            const CEvent* event = timeLine->GetEvent(i);
            const CCode* code = event != nullptr ? event->code : nullptr;
            Debug_WriteU32(out, uint32_t(timeLine->GetTime(i)));
            Debug_WriteU32(out, code != nullptr ? uint32_t(code->codeIndex) : kNoCode);
            // Written as 0 when the moment has no code, unlike in the room section, where the id
            // is left out after kNoCode.
            Debug_WriteU64(out, CodeId(code));
        }
    }
}

}  // namespace

// Sections carry a tag but no length, so a reader has to parse one to reach the next. A change to
// the order or to a section's fields must be matched on the debugger's side.
void Debug_SendGameStructure(zqSocket* connection, IBuffer* reply)
{
    Debug_BeginReply(reply, kStructureCommand);
    Debug_WriteU32(reply, kTagVersion);
    Debug_WriteU32(reply, kStructureVersion);
    Debug_WriteU32(reply, uint32_t(Platform_GetOSType()));
    Debug_WriteU32(reply, kTagCode);
    WriteCodeSection(reply);
    Debug_WriteU32(reply, kTagObjects);
    WriteObjectSection(reply);
    Debug_WriteU32(reply, kTagScripts);
    WriteScriptSection(reply);
    Debug_WriteU32(reply, kTagFunctions);
    WriteFunctionSection(reply);
    Debug_WriteU32(reply, kTagRoomCode);
    WriteRoomSection(reply);
    Debug_WriteU32(reply, kTagTimeLines);
    WriteTimeLineSection(reply);
    Send(connection, reply, "Debug_SendGameStructure");
}

void Debug_SendZQDebug(zqSocket* connection, IBuffer* reply)
{
    // With -1 no command word is written, so the file's bytes follow the header directly.
    Debug_BeginReply(reply, -1);
    // Without a debug file the reply still goes out, holding a single 0 word.
    if (Runner_DebugFile.image != nullptr) reply->WriteRaw(Runner_DebugFile.image, 1, Runner_DebugFile.size);
    else Debug_WriteU32(reply, 0);
    Send(connection, reply, "Debug_SendZQDebug");
}

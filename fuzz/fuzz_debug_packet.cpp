// A debugger packet as the link receives it: the input is the command word
// and its data, behind the header the socket layer has already checked
// (magic, 44, the whole length). It goes to ProcessDebugPacket in a small
// written game holding a list, a map, a grid and a buffer, with no
// connection to answer on. Requests must be read within the packet,
// addresses the peer sends must be checked before use, and breakpoints and
// watch expressions must never touch memory outside the game's code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Debug/DebugLink.h"
#include "Debug/Debug_Interpreter.h"
#include "Networking/Sockets/NetworkLimits.h"
#include "Networking/Sockets/NetworkPacket.h"
#include "Support/Support_Data_Structures/DS_Grid.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "FuzzBytecodeGame.h"

namespace {

struct SPacket {
    std::vector<uint8_t> bytes;
};

void FillStructures()
{
    const int32_t list = DS_CreateList();
    const int32_t map = DS_MapCreate();
    const int32_t grid = DS_CreateGrid(3, 2);
    ScriptValue key;
    ScriptValue_CreateString(&key, "k");
    for (int32_t i = 0; i < 3; ++i) {
        const ScriptValue value = ScriptValue::FromReal(i);
        DS_FindList(list)->Add(&value);
        Grid_SetCell(DS_FindGrid(grid), i, 1, &value);
    }
    DS_FindMap(map)->Add(&key, &key);
    Buffer_CreateOfType(64, BUFFER_GROW, 1);
}

void ProcessOne(const void* user)
{
    const auto* packet = static_cast<const SPacket*>(user);
    FillStructures();
    IBuffer* reply = new Buffer_Standard(kDebuggerReplyBufferSize, BUFFER_GROW, 1);
    ProcessDebugPacket(nullptr, reply, packet->bytes.data(), int32_t(packet->bytes.size()));
    delete reply;
    Debug_ClearBreakpoints();
    Debug_SetStopped(false);
    Debug_ResetLink();
    Debug_ResetInterpreter();
    DS_Reset();
    Buffer_Reset();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    Debug_InstallHooks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 20)) return -1;
    SPacket packet;
    packet.bytes.resize(kPacketHeaderSize + size);
    Packet_WriteWord(packet.bytes.data(), kDebugPacketMagic);
    Packet_WriteWord(packet.bytes.data() + 4, kDebugPacketWord);
    Packet_WriteWord(packet.bytes.data() + 8, uint32_t(packet.bytes.size()));
    memcpy(packet.bytes.data() + kPacketHeaderSize, data, size);
    const std::vector<uint32_t> words = {0x00000000u};
    FuzzBytecodeGame_With(words, false, nullptr, 0, ProcessOne, &packet);
    return 0;
}

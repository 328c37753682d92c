/*
 * Connects a running game to a remote debugger: it opens the DbgServer, admits a client by this
 * run's token and answers its packets. Debug_InitRemoteInterface sets up token, server and
 * callbacks; ServeServer then runs from Debug_Update, from the stopped wait or from the poll
 * thread. During a service the network code calls OnPacket, which checks the token once and passes
 * later packets to ProcessDebugPacket, and that picks GenericReply or RunCommand. Between frame
 * status replies, samples, tags and console text gather in static state, which the next such reply
 * empties. Debug_ResetLink returns that state to its starting values.
 */
#include "Debug/DebugLink.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/GarbageCollector.h"
#include "Code/VM_DebugHooks.h"
#include "Debug/DbgServer.h"
#include "Debug/Debug_Dump.h"
#include "Debug/Debug_Interpreter.h"
#include "Debug/Profiler.h"
#include "Graphics_API/Graphics_Device.h"
#include "Networking/Network.h"
#include "Networking/Sockets/NetworkPacket.h"
#include "Networking/Sockets/zqServer.h"
#include "Networking/Sockets/zqSocket.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Thread.h"
#include "Platform/Timing.h"
#include "Support/FrameClock.h"
#include "Support/RunSwitches.h"

// pingHost is null or a memory-manager block owned here: Debug_SetPingTarget and Debug_ResetLink
// free it, so a string literal must not be stored in it.
SDebugLinkOptions DebugLinkOptions;
int32_t Debug_Port = kDebugDefaultPort;

namespace {

// Commands of the debugger packets.
enum EDebugCommand : int32_t {
    kCommandFrameStatus = 1,
    kCommandStructure = 2,
    kCommandPause = 3,
    kCommandRun = 4,
    kCommandStep = 6,
    kCommandInstances = 7,
    kCommandScriptObjects = 8,
    kCommandBreakpoints = 9,
    kCommandWatches = 10,
    kCommandDebugState = 11,
    kCommandArrays = 12,
    kCommandDataStructures = 13,
    kCommandRestart = 14,
    kCommandPing = 15,
    kCommandBuffers = 16,
    kCommandSetElement = 17,
    kCommandPixels = 18,
    kCommandBatch = 19,
    kCommandQuit = 20,
    kCommandDebugFile = 21,
    kCommandToken = 22,
};

// Commands answered by the generic reply, one bit each.
constexpr uint32_t kGenericCommands = (1u << kCommandFrameStatus) | (1u << kCommandInstances) |
                                      (1u << kCommandScriptObjects) | (1u << kCommandWatches) |
                                      (1u << kCommandDebugState) | (1u << kCommandArrays) |
                                      (1u << kCommandDataStructures) | (1u << kCommandPing) |
                                      (1u << kCommandBuffers) | (1u << kCommandSetElement) |
                                      (1u << kCommandPixels) | (1u << kCommandBatch);

// The offset of the step mode in command 6.
constexpr int32_t kStepModeOffset = 16;
// The command word lies at offset 12 of the header, and a command's arguments start right behind
// it at 16.
constexpr int32_t kRequestHeaderSize = 16;
// Samples kept between two frame status replies in the newer format.
constexpr int32_t kSampleBlock = 128;

// The tag and its text are two separate memory-manager blocks; FreeTags releases both.
struct STag {
    int32_t kind;
    char* text;
};

DbgServer* s_server = nullptr;
bool s_connected = false;
// This run's token (zero-terminated), the client that presented it, and a
// client refused during the current service, dropped once it ends.
char s_token[kDebugTokenLength + 1] = {};
zqSocket* s_proven = nullptr;
zqSocket* s_refused = nullptr;
bool s_quitRequested = false;
// True from the opening of the server, when waiting was asked for, until Debug_Update finds
// Run_Paused cleared and calls EndTheWait.
bool s_waitForDebugger = false;
// Installed by the frame loop (Debug_SetCommands).
SDebugCommands s_commands = {nullptr, nullptr};

// A slot of the network table rather than a descriptor; -1 means no ping socket, since 0 is a
// valid slot.
int32_t s_pingSocket = -1;
int64_t s_lastPing = 0;

STag** s_tags = nullptr;
uint16_t s_tagCapacity = 0;
int32_t s_tagCount = 0;
bool s_tagOverflowReported = false;

// Zero-terminated; s_outputLength is its strlen.
char* s_output = nullptr;
int32_t s_outputLength = 0;

// s_sampleCount serves both formats: with Run_NewFormat it is the number of entries filled in
// s_samples, otherwise the number of values added into s_sampleSum.
float* s_samples = nullptr;
int32_t s_sampleCount = 0;
double s_sampleSum = 0.0;

// Shared by the main thread and the poll thread; stop is read and written under lock while the
// thread runs.
struct SPollThread {
    CThread thread;
    Mutex lock{"TermMutex"};
    bool stop = false;
};
SPollThread* s_pollThread = nullptr;
// Thread-local, so code that runs on either thread, such as ProcessDebugPacket, can tell which one
// it is on without a lock.
thread_local bool t_onPollThread = false;

// ----------------------------------------------------------------- tags ---

void FreeTags()
{
    for (int32_t i = 0; i < s_tagCount; ++i) {
        MemoryManager_Free(s_tags[i]->text);
        MemoryManager_Free(s_tags[i]);
    }
    s_tagCount = 0;
    s_tagOverflowReported = false;
}

// Doubles the pointer array, starting at 64. When the allocation fails the old array and capacity
// stay in use, and AppendTag drops the new tag.
bool GrowTags()
{
    const int32_t capacity = s_tagCapacity == 0 ? 64 : s_tagCapacity * 2;
    // The capacity is a 16-bit count; 4096 tags never need more than 8192.
    void* grown = MemoryManager_Realloc(s_tags, uint64_t(capacity) * sizeof(STag*), __FILE__, __LINE__);
    if (grown == nullptr) return false;
    s_tags = static_cast<STag**>(grown);
    s_tagCapacity = uint16_t(capacity);
    return true;
}

void AppendTag(int32_t kind, const char* text)
{
    // Grows while one entry is still free: with a capacity of 64, the array becomes 128 when
    // s_tagCount is 63.
    if (s_tagCount + 1 >= s_tagCapacity && !GrowTags()) return;
    auto* tag = static_cast<STag*>(MemoryManager_Alloc(sizeof(STag), __FILE__, __LINE__, true));
    if (tag == nullptr) return;
    tag->kind = kind;
    tag->text = String_Duplicate(text);
    s_tags[s_tagCount++] = tag;
}

// ------------------------------------------------------------- samples ---

void RecordSample()
{
    const float sample = Graphics_FpsReal;
    if (!Run_NewFormat) {
        s_sampleSum += sample;
        ++s_sampleCount;
        return;
    }
    if (s_samples == nullptr) {
        s_samples = static_cast<float*>(MemoryManager_Alloc(kSampleBlock * sizeof(float), __FILE__, __LINE__, true));
        if (s_samples == nullptr) return;
    }
    // Once the block is full, later samples are dropped until WriteSamples sets the count back to
    // 0, so a slow debugger receives the oldest 128 and not the newest.
    if (s_sampleCount < kSampleBlock) s_samples[s_sampleCount++] = sample;
}

void WriteSamples(IBuffer* out)
{
    if (!Run_NewFormat) {
        // The mean is cut to a whole number: three samples adding up to 179 give 59. With no
        // samples 0 is sent, which avoids the division by zero.
        const int32_t mean = s_sampleCount > 0 ? int32_t(s_sampleSum / s_sampleCount) : 0;
        Debug_WriteU32(out, uint32_t(mean));
        s_sampleSum = 0.0;
        s_sampleCount = 0;
        return;
    }
    Debug_WriteU32(out, uint32_t(s_sampleCount));
    for (int32_t i = 0; i < s_sampleCount; ++i) Debug_WriteF32(out, s_samples[i]);
    Debug_WriteU32(out, uint32_t(Run_Fps));
    s_sampleCount = 0;
}

void WriteTags(IBuffer* out)
{
    Debug_WriteU16(out, uint16_t(s_tagCount));
    for (int32_t i = 0; i < s_tagCount; ++i) {
        Debug_WriteU16(out, uint16_t(s_tags[i]->kind));
        Debug_WriteString(out, s_tags[i]->text);
    }
    // Sending consumes the tags. FreeTags also re-arms the overflow message, so Debug_AddTag can
    // report a full list again in the next interval.
    FreeTags();
}

// The profiler's per-frame detail: u32 n and n s32 words.
void WriteProfile(IBuffer* out)
{
    int32_t count = 0;
    const int32_t* detail = Profiler_FrameDetail(&count);
    if (detail == nullptr) count = 0;
    Debug_WriteU32(out, uint32_t(count));
    for (int32_t i = 0; i < count; ++i) Debug_WriteU32(out, uint32_t(detail[i]));
}

// Echoes the request's first word and sends what has gathered since the previous status. The order
// of the writes is the wire format. Samples, tags and output text are emptied as they are written,
// so a reply that is lost takes them with it.
void ReplyFrameStatus(SDebugRequest& in, IBuffer* out)
{
    const uint32_t v = in.U32();
    const int32_t flags = in.S32();
    Debug_WriteU32(out, Run_Paused ? 1 : 0);
    Debug_WriteU32(out, v);
    WriteSamples(out);
    Debug_WriteU32(out, Debug_MemoryInUse(out));
    Debug_WriteU64(out, 0);
    if (Run_NewFormat) WriteTags(out);
    Debug_WriteString(out, Debug_OutputText());
    Debug_ClearOutput();
    // A request too short for its two words still gets the status part, but its flags are not
    // applied and the reply ends without a profile.
    if (in.failed) return;
    // Flags of 3 turn the profiler on and Run_WaitEnabled off; flags of 0 do the reverse.
    // Debug_SetConnected undoes both settings when the debugger goes.
    Profiler_SetEnabled((flags & 1) != 0);
    Run_WaitEnabled = (flags & 2) == 0;
    WriteProfile(out);
}

// ------------------------------------------------------------ commands ---

typedef void (*TReplyWriter)(SDebugRequest& in, IBuffer* out);

struct SReplyRow {
    int32_t command;
    TReplyWriter writer;
};

void ReplyPing(SDebugRequest&, IBuffer* out)
{
    Debug_WriteU32(out, 0xFFFFFFFFu);
}

// Tells Debug_ReplyPixels whether the request is being answered off the poll thread.
void ReplyPixelsHere(SDebugRequest& in, IBuffer* out)
{
    Debug_ReplyPixels(in, out, !t_onPollThread);
}

// A command answered here also needs its bit in kGenericCommands, or ProcessDebugPacket sends it
// to RunCommand instead. kCommandBatch has the bit but no row, because GenericReply hands it to
// ReplyBatch.
const SReplyRow kReplyRows[] = {
    {kCommandFrameStatus, ReplyFrameStatus},       {kCommandInstances, Debug_ReplyInstances},
    {kCommandScriptObjects, Debug_ReplyScriptObjects}, {kCommandWatches, Debug_ReplyWatches},
    {kCommandDebugState, Debug_ReplyDebugState},   {kCommandArrays, Debug_ReplyArrays},
    {kCommandDataStructures, Debug_ReplyDataStructures}, {kCommandPing, ReplyPing},
    {kCommandBuffers, Debug_ReplyBuffers},         {kCommandSetElement, Debug_ReplySetElement},
    {kCommandPixels, ReplyPixelsHere},
};

void Debug_ReadCommand(int32_t command, IBuffer* out, SDebugRequest& in)
{
    for (const SReplyRow& row : kReplyRows) {
        if (row.command != command) continue;
        row.writer(in, out);
        return;
    }
    DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", command);
}

// A batch answers each sub-command it holds; a batch inside a batch is
// answered with its number alone, so batches cannot nest.
void ReplyBatch(SDebugRequest& in, IBuffer* out)
{
    // The number of answers is known only at the end, so its place is reserved first and filled in
    // after the loop.
    const int32_t countAt = Debug_ReserveCount(out);
    const int32_t count = in.S32();
    int32_t answered = 0;
    // The count comes from the packet, so the loop also stops when the request runs out. If 3 are
    // announced but the data ends after the second, reading the third number fails and 2 is filled
    // in. A negative count answers none.
    for (; answered < count && !in.failed; ++answered) {
        const int32_t command = in.S32();
        if (in.failed) break;
        Debug_WriteU32(out, uint32_t(command));
        if (command != kCommandBatch) Debug_ReadCommand(command, out, in);
    }
    Debug_FillCount(out, countAt, uint32_t(answered));
}

// The packet as a fixed buffer in a buffer slot, positioned behind the
// header; the slot is freed by the caller.
bool WrapRequest(const uint8_t* packet, int32_t length, SDebugRequest* request)
{
    // The request is read through a copy, so the buffer slot does not depend on the network code's
    // packet memory. If no slot can be had, the copy is freed here; after that, callers release
    // only the slot.
    auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(length), __FILE__, __LINE__, false));
    if (copy == nullptr) return false;
    memcpy(copy, packet, size_t(length));
    request->slot = Buffer_CreateFromMemory(copy, length, true);
    if (request->slot < 0) {
        MemoryManager_Free(copy);
        return false;
    }
    request->buffer = Buffer_GetByIndex(request->slot);
    // ProcessDebugPacket has already refused packets shorter than the header, so this position is
    // at most the end of the data; a 16-byte packet simply has no arguments.
    request->buffer->Seek(BUFFER_SEEK_START, kRequestHeaderSize);
    return true;
}

void SendReply(zqSocket* connection, IBuffer* reply)
{
    // Debug_EndReply must come before the send, as it yields the size to send. A short send is
    // reported and not repeated.
    const int32_t size = Debug_EndReply(reply);
    if (connection != nullptr && connection->Send(reply->data, size) < size)
        DebugConsole->Output("Debugger: the reply to the debugger was cut\n");
}

// Answers one generic command: the request is wrapped in a buffer slot, the writer fills the reply
// behind its header, and the slot is freed once the reply is sent. If wrapping fails, the debugger
// gets no answer.
void GenericReply(zqSocket* connection, IBuffer* reply, const uint8_t* packet, int32_t length, int32_t command)
{
    SDebugRequest request;
    if (!WrapRequest(packet, length, &request)) return;
    Debug_BeginReply(reply, command);
    if (command == kCommandBatch) ReplyBatch(request, reply);
    else Debug_ReadCommand(command, reply, request);
    SendReply(connection, reply);
    Buffer_Free(request.slot);
}

void SetBreakpoints(const uint8_t* packet, int32_t length)
{
    SDebugRequest request;
    if (!WrapRequest(packet, length, &request)) return;
    const uint32_t count = request.U32();
    // The announced count is not relied on: the first read past the end sets request.failed and
    // ends the loop. Breakpoints read completely before that point stay set.
    for (uint32_t i = 0; i < count && !request.failed; ++i) {
        const uint64_t address = request.U64();
        const bool on = request.U32() != 0;
        int32_t conditionLength = 0;
        uint8_t* condition = Run_NewFormat ? request.Block(&conditionLength) : nullptr;
        if (request.failed) {
            MemoryManager_Free(condition);
            break;
        }
        // An empty condition block is turned into null, so a breakpoint without a condition
        // reaches Debug_SetBreakpoint in the same form in both formats.
        if (condition != nullptr && conditionLength == 0) {
            MemoryManager_Free(condition);
            condition = nullptr;
        }
        // The condition block is handed over with this call and is not freed here afterwards.
        Debug_SetBreakpoint(address, on, conditionLength, condition);
    }
    Buffer_Free(request.slot);
}

// Handles the commands that are not generic. Just the structure and debug file requests are given
// the reply buffer; the others act without an answer. A repeated token command from a client
// already admitted also arrives here and ends as an unknown command.
void RunCommand(zqSocket* connection, IBuffer* reply, const uint8_t* packet, int32_t length, int32_t command)
{
    switch (command) {
    case kCommandStructure: Debug_SendGameStructure(connection, reply); return;
    case kCommandPause: Debug_SetStopped(true); return;
    case kCommandRun: Debug_SetStopped(false); return;
    case kCommandStep:
        // The mode takes bytes 16 to 19, so a step request needs at least 20 bytes;
        // ProcessDebugPacket has checked for 16 only.
        if (length < kStepModeOffset + 4) {
            DebugConsole->Output("Debugger: a step request of %d bytes has no step mode\n", length);
            return;
        }
        Debug_StartStep(int32_t(Packet_ReadWord(packet + kStepModeOffset)));
        return;
    case kCommandBreakpoints: SetBreakpoints(packet, length); return;
    case kCommandRestart:
        if (s_commands.restart != nullptr) s_commands.restart();
        return;
    case kCommandQuit:
        // Only noted here, because this runs inside the server's own service. Debug_Update deletes
        // the server later, once the debugger has disconnected.
        s_quitRequested = true;
        ErrorConsole->Output("Got Debugger quit command\n");
        return;
    case kCommandDebugFile: Debug_SendZQDebug(connection, reply); return;
    default: break;
    }
    ErrorConsole->Output("ProcessDebugPacket called with unknown command %d\n", command);
}

// ------------------------------------------------------ connection events ---

// A logged-in client is not yet the debugger: its token decides.
void OnConnected(zqSocket*) {}

// Forgets the socket so that neither pointer outlives it. Losing the admitted debugger also clears
// its breakpoints and lifts the stop, since nobody would be left to resume the game; losing
// another client changes nothing else.
void OnDisconnected(zqSocket* client)
{
    if (client == s_refused) s_refused = nullptr;
    if (client != s_proven) return;
    s_proven = nullptr;
    Debug_ClearBreakpoints();
    Debug_SetStopped(false);
    Debug_SetConnected(false);
}

// Compares every digit whatever the first difference, so the time taken
// tells nothing of how much of a guess was right.
bool IsRunToken(const uint8_t* text, int32_t length)
{
    // An empty s_token means that no server is up, and then no text matches. The length must be
    // exact, which also keeps the loop inside the packet.
    if (s_token[0] == 0 || length != kDebugTokenLength) return false;
    uint8_t difference = 0;
    for (int32_t i = 0; i < kDebugTokenLength; ++i) difference |= uint8_t(text[i] ^ uint8_t(s_token[i]));
    return difference == 0;
}

// Marks the client and leaves the closing to DropUnproven, since DbgServer::Drop must not run
// during Process and this is called from a packet being processed.
void Refuse(zqSocket* client, const char* why)
{
    ErrorConsole->Output("Debugger: refused a connection (%s)\n", why);
    s_refused = client;
}

void OnPacket(zqSocket* client, IBuffer* reply, const uint8_t* packet, int32_t length)
{
    // The admitted client is tested first, so its packets skip the token check. Further packets
    // from a client refused in the same service are ignored without another message.
    if (client != nullptr && client == s_proven) return ProcessDebugPacket(client, reply, packet, length);
    if (client == s_refused) return;
    // The length test must come first, as the command word at offset 12 lies outside a shorter
    // packet.
    const bool tokenCommand = length >= kRequestHeaderSize && Packet_ReadWord(packet + 12) == kCommandToken;
    if (!tokenCommand) return Refuse(client, "no token");
    if (!IsRunToken(packet + kRequestHeaderSize, length - kRequestHeaderSize)) return Refuse(client, "wrong token");
    s_proven = client;
    Debug_BeginReply(reply, kCommandToken);
    Debug_WriteU32(reply, 1);
    SendReply(client, reply);
    // Pings are sent to find a debugger, so they end once one has been admitted.
    Debug_DestroyPingSocket();
    Debug_ResetSentNames();
    Debug_SetConnected(true);
}

const SNetworkDebuggerLink kLink = {OnConnected, OnDisconnected, OnPacket};

// After each service: the refused client goes, and so does any client
// that has not proved itself within kDebugTokenWait of being accepted.
void DropUnproven()
{
    if (s_server == nullptr) return;
    zqServer* server = s_server->server;
    const int64_t now = Timing_Time();
    for (int32_t slot = 0; slot < server->slotsUsed; ++slot) {
        zqSocket* client = server->clients[slot];
        if (client == nullptr || client == server->listeningSocket || client == s_proven) continue;
        if (client != s_refused) {
            // Both times are in microseconds, as the division by 1000000 for the message shows. A
            // client that connects and stays silent is dropped here, and one still within the wait
            // is left alone.
            if (now - client->acceptTime <= kDebugTokenWait) continue;
            ErrorConsole->Output("Debugger: refused a connection (no token within %d s)\n",
                                 int32_t(kDebugTokenWait / 1000000));
        }
        s_server->Drop(client);
    }
    s_refused = nullptr;
}

// The order matters: clients are dropped only after Process has returned. Debug_Update, the
// stopped wait and the poll thread all serve the connection through here.
void ServeServer()
{
    if (s_server == nullptr) return;
    s_server->Process();
    DropUnproven();
}

// A new token for the run: printed, and written where only the user can
// read it. False when the system gave no random bytes.
bool MakeRunToken()
{
    uint8_t bytes[kDebugTokenLength / 2];
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        ErrorConsole->Output("Debugger: no random bytes for the token, no server\n");
        return false;
    }
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < sizeof bytes; ++i) {
        // Each byte gives two digits, high half first: 0xA7 becomes "a7". That is why half as many
        // random bytes as digits are enough.
        s_token[2 * i] = kDigits[bytes[i] >> 4];
        s_token[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    s_token[kDebugTokenLength] = 0;
    ErrorConsole->Output("Debugger token: %s\n", s_token);
    const char* folder = Platform_GetSaveDirectory();
    // The token has been printed by now, so a missing folder or a failed write does not keep the
    // server from opening.
    if (folder == nullptr || folder[0] == 0) return true;
    const std::string path = std::string(folder) + kDebugTokenFileName;
    // A new file each run, never one another user could have placed.
    unlink(path.c_str());
    // O_EXCL makes the open fail if something appears at the path after the unlink. The umask can
    // take bits away from the mode given to open, so fchmod sets 0600 exactly.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0 && fchmod(fd, 0600) == 0 &&
                   write(fd, s_token, kDebugTokenLength) == ssize_t(kDebugTokenLength) && write(fd, "\n", 1) == 1;
    // A failed close counts as a failed write, since an error in storing the data may show up only
    // then.
    if (fd >= 0 && close(fd) != 0) written = false;
    if (!written) ErrorConsole->Output("Debugger: the token could not be written to %s\n", path.c_str());
    return true;
}

// The stopped wait's service: the connection.
void ServiceConnection()
{
    ServeServer();
}

void DestroyServer()
{
    // The callbacks are withdrawn before the delete, so dropping the clients in the destructor no
    // longer reaches OnDisconnected through the link. Emptying the token last makes IsRunToken
    // refuse everything until a new one is made.
    Debug_SetService(nullptr);
    Network_SetDebuggerLink(nullptr);
    delete s_server;
    s_server = nullptr;
    s_proven = nullptr;
    s_refused = nullptr;
    s_token[0] = 0;
}

// The debugger resumed a runner that waited for it: the game begins. With
// the collector on, script preparation waited instead, before any room.
void EndTheWait()
{
    s_waitForDebugger = false;
    if (!GC_Enabled && s_commands.startFirstRoom != nullptr) s_commands.startFirstRoom();
    Run_Paused = false;
}

// -------------------------------------------------------- poll thread ---

int PollThreadMain(CThread* thread)
{
    auto* poll = static_cast<SPollThread*>(thread->UserData());
    t_onPollThread = true;
    for (;;) {
        ServeServer();
        bool stop;
        {
            MutexScope scope(poll->lock);
            stop = poll->stop;
        }
        if (stop) break;
        Thread_SleepMs(16);
    }
    t_onPollThread = false;
    return 0;
}

}  // namespace

// ================================================================ options ===

bool Debug_SetPingTarget(const char* hostAndPort)
{
    // The last colon divides host from port. "host:6502" is accepted; ":6502" has no host, "host:"
    // no digits, "host:80x" trailing text and "host:65536" a port out of range, so these are
    // refused.
    const char* colon = hostAndPort != nullptr ? strrchr(hostAndPort, ':') : nullptr;
    if (colon == nullptr || colon == hostAndPort) return false;
    char* end = nullptr;
    const long port = strtol(colon + 1, &end, 10);
    if (end == colon + 1 || *end != '\0' || port < 1 || port > 65535) return false;
    const size_t hostLength = size_t(colon - hostAndPort);
    auto* host = static_cast<char*>(MemoryManager_Alloc(hostLength + 1, __FILE__, __LINE__, true));
    if (host == nullptr) return false;
    memcpy(host, hostAndPort, hostLength);
    // The old host is freed only after the new one has been allocated, so a refused or failed call
    // leaves the previous target in place.
    MemoryManager_Free(DebugLinkOptions.pingHost);
    DebugLinkOptions.pingHost = host;
    DebugLinkOptions.pingPort = int32_t(port);
    return true;
}

// ================================================================ server ===

void Debug_InitRemoteInterface()
{
    if (GeneralInfo.debuggerPort != 0) Debug_Port = int32_t(GeneralInfo.debuggerPort);
    if (!DebugLinkOptions.server || s_server != nullptr) return;
    if (!MakeRunToken()) return;
    s_server = new DbgServer(DebugLinkOptions.wait);
    if (!s_server->Start(&Debug_Port)) {
        ErrorConsole->Output("Debugger: no server could be opened\n");
        delete s_server;
        s_server = nullptr;
        s_token[0] = 0;
        return;
    }
    Network_SetDebuggerLink(&kLink);
    Debug_SetService(ServiceConnection);
    Debug_CreatePingSocket();
    // Paused from here until a debugger resumes the game.
    s_waitForDebugger = s_server->wait;
    if (s_waitForDebugger) Run_Paused = true;
}

const char* Debug_RunToken()
{
    return s_token;
}

bool Debug_WaitingForDebugger()
{
    return s_waitForDebugger;
}

// Read from the listening socket, because Debug_Port may name a port that nothing listens on:
// after a failed Start it is one past the last one tried.
int32_t Debug_ServerPort()
{
    if (s_server == nullptr || s_server->server->listeningSocket == nullptr) return 0;
    return s_server->server->listeningSocket->port;
}

void Debug_Update()
{
    if (s_server == nullptr) return;
    // Packets are served between restoring the code and planting the breakpoints, so changes they
    // make to the breakpoints are in place before the planting.
    Debug_RestoreCode();
    ServeServer();
    Debug_PlantBreakpoints();
    if (s_waitForDebugger && !Run_Paused) EndTheWait();
    if (s_pingSocket >= 0) Debug_Ping();
    if (!Run_Paused) RecordSample();
    // The server outlives a quit request until the debugger has disconnected. By this point
    // ServeServer has returned, so deleting the server does not pull it from under its own packet
    // handling.
    if (s_connected || !s_quitRequested) return;
    ErrorConsole->Output("Killing debug server\n");
    s_quitRequested = false;
    DestroyServer();
}

void ProcessDebugPacket(zqSocket* connection, IBuffer* reply, const uint8_t* packet, int32_t length)
{
    if (packet == nullptr || length < kRequestHeaderSize) {
        DebugConsole->Output("Debugger: a packet of %d bytes is too short\n", length);
        return;
    }
    // The round trip of one request, read to answer sent, is a section of
    // the frame's profile; the poll thread's requests are not (the profiler
    // belongs to the main thread).
    const bool profiled = !t_onPollThread && Profiler_IsActive();
    if (profiled) Profiler_Push(kProfilerKindSection, kProfileRoundTrip);
    const int32_t command = int32_t(Packet_ReadWord(packet + 12));
    // The range is tested first, since shifting a 32-bit value by 32 or more is undefined. Command
    // 12 finds its bit set and goes to GenericReply; command 2 finds it clear and goes to
    // RunCommand.
    const bool generic = command > 0 && command < 32 && ((kGenericCommands >> command) & 1) != 0;
    if (generic) GenericReply(connection, reply, packet, length, command);
    else RunCommand(connection, reply, packet, length, command);
    // Uses the answer from before the command, because a frame status request can switch the
    // profiler on or off in between, and push and pop must stay paired.
    if (profiled) Profiler_Pop();
}

// Takes a copy. Either callback may be null, in which case its call is skipped.
void Debug_SetCommands(const SDebugCommands& commands) { s_commands = commands; }

void Debug_InstallHooks()
{
    // The hooks are filled in by position, so their order must match the members of the hook
    // structure.
    VM_SetDebugHooks({Debug_ShouldStop, Debug_Break, Debug_CodePlanted, Debug_PlantBreakpoints, Debug_RestoreCode,
                      Debug_ForgetBreakpoints, Debug_IsConnected, Debug_StopOnError, Debug_WaitingForDebugger,
                      Debug_Update});
    Console_SetMirror(Debug_AppendOutput, Debug_IsConnected);
}

void Debug_SetConnected(bool flag)
{
    s_connected = flag;
    if (flag) {
        ErrorConsole->Output("Debugger connected\n");
        return;
    }
    ErrorConsole->Output("Debugger disconnected\n");
    // Puts back the two settings a frame status request can change, so the game does not go on
    // running without its wait or with the profiler on after the debugger has left.
    Run_WaitEnabled = true;
    Profiler_SetEnabled(false);
}

bool Debug_IsConnected()
{
    return s_connected;
}

// =========================================================== output text ===

void Debug_AppendOutput(const char* text)
{
    if (text == nullptr) return;
    size_t length = strlen(text);
    // A text that does not fit is dropped whole, never cut, and a shorter one may still be added
    // later. The limit leaves room for the terminator, which the memcpy below brings along with
    // the text.
    if (size_t(s_outputLength) + length > size_t(kDebugOutputSize - 2)) return;
    if (s_output == nullptr) {
        s_output = static_cast<char*>(MemoryManager_Alloc(kDebugOutputSize, __FILE__, __LINE__, true));
        if (s_output == nullptr) return;
    }
    memcpy(s_output + s_outputLength, text, length + 1);
    s_outputLength += int32_t(length);
}

// Gives an empty string rather than null before the first text. The pointer is into the live
// buffer, so its contents change with the next append or clear.
const char* Debug_OutputText()
{
    return s_output != nullptr ? s_output : "";
}

void Debug_ClearOutput()
{
    if (s_output != nullptr) s_output[0] = '\0';
    s_outputLength = 0;
}

// ================================================================== tags ===

void Debug_AddTag(int32_t kind, const char* format, ...)
{
    // Tags wait for a debugger's frame status; without the server nobody
    // can ever collect them.
    if (s_server == nullptr) return;
    if (s_tagCount >= kDebugMaxTags) {
        if (!s_tagOverflowReported)
            ErrorConsole->Output("Tag name array exceeds max length of %i per frame (reduce calls to debug_event)\n",
                                 kDebugMaxTags);
        s_tagOverflowReported = true;
        return;
    }
    char text[kDebugTagTextMax + 1];
    va_list arguments;
    va_start(arguments, format);
    // A text longer than kDebugTagTextMax is cut to that length and still terminated.
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    AppendTag(kind, text);
}

int32_t Debug_TagCount()
{
    return s_tagCount;
}

// =========================================================== poll thread ===

bool Debug_OnPollThread()
{
    return t_onPollThread;
}

void Debug_StartPollThread()
{
    Profiler_SetStopped(true);
    if (s_pollThread != nullptr) return;
    Debug_ClearBreakRequest();
    s_pollThread = new SPollThread;
    if (!s_pollThread->thread.Start(PollThreadMain, s_pollThread)) {
        // After a failed start the pointer is null again, so Debug_StopPollThread has only the
        // profiler's stop to undo.
        delete s_pollThread;
        s_pollThread = nullptr;
    }
}

void Debug_StopPollThread()
{
    Profiler_SetStopped(false);
    if (s_pollThread == nullptr) return;
    {
        MutexScope scope(s_pollThread->lock);
        // The lock is released at the end of this block, before Join. Holding it during the join
        // would leave the poll thread waiting for the lock and this thread waiting for the poll
        // thread.
        s_pollThread->stop = true;
    }
    s_pollThread->thread.Join();
    delete s_pollThread;
    s_pollThread = nullptr;
}

// ================================================================== ping ===

void Debug_CreatePingSocket()
{
    if (DebugLinkOptions.pingHost == nullptr || s_pingSocket >= 0) return;
    ErrorConsole->Output("DebuggerCreateIPSocket\n");
    const int32_t slot = Network_AllocSlot();
    if (slot < 0) return;
    auto* socket = new zqSocket(kSocketKindUDP);
    if (socket->OpenDescriptor() < 0) {
        delete socket;
        Network_FreeSlot(slot);
        return;
    }
    socket->index = slot;
    // From here on the socket belongs to the table entry, and Debug_DestroyPingSocket frees just
    // the slot. Setting s_lastPing to 0 lets the first Debug_Ping send at once.
    Network_GetEntry(slot)->socket = socket;
    s_pingSocket = slot;
    s_lastPing = 0;
}

void Debug_DestroyPingSocket()
{
    if (s_pingSocket < 0) return;
    ErrorConsole->Output("DebuggerDestroyIPSocket %d\n", s_pingSocket);
    Network_FreeSlot(s_pingSocket);
    s_pingSocket = -1;
}

void Debug_Ping()
{
    const int64_t now = Timing_Time();
    if (s_lastPing != 0 && now - s_lastPing < kDebugPingInterval) return;
    // Set before the send, so a failed ping also waits the full interval before the next try.
    s_lastPing = now;
    ErrorConsole->Output("PingIP %s Port:%d\n", DebugLinkOptions.pingHost, DebugLinkOptions.pingPort);
    zqSocket* socket = Network_EntrySocket(s_pingSocket);
    if (socket == nullptr) return;
    const int32_t sent = socket->SendUDPPacket(DebugLinkOptions.pingHost, DebugLinkOptions.pingPort, kDebugPingText,
                                               int32_t(strlen(kDebugPingText)), true);
    DebugConsole->Output("---sent= %d\n", sent);
}

// ================================================================= reset ===

void Debug_ResetLink()
{
    // The poll thread goes first, because it may be using the server, the tags and the output text
    // that are released below.
    Debug_StopPollThread();
    Debug_DestroyPingSocket();
    if (s_server != nullptr) DestroyServer();
    s_connected = false;
    s_quitRequested = false;
    s_waitForDebugger = false;
    s_lastPing = 0;
    // Must come before the array is freed, as it walks the array to release each tag. With the
    // capacity back at 0, the next tag starts a new array of 64.
    FreeTags();
    MemoryManager_Free(s_tags);
    s_tags = nullptr;
    s_tagCapacity = 0;
    MemoryManager_Free(s_output);
    s_output = nullptr;
    s_outputLength = 0;
    MemoryManager_Free(s_samples);
    s_samples = nullptr;
    s_sampleCount = 0;
    s_sampleSum = 0.0;
    MemoryManager_Free(DebugLinkOptions.pingHost);
    DebugLinkOptions = SDebugLinkOptions{};
    Debug_Port = kDebugDefaultPort;
    Debug_ResetSentNames();
}

// vm_debugger_loop: the float-loop program of vm_lua_suite run by the
// debugger loop, with a debugger client logged in over loopback and no
// breakpoint set, against the same program in the fast loop. Best of three
// runs each, in seconds; the goal is a ratio of at most 3.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Debug/DebugLink.h"
#include "Debug/Debug_Interpreter.h"
#include "Networking/Sockets/NetworkPacket.h"
#include "Option/Options.h"
#include "VMLuaPrograms.h"
#include "support/VMAssembler.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kRuns = 3;
// Services of the link before a client that has not logged in is given up.
constexpr int32_t kLoginRounds = 100000;

// A debugger client on loopback, logged in through the link's service.
class CLoggedInClient {
public:
    explicit CLoggedInClient(int32_t port)
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_socket < 0 || connect(m_socket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return;
        uint8_t greeting[kGreetingSize];
        size_t got = 0;
        for (int32_t round = 0; round < kLoginRounds && got < sizeof greeting; ++round) {
            Debug_Update();
            const ssize_t n = recv(m_socket, greeting + got, sizeof greeting - got, MSG_DONTWAIT);
            if (n > 0) got += size_t(n);
        }
        uint8_t login[kLoginSize] = {};
        Packet_WriteLogin(login);
        if (got != sizeof greeting || send(m_socket, login, sizeof login, 0) != ssize_t(sizeof login)) return;
        // The token packet, behind the login: the link counts a debugger
        // as connected once it has seen the run's token.
        uint8_t token[kDebugPacketMinimum + kDebugTokenLength];
        Packet_WriteWord(token, kDebugPacketMagic);
        Packet_WriteWord(token + 4, kDebugPacketWord);
        Packet_WriteWord(token + 8, sizeof token);
        Packet_WriteWord(token + 12, 22);
        memcpy(token + kDebugPacketMinimum, Debug_RunToken(), kDebugTokenLength);
        if (send(m_socket, token, sizeof token, 0) != ssize_t(sizeof token)) return;
        for (int32_t round = 0; round < kLoginRounds && !Debug_IsConnected(); ++round) Debug_Update();
    }
    ~CLoggedInClient()
    {
        if (m_socket >= 0) close(m_socket);
    }
    CLoggedInClient(const CLoggedInClient&) = delete;
    CLoggedInClient& operator=(const CLoggedInClient&) = delete;

private:
    int m_socket = -1;
};

// The best of three runs, or a negative time when a result is wrong.
double BestOfThree(CAssembledGame& game)
{
    const double expected = VMLua_FloatLoopResult();
    double best = 1e9;
    for (int32_t run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        const ScriptValue result = game.Run(0);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        if (result.Kind() != KIND_NUMBER || result.real != expected) return -1.0;
    }
    return best;
}

void Measure(benchmark::State& state, bool debugger)
{
    CBenchWorld world;
    CAssembledGame game(VMLua_FloatLoop());
    if (debugger) {
        GeneralInfo.debuggerPort = 0;
        Debug_Port = 0;
        DebugLinkOptions.server = true;
        Debug_InitRemoteInterface();
    }
    CLoggedInClient client(Debug_ServerPort());
    if (debugger && !Debug_IsConnected()) {
        state.SkipWithError("no debugger client could log in");
        Debug_ResetLink();
        return;
    }
    for (auto _ : state) {
        const double seconds = BestOfThree(game);
        if (seconds < 0) {
            state.SkipWithError("the bytecode did not compute the program's result");
            break;
        }
        state.SetIterationTime(seconds);
    }
    Debug_ResetLink();
}

void Ours(benchmark::State& state)
{
    Measure(state, true);
}

void Peer(benchmark::State& state)
{
    Measure(state, false);
}

}  // namespace

BENCH_GOAL_RATIO("vm_debugger_loop", 3);
BENCHMARK(Ours)->Name("vm_debugger_loop/ours")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Peer)->Name("vm_debugger_loop/peer")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

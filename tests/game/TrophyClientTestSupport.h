// What the trophy client's tests share: a probe game of their own and a
// fake trophy service.
//
// The probe game is one object placed once; its units are the tests':
// Create sets the client up (gj_init with the game id and the key the
// test put in the environment), Step runs whatever the test queued for
// that frame (a request, a sign-in), and the asynchronous HTTP event
// (Other 62) parses the answer with gj_result_status and notes the
// client's state before and after. The link record is the game's own, so
// the scripts reach their built-ins and variables as in the game.
//
// The service is Python's http.server on 127.0.0.1 (a free port), with the
// key from the same environment variable. For each of the client's four
// paths it checks the query keys and their order, that each value is
// exactly urllib.parse.quote(value, safe="") of what it stands for, and
// the signature against hashlib.md5 of the URL before "&signature=" and
// the key; it logs what it found (the values as parse_qsl reads them) and
// answers the canned text the test left in its folder, or a failure line
// naming what was wrong. "/canned" answers the canned text unchecked.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Load.h"
#include "Code/Event.h"
#include "Host/BundleDefaults.h"
#include "Host/Http.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Runner/Loomcraft.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "game/GameFrame.h"
#include "game/GameLink.h"
#include "support/DataFileWriter.h"
#include "support/EngineHarness.h"
#include "support/GeneralChunkWriter.h"
#include "support/HttpTestServer.h"
#include "support/ObjectChunkWriter.h"
#include "support/Oracle.h"
#include "support/RoomChunkWriter.h"

extern char** environ;

namespace trophy_test {

constexpr const char* kKeyVariable = "TROPHY_TEST_KEY";
constexpr const char* kFolderVariable = "TROPHY_TEST_DIR";
constexpr const char* kAddressSetting = "gj_api_base";
constexpr const char* kGameId = "8 bit#1";
constexpr int32_t kHttpEvent = 62;

// ============================================================ the service

constexpr const char* kServiceScript = R"PY(
import hashlib, http.server, os, sys, threading, urllib.parse

KEY = os.environ['TROPHY_TEST_KEY']
FOLDER = os.environ['TROPHY_TEST_DIR']
COMMON = ['game_id', 'username', 'user_token']
ORDERS = {
    '/api/game/v1/trophies/': [COMMON, COMMON + ['achieved'], COMMON + ['trophy_id']],
    '/api/game/v1/trophies/add-achieved/': [COMMON + ['trophy_id']],
    '/api/game/v1/scores/add/': [COMMON + ['table_id', 'score', 'sort', 'extra_data']],
}
lock = threading.Lock()

def canned():
    try:
        with open(os.path.join(FOLDER, 'answer'), 'rb') as f:
            return f.read()
    except OSError:
        return b''

def check(host, target):
    path, _, query = target.partition('?')
    head, marker, signature = ('http://' + host + target).rpartition('&signature=')
    problems = []
    if path not in ORDERS:
        problems.append('unknown path ' + path)
    if not marker:
        problems.append('no signature')
    elif hashlib.md5((head + KEY).encode('utf-8')).hexdigest() != signature:
        problems.append('signature does not hold')
    pairs = [pair.partition('=') for pair in query.split('&')]
    keys = [key for key, _, _ in pairs]
    if keys[-1:] != ['signature'] or keys[:-1] not in ORDERS.get(path, []):
        problems.append('keys ' + ','.join(keys))
    for key, _, value in pairs:
        try:
            plain = urllib.parse.unquote(value, errors='strict')
        except UnicodeDecodeError:
            plain = None
        if plain is None or urllib.parse.quote(plain, safe='') != value:
            problems.append('value of ' + key + ' not encoded: ' + value)
    lines = ['request ' + path, 'keys ' + ' '.join(keys)]
    lines += ['field %s=%s' % pair for pair in urllib.parse.parse_qsl(query, keep_blank_values=True)]
    lines += ['problem ' + problem for problem in problems]
    with lock, open(os.path.join(FOLDER, 'log'), 'a', encoding='utf-8') as log:
        log.write('\n'.join(lines) + '\nend\n')
    return problems

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def do_GET(self):
        body = canned()
        if self.path != '/canned':
            problems = check(self.headers['Host'], self.path)
            if problems:
                body = ('success:"false"\r\nmessage:"' + '; '.join(problems) + '"\r\n').encode('utf-8')
        self.send_response(200)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print('PORT %d' % server.server_address[1], flush=True)
server.serve_forever()
)PY";

// One request as the service saw it.
struct SServiceRequest {
    std::string path;
    std::vector<std::string> keys;
    std::map<std::string, std::string> fields;
    std::vector<std::string> problems;
};

class CTrophyService {
public:
    explicit CTrophyService(const std::string& key)
    {
        std::ofstream(m_folder.File("server.py")) << kServiceScript;
        setenv(kKeyVariable, key.c_str(), 1);
        setenv(kFolderVariable, m_folder.Path().c_str(), 1);
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        const std::string script = m_folder.File("server.py");
        const char* argv[] = {TEST_PYTHON, script.c_str(), nullptr};
        if (posix_spawn(&m_pid, TEST_PYTHON, &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (m_pid > 0) m_port = ReadPort(fds[0]);
        close(fds[0]);
    }
    ~CTrophyService()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    CTrophyService(const CTrophyService&) = delete;
    CTrophyService& operator=(const CTrophyService&) = delete;

    bool Running() const { return m_port > 0; }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    const std::string& Folder() const { return m_folder.Path(); }

    // The text the service answers next.
    void Answer(const std::string& bytes) const { std::ofstream(m_folder.File("answer"), std::ios::binary) << bytes; }

    // Every request so far, oldest first.
    std::vector<SServiceRequest> Requests() const
    {
        std::vector<SServiceRequest> requests;
        std::istringstream log(ReadWholeFile(m_folder.File("log")));
        for (std::string line; std::getline(log, line);) {
            const size_t blank = line.find(' ');
            const std::string word = line.substr(0, blank);
            const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
            if (word == "request") requests.push_back({rest, {}, {}, {}});
            if (requests.empty()) continue;
            SServiceRequest& request = requests.back();
            if (word == "keys") {
                std::istringstream keys(rest);
                for (std::string key; keys >> key;) request.keys.push_back(key);
            } else if (word == "field") {
                const size_t equals = rest.find('=');
                request.fields[rest.substr(0, equals)] = rest.substr(equals + 1);
            } else if (word == "problem") {
                request.problems.push_back(rest);
            }
        }
        return requests;
    }

private:
    // "PORT <n>", within a minute (a loaded machine starts Python slowly).
    static int ReadPort(int fd)
    {
        std::string line;
        for (int waited = 0; waited < 60000 && line.find('\n') == std::string::npos;) {
            pollfd readable{fd, POLLIN, 0};
            const int ready = poll(&readable, 1, 100);
            if (ready == 0) {
                waited += 100;
                continue;
            }
            char c;
            if (ready < 0 || read(fd, &c, 1) != 1) break;
            line.push_back(c);
        }
        int port = 0;
        return sscanf(line.c_str(), "PORT %d", &port) == 1 ? port : 0;
    }

    CTempDir m_folder;
    pid_t m_pid = -1;
    int m_port = 0;
};

// A key of 32 random letters and digits behind a marker, new each run.
inline std::string NewKey()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string key = "pk-";
    for (int i = 0; i < 32; ++i) key.push_back(kLetters[device() % (sizeof kLetters - 1)]);
    return key;
}

// ============================================================ the state

// A value as the tests compare it: texts quoted, numbers as %.10g.
inline std::string ValueText(const ScriptValue& value)
{
    if (const char* text = ScriptValue_GetText(&value)) return "\"" + std::string(text) + "\"";
    if (value.Kind() == KIND_UNDEFINED) return "undefined";
    char number[32];
    snprintf(number, sizeof number, "%.10g", value.real);
    return number;
}

using TMapText = std::map<std::string, std::string>;

inline TMapText MapText(const ScriptValue& index)
{
    TMapText entries;
    DS_LockMutex();
    const CDS_Map* map = DS_GetMap(int32_t(Game_Real(index)));
    for (const CDS_MapEntry* entry = map != nullptr ? map->FindFirst() : nullptr; entry != nullptr;
         entry = map->FindNext(&entry->key)) {
        const std::string key = ValueText(entry->key);
        entries[key.front() == '"' ? key.substr(1, key.size() - 2) : key] = ValueText(entry->value);
    }
    DS_UnlockMutex();
    return entries;
}

// The client's eight variables, the maps by their entries.
struct SClientState {
    TMapText info;
    TMapText types;
    std::string user, token, tempUser, tempToken, gameId, key;

    bool operator==(const SClientState&) const = default;
};

inline void PrintTo(const SClientState& state, std::ostream* out)
{
    *out << "user " << state.user << " token " << state.token << " waiting " << state.tempUser << " "
         << state.tempToken << " info {";
    for (const auto& [key, value] : state.info) *out << " " << key << "=" << value.substr(0, 40);
    *out << " } types {";
    for (const auto& [key, value] : state.types) *out << " " << key << "=" << value;
    *out << " }";
}

inline SClientState ClientState()
{
    using V = EGameVar;
    return {MapText(*Game_Global(V::gj_infomap)),       MapText(*Game_Global(V::gj_handletypemap)),
            ValueText(*Game_Global(V::gj_user)),        ValueText(*Game_Global(V::gj_token)),
            ValueText(*Game_Global(V::gj_tempuser)),    ValueText(*Game_Global(V::gj_temptoken)),
            ValueText(*Game_Global(V::gj_gameid)),      ValueText(*Game_Global(V::gj_privatekey))};
}

// One asynchronous HTTP event as the probe handled it.
struct SProbeAnswer {
    std::string id;       // lcl_Script_gj_result_id
    double status = 0;    // lcl_Script_gj_result_status
    std::string field;    // lcl_Script_gj_result_data_field of the probe's field name
    SClientState before, after;
};

// ============================================================ the probe

struct SProbe {
    std::function<void(CInstance* self)> step;
    std::string fieldName = "id";
    std::vector<SProbeAnswer> answers;
};

inline SProbe& Probe()
{
    static SProbe probe;
    return probe;
}

inline void ProbeCreate(CInstance* self, CInstance* other)
{
    const char* key = getenv(kKeyVariable);
    Game_Script(lcl_Script_gj_init, self, other, kGameId, key != nullptr ? key : "");
}

inline void ProbeStep(CInstance* self, CInstance*)
{
    std::function<void(CInstance*)> step = std::move(Probe().step);
    Probe().step = nullptr;
    if (step) step(self);
}

inline void ProbeAnswer(CInstance* self, CInstance* other)
{
    SProbeAnswer answer;
    answer.before = ClientState();
    answer.status = Game_Real(Game_Script(lcl_Script_gj_result_status, self, other));
    answer.after = ClientState();
    answer.id = ValueText(Game_Script(lcl_Script_gj_result_id, self, other));
    answer.field = ValueText(Game_Script(lcl_Script_gj_result_data_field, self, other, Probe().fieldName.c_str()));
    Probe().answers.push_back(std::move(answer));
}

inline const SCompiledFunction* ProbeUnits()
{
    static const SCompiledFunction units[] = {
        {"lcl_trophy_probe_Create", ProbeCreate},
        {"lcl_trophy_probe_Step", ProbeStep},
        {"lcl_trophy_probe_Other_62", ProbeAnswer},
    };
    return units;
}

// The game's own references and variables, the probe's units.
inline void ProbeLink(SCompiledCodeLink* link)
{
    CompiledCode_FillLink(link);
    link->functionTable = ProbeUnits();
    link->functionCount = 3;
}

inline std::vector<uint8_t> ProbeFile()
{
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.roomOrder = {0};
    general.lastInstanceId = 100001;
    writer.AddChunk("GEN8", GeneralChunk(general));
    writer.AddChunk("OPTN", OptionsChunk(SOptionsChunkFields()));
    SWrittenObject object;
    object.name = "obj_trophy_probe";
    object.events = {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}, {EVENT_OTHER, kHttpEvent, 2}};
    writer.AddChunk("OBJT", ObjectChunk_Write({object}, general.version));
    SWrittenRoom room;
    room.name = "rm_trophy_probe";
    SWrittenRoomInstance instance;
    instance.object = 0;
    instance.id = 100001;
    room.instances = {instance};
    writer.AddChunk("ROOM", RoomChunk_Write({room}, general.version));
    return writer.Build();
}

// The launch parameters as the application reads them from its process
// arguments (the program path first).
inline void Launch(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    std::string line;
    ASSERT_TRUE(Runner_JoinArguments(int32_t(argv.size()), argv.data(), 0, &line));
    Runner_ParseCommandLine(line.c_str());
}

// ============================================================ the fixture

class CTrophyClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_service.Running()) << "the trophy service did not start";
        Probe() = SProbe();
        BundleDefaults_Reload();
        SHarnessDataFile file;
        file.bytes = ProbeFile();
        file.linkFiller = ProbeLink;
        m_harness = std::make_unique<CEngineHarness>(std::move(file));
        ASSERT_TRUE(m_harness->Booted()) << m_harness->ErrorOutput();
        HttpTest_InstallBridges(&m_delegate);
        SetAddress(m_service.Address());
    }
    void TearDown() override
    {
        HttpTest_RemoveBridges();
        m_harness.reset();
        BundleDefaults_Reload();
        Probe() = SProbe();
    }

    static void SetAddress(const std::string& address)
    {
        ASSERT_TRUE(BundleDefaults_SetString(kAddressSetting, address.c_str()));
    }

    // Runs `step` in the probe's next Step event.
    void InStep(std::function<void(CInstance* self)> step)
    {
        Probe().step = std::move(step);
        m_harness->Step(1);
        EXPECT_FALSE(Probe().step) << "the probe's Step did not run";
    }

    // A script's result, called by the probe in its Step event.
    template <class... TArgs>
    ScriptValue Call(TGameScript script, const TArgs&... arguments)
    {
        ScriptValue result;
        InStep([&](CInstance* self) { result = Game_Script(script, self, self, arguments...); });
        return result;
    }

    // Steps frames, handing the HTTP client's events to the application
    // between them, until the probe has handled `count` answers in all.
    bool AwaitAnswers(size_t count)
    {
        for (int32_t round = 0; round < 600 && Probe().answers.size() < count; ++round) {
            Http_WaitForEvents(100);
            m_delegate.pollHttp();
            m_harness->Step(1);
        }
        return Probe().answers.size() >= count;
    }

    // The one answer to the last request.
    SProbeAnswer NextAnswer()
    {
        const size_t count = Probe().answers.size() + 1;
        EXPECT_TRUE(AwaitAnswers(count)) << "no answer came";
        return Probe().answers.size() >= count ? Probe().answers[count - 1] : SProbeAnswer();
    }

    const std::string m_key = NewKey();
    CTrophyService m_service{m_key};
    Mac_RunnerAppDelegate m_delegate{false};
    std::unique_ptr<CEngineHarness> m_harness;
};

} // namespace trophy_test

// The trophy client's requests against a fake service on this machine
// (TrophyClientTestSupport.h): paths, query keys in order, percent-encoded
// values and the signature as Python checks them; the service address
// setting and its refusals; the sign-in read from the launch parameters;
// and the key, which no console, report or file of the run may hold.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Code/Code_Error.h"
#include "Platform/PlatformPaths.h"
#include "TrophyClientTestSupport.h"

using namespace trophy_test;

namespace {

using V = EGameVar;

const std::string kTrophies = "/api/game/v1/trophies/";
const std::vector<std::string> kCommonKeys = {"game_id", "username", "user_token"};

std::vector<std::string> Keys(std::vector<std::string> extra)
{
    std::vector<std::string> keys = kCommonKeys;
    keys.insert(keys.end(), extra.begin(), extra.end());
    keys.push_back("signature");
    return keys;
}

struct SRequestCase {
    const char* label;
    std::function<ScriptValue(CInstance* self)> send;
    std::string path;
    std::vector<std::string> keys;
    std::map<std::string, std::string> fields;  // beyond the common three and the signature
    double type;
};

class TrophyClientRequestTest : public CTrophyClientTest {
protected:
    // The request's id, the type it registered, and what the service saw.
    void Expect(const SRequestCase& c)
    {
        SCOPED_TRACE(c.label);
        ScriptValue id;
        TMapText types;
        InStep([&](CInstance* self) {
            id = c.send(self);
            types = MapText(*Game_Global(V::gj_handletypemap));
        });
        ASSERT_GE(Game_Real(id), 0);
        EXPECT_EQ(types[ValueText(id)], ValueText(ScriptValue::FromReal(c.type)));
        const SProbeAnswer answer = NextAnswer();
        EXPECT_EQ(answer.id, ValueText(id));
        EXPECT_EQ(answer.status, 1) << "the service found fault";
        const std::vector<SServiceRequest> requests = m_service.Requests();
        ASSERT_FALSE(requests.empty());
        const SServiceRequest& seen = requests.back();
        EXPECT_EQ(seen.path, c.path);
        EXPECT_EQ(seen.keys, c.keys);
        EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
        for (const auto& [name, value] : c.fields) {
            const auto found = seen.fields.find(name);
            EXPECT_TRUE(found != seen.fields.end() && found->second == value) << name << " should be " << value;
        }
    }
};

// The fields of every request: the game id with a blank and a "#", and
// nobody signed in.
const std::map<std::string, std::string> kNobody = {{"game_id", kGameId}, {"username", ""}, {"user_token", ""}};

} // namespace

// Each request script sends its path and its keys in order, registers its
// answer's type (1 for the reads, 2 for the writes), and the service finds
// every value encoded and the signature holding. The achieved filter goes
// in with exactly one argument; a number where a text belongs inserts
// nothing; scores go through `string`.
TEST_F(TrophyClientRequestTest, EachRequestSendsItsPathKeysAndType)
{
    m_service.Answer("success:\"true\"\r\n");
    const std::string add = "/api/game/v1/trophies/add-achieved/";
    const std::string scores = "/api/game/v1/scores/add/";
    const std::vector<SRequestCase> cases = {
        {"all trophies", [](CInstance* s) { return Game_Script(lcl_Script_gj_trophy_get, s, s); }, kTrophies,
         Keys({}), kNobody, 1},
        {"achieved", [](CInstance* s) { return Game_Script(lcl_Script_gj_trophy_get, s, s, 1); }, kTrophies,
         Keys({"achieved"}), {{"achieved", "true"}}, 1},
        {"not achieved", [](CInstance* s) { return Game_Script(lcl_Script_gj_trophy_get, s, s, 0); }, kTrophies,
         Keys({"achieved"}), {{"achieved", "false"}}, 1},
        {"two arguments, no filter", [](CInstance* s) { return Game_Script(lcl_Script_gj_trophy_get, s, s, 1, 1); },
         kTrophies, Keys({}), {}, 1},
        {"one trophy", [](CInstance* s) { return Game_Script(lcl_Script_gj_trophy_get_id, s, s, "5"); }, kTrophies,
         Keys({"trophy_id"}), {{"trophy_id", "5"}}, 1},
        {"the number 5", [](CInstance* s) { return Game_Script(lcl_Script_gj_trophy_get_id, s, s, 5); }, kTrophies,
         Keys({"trophy_id"}), {{"trophy_id", ""}}, 1},
        {"achieved one", [](CInstance* s) { return Game_Script(lcl_Script_gj_trophy_add, s, s, "77"); }, add,
         Keys({"trophy_id"}), {{"trophy_id", "77"}}, 2},
        {"whole score",
         [](CInstance* s) { return Game_Script(lcl_Script_gj_scores_add, s, s, "t 1", 12450, 12450, "lvl=3&x"); },
         scores, Keys({"table_id", "score", "sort", "extra_data"}),
         {{"table_id", "t 1"}, {"score", "12450"}, {"sort", "12450"}, {"extra_data", "lvl=3&x"}}, 2},
        {"half a point", [](CInstance* s) { return Game_Script(lcl_Script_gj_scores_add, s, s, "7", 0.5, -2, ""); },
         scores, Keys({"table_id", "score", "sort", "extra_data"}), {{"score", "0.50"}, {"sort", "-2"}}, 2},
    };
    for (const SRequestCase& c : cases) Expect(c);
}

// A user and token read from the launch parameters reach the service
// intact whatever they hold, and the signature covers them encoded.
TEST_F(TrophyClientRequestTest, AnAwkwardUserArrivesIntactAndSigned)
{
    const std::string user = "a&b=c \xC3\xA9#1";
    const std::string token = "t0k+%2F/?";
    Launch({"/usr/games/fennigrow", "gjapi_username=" + user, "gjapi_token=" + token});
    EXPECT_EQ(Game_Real(Call(lcl_Script_gj_user_autologin)), 1);
    m_service.Answer("success:\"true\"\r\n");
    Expect({"signed in", [](CInstance* s) { return Game_Script(lcl_Script_gj_trophy_get_id, s, s, "5"); }, kTrophies,
            Keys({"trophy_id"}), {{"username", user}, {"user_token", token}, {"game_id", kGameId}}, 1});
    EXPECT_EQ(ValueText(Call(lcl_Script_gj_user_username)), "\"" + user + "\"");
}

// No address set, one that is not https, or an https look-alike of this
// machine: nothing is sent, -1 comes back and nothing is registered. Only
// the refusals say so, once each.
TEST_F(TrophyClientRequestTest, AnAddressThatIsEmptyOrNotHttpsSendsNothing)
{
    struct SAddressCase {
        const char* address;  // null: not set
        bool refused;
    };
    const SAddressCase cases[] = {
        {nullptr, false},
        {"", false},
        {"http://example.com", true},
        {"http://127.0.0.1.example.com:80", true},
        {"http://127.0.0.1@example.com", true},
        {"ftp://127.0.0.1", true},
    };
    for (const SAddressCase& c : cases) {
        SCOPED_TRACE(c.address != nullptr ? c.address : "(not set)");
        BundleDefaults_Reload();
        if (c.address != nullptr) SetAddress(c.address);
        const size_t errorsBefore = m_harness->ErrorOutput().size();
        EXPECT_EQ(Game_Real(Call(lcl_Script_gj_trophy_get)), -1);
        EXPECT_TRUE(MapText(*Game_Global(V::gj_handletypemap)).empty());
        const std::string errors = m_harness->ErrorOutput().substr(errorsBefore);
        size_t lines = 0;
        for (size_t at = 0; (at = errors.find("trophy service:", at)) != std::string::npos; ++at) ++lines;
        EXPECT_EQ(lines, c.refused ? 1u : 0u) << errors;
    }
    EXPECT_TRUE(m_service.Requests().empty());
}

// gjapi_username and gjapi_token among at least two parameters set the
// user and token; a later duplicate wins; a parameter without "=" or of
// another key is passed over; with a single parameter nothing is read.
TEST_F(TrophyClientRequestTest, AutologinReadsTheLaunchParameters)
{
    struct SLaunchCase {
        std::vector<std::string> arguments;
        double result;
        std::string user, token;
    };
    const SLaunchCase cases[] = {
        {{"fennigrow", "gjapi_username=ann", "gjapi_token=t=1"}, 1, "ann", "t=1"},
        {{"fennigrow", "gjapi_token=t1", "gjapi_username=ann", "gjapi_username=bob", "gjapi_token=t2"}, 1, "bob", "t2"},
        {{"fennigrow", "gjapi_username", "gjapi_usernam=x", "-gjapi_token=y", "gjapi_token=tok"}, 1, "old", "tok"},
        {{"fennigrow", "gjapi_username="}, 1, "", "old"},
        {{"gjapi_username=ann"}, 0, "old", "old"},
    };
    for (const SLaunchCase& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        Launch(c.arguments);
        InStep([&](CInstance*) {
            Game_AssignText(Game_Global(V::gj_user), "old");
            Game_AssignText(Game_Global(V::gj_token), "old");
        });
        EXPECT_EQ(Game_Real(Call(lcl_Script_gj_user_autologin)), c.result);
        EXPECT_EQ(ValueText(*Game_Global(V::gj_user)), "\"" + c.user + "\"");
        EXPECT_EQ(ValueText(*Game_Global(V::gj_token)), "\"" + c.token + "\"");
    }
}

namespace {

// Every file below a folder, with its contents.
void CollectFiles(const std::string& folder, std::map<std::string, std::string>* files)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    for (dirent* entry; (entry = readdir(dir)) != nullptr;) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) CollectFiles(path, files);
        else if (S_ISREG(info.st_mode)) (*files)[path] = ReadWholeFile(path);
    }
    closedir(dir);
}

} // namespace

// A run that signs requests, is refused an address, meets a refused port,
// a failed answer and a misuse report, and writes its defaults file: the
// key is in none of its consoles, reports or files.
TEST_F(TrophyClientRequestTest, TheKeyIsNeverLoggedOrWritten)
{
    Launch({"fennigrow", "gjapi_username=ann", "gjapi_token=tok"});
    Call(lcl_Script_gj_user_autologin);
    m_service.Answer("success:\"false\"\r\nmessage:\"no such trophy\"\r\n");
    Call(lcl_Script_gj_trophy_add, "1");
    EXPECT_EQ(NextAnswer().status, 0);
    Call(lcl_Script_gj_scores_add, "1", 10, 10, "x");
    EXPECT_EQ(NextAnswer().status, 0);
    SetAddress("http://127.0.0.1:" + std::to_string(HttpTestServer_RefusingPort()));
    Call(lcl_Script_gj_trophy_get);
    EXPECT_EQ(NextAnswer().status, -1);
    SetAddress("http://example.com");
    Call(lcl_Script_gj_trophy_get);
    // Outside its event the status script reads a map that is not there.
    Call(lcl_Script_gj_result_status);
    EXPECT_TRUE(BundleDefaults_Synchronize());
    m_harness->Step(2);

    const std::string output = m_harness->DebugOutput() + m_harness->ErrorOutput() + m_harness->TraceText();
    EXPECT_NE(m_harness->ErrorOutput().find("trophy service:"), std::string::npos);
    EXPECT_EQ(output.find(m_key), std::string::npos);
    std::map<std::string, std::string> files;
    CollectFiles(m_harness->Folder(), &files);
    CollectFiles(Platform_GetSaveDirectory(), &files);
    EXPECT_FALSE(files.empty());
    for (const auto& [path, bytes] : files) EXPECT_EQ(bytes.find(m_key), std::string::npos) << path;
    // The client did hold it all along.
    EXPECT_EQ(ValueText(*Game_Global(V::gj_privatekey)), "\"" + m_key + "\"");
}

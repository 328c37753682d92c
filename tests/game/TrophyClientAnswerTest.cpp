// The trophy client's answers, canned by the fake service
// (TrophyClientTestSupport.h) and parsed by lcl_Script_gj_result_status in
// the probe's asynchronous HTTP event: rows, failures, quotes in values,
// negative statuses, answers to requests the client did not make, the
// three types no request script registers (their entries added by the
// probe), and answers that are not in the format at all.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Function/Function_DS_Map.h"
#include "TrophyClientTestSupport.h"

using namespace trophy_test;

namespace {

using V = EGameVar;
using F = EGameFunction;

std::string Q(const std::string& text) { return "\"" + text + "\""; }

class TrophyClientAnswerTest : public CTrophyClientTest {
protected:
    // The probe sends trophy_get_id("5"), an answer of type 1.
    SProbeAnswer AnswerToTrophyRead(const std::string& canned)
    {
        m_service.Answer(canned);
        Call(lcl_Script_gj_trophy_get_id, "5");
        return NextAnswer();
    }

    // The probe fetches the canned text itself and registers the id as
    // `type` (or not at all, for a negative type).
    SProbeAnswer AnswerOfType(const std::string& canned, double type)
    {
        m_service.Answer(canned);
        const std::string url = m_service.Address() + "/canned";
        InStep([&](CInstance* self) {
            const ScriptValue id = Game_Call(self, self, F::http_get, url.c_str());
            ASSERT_GE(Game_Real(id), 0);
            const ScriptValue typeValue = ScriptValue::FromReal(type);
            if (type >= 0) DS_MapAdd(int32_t(Game_Real(*Game_Global(V::gj_handletypemap))), &id, &typeValue);
        });
        return NextAnswer();
    }

    static void SetUser(const char* user, const char* token)
    {
        Game_AssignText(Game_Global(V::gj_user), user);
        Game_AssignText(Game_Global(V::gj_token), token);
    }
};

} // namespace

// Two rows of "id" and "title": four entries under the row numbers,
// "fieldnum" 1, result 1, and the request's entry removed.
TEST_F(TrophyClientAnswerTest, RowsFillTheInfoMap)
{
    const SProbeAnswer answer = AnswerToTrophyRead(
        "success:\"true\"\r\nid:\"1\"\r\ntitle:\"First\"\r\nid:\"2\"\r\ntitle:\"Sec\\\"ond\"\r\n");
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.before.types.count(answer.id), 1u);
    EXPECT_TRUE(answer.after.types.empty());
    const TMapText expected = {{"0id", Q("1")}, {"0title", Q("First")}, {"1id", Q("2")},
                               {"1title", Q("Sec''ond")}, {"fieldnum", "1"}};
    EXPECT_EQ(answer.after.info, expected);
    EXPECT_EQ(answer.field, Q("1"));
}

// A first line that is not "true" and a message: "error", result 0, and
// the request stays registered; the last answer's fields are gone.
TEST_F(TrophyClientAnswerTest, AFailureKeepsTheRequestAndStoresTheMessage)
{
    AnswerToTrophyRead("success:\"true\"\r\nid:\"9\"\r\n");
    const SProbeAnswer answer = AnswerToTrophyRead("success:\"false\"\r\nmessage:\"No \\\"such\\\" user\"\r\n");
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.after.info, (TMapText{{"error", Q("No ''such'' user")}}));
    EXPECT_EQ(answer.after.types, answer.before.types);
    EXPECT_EQ(answer.after.types.count(answer.id), 1u);
    EXPECT_EQ(answer.field, "undefined");
}

// A negative status (a refused port, a reply without a body) is the
// result, and nothing changes; the request stays registered.
TEST_F(TrophyClientAnswerTest, ANegativeStatusChangesNothing)
{
    AnswerToTrophyRead("success:\"true\"\r\nid:\"9\"\r\n");
    const SProbeAnswer empty = AnswerToTrophyRead("");
    EXPECT_EQ(empty.status, -1);
    EXPECT_EQ(empty.after, empty.before);
    EXPECT_EQ(empty.after.types.count(empty.id), 1u);
    EXPECT_EQ(empty.after.info.at("0id"), Q("9"));

    SetAddress("http://127.0.0.1:" + std::to_string(HttpTestServer_RefusingPort()));
    Call(lcl_Script_gj_trophy_get);
    const SProbeAnswer refused = NextAnswer();
    EXPECT_EQ(refused.status, -1);
    EXPECT_EQ(refused.after, refused.before);
}

// An answer to some other request (its id not registered) returns 0 and
// leaves the signed-in user, the maps and the waiting pair alone.
TEST_F(TrophyClientAnswerTest, AnAnswerToAnotherRequestChangesNothing)
{
    AnswerToTrophyRead("success:\"true\"\r\nid:\"9\"\r\n");
    InStep([](CInstance*) { SetUser("ann", "tok"); });
    const SProbeAnswer answer = AnswerOfType("success:\"true\"\r\n", -1);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.after, answer.before);
    EXPECT_EQ(answer.after.user, Q("ann"));
    EXPECT_EQ(answer.after.token, Q("tok"));
}

// Type 0 confirms the waiting pair (empty: no script fills it); type 3
// rows get "is_guest" and "display_name"; type 4 keeps the raw data.
TEST_F(TrophyClientAnswerTest, TheUnregisteredTypesParseAsTheyShould)
{
    InStep([](CInstance*) {
        SetUser("ann", "tok");
        Game_AssignText(Game_Global(V::gj_tempuser), "bob");
        Game_AssignText(Game_Global(V::gj_temptoken), "t2");
    });
    SProbeAnswer answer = AnswerOfType("success:\"true\"\r\n", 0);
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.after.user, Q("bob"));
    EXPECT_EQ(answer.after.token, Q("t2"));
    EXPECT_EQ(answer.after.tempUser, Q(""));
    EXPECT_EQ(answer.after.tempToken, Q(""));
    EXPECT_TRUE(answer.after.types.empty());

    answer = AnswerOfType("success:\"true\"\r\nuser:\"\"\r\nguest:\"Visitor\"\r\n"
                          "user:\"ann\"\r\nguest:\"\"\r\n",
                          3);
    EXPECT_EQ(answer.status, 1);
    const TMapText users = {{"0user", Q("")},          {"0guest", Q("Visitor")}, {"0is_guest", "1"},
                            {"0display_name", Q("Visitor")}, {"1user", Q("ann")},     {"1guest", Q("")},
                            {"1is_guest", "0"},        {"1display_name", Q("ann")},   {"fieldnum", "1"}};
    EXPECT_EQ(answer.after.info, users);

    struct SRawCase {
        const char* canned;
        double status;
        TMapText info;  // empty: as before
    };
    const SRawCase raws[] = {
        {"SUCCESS\r\nabc", 1, {{"0data", Q("abc")}}},
        {"FAILURE\r\nno data here", 0, {{"error", Q("no data here")}}},
        {"SUCCESS", 1, {{"0data", Q("")}}},
        {"success\r\nabc", 0, {}},
    };
    for (const SRawCase& raw : raws) {
        SCOPED_TRACE(raw.canned);
        Probe().fieldName = "data";
        answer = AnswerOfType(raw.canned, 4);
        EXPECT_EQ(answer.status, raw.status);
        EXPECT_EQ(answer.after.info, raw.info.empty() ? answer.before.info : raw.info);
        EXPECT_TRUE(answer.after.types.empty()) << "a type 4 answer ends its request whatever it holds";
        if (raw.status == 1) {
            EXPECT_EQ(answer.field, answer.after.info.at("0data"));
        }
    }
}

// Answers outside the format end and answer: no colon-quote, a lone
// quote, a megabyte of random bytes, as a failure and after a success
// line (where every pair step must still make progress).
TEST_F(TrophyClientAnswerTest, MalformedAnswersEndWithAResult)
{
    std::mt19937 random(51);
    std::string noise(1 << 20, '\0');
    for (char& c : noise) c = char(1 + random() % 255);
    const std::string cases[] = {
        "garbage without the marks",
        "\"",
        "success:\"true",
        "success:\"true\"\r\n\"",
        "success:\"true\"\r\nno colon here\r\n:\"\r\n",
        noise,
        "success:\"true\"\r\n" + noise,
    };
    size_t done = 0;
    for (const std::string& canned : cases) {
        SCOPED_TRACE(canned.substr(0, 40));
        const SProbeAnswer answer = AnswerToTrophyRead(canned);
        ++done;
        EXPECT_TRUE(answer.status == 0 || answer.status == 1) << answer.status;
        const char* mark = answer.status == 1 ? "fieldnum" : "error";
        EXPECT_EQ(answer.after.info.count(mark), 1u) << mark;
    }
    EXPECT_EQ(done, std::size(cases));
}

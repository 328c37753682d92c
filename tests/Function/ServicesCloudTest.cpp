// The cloud storage built-ins: their argument checks, where cloud_file_save
// looks for its file and what it says when there is none, the request id
// they answer, and the map the completion routine makes of a finished
// request.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Async/HttpRequest.h"
#include "Base/ScriptValue.h"
#include "Function/Services_Builtins.h"
#include "Function/Services_Cloud.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/Scopes.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// The form in which the tests call a built-in directly, without a lookup by name. Both instance
// pointers are passed as null.
typedef void (*TBuiltin)(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*);

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

ScriptValue Real(double value)
{
    return ScriptValue::FromReal(value);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// Gives each test its own save and game folders, and records the debug console apart from the
// error log, because a missing file is told on the former and a bad argument on the latter.
class ServicesCloud : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        DebugConsole = &m_debug;
    }

    // The builtin's result, which must be a real.
    double Call(TBuiltin builtin, std::vector<ScriptValue> args)
    {
        // Starts from 42 so that an answer of 0 or a request id must have been written by the
        // built-in.
        ScriptValue result = Real(42);
        builtin(&result, nullptr, nullptr, int32_t(args.size()), args.data());
        EXPECT_EQ(result.Kind(), uint32_t(KIND_NUMBER));
        return result.real;
    }

    CErrorStateGuard m_errors;
    CRecordingConsole m_debug;
    CTempDir m_game, m_save;
    CGameFolderScope m_folders{m_game.Path() + "/", m_save.Path() + "/"};
};

TEST_F(ServicesCloud, SaveBuiltinsCheckCountThenThatOneArgumentIsAString)
{
    // The file is named "3" so that the text "3" and the real 3 both lead to it. Without it
    // F_CloudFileSave would fail on the good rows for want of a file.
    WriteFile(m_save.File("3"), "three");
    // A string in either place is enough, and the other argument may be a real. Two reals are
    // refused. A null report marks a call that must succeed.
    const struct {
        std::vector<ScriptValue> args;
        const char* report;
    } cases[] = {
        {{Text("3")}, "Illegal argument count"},
        {{Text("3"), Text("d"), Text("x")}, "Illegal argument count"},
        {{Real(3), Real(1)}, "Illegal argument type"},
        {{Real(3), Text("d")}, nullptr},
        {{Text("3"), Real(1)}, nullptr},
    };
    for (TBuiltin save : {F_CloudFileSave, F_CloudStringSave}) {
        for (const auto& c : cases) {
            const size_t mark = m_errors.Logged().size();
            const double id = Call(save, c.args);
            EXPECT_TRUE(IsRuntimeReportOf(m_errors.Logged().substr(mark), c.report)) << m_errors.Logged().substr(mark);
            // A refused call answers 0 and a good one the next request id. The counter may be read
            // after the call because saving does not advance it.
            EXPECT_EQ(id, c.report != nullptr ? 0.0 : double(HttpRequestNextId));
        }
    }
    EXPECT_EQ(m_debug.text, "");
}

TEST_F(ServicesCloud, FileSaveFindsTheSaveAreaThenTheGameFolder)
{
    // Each name exists in one of the two folders, so both calls succeed only if both places are
    // searched.
    WriteFile(m_save.File("slot.txt"), "saved");
    WriteFile(m_game.File("bundled.txt"), "shipped");
    for (const char* name : {"slot.txt", "bundled.txt"}) {
        EXPECT_EQ(Call(F_CloudFileSave, {Text(name), Text("desc")}), double(HttpRequestNextId)) << name;
    }
    EXPECT_EQ(m_debug.text, "");
}

TEST_F(ServicesCloud, FileSaveOfAMissingFileNamesItAsPassed)
{
    // The message repeats the name without any folder before it, and a real is turned to text
    // first, so 7 is reported as "7".
    const struct {
        ScriptValue name;
        const char* line;
    } cases[] = {
        {Text("nowhere.txt"), "ERROR!!! :: Failed to open file: nowhere.txt\n"},
        {Real(7), "ERROR!!! :: Failed to open file: 7\n"},
    };
    for (const auto& c : cases) {
        // The text is compared as a whole below, so the line of the round before must go.
        m_debug.text.clear();
        EXPECT_EQ(Call(F_CloudFileSave, {c.name, Text("desc")}), 0.0);
        EXPECT_EQ(m_debug.text, c.line);
    }
}

TEST_F(ServicesCloud, FileSaveOfAnUnreadablePlaceNamesItsPath)
{
    // A folder of that name can be found but not read as a file. This takes the other path to
    // failure, whose message carries the full path in the save area instead of the name as passed.
    ASSERT_EQ(mkdir(m_save.File("folder").c_str(), 0700), 0);
    EXPECT_EQ(Call(F_CloudFileSave, {Text("folder"), Text("desc")}), 0.0);
    EXPECT_TRUE(m_debug.Holds("ERROR!!! :: Failed to open file: " + m_save.File("folder") + "\n")) << m_debug.text;
}

TEST_F(ServicesCloud, EveryBuiltinAnswersTheNextRequestIdWithoutTakingIt)
{
    // Held in a local so that the last check can show the counter unmoved; comparing each answer
    // with the live counter would not notice a change.
    const int32_t next = HttpRequestNextId;
    EXPECT_EQ(Call(F_CloudStringSave, {Text("data"), Text("desc")}), double(next));
    EXPECT_EQ(Call(F_CloudStringSave, {Text("more"), Text("desc")}), double(next));
    EXPECT_EQ(Call(F_CloudSynchronise, {}), double(next));
    EXPECT_EQ(HttpRequestNextId, next);
}

// ============================================================ completion

struct SExpectedMap {
    // In all three fields null means that the key holds the real 0, while "" means an empty
    // string.
    const char* errorString;
    const char* resultString;
    const char* description;
};

class CloudCompletion : public ServicesCloud {
protected:
    // The map made of a finished request holding `data` with `status`.
    int32_t Complete(const std::string& data, int32_t status)
    {
        // The size is four more than the data, so it is 4 and not 0 for the empty case.
        auto* request = new HTTP_REQ_CONTEXT(nullptr, int32_t(data.size()) + 4, nullptr, nullptr, nullptr, false);
        EXPECT_NE(request, nullptr);
        memcpy(request->buffer, data.data(), data.size());
        request->received = int32_t(data.size());
        request->httpStatus = status;
        // Kept for the caller, which compares it with the map's "id" after the request has been
        // deleted.
        m_id = request->id;
        int32_t map = -1;
        EXPECT_EQ(Cloud_OnRequestComplete(request, nullptr, &map), 67);
        // Must come before the delete, or the list of requests would still point at freed memory.
        EXPECT_TRUE(HttpRequest_Unlink(request));
        delete request;
        // The map outlives the request and passes to the caller, which has to destroy it.
        return map;
    }

    void ExpectText(const CDS_Map* map, const char* key, const char* text)
    {
        const ScriptValue* value = map->FindValue(key);
        // Ends just this helper when the key is absent, before its value is read; the caller goes
        // on to the next key.
        ASSERT_NE(value, nullptr) << key;
        if (text == nullptr) {
            EXPECT_EQ(value->Kind(), uint32_t(KIND_NUMBER)) << key;
            EXPECT_EQ(value->real, 0.0) << key;
        } else {
            EXPECT_EQ(value->Kind(), uint32_t(KIND_STRING)) << key;
            EXPECT_STREQ(ScriptValue_GetText(value), text) << key;
        }
    }

    int32_t m_id = 0;
};

TEST_F(CloudCompletion, StatusChoosesWhereTheReceivedTextGoes)
{
    // At status 0 the text up to the first zero is the description and what follows is the result:
    // "desc", zero, "result" is 4 + 1 + 6 = 11 bytes. Without a zero it is all description and the
    // result is empty. At status 2 the text up to the zero is the result, and with a negative
    // status it is the error. Data with a zero inside needs its length given, as a literal alone
    // would end there.
    const struct {
        std::string data;
        int32_t status;
        SExpectedMap expected;
    } cases[] = {
        {std::string("desc\0result", 11), 0, {nullptr, "result", "desc"}},
        {"no zero", 0, {nullptr, "", "no zero"}},
        {std::string("a\0b", 3), 2, {nullptr, "a", nullptr}},
        {"quota exceeded", -1, {"quota exceeded", nullptr, nullptr}},
        {"", -3, {"", nullptr, nullptr}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const int32_t index = Complete(c.data, c.status);
        const CDS_Map* map = DS_GetMap(index);
        ASSERT_NE(map, nullptr);
        // The size is the same for each status: keys that do not apply are present with the real 0
        // instead of being left out.
        EXPECT_EQ(map->Size(), 5);
        const ScriptValue* id = map->FindValue("id");
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(id->real, double(m_id));
        const ScriptValue* status = map->FindValue("status");
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->real, double(c.status));
        ExpectText(map, "errorString", c.expected.errorString);
        ExpectText(map, "resultString", c.expected.resultString);
        ExpectText(map, "description", c.expected.description);
        EXPECT_TRUE(DS_MapDestroy(index));
    }
}

// What game code sees walking the map (find_first, find_next): the ds_map's
// bucket order, CRC-32 of the key (register 0xFFFFFFFF, no final
// inversion) modulo 256, ties in the order the keys were added.
TEST_F(CloudCompletion, KeysWalkInBucketOrderWithTiesInTheTablesOrder)
{
    // Python's crc32 ends with an inversion, so ~ undoes it, and the mask makes the result a
    // non-negative 32-bit number again before its low 8 bits are taken. The place in `keys` is the
    // second sort key and settles ties.
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython("import zlib\n"
                                 "keys = ['id', 'errorString', 'resultString', 'status', 'description']\n"
                                 "bucket = lambda k: (~zlib.crc32(k.encode()) & 0xffffffff) & 255\n"
                                 "print(' '.join(sorted(keys, key=lambda k: (bucket(k), keys.index(k)))))\n",
                                 "", &expected))
        << expected;
    const int32_t index = Complete(std::string("d\0r", 3), 0);
    const CDS_Map* map = DS_GetMap(index);
    ASSERT_NE(map, nullptr);
    std::string walked;
    // The next entry is found from the current entry's key, the way game code steps through a map.
    for (const CDS_MapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(&e->key))
        walked += std::string(walked.empty() ? "" : " ") + ScriptValue_GetText(&e->key);
    // The newline matches the one Python's print puts after the names.
    EXPECT_EQ(walked + "\n", expected);
    DS_MapDestroy(index);
}

}  // namespace

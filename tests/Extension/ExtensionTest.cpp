// Extension packages: the "EXTN" chunk from a fixture laid out byte by byte
// and from written data files, the refusal of damaged or unsafe chunks, the
// lookups by name and id, and preparation binding functions to the test
// native library (tests/fakes/extension).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Constant.h"
#include "Code/Code_Function.h"
#include "Code/VM_Call.h"
#include "Extension/Extension_Main.h"
#include "Extension/External_Call.h"
#include "Platform/PlatformPaths.h"
#include "Runner/LoadGame.h"
#include "Code/ErrorTestSupport.h"
#include "support/ConsoleGuard.h"
#include "support/DataFileWriter.h"
#include "support/ExtensionChunkWriter.h"
#include "support/Oracle.h"

namespace {

// The bytes handed to Extension_Load as the game's data image for one scope.
class CDataImageScope {
public:
    // The old image and size are saved in the initialiser list, before the body overwrites them.
    // The global then points into the vector's own storage, so the vector must not grow or go away
    // while the scope lives.
    explicit CDataImageScope(std::vector<uint8_t>* bytes) : m_image(GameDataImage), m_size(GameDataImageSize)
    {
        GameDataImage = bytes->data();
        GameDataImageSize = uint32_t(bytes->size());
    }
    ~CDataImageScope()
    {
        GameDataImage = m_image;
        GameDataImageSize = m_size;
    }
    // A copy would put the saved image back a second time when it is destroyed, perhaps in the
    // middle of another scope, so copying is ruled out.
    CDataImageScope(const CDataImageScope&) = delete;
    CDataImageScope& operator=(const CDataImageScope&) = delete;

private:
    // What was in place before the scope. Scopes may nest as long as they end in reverse order,
    // each putting back what it found.
    uint8_t* m_image;
    uint32_t m_size;
};

// Builds the value from single bytes, lowest first, so neither the host's byte order nor the
// alignment of the offset matters: 34 12 00 00 reads as 0x1234. There is no range check, so the
// caller must make sure that four bytes exist at the offset.
uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Writes lowest byte first, the counterpart of ReadU32. A write past the end grows the vector with
// zeros, which may move its storage, so pointers taken from data() before the call may not be used
// after it.
void PutU32(std::vector<uint8_t>* bytes, size_t at, uint32_t value)
{
    if (bytes->size() < at + 4) bytes->resize(at + 4);
    for (int i = 0; i < 4; ++i) (*bytes)[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Loads the data file's first "EXTN" chunk through Extension_Load.
bool LoadExtensionChunk(std::vector<uint8_t>* file)
{
    // Extension_Load refuses a chunk whose file start is not the game's data image, so the scope
    // must be in place before the call. It ends on every return path.
    CDataImageScope scope(file);
    // The walk starts at 8, after "FORM" and its size, and steps over each chunk's 8 header bytes
    // plus its size. The name is compared before the size is used, so a damaged "EXTN" size still
    // reaches the loader unchanged.
    for (size_t at = 8; at + 8 <= file->size(); at += 8 + ReadU32(*file, at + 4))
        if (memcmp(file->data() + at, "EXTN", 4) == 0)
            return Extension_Load(file->data() + at + 8, ReadU32(*file, at + 4), file->data());
    // A missing chunk fails the test by itself; otherwise a test that expects a refusal would pass
    // on the returned false without the loader having run.
    ADD_FAILURE() << "no EXTN chunk";
    return false;
}

// ------------------------------------------------------------ fixture ---
// A data file holding only an "EXTN" chunk, laid out from the chunk's table
// (file offsets):
//     0  "FORM", file size - 8
//     8  "EXTN", chunk size
//    16  package count 2: package at 28, no package (0)
//    28  package: "Pkg", "Second", "Third", 2 files: file at 52, skipped (0)
//    52  file: "ext.so", final "ext_final", init "ext_init", kind 1,
//        2 functions at 80 and 112
//    80  function "greet": id 3, kind 12, return 1, "mix_s_s", 2 types (1, 2)
//   112  function "sum": id 5, kind 0, return 2, "reals_d_16", 20 types
//        (1 where the index is a multiple of 3, else 2)
//   216  the texts, then 4 bytes "ABCD" with no terminator to the end
constexpr uint32_t kFixturePackage = 28;
// The records lie back to back, so each offset follows from the one before: six package words from
// 28 end at 52, seven file words end at 80, and the first function's eight words end at 112. The
// second function takes six words and twenty types, 112 + 24 + 80 = 216, where the texts begin.
// Adding a word to a record means moving everything behind it.
constexpr uint32_t kFixtureFile = 52;
constexpr uint32_t kFixtureFunction0 = 80;
constexpr uint32_t kFixtureFunction1 = 112;
constexpr uint32_t kFixtureTexts = 216;

struct SFixture {
    std::vector<uint8_t> bytes;
    std::map<std::string, uint32_t> texts;  // text -> file offset
    // Offset of the last four bytes of the file. No zero follows them, so a text read from here
    // runs into the end of the file.
    uint32_t unterminated;
};

// The texts are placed before the records are filled in, because the records hold their offsets,
// and the two sizes are written once the length is final. "Pkg" lands at 216, "Second" at 220 and
// "Third" at 227, each text taking its length plus a terminator.
SFixture MakeFixture()
{
    // The last five texts are used by no record of the sound fixture. They are there so that the
    // damage test can point a file name at them without changing the layout.
    static const char* const kTexts[] = {"Pkg",        "Second", "Third",   "ext.so",      "ext_final", "ext_init",
                                         "greet",      "mix_s_s", "sum",    "reals_d_16",  "../evil.so", "sub/x.so",
                                         "a\\b.so",    "..",      "."};
    SFixture fixture;
    std::vector<uint8_t>& b = fixture.bytes;
    // Reserves the records' space as zeros, so the first text starts exactly at kFixtureTexts and
    // the writes below never grow the vector.
    b.resize(kFixtureTexts);
    for (const char* text : kTexts) {
        fixture.texts[text] = uint32_t(b.size());
        b.insert(b.end(), text, text + strlen(text) + 1);
    }
    fixture.unterminated = uint32_t(b.size());
    b.insert(b.end(), {'A', 'B', 'C', 'D'});
    // at() throws for a text that is not in the table, where operator[] would quietly give offset
    // 0.
    auto text = [&](const char* t) { return fixture.texts.at(t); };
    memcpy(b.data(), "FORM", 4);
    // Each size counts what follows its own header: everything after byte 8 for "FORM", everything
    // after byte 16 for "EXTN". The texts therefore lie inside the chunk.
    PutU32(&b, 4, uint32_t(b.size() - 8));
    memcpy(b.data() + 8, "EXTN", 4);
    PutU32(&b, 12, uint32_t(b.size() - 16));
    const uint32_t chunk[] = {2, kFixturePackage, 0};
    const uint32_t package[] = {text("Pkg"), text("Second"), text("Third"), 2, kFixtureFile, 0};
    const uint32_t file[] = {text("ext.so"), text("ext_final"), text("ext_init"), 1, 2, kFixtureFunction0,
                             kFixtureFunction1};
    const uint32_t function0[] = {text("greet"), 3, 12, 1, text("mix_s_s"), 2, 1, 2};
    auto put = [&](uint32_t at, const uint32_t* words, size_t n) {
        for (size_t i = 0; i < n; ++i) PutU32(&b, at + 4 * i, words[i]);
    };
    put(16, chunk, 3);
    put(kFixturePackage, package, 6);
    put(kFixtureFile, file, 7);
    put(kFixtureFunction0, function0, 8);
    const uint32_t function1[] = {text("sum"), 5, 0, 2, text("reals_d_16"), 20};
    put(kFixtureFunction1, function1, 6);
    // The types start right after the count, at 112 + 24 = 136, and the twentieth ends at 216. One
    // more would overwrite the text "Pkg".
    for (uint32_t i = 0; i < 20; ++i) PutU32(&b, kFixtureFunction1 + 24 + 4 * i, i % 3 == 0 ? 1 : 2);
    return fixture;
}

class ExtensionTest : public testing::Test {
protected:
    // Error output goes to a console owned by the test, so Errors() can return what the loader and
    // the preparation reported.
    void SetUp() override { ErrorConsole = &m_errors; }
    // Packages, native libraries and constants are global and would otherwise still be there for
    // the next test. The folders are marked stale because some tests point the game directory at a
    // temporary folder of their own.
    void TearDown() override
    {
        Extension_Reset();
        External_Shutdown();
        Code_Constant_Free();
        Platform_MarkFoldersStale();
    }

    std::string Errors() const { return m_errors.Text(); }

    CConsoleStateGuard m_consoles;
    TErrStreamConsole m_errors;
};

TEST_F(ExtensionTest, FixtureLoadsFieldByField)
{
    SFixture fixture = MakeFixture();
    ASSERT_TRUE(LoadExtensionChunk(&fixture.bytes)) << Errors();
    ASSERT_EQ(Extension_Packages.count, 2);
    // An offset of 0 keeps its place in the table as a null pointer and is still counted, so code
    // that walks the packages must check each entry.
    EXPECT_EQ(Extension_Packages.packages[1], nullptr);
    const CExtensionPackage* package = Extension_Packages.packages[0];
    ASSERT_NE(package, nullptr);
    EXPECT_STREQ(package->text1, "Pkg");
    EXPECT_STREQ(package->text2, "Second");
    EXPECT_STREQ(package->text3, "Third");
    ASSERT_EQ(package->fileCount, 2);

    // Files are held by value, so a skipped one cannot be null as a package can. It shows as an
    // entry with no name and no functions.
    const CExtensionFile& skipped = package->files[1];
    EXPECT_EQ(skipped.fileName, nullptr);
    EXPECT_EQ(skipped.functionCount, 0);

    const CExtensionFile& file = package->files[0];
    EXPECT_STREQ(file.fileName, "ext.so");
    EXPECT_STREQ(file.finalFunction, "ext_final");
    EXPECT_STREQ(file.initFunction, "ext_init");
    EXPECT_EQ(file.kind, 1);
    EXPECT_EQ(file.constantCount, 0);
    ASSERT_EQ(file.functionCount, 2);

    const CExtensionFunction& greet = file.functions[0];
    EXPECT_STREQ(greet.name, "greet");
    EXPECT_STREQ(greet.externalName, "mix_s_s");
    EXPECT_EQ(greet.id, 3);
    EXPECT_EQ(greet.kind, 12);
    EXPECT_EQ(greet.returnType, 1);
    EXPECT_EQ(greet.argumentCount, 2);
    EXPECT_EQ(greet.argumentTypes[0], 1);
    EXPECT_EQ(greet.argumentTypes[1], 2);
    EXPECT_EQ(greet.argumentTypes[2], 2);  // the default beyond the count

    // Twenty types: the count stays 20, the first sixteen are kept.
    const CExtensionFunction& sum = file.functions[1];
    EXPECT_STREQ(sum.name, "sum");
    EXPECT_EQ(sum.id, 5);
    EXPECT_EQ(sum.argumentCount, 20);
    for (int32_t i = 0; i < kExtensionMaxArgumentTypes; ++i) EXPECT_EQ(sum.argumentTypes[i], i % 3 == 0 ? 1 : 2) << i;

    // The lookup returns the function's id and not its position: "sum" is at index 1 but has id 5,
    // so mixing the two up would show here.
    EXPECT_EQ(Extension_FindFunction("sum"), 5);
    EXPECT_EQ(Extension_GetArgCount(3), 2);
    EXPECT_STREQ(Extension_GetFunctionName(5), "sum");
}

// Every count, offset and text of the chunk is checked against the file,
// and names and ids that would reach outside the game folder or the
// prepared tables are refused: the load fails with a line on the error
// console and no package stays loaded.
TEST_F(ExtensionTest, DamagedOrUnsafeChunksAreRefused)
{
    SFixture base = MakeFixture();
    const uint32_t size = uint32_t(base.bytes.size());
    // One word to overwrite in a sound fixture and a piece of the error expected for it. Several
    // values are picked to wrap in 32 bits: a file count of 0x40000000 times 4 bytes is 0, and
    // offset 0xFFFFFFFC plus 4 is 0, so a careless range check would let them pass. A function
    // offset of 0 is not a skipped entry as it is for packages and files: the record is read from
    // the file header, where "FORM" taken as a text offset is 0x4D524F46, far past the end.
    struct SPatch {
        const char* what;
        uint32_t at;
        uint32_t value;
        const char* message;
    } patches[] = {
        {"chunk size past the file", 12, size, "runs past the end of the file"},
        {"package count past the chunk", 16, 0x10000000, "past the end of their chunk"},
        {"package offset past the file", 20, 0xFFFFFFF0, "past the end"},
        {"package record running past the file", 20, size - 8, "past the end"},
        {"package text past the file", kFixturePackage, 0x7FFFFFFF, "past the end"},
        {"text without its terminator", kFixturePackage + 4, base.unterminated, "no terminator"},
        {"file count past the file", kFixturePackage + 12, 0x40000000, "past the end"},
        {"file offset past the file", kFixturePackage + 16, 0xFFFFFFFC, "past the end"},
        {"function count past the file", kFixtureFile + 16, 0x01000000, "past the end"},
        {"function offset past the file", kFixtureFile + 20, size, "past the end"},
        {"function offset 0 reads the file header", kFixtureFile + 24, 0, "past the end"},
        {"argument types past the file", kFixtureFunction0 + 20, 0x7FFFFFFF, "past the end"},
        {"negative id", kFixtureFunction0 + 4, uint32_t(-1), "id -1"},
        {"id past the limit", kFixtureFunction1 + 4, uint32_t(kExtensionMaxFunctionId + 1), "id 65536"},
        {"file name climbing out", kFixtureFile, base.texts.at("../evil.so"), "not a plain file name"},
        {"file name in a folder", kFixtureFile, base.texts.at("sub/x.so"), "not a plain file name"},
        {"file name with a backslash", kFixtureFile, base.texts.at("a\\b.so"), "not a plain file name"},
        {"file name ..", kFixtureFile, base.texts.at(".."), "not a plain file name"},
        {"file name .", kFixtureFile, base.texts.at("."), "not a plain file name"},
    };
    for (const SPatch& patch : patches) {
        SCOPED_TRACE(patch.what);
        // Each case starts from a fresh copy, so exactly one word is wrong and the message can
        // only come from that word.
        SFixture fixture = base;
        PutU32(&fixture.bytes, patch.at, patch.value);
        // A console per case keeps the messages of earlier cases from satisfying the checks below.
        TErrStreamConsole errors;
        ErrorConsole = &errors;
        EXPECT_FALSE(LoadExtensionChunk(&fixture.bytes));
        // Damage in the second function comes after a sound package record and a sound first
        // function, yet nothing of those may remain in the table.
        EXPECT_EQ(Extension_Packages.count, 0);
        EXPECT_EQ(Extension_Packages.packages, nullptr);
        std::string text = errors.Text();
        // rfind with position 0 can only match at the start, so this checks that the output begins
        // with the prefix.
        EXPECT_EQ(text.rfind("Bad data in the extension chunk: ", 0), 0u) << text;
        EXPECT_NE(text.find(patch.message), std::string::npos) << text;
        // The case's console is destroyed at the end of this pass, so the global must be pointed
        // away from it first.
        ErrorConsole = &m_errors;
    }
    // The unpatched fixture loads, which ties the refusals to the patches and shows that failed
    // loads do not hinder a later one.
    EXPECT_TRUE(LoadExtensionChunk(&base.bytes));
}

// A chunk handed with a start that is not the game's data image has no
// file to read references in.
TEST_F(ExtensionTest, ChunkOutsideTheDataImageIsRefused)
{
    SFixture fixture = MakeFixture();
    // The same bytes at another address: only the pointer differs from a load that works, so the
    // refusal cannot come from the contents.
    std::vector<uint8_t> other = fixture.bytes;
    CDataImageScope scope(&other);
    EXPECT_FALSE(Extension_Load(fixture.bytes.data() + 16, uint32_t(fixture.bytes.size() - 16), fixture.bytes.data()));
    EXPECT_EQ(Extension_Packages.count, 0);
}

// ------------------------------------------------------- written files ---

SWrittenExtensionFunction Function(const char* name, int32_t id, const char* external, std::vector<int32_t> types = {},
                                int32_t returnType = kExtensionTypeReal)
{
    // Fields not set here, such as the kind, keep the writer's defaults. A test that wants an
    // argument count different from the number of types changes it on the returned value.
    SWrittenExtensionFunction function;
    function.name = name;
    function.id = id;
    function.externalName = external;
    function.argumentTypes = std::move(types);
    function.returnType = returnType;
    return function;
}

// An empty init or final name stands for no such function; Extension_CallInitFunctions passes over
// a file with an empty one and still succeeds.
SWrittenExtensionFile File(const char* name, std::vector<SWrittenExtensionFunction> functions, const char* init = "",
                        const char* final = "")
{
    SWrittenExtensionFile file;
    file.fileName = name;
    file.functions = std::move(functions);
    file.initFunction = init;
    file.finalFunction = final;
    return file;
}

// An empty optional among the files is written as a skipped slot, which loads as a file with a
// null name and keeps the index of the files after it.
SWrittenExtensionPackage Package(const char* name, std::vector<std::optional<SWrittenExtensionFile>> files)
{
    SWrittenExtensionPackage package;
    package.text1 = name;
    package.files = std::move(files);
    return package;
}

// The packages as a data file written to disk and read back.
std::vector<uint8_t> WrittenFile(const std::vector<std::optional<SWrittenExtensionPackage>>& packages)
{
    CDataFileWriter writer;
    writer.AddChunk("EXTN", ExtensionChunk_Write(packages));
    // The folder lasts only for this call, so the bytes are read back into memory before
    // returning.
    CTempDir folder;
    EXPECT_TRUE(writer.WriteFile(folder.File("game.ios")));
    std::string bytes = ReadWholeFile(folder.File("game.ios"));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST_F(ExtensionTest, LookupsOverWrittenPackages)
{
    // Ids 8 and 9 are each used twice, first with an argument count of -1 and then with a real
    // count, and "shared" names two functions with different ids. The lookups below show which of
    // the duplicates wins.
    SWrittenExtensionFunction anyCount = Function("variadic", 8, "mix_d_");
    anyCount.argumentCount = -1;
    SWrittenExtensionFunction counted = Function("variadic_too", 8, "mix_d_", {2, 2, 2});
    SWrittenExtensionFunction onlyAny = Function("", 9, "mix_d_");
    onlyAny.argumentCount = -1;
    std::vector<uint8_t> file = WrittenFile({
        Package("First", {File("a.so", {Function("shared", 1, "x", {2, 1}), anyCount, onlyAny})}),
        std::nullopt,
        Package("Second", {std::nullopt, File("b.so", {Function("shared", 2, "y"), Function("own", 3, "z"),
                                                       Function("named", 9, "mix_d_"), counted})}),
    });
    ASSERT_TRUE(LoadExtensionChunk(&file)) << Errors();
    ASSERT_EQ(Extension_Packages.count, 3);
    EXPECT_EQ(Extension_Packages.packages[1], nullptr);
    EXPECT_EQ(Extension_Packages.packages[2]->files[0].fileName, nullptr);

    // The first match in package order wins, so "shared" gives 1 and not 2. Case matters, and an
    // empty name finds nothing even though a function with an empty name is loaded.
    struct SName {
        const char* name;
        int32_t id;
    } names[] = {{"shared", 1}, {"own", 3}, {"variadic_too", 8}, {"Shared", -1}, {"", -1}, {nullptr, -1}};
    for (const SName& n : names) EXPECT_EQ(Extension_FindFunction(n.name), n.id) << (n.name ? n.name : "null");

    // A count of -1 does not end the search: id 8 gives 3 from the later "variadic_too", and id 9
    // gives 0 from "named". An id that no function has gives -100, which cannot be mistaken for a
    // count.
    struct SCount {
        int32_t id;
        int32_t count;
    } counts[] = {{1, 2}, {2, 0}, {8, 3}, {9, 0}, {4, -100}, {-1, -100}};
    for (const SCount& c : counts) EXPECT_EQ(Extension_GetArgCount(c.id), c.count) << c.id;

    // The entry with an empty name comes first for id 9 and is passed over. For id 2 the name is
    // "shared", although looking that name up leads to id 1.
    EXPECT_STREQ(Extension_GetFunctionName(9), "named");
    EXPECT_STREQ(Extension_GetFunctionName(2), "shared");
    EXPECT_EQ(Extension_GetFunctionName(4), nullptr);

    // Loading again forgets what was loaded.
    std::vector<uint8_t> empty = WrittenFile({});
    ASSERT_TRUE(LoadExtensionChunk(&empty));
    EXPECT_EQ(Extension_Packages.count, 0);
    EXPECT_EQ(Extension_FindFunction("shared"), -1);
}

// ---------------------------------------------------------- preparation ---

class ExtensionPrepareTest : public ExtensionTest {
protected:
    // Sets up one function for each outcome of the preparation: ids 1, 2 and 5 exist in the
    // library, 3 names a function it lacks, 4 has twenty argument types, 6 belongs to a file that
    // is not in the game folder, and 0 is in the runner's package. The base SetUp runs first so
    // that errors from here on are captured.
    void SetUp() override
    {
        ExtensionTest::SetUp();
        ASSERT_TRUE(Platform_SetGameDirectory(m_game.Path().c_str()));
        std::filesystem::copy_file(TEST_EXTENSION_LIBRARY, m_game.File("ext.so"));
        std::vector<uint8_t> file = WrittenFile({
            Package("RuvoGames", {File("ext.so", {Function("runner_fn", 0, "mix_d_")})}),
            Package("Pkg", {File("ext.so",
                                 {Function("add", 1, "mix_d_dd", {2, 2}),
                                  Function("greet", 2, "mix_s_s", {1}, kExtensionTypeText),
                                  Function("gone", 3, "no_such_function"),
                                  Function("many", 4, "reals_d_16", std::vector<int32_t>(20, 2))}),
                            File("notes.txt", {Function("doc", 6, "mix_d_")})}),
            std::nullopt,
            Package("Other", {File("ext.so", {Function("add", 5, "mix_d_")})}),
        });
        ASSERT_TRUE(LoadExtensionChunk(&file)) << Errors();
        // The chunk has no constants; a package may still carry some.
        AddConstants(Extension_Packages.packages[0], {{"runner_const", "1"}});
        // The spaces around the first name check the trimming, and the bad name sits between two
        // good ones to show that the constants after it are still added.
        AddConstants(Extension_Packages.packages[1], {{" ext_const ", "5"}, {"9bad", "1"}, {"later", "2"}});
    }

    // Gives the package's first file heap copies of the names and values, so the caller's texts
    // need not outlive the call. The package needs at least one file, and one call per package is
    // the limit, since the array pointer is simply replaced.
    static void AddConstants(CExtensionPackage* package, std::vector<std::pair<const char*, const char*>> constants)
    {
        CExtensionFile& file = package->files[0];
        file.constants = new CExtensionConstant[constants.size()];
        file.constantCount = int32_t(constants.size());
        for (size_t i = 0; i < constants.size(); ++i) {
            file.constants[i].name = String_Duplicate(constants[i].first);
            file.constants[i].value = String_Duplicate(constants[i].second);
        }
    }

    CTempDir m_game;
};

TEST_F(ExtensionPrepareTest, RunnerPackageIsDroppedAndTheRestBound)
{
    EXPECT_EQ(Extension_FindFunction("runner_fn"), 0);
    // Taken before the preparation, which clears the table slot; afterwards this pointer is the
    // only way the test can still reach the package.
    CExtensionPackage* runner = Extension_Packages.packages[0];
    // Succeeds although one function is missing from the library and one file cannot be loaded:
    // neither stops the rest from being bound.
    ASSERT_TRUE(Extension_Prepare());

    EXPECT_EQ(Extension_Packages.packages[0], nullptr);
    EXPECT_STREQ(runner->text1, "RuvoGames");  // kept in memory
    EXPECT_EQ(Extension_FindFunction("runner_fn"), -1);
    EXPECT_EQ(Extension_FindFunction("add"), 1);
    EXPECT_EQ(Extension_GetKind(0), -1);

    // Kind and slot answer separate questions. Kind -1 means that no prepared function has the id,
    // as for the dropped 0 and the unused 7. Kind 0 with a negative slot means that the function
    // was prepared but has no native code behind it, as for 3, 4 and 6.
    struct SBinding {
        int32_t id;
        int32_t kind;
        bool defined;
    } bindings[] = {{0, -1, false}, {1, 0, true},  {2, 0, true},   {3, 0, false},
                    {4, 0, false},  {5, 0, true},  {6, 0, false},  {7, -1, false}};
    for (const SBinding& b : bindings) {
        EXPECT_EQ(Extension_GetKind(b.id), b.kind) << b.id;
        EXPECT_EQ(Extension_GetSlot(b.id) >= 0, b.defined) << b.id;
    }
    EXPECT_NE(Errors().find("notes.txt - "), std::string::npos) << Errors();
    EXPECT_EQ(Extension_Packages.packages[1]->files[0].functions[0].package, Extension_Packages.packages[1]);

    // Constants of the kept packages, trimmed and valued 0; a bad name is
    // reported without stopping the others.
    ASSERT_NE(Code_Constant_Find("EXT_CONST"), nullptr);
    // The same constant was just found in capitals, so constant names ignore case, unlike the
    // function names.
    EXPECT_EQ(Code_Constant_Find("ext_const")->real, 0.0);
    EXPECT_NE(Code_Constant_Find("later"), nullptr);
    EXPECT_EQ(Code_Constant_Find("runner_const"), nullptr);
    EXPECT_NE(Errors().find("Constant name 9bad  is not valid."), std::string::npos);
}

TEST_F(ExtensionPrepareTest, CallsByIdReachTheNativeFunctions)
{
    ASSERT_TRUE(Extension_Prepare());
    ScriptValue numbers[2] = {ScriptValue::FromReal(2), ScriptValue::FromReal(3)};
    ScriptValue result;
    EXPECT_TRUE(Extension_CallFunction(1, 2, numbers, &result));
    // The arguments weigh differently, so their order is checked too: 0.25 + 2 + 6 is 8.25, while
    // swapped ones would give 0.25 + 3 + 4 = 7.25.
    EXPECT_DOUBLE_EQ(result.real, 0.25 + 2 + 2 * 3);

    ScriptValue text;
    ScriptValue_CreateString(&text, "hi");
    // Extension_CallById takes the id as compiled code has it, shifted by kCallIdExtensionBase,
    // where Extension_CallFunction takes the bare id. Both reach function 2 here.
    EXPECT_TRUE(Extension_CallById(kCallIdExtensionBase + 2, 1, &text, &result));
    EXPECT_STREQ(ScriptValue_GetText(&result), "mix_s_s(hi)");

    // Bound but not defined: called, and the result is real 0.
    EXPECT_TRUE(Extension_CallFunction(3, 0, nullptr, &result));
    // The result still held a text from the call before, so the kind shows that it was really
    // overwritten.
    EXPECT_EQ(result.Kind(), KIND_NUMBER);
    EXPECT_EQ(result.real, 0.0);

    // Not prepared as native functions: nothing is called, the result stays.
    for (int32_t id : {0, 7, -1, 1000}) {
        // Set again for each id, so an untouched result can be told from one that was set to 0.
        result = ScriptValue::FromReal(42);
        EXPECT_FALSE(Extension_CallFunction(id, 0, nullptr, &result)) << id;
        EXPECT_EQ(result.real, 42.0);
    }

    // From compiled code: the arguments are lent as copies and given back.
    ScriptValue* pointers[1] = {&text};
    // Read before the call and compared after it: a copy that was not given back would leave the
    // count higher, and one released twice would leave it lower.
    int32_t references = text.str->refCount;
    EXPECT_EQ(VM_CallExtension(nullptr, nullptr, &result, 1, kCallIdExtensionBase + 2, pointers), &result);
    EXPECT_STREQ(ScriptValue_GetText(&result), "mix_s_s(hi)");
    EXPECT_EQ(text.str->refCount, references);
    result = ScriptValue::FromReal(42);
    // The base alone is id 0, the dropped runner function. No arguments are passed, so the null
    // argument array has nothing to be read from.
    VM_CallExtension(nullptr, nullptr, &result, 0, kCallIdExtensionBase, nullptr);
    EXPECT_EQ(result.real, 42.0);
}

// Initialisation and finalisation functions, in package and file order;
// the runner's own package takes no part.
TEST_F(ExtensionTest, InitAndFinalFunctionsRunInOrderAndStopAtAMissingOne)
{
    // The test ends with Error_Quitting set and an error stored, both of them global, so the error
    // state is guarded from the start.
    CErrorStateGuard errorState;
    CTempDir game;
    ASSERT_TRUE(Platform_SetGameDirectory(game.Path().c_str()));
    std::filesystem::copy_file(TEST_EXTENSION_LIBRARY, game.File("ext.so"));
    std::vector<uint8_t> file = WrittenFile({
        Package("RuvoGames", {File("ext.so", {}, "runner_init", "runner_final")}),
        Package("Pkg", {File("ext.so",
                             {Function("setup", 0, "mix_d_"), Function("teardown", 1, "mix_s_", {}, 1),
                              Function("last", 2, "last_call", {}, 1)},
                             "setup", "teardown"),
                        File("ext.so", {}, "", "nothing_here")}),
    });
    ASSERT_TRUE(LoadExtensionChunk(&file));
    ASSERT_TRUE(Extension_Prepare());
    ScriptValue lastCall;
    // Asks the library which native function it ran last, through an extension function of its
    // own. This gives the text of the call made before it, such as "mix_d_()".
    auto last = [&] {
        Extension_CallFunction(2, 0, nullptr, &lastCall);
        return std::string(ScriptValue_GetText(&lastCall));
    };

    // The init name is the extension function's name and not the library's: "setup" is looked up
    // and runs mix_d_. The second file has no init name and does not make the call fail.
    EXPECT_TRUE(Extension_CallInitFunctions());
    EXPECT_EQ(last(), "mix_d_()");
    EXPECT_FALSE(Error_Quitting);

    // "teardown" of the first file has already run when the second file's missing function ends
    // the walk, so the library's last call is mix_s_ while the result is false.
    EXPECT_FALSE(Extension_CallFinalFunctions());
    EXPECT_EQ(last(), "mix_s_()");
    EXPECT_TRUE(Error_Quitting);
    EXPECT_STREQ(ScriptValue_GetText(Error_LastError()), "Could not locate finalization function nothing_here");
}

}  // namespace

// The digest and Base64 built-ins against Python's hashlib and base64: one
// table of texts for every text form, Base64 decoding that stops early, and
// file digests that prefer the save area's copy.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Function/Services_Builtins.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

namespace {

using TBody = void (*)(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*);

std::string Call(TBody body, const std::string& argument)
{
    ScriptValue arg;
    ScriptValue_CreateString(&arg, argument.c_str());
    ScriptValue result;
    body(&result, nullptr, nullptr, 1, &arg);
    const char* text = ScriptValue_GetText(&result);
    std::string answer = result.Kind() == KIND_STRING ? (text != nullptr ? text : "") : "<not a string>";
    ScriptValue_Free(&result);
    ScriptValue_Free(&arg);
    return answer;
}

// Texts separated by 0x01 in, one line of answers per text out.
std::vector<std::string> PythonLines(const std::string& script, const std::vector<std::string>& texts)
{
    std::string input;
    for (size_t i = 0; i < texts.size(); ++i) input += (i > 0 ? "\x01" : "") + texts[i];
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(script, input, &out)) << out;
    std::vector<std::string> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(ServicesDigest, TextFormsAgreeWithHashlibAndBase64)
{
    // Empty, ASCII, two- and three-byte characters, and a mix long enough to
    // pass one digest block.
    const std::vector<std::string> texts = {"", "abc", "\xc3\xa9", "\xe2\x82\xac", "a\xc3\xa9\xe2\x82\xac z",
                                            std::string(70, 'q') + "\xe2\x82\xac"};
    const std::vector<std::string> lines = PythonLines(
        "import sys, hashlib, base64\n"
        "for t in open(sys.argv[1], 'rb').read().split(b'\\x01'):\n"
        "    w = t.decode('utf-8').encode('utf-16-le')\n"
        "    print(hashlib.md5(t).hexdigest(), hashlib.sha1(t).hexdigest(), hashlib.md5(w).hexdigest(),\n"
        "          hashlib.sha1(w).hexdigest(), base64.b64encode(t).decode() or '-')\n",
        texts);
    ASSERT_EQ(lines.size(), texts.size());
    const TBody bodies[] = {F_Md5StringUtf8, F_Sha1StringUtf8, F_Md5StringUnicode, F_Sha1StringUnicode,
                            F_Base64Encode};
    for (size_t i = 0; i < texts.size(); ++i) {
        std::istringstream expected(lines[i]);
        for (TBody body : bodies) {
            std::string want;
            expected >> want;
            const std::string got = Call(body, texts[i]);
            EXPECT_EQ(got.empty() ? "-" : got, want) << "text " << i;
        }
        EXPECT_EQ(Call(F_Base64Decode, Call(F_Base64Encode, texts[i])), texts[i]) << "text " << i;
    }
}

// Decoding stops at "=", a space or any character outside the alphabet; a
// last group of one character gives nothing, and a decoded zero ends the
// text.
TEST(ServicesDigest, Base64DecodeStopsWhereTheAlphabetEnds)
{
    const std::vector<std::string> texts = {"YWJj",     "YWJjZA==", "YWJjZA",    "YW Jj",   "YWJj=ZGVm",
                                            "YWJjZ",    "YWJj\nZA", "YWJj*ZGVm", "AGJj",    "YQBj",
                                            "",         "====",     "Zm9v+/+/",  "Zm9vYmFy"};
    const std::vector<std::string> lines = PythonLines(
        "import sys, base64, string\n"
        "alphabet = (string.ascii_letters + string.digits + '+/').encode()\n"
        "for t in open(sys.argv[1], 'rb').read().split(b'\\x01'):\n"
        "    n = 0\n"
        "    while n < len(t) and t[n] in alphabet: n += 1\n"
        "    t = t[:n - n % 4 + (n % 4 if n % 4 > 1 else 0)]\n"
        "    d = base64.b64decode(t + b'=' * (-len(t) % 4)).split(b'\\x00')[0]\n"
        "    print(d.hex() or '-')\n",
        texts);
    ASSERT_EQ(lines.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string hex;
        for (unsigned char c : Call(F_Base64Decode, texts[i])) {
            char pair[3];
            snprintf(pair, sizeof pair, "%02x", c);
            hex += pair;
        }
        EXPECT_EQ(hex.empty() ? "-" : hex, lines[i]) << "'" << texts[i] << "'";
    }
}

namespace {

void WriteBytes(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// 1 MiB (plus a piece's remainder) of a fixed pattern, seeded by `seed`;
// every byte has its top bit set, so none is the oracle's separator.
std::string Pattern(uint32_t seed)
{
    std::string bytes((1 << 20) + 777, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = char((seed >> 24) | 0x80);
    }
    return bytes;
}

}  // namespace

TEST(ServicesDigest, FilesHashTheSaveAreaCopyFirst)
{
    CTempDir game, save;
    CGameFolderScope folders(game.Path() + "/", save.Path() + "/");
    const std::string saved = Pattern(1), bundled = Pattern(2);
    WriteBytes(save.File("both.bin"), saved);
    WriteBytes(game.File("both.bin"), bundled);
    WriteBytes(game.File("game.bin"), bundled);
    WriteBytes(save.File("empty.bin"), "");

    const std::vector<std::string> lines = PythonLines(
        "import sys, hashlib\n"
        "for t in open(sys.argv[1], 'rb').read().split(b'\\x01'):\n"
        "    print(hashlib.md5(t).hexdigest(), hashlib.sha1(t).hexdigest())\n",
        {saved, bundled, ""});
    ASSERT_EQ(lines.size(), 3u);
    const struct {
        const char* name;
        std::string expected;  // "md5 sha1", or " " for no digest
    } cases[] = {
        {"both.bin", lines[0]}, {"game.bin", lines[1]}, {"empty.bin", lines[2]}, {"missing.bin", " "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(F_Md5File, c.name) + " " + Call(F_Sha1File, c.name), c.expected) << c.name;

    // A save-area file that exists but cannot be opened gives no digest.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(save.File("both.bin").c_str(), 0), 0);
        EXPECT_EQ(Call(F_Md5File, "both.bin") + Call(F_Sha1File, "both.bin"), "");
        chmod(save.File("both.bin").c_str(), 0600);
    }
}

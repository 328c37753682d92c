// String objects and String.prototype: UTF-16 positions over UTF-8 texts,
// against Node.js over six scripts, the rows where the runtime differs
// from the language on purpose, and texts that are not valid UTF-8.
#include "JSStringCases.h"

#include "Javascript/JS_RegExp.h"
#include "Javascript/JS_String.h"
#include "Javascript/JS_UTF16String.h"

using namespace jstest;

namespace {

using JSStringTest = JSTextTest;

// `count` code points of the text from code point `from`.
std::string CodePoints(const std::string& text, int32_t from, int32_t count)
{
    std::string out;
    int32_t at = 0;
    // The decoder moves `p` on and returns 0 at the terminator, which ends the loop. `at` counts
    // code points, not units, so a surrogate pair counts once and is never split; a range past the
    // end just gives a shorter text.
    for (const char* p = text.c_str(); uint32_t c = UTF16String_DecodeChar(&p); ++at)
        if (at >= from && at < from + count) UTF16String_AppendChar(&out, c);
    return out;
}

std::string Call(TBuiltinFunction fn, const std::string& receiver, std::vector<ScriptValue> args = {})
{
    ScriptValue text = Text(receiver.c_str());
    ScriptValue object;
    // The natives take their receiver as an object, so the text is wrapped just as the case driver
    // wraps it.
    JS_NewStringObject(&object, nullptr, nullptr, 1, &text);
    return CallShown(fn, object, std::move(args));
}

}  // namespace

TEST_F(JSStringTest, AgreeWithNodeOverSixScripts)
{
    // Literals are split where a letter from a to f follows a hex escape, because the escape would
    // otherwise take that letter as another digit. The last text has four-byte sequences, each two
    // UTF-16 units long, so its positions differ from its code point counts.
    const std::vector<std::string> texts = {
        "Hello, World",
        "\xC3\x87" "a va tr\xC3\xA8s bien",
        "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5",
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88",
        "a\xF0\x9F\x98\x80" "b\xF0\x9D\x84\x9E" "c\xF0\x9F\x98\x80" "b",
    };
    std::vector<STextCase> cases;
    for (const std::string& t : texts) {
        const SArg r = S(t);
        // Code points 2 and 3, which surely occur in the text: "ll" in the first one, found at 2
        // by a plain indexOf but not when the search starts at 3.
        const SArg piece = S(CodePoints(t, 2, 2));
        // The positions cover the start, the middle, negative values and values past the end.
        // Reversed bounds tell two methods apart: slice(5, 2) is empty, while substring(4, 1)
        // swaps them and equals substring(1, 4). The name "03" is no canonical index, so reading
        // it gives undefined.
        const std::vector<std::pair<std::string, std::vector<SArg>>> calls = {
            {"get", {S("length")}},        {"get", {S("1")}},        {"get", {S("03")}},
            {"charAt", {N(0)}},            {"charAt", {N(1)}},       {"charAt", {N(5)}},
            {"charAt", {N(-1)}},           {"charAt", {N(100)}},     {"charCodeAt", {N(2)}},
            {"charCodeAt", {N(6)}},        {"charCodeAt", {N(0)}},  {"indexOf", {piece}},
            {"indexOf", {piece, N(3)}},    {"indexOf", {piece, N(-4)}}, {"indexOf", {S(""), N(100)}},
            {"indexOf", {S(CodePoints(t, 0, 1))}}, {"lastIndexOf", {piece}}, {"lastIndexOf", {piece, N(1)}},
            {"lastIndexOf", {S(CodePoints(t, 0, 1)), N(50)}}, {"lastIndexOf", {S("")}},
            {"slice", {N(1), N(4)}},       {"slice", {N(-3)}},       {"slice", {N(2)}},
            {"slice", {N(-4), N(-1)}},     {"slice", {N(5), N(2)}},  {"substring", {N(1), N(4)}},
            {"substring", {N(4), N(1)}},   {"substring", {N(-2), N(3)}}, {"substring", {N(2)}},
            {"concat", {S("!"), N(1), S(t)}}, {"toLowerCase", {}},  {"toUpperCase", {}},
        };
        for (const auto& [method, args] : calls) cases.push_back({r, method, args});
        // White space is added at both ends, while spaces inside the text must stay. The vertical
        // tab is left out because the runtime keeps it, which the next test checks.
        cases.push_back({S(" \t\xC2\xA0" + t + "\xE2\x80\xA8\n\r\x0C"), "trim", {}});
    }
    // Units are taken modulo 65536: 65601 gives 65, "A"; -1 gives 0xFFFF; and 0x110000 + 66 gives
    // 66, "B". A high surrogate followed by a low one forms a single character.
    for (const std::vector<SArg>& units : std::vector<std::vector<SArg>>{
             {N(0xD83D), N(0xDE00)}, {N(72), N(105)}, {N(0x3A9), N(0x41), N(0x4E2D)}, {N(0xD834), N(0xDD1E), N(0x7FF)},
             {N(65601)}, {N(-1)}, {N(0x110000 + 66)}})
        cases.push_back({U(), "fromCharCode", units});
    // All cases go over in one list, so Node is started once for the whole test.
    ExpectSameAsNode(cases);
}

// Rows where the runtime answers as it was made to, not as the language
// does: positions through the 32-bit conversion, byte order, simple case
// mappings, and the String lookup's canonical names.
TEST_F(JSStringTest, TheRuntimesOwnRows)
{
    const std::string astral = "\xF0\x9F\x98\x80";
    // Infinity converts to 0 as a 32-bit integer, so slice(0, Infinity) is empty and substring(1,
    // Infinity) swaps its bounds to 0 and 1 and gives "a"; the language would give "abc" and "bc".
    // lastIndexOf from -3 finds nothing here, where the language would start at 0 and find the "a"
    // there. By bytes "a" (0x61) comes after "B" (0x42), hence 1. The second unit of the astral
    // text is 0xDE00, which is 56832.
    const struct {
        const char* what;
        TBuiltinFunction fn;
        std::string receiver;
        std::vector<ScriptValue> args;
        std::string expected;
    } rows[] = {
        {"an end of Infinity", JS_String_Slice, "abc", {Num(0), Num(INFINITY)}, "\"\""},
        {"substring to Infinity", JS_String_Substring, "abc", {Num(1), Num(INFINITY)}, "\"a\""},
        {"negative lastIndexOf position", JS_String_LastIndexOf, "abcabc", {Text("a"), Num(-3)}, "-1"},
        {"lastIndexOf compares both units", JS_String_LastIndexOf, "xxa", {Text("ab")}, "-1"},
        {"empty search past the end", JS_String_IndexOf, "abc", {Text(""), Num(5)}, "3"},
        {"trim keeps a vertical tab and U+FEFF", JS_String_Trim, "\x0B" "a \xEF\xBB\xBF", {}, "\"\\u000ba \\ufeff\""},
        {"trim removes U+00A0 and U+2028", JS_String_Trim, "\xC2\xA0x\xE2\x80\xA8", {}, "\"x\""},
        {"localeCompare by bytes", JS_String_LocaleCompare, "a", {Text("B")}, "1"},
        {"localeCompare equal", JS_String_LocaleCompare, "\xC3\xA9", {Text("\xC3\xA9")}, "0"},
        {"charAt of a high surrogate", JS_String_CharAt, astral, {Num(0)}, "\"\\ud83d\""},
        {"charCodeAt of a low surrogate", JS_String_CharCodeAt, astral, {Num(1)}, "56832"},
        {"sharp s upper-cased unchanged", JS_String_ToUpperCase, "stra\xC3\x9F" "e", {}, "\"STRA\\u00dfE\""},
        {"NaN position is 0", JS_String_CharAt, "xyz", {Text("no")}, "\"x\""},
        {"charCodeAt out of range is 0", JS_String_CharCodeAt, "xyz", {Num(3)}, "0"},
    };
    // Expected results are written as ShowValue prints them: texts quoted, with escapes, and
    // numbers bare.
    for (const auto& row : rows) EXPECT_EQ(Call(row.fn, row.receiver, row.args), row.expected) << row.what;

    // The lone high surrogate is written in its three-byte form.
    ScriptValue lone;
    ScriptValue unit = Num(0xD83D);
    JS_String_FromCharCode(&lone, nullptr, nullptr, 1, &unit);
    // The bits of 0xD83D split into 4, 6 and 6: 1101, 100000 and 111101, which give the bytes ED,
    // A0 and BD.
    EXPECT_STREQ(ScriptValue_GetText(&lone), "\xED\xA0\xBD");
    // Edges of the encoding: 0x7F is the last one-byte unit, 0x7FF the last two-byte one, and
    // 0xE000 the first after the surrogates. A high surrogate is dropped when an ordinary unit
    // follows it; two surrogates in the wrong order form no pair and take three bytes each. A unit
    // 0 ends the text, so 65, 0, 66 reads as "A".
    const struct {
        std::vector<double> units;
        const char* expected;
    } encodings[] = {
        {{0xD83D, 0x41}, "A"},          {{65, 0, 66}, "A"},
        {{127}, "\x7F"},                {{0x7FF}, "\xDF\xBF"},
        {{0xFFFF}, "\xEF\xBF\xBF"},      {{0xE000, 0x41}, "\xEE\x80\x80" "A"},
        {{0xDE00, 0xD83D}, "\xED\xB8\x80\xED\xA0\xBD"},
    };
    for (const auto& e : encodings) {
        std::vector<ScriptValue> args;
        for (double u : e.units) args.push_back(Num(u));
        ScriptValue out;
        JS_String_FromCharCode(&out, nullptr, nullptr, int32_t(args.size()), args.data());
        // Raw bytes are compared, because ShowValue would decode them to units and hide how they
        // were encoded.
        EXPECT_STREQ(ScriptValue_GetText(&out), e.expected);
    }
}

TEST_F(JSStringTest, StringObjectsAnswerIndexesAndLength)
{
    ScriptValue text = Text("a\xF0\x9F\x98\x80");
    ScriptValue object;
    JS_NewStringObject(&object, nullptr, nullptr, 1, &text);
    ZQObjectBase* o = object.obj;
    // One unit for the "a" and two for the four-byte character.
    EXPECT_EQ(GetShown(o, "length"), "3");
    EXPECT_EQ(GetShown(o, "0"), "a");
    SJSView view;
    JS_GetOwnProperty(o, &view.value, "0");
    EXPECT_EQ(view.value.flags, VALUE_FLAG_ENUMERABLE) << "enumerable, read-only, not configurable";
    JS_GetOwnProperty(o, &view.value, "3");
    EXPECT_EQ(view.value.Kind(), KIND_UNDEFINED) << "a canonical index past the end is found, undefined";
    // An index counts only in its canonical spelling: "03" would be written back as "3", so it is
    // a plain name and is not found. The view still holds the undefined of "3" when the loop
    // starts, so a miss must overwrite it with unset.
    for (const char* name : {"03", "-1", "1.5", "", "+1"}) {
        JS_GetOwnProperty(o, &view.value, name);
        EXPECT_EQ(view.value.Kind(), KIND_UNSET) << name;
    }
    // The lookup's texts outlive every view taken of them.
    JS_String_Reset();
    // Index 1 falls inside the pair, so the answer is the high surrogate alone in its three-byte
    // form.
    EXPECT_EQ(GetShown(o, "1"), "\xED\xA0\xBD");
    JS_String_Reset();

    // toString and valueOf only on String objects.
    EXPECT_EQ(CallShown(JS_String_ToString, object, {}), "\"a\\ud83d\\ude00\"");
    // A receiver that is an object but wraps no text must raise a TypeError instead of being
    // converted.
    EXPECT_EQ(CallShown(JS_String_ToString, Obj(JS_MakePlainObject()), {}), "threw TypeError");
    ScriptValue none;
    JS_String_Call(&none, nullptr, nullptr, 0, nullptr);
    EXPECT_STREQ(ScriptValue_GetText(&none), "");
    ScriptValue seven = Num(7);
    JS_String_Call(&none, nullptr, nullptr, 1, &seven);
    EXPECT_STREQ(ScriptValue_GetText(&none), "7");
}

// Texts from files, the network and JSON may be cut or not UTF-8 at all:
// every method reads them to their terminator and no further, and a byte
// that is no character is U+FFFD.
TEST_F(JSStringTest, InvalidUTF8IsReadSafely)
{
    // A sequence that is cut short gives one U+FFFD however many of its bytes are there, so three
    // bytes of a four-byte character count once. The byte that breaks a sequence is read again by
    // itself: the "A" after E2 survives, and the stray BF behind it gives a second U+FFFD.
    const struct {
        const char* bytes;
        const char* units;
    } decodings[] = {
        {"\xC3", "\"\\ufffd\""},
        {"a\xE2\x82", "\"a\\ufffd\""},
        {"\xF0\x9F\x98", "\"\\ufffd\""},
        {"\x80" "b", "\"\\ufffdb\""},
        {"\xE2" "A\xBF", "\"\\ufffdA\\ufffd\""},
        {"\xF8\xFF", "\"\\ufffd\\ufffd\""},
    };
    for (const auto& d : decodings) {
        const C_UTF16String view(d.bytes);
        std::string encoded;
        // The units are encoded back to valid UTF-8 first, so ShowValue shows what this decoding
        // made of the bytes and not a second reading of the bad text.
        UTF16String_AppendUnits(&encoded, view.units, view.count);
        EXPECT_EQ(ShowValue(Text(encoded.c_str())), d.units) << d.bytes;
    }
    // Every method over every bad text, each from a block of its exact
    // size, so that a read past the terminator is caught.
    const TBuiltinFunction methods[] = {
        JS_String_CharAt,   JS_String_CharCodeAt, JS_String_Concat,      JS_String_IndexOf,
        JS_String_LastIndexOf, JS_String_LocaleCompare, JS_String_Slice, JS_String_Substring,
        JS_String_ToLowerCase, JS_String_ToUpperCase, JS_String_Trim,    JS_String_Match,
        JS_String_Search,   JS_String_Replace,    JS_String_Split,
    };
    for (const auto& d : decodings) {
        for (TBuiltinFunction method : methods) {
            // For a text of one unit these are inside it, at its end and past it.
            for (int32_t position : {0, 1, 2}) {
                // Every method gets the same pair, so the bad bytes also serve as an argument: the
                // search text of indexOf or the separator of split. The number is then a start
                // position for the one and a limit for the other.
                std::vector<ScriptValue> args = {Text(d.bytes), Num(position)};
                const std::string shown = Call(method, d.bytes, args);
                // Only the absence of an exception is checked; the value itself is not compared.
                EXPECT_EQ(shown.find("threw"), std::string::npos) << d.bytes;
            }
        }
        // \w* also matches the empty text, so a global replace has to step forward by itself at
        // each empty match, over U+FFFD and up to the end. In JavaScript "a" and U+FFFD become
        // <a><>, the U+FFFD and <>.
        std::vector<ScriptValue> regexpArgs = {MakeValue(Re("\\w*", "g")), Text("<$&>")};
        Call(JS_String_Replace, d.bytes, regexpArgs);
        regexpArgs[1] = Text("");
        Call(JS_String_Split, d.bytes, {regexpArgs[0]});
        // An empty separator cuts the text into single units, so the whole text is walked. The
        // results of these last calls are dropped, as they are made for the reading alone.
        Call(JS_String_Split, d.bytes, {Text("")});
    }
}

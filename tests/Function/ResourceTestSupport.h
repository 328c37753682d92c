// Shared by the resource built-in tests: a running game of the harness to
// call the built-ins of (its table holds every registration), values made
// and read the way game code sees them, and PNG files written and read
// by Python's imaging library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Room/InstanceBuiltinsTestSupport.h"
#include "support/BuiltinCall.h"
#include "support/EngineHarness.h"
#include "support/Oracle.h"

inline ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

inline std::string TextOf(const ScriptValue& value)
{
    const char* text = value.Kind() == KIND_STRING ? ScriptValue_GetText(&value) : nullptr;
    return text != nullptr ? text : "(not a string)";
}

// A built-in of the running game called with no calling instance.
inline ScriptValue Call(const char* name, std::vector<ScriptValue> args = {})
{
    return CallBuiltin(name, nullptr, nullptr, std::move(args));
}

inline double CallReal(const char* name, std::vector<ScriptValue> args = {})
{
    return Number(Call(name, std::move(args)));
}

// The reals of a one-row array result; empty for anything else.
inline std::vector<double> RowOf(const ScriptValue& value)
{
    std::vector<double> row;
    if (value.Kind() != KIND_ARRAY || value.arr == nullptr || value.arr->rowCount < 1) return row;
    const ArrayRow& first = value.arr->rows[0];
    for (int32_t i = 0; i < first.length; ++i) row.push_back(Number(first.elements[i]));
    return row;
}

// The text the consoles received since the last call of each.
class CConsoleCursor {
public:
    explicit CConsoleCursor(const CEngineHarness& harness) : m_harness(harness) {}

    std::string Errors() { return Fresh(m_harness.ErrorOutput(), &m_errors); }
    std::string Debug() { return Fresh(m_harness.DebugOutput(), &m_debug); }

private:
    static std::string Fresh(const std::string& all, size_t* seen)
    {
        const std::string fresh = all.substr(*seen < all.size() ? *seen : all.size());
        *seen = all.size();
        return fresh;
    }

    const CEngineHarness& m_harness;
    size_t m_errors = 0;
    size_t m_debug = 0;
};

// Python's imaging library: writes a PNG of width x height RGBA pixels
// (colour words, red low), or reads one back as "width height" followed
// by its pixels as colour words; empty when there is no such file.
inline bool Png_Write(const std::string& path, int32_t width, int32_t height, const std::vector<uint32_t>& pixels)
{
    std::ostringstream input;
    input << path << "\n" << width << " " << height;
    for (uint32_t pixel : pixels) input << " " << pixel;
    const char* script =
        "import sys\nfrom PIL import Image\n"
        "lines = open(sys.argv[1]).read().split('\\n', 1)\n"
        "path = lines[0].strip()\nw, h, *p = map(int, lines[1].split())\n"
        "img = Image.new('RGBA', (w, h))\n"
        "img.putdata([(v & 255, v >> 8 & 255, v >> 16 & 255, v >> 24 & 255) for v in p])\n"
        "img.save(path)\n";
    std::string out;
    return Oracle_RunPython(script, input.str(), &out);
}

inline std::vector<uint32_t> Png_Read(const std::string& path)
{
    const char* script =
        "import sys, os\nfrom PIL import Image\npath = open(sys.argv[1]).read().strip()\n"
        "if os.path.exists(path):\n"
        "    img = Image.open(path)\n"
        "    print(img.mode, img.width, img.height)\n"
        "    for r, g, b, a in img.convert('RGBA').getdata(): print(r | g << 8 | b << 16 | a << 24)\n";
    std::string out;
    std::vector<uint32_t> pixels;
    if (!Oracle_RunPython(script, path, &out) || out.empty()) return pixels;
    std::istringstream words(out);
    std::string mode;
    uint32_t value = 0;
    words >> mode;
    while (words >> value) pixels.push_back(value);
    EXPECT_EQ(mode, "RGBA") << path;
    return pixels;
}

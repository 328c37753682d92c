// text_glyphs_warm: a frame of 5,000 glyphs, 100 draw_text calls of 50
// characters each, called as the compiled game calls built-ins, in one
// outline font (DejaVu Sans at 12 points, from the save area) whose glyph
// cache already holds every character drawn. The time column is CPU
// microseconds per frame spent filling the vertex batch; the batch is
// emptied with Batch_Reset before it would fill, so no GL drawing is timed.
//
// The peer is the least those quads can cost through the engine's own
// writer: Texture_DrawPart of each glyph's cache rectangle at its pen
// position, all 5,000 rectangles and positions computed before the frame.
// Goal: the glyphs_per_ms[glyphs/ms] pair at ratio 0.5 or more, and no
// batch draw at all in a frame (batch_draws[draws]: a glyph cache that
// reused a cell drawn this frame would flush the batch).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Function.h"
#include "Code/VM_Call.h"
#include "Font/Font_Class.h"
#include "Font/Font_Main.h"
#include "Font/Graphics_Text.h"
#include "Function/Function_Graphic.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Platform/PlatformPaths.h"
#include "Support/LoadSave.h"
#include "Support/RunSwitches.h"

namespace {

constexpr int32_t kLines = 100;
constexpr int32_t kLineLength = 50;
constexpr int32_t kGlyphs = kLines * kLineLength;
constexpr int32_t kFrames = 200;
constexpr int32_t kFontSize = 12;
constexpr float kLineStep = 7.0f;
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontName = "DejaVuSans.ttf";
// Room for one more line before the batch would flush by itself.
constexpr int32_t kResetPoint = kBatchMaxVertices - 6 * kLineLength - 3;

// Line i: 50 printable characters without spaces, cycling through "!" to
// "~" from a different start on each line (94 distinct characters, which
// the cache holds all at once).
std::vector<std::string> Lines()
{
    std::vector<std::string> lines;
    for (int32_t i = 0; i < kLines; ++i) {
        std::string line;
        for (int32_t j = 0; j < kLineLength; ++j) line += char('!' + (i * 7 + j) % 94);
        lines.push_back(line);
    }
    return lines;
}

// A private save area holding the font file, gone with its file at the end.
class CFontFolder {
public:
    CFontFolder()
    {
        char pattern[] = "/tmp/text_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        m_path = pattern;
        Platform_SetGameDirectory((m_path + "/game").c_str());
        Platform_SetSaveDirectory(m_path.c_str());
        std::ifstream in(kFontPath, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        m_ok = !bytes.empty() && LoadSave_WriteSaveFile(kFontName, bytes.data(), int64_t(bytes.size()));
    }
    ~CFontFolder()
    {
        if (m_path.empty()) return;
        remove((m_path + "/" + kFontName).c_str());
        rmdir(m_path.c_str());
        Platform_MarkFoldersStale();
    }
    CFontFolder(const CFontFolder&) = delete;
    CFontFolder& operator=(const CFontFolder&) = delete;
    bool Ok() const { return m_ok; }

private:
    std::string m_path;
    bool m_ok = false;
};

// The world, the context, the font in use and the lines: what both sides
// stand on.
struct SBenchText {
    CBenchWorld world;
    CBenchGL gl;
    CFontFolder folder;
    CFontLC* font = nullptr;
    std::vector<std::string> lines = Lines();
    const char* error = nullptr;

    SBenchText()
    {
        if (!gl.Ok()) {
            error = "no OpenGL context";
            return;
        }
        if (!folder.Ok()) {
            error = "DejaVuSans.ttf missing (scripts/setup.sh installs fonts-dejavu-core)";
            return;
        }
        // A newer-format game: "#" is an ordinary character.
        Run_NewFormat = true;
        Font_Init();
        const int32_t index = Font_Add(kFontName, kFontSize, false, false, 32, 127);
        Text_SetFont(index);
        font = Font_Get(index);
        if (font == nullptr || Text_GetFont() != index || font->GetLineHeight() == 0) {
            error = "the font did not load";
            return;
        }
        Graphics_SetDrawColour(0xFFFFFF);
        Graphics_SetDrawAlpha(1.0f);
        // Warm the cache: every character measured once caches its glyph.
        for (const std::string& line : lines) Text_StringWidth(line.c_str(), -1, -1);
    }
    ~SBenchText()
    {
        Batch_Reset();
        Font_Shutdown();
    }
};

// Empties the batch before it would flush by itself; adds the quads it held.
inline void KeepBatchUnflushed(int64_t* quads, bool always)
{
    const int32_t count = Batch_GetState().count;
    if (!always && count < kResetPoint) return;
    *quads += count / 6;
    Batch_Reset();
}

// Times one frame of `drawLine` over the lines; adds the quads written.
template <typename DrawLine>
double TimeFrame(int32_t lines, DrawLine drawLine, int64_t* quads)
{
    Graphics_RestartTiming();
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < lines; ++i) {
        drawLine(i);
        KeepBatchUnflushed(quads, false);
    }
    KeepBatchUnflushed(quads, true);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count();
}

void Report(benchmark::State& state, int64_t quads, double seconds, int32_t draws)
{
    const double frames = double(state.iterations());
    state.counters["glyphs_per_ms[glyphs/ms]"] = double(quads) / (seconds * 1e3);
    state.counters["batch_draws"] = double(draws) / frames;
    if (quads != int64_t(kGlyphs) * state.iterations()) state.SkipWithError("some glyphs were not drawn");
}

void TextGlyphsOurs(benchmark::State& state)
{
    SBenchText bench;
    if (bench.error != nullptr) {
        state.SkipWithError(bench.error);
        return;
    }
    InitGraphicFunctions();
    int32_t index = -1;
    Code_Function_Find("draw_text", &index);
    std::vector<ScriptValue> values(size_t(kLines) * 3);
    std::vector<ScriptValue*> arguments(values.size());
    for (int32_t i = 0; i < kLines; ++i) {
        ScriptValue* v = &values[size_t(i) * 3];
        v[0] = ScriptValue::FromReal(4.0);
        v[1] = ScriptValue::FromReal(4.0 + kLineStep * i);
        ScriptValue_SetString(&v[2], bench.lines[size_t(i)].c_str());
        for (int32_t k = 0; k < 3; ++k) arguments[size_t(i) * 3 + size_t(k)] = &v[k];
    }
    ScriptValue result;
    auto drawLine = [&](int32_t i) {
        VM_CallBuiltin(nullptr, nullptr, &result, 3, index, &arguments[size_t(i) * 3]);
    };
    int64_t quads = 0;
    double total = 0.0;
    Batch_ClearDrawCount();
    for (auto _ : state) {
        const double spent = TimeFrame(kLines, drawLine, &quads);
        total += spent;
        state.SetIterationTime(spent);
    }
    Report(state, quads, total, Batch_GetDrawCount());
}

// One glyph quad as the peer writes it: the glyph's cache rectangle and
// where its top-left goes.
struct SGlyphPart {
    float left, top, width, height, x, y;
};

void TextGlyphsPeer(benchmark::State& state)
{
    SBenchText bench;
    if (bench.error != nullptr) {
        state.SkipWithError(bench.error);
        return;
    }
    std::vector<SGlyphPart> parts;
    for (int32_t i = 0; i < kLines; ++i) {
        float pen = 4.0f;
        const float y = 4.0f + kLineStep * float(i);
        for (char c : bench.lines[size_t(i)]) {
            const FontGlyph* glyph = bench.font->GetGlyph(uint8_t(c));
            if (glyph == nullptr) continue;
            parts.push_back({float(glyph->x), float(glyph->y), float(glyph->width), float(glyph->height),
                             pen + float(glyph->offset), y});
            pen += float(glyph->shift);
        }
    }
    const int32_t texture = bench.font->textureId;
    auto drawLine = [&](int32_t i) {
        const SGlyphPart* part = &parts[size_t(i) * kLineLength];
        for (int32_t j = 0; j < kLineLength; ++j, ++part)
            Texture_DrawPart(texture, 0xFFFFFF, part->left, part->top, part->width, part->height, part->x, part->y,
                             1.0f, 1.0f, 0.0f, 1.0f);
    };
    int64_t quads = 0;
    double total = 0.0;
    Batch_ClearDrawCount();
    for (auto _ : state) {
        const double spent = TimeFrame(kLines, drawLine, &quads);
        total += spent;
        state.SetIterationTime(spent);
    }
    if (parts.size() != size_t(kGlyphs)) state.SkipWithError("a glyph is missing from the font");
    Report(state, quads, total, Batch_GetDrawCount());
}

}  // namespace

BENCH_GOAL_RATIO("text_glyphs_warm", 2);
BENCH_GOAL_RATIO_AT_LEAST("text_glyphs_warm_glyphs_per_ms", 0.5);
BENCHMARK(TextGlyphsOurs)->Name("text_glyphs_warm/ours")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextGlyphsPeer)->Name("text_glyphs_warm/peer")->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

// The source table of the debug overlay (overlay bit 0x10): one row per
// source that has been played, with its buffer, queue counts, gain, name
// and position, and a box per queued buffer with a marker at the play
// position in the current one. Drawn under the context lock so that the
// mixer cannot change a row half-way.
#include <cstdint>

#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Sound/ZQOpenAL/ALc_Internal.h"

namespace {

constexpr uint32_t kOutline = 0x0FF00000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kMarker = 0xFFFF0000;
constexpr float kLeft = 10.0f;
constexpr float kTop = 100.0f;
constexpr float kBoxWidth = 100.0f;
constexpr float kBoxStep = 105.0f;
constexpr float kBoxLabelX = 40.0f;

struct SStateColour {
    ALint state;
    uint32_t colour;
};
constexpr SStateColour kRowColours[] = {
    {AL_PLAYING, 0xFFFFFFFF},
    {AL_PAUSED, 0xFF00FFFF},
    {AL_STOPPED, 0xFF0000FF},
};

// The row colour of a state; 0 for a state that is not listed.
uint32_t RowColour(ALint state)
{
    for (const SStateColour& c : kRowColours)
        if (c.state == state) return c.colour;
    return 0;
}

struct SColumns {
    float w3, w5, w8, line;
};

int32_t Gain16(float gain)
{
    const double scaled = double(gain) * 65536.0;
    if (!(scaled > double(INT32_MIN))) return INT32_MIN;
    return scaled < double(INT32_MAX) ? int32_t(scaled) : INT32_MAX;
}

void DrawQueueBoxes(const ALsource* s, uint32_t colour, float x, float y, float line)
{
    for (const ALbuffer* b = s->queueHead; b != nullptr; b = b->queueNext, x += kBoxStep) {
        Graphics_DebugFillRect(colour, x, y, kBoxWidth, line);
        Graphics_DebugPrintf(kBlack, kMarker, x + kBoxLabelX, y, "%d", int32_t(b->id));
        if (b != s->buffer || b->frameCount <= 0) continue;
        const float at = float(double(s->sampleOffset) * kBoxWidth / double(b->frameCount));
        Graphics_DebugFillRect(kMarker, x + at, y, 1.0f, line);
    }
}

void DrawRow(const ALsource* s, uint32_t colour, const SColumns& c, float y)
{
    const ALbuffer* b = s->buffer;
    const int32_t cells[] = {int32_t(s->id), b != nullptr ? int32_t(b->id) : -1, s->buffersProcessed,
                             s->buffersQueued, Gain16(s->currentGain)};
    float x = kLeft;
    for (int32_t i = 0; i < 5; ++i, x += c.w3) Graphics_DebugPrintf(kOutline, colour, x, y, "%d", cells[i]);
    x += c.w5 - c.w3;
    Graphics_DebugPrintf(kOutline, colour, x, y, "%-10s", b != nullptr ? b->name : "none");
    x += 2 * c.w8;
    Graphics_DebugPrintf(kOutline, colour, x, y, "%08llx", static_cast<unsigned long long>(s->sampleOffset));
    DrawQueueBoxes(s, colour, x + c.w8, y, c.line);
}

}  // namespace

void Audio_DebugDrawSources()
{
    CALLock locked;
    const ALCcontext* context = locked.Context();
    if (context == nullptr) return;
    const SColumns c = {float(Graphics_DebugTextWidth("MMM", 3)), float(Graphics_DebugTextWidth("MMMMM", 5)),
                        float(Graphics_DebugTextWidth("MMMMMMMM", 8)), float(DebugFontLineHeight)};
    Graphics_DebugPrintf(kOutline, kWhite, kLeft, kTop, "Audio Debug!");
    Graphics_DebugPrintf(kOutline, kWhite, kLeft, kTop + c.line, "Active Sources");
    float y = kTop + 2 * c.line;
    for (const ALsource* s = context->sourceHead; s != nullptr; s = s->next) {
        const uint32_t colour = RowColour(s->state);
        if (colour == 0) continue;
        DrawRow(s, colour, c, y);
        y += c.line;
    }
}

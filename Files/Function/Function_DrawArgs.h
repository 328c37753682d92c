// The argument groups the drawing built-ins of sprites, backgrounds and
// surfaces share, after whatever names what is drawn. Each reader takes
// its group from argument `at` on, in order, so that a rejected kind is
// reported for the first bad argument; a group the plain forms leave out
// (`given` false) reads nothing and answers the plain values: scale 1, and
// white in the current draw alpha.
#pragma once

#include <cstdint>

struct ScriptValue;

struct SDrawTint {
    uint32_t colour;
    float alpha;
};

struct SDrawScale {
    float x = 1.0f;
    float y = 1.0f;
};

struct SDrawRect {
    float x, y, w, h;
};

// x, y, x scale, y scale, angle, colour, alpha.
struct SDrawTransform {
    float x, y;
    SDrawScale scale;
    float angle;
    SDrawTint tint;
};

// left, top, width, height, x, y, then the scales and the tint when given.
struct SDrawPart {
    SDrawRect part;
    float x, y;
    SDrawScale scale;
    SDrawTint tint;
};

// left, top, width, height, x, y, x scale, y scale, angle, the corner
// colours top-left, top-right, bottom-right, bottom-left, alpha.
struct SDrawGeneral {
    SDrawRect part;
    float x, y;
    SDrawScale scale;
    float angle;
    uint32_t colours[4];
    float alpha;
};

// x, y, then the scales and the tint when given.
struct SDrawTiled {
    float x, y;
    SDrawScale scale;
    SDrawTint tint;
};

SDrawTint DrawArgs_Tint(ScriptValue* args, int32_t at, bool given);
SDrawScale DrawArgs_Scale(ScriptValue* args, int32_t at, bool given);
SDrawRect DrawArgs_Rect(ScriptValue* args, int32_t at);
SDrawTransform DrawArgs_Transform(ScriptValue* args, int32_t at);
SDrawPart DrawArgs_Part(ScriptValue* args, int32_t at, bool given);
SDrawGeneral DrawArgs_General(ScriptValue* args, int32_t at);
SDrawTiled DrawArgs_Tiled(ScriptValue* args, int32_t at, bool given);

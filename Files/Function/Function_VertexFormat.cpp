#include "Function/Function_VertexFormat.h"

#include <cstdint>
#include <string>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Graphics_API/VertexFormat.h"

namespace {

// Every vertex-format built-in answers a real: -1 unless it has an id to
// give.
void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// Misuse is reported as a non-fatal runtime error and the built-in has no
// effect.
void Report(const char* builtin, const char* problem)
{
    const std::string message = std::string(builtin) + "(): " + problem;
    Error_ShowRuntime(message.c_str(), false);
}

// Adds one element, reporting a missing format or a full one under the
// built-in's own name.
void AddElement(const char* builtin, int32_t type, int32_t usage)
{
    switch (VertexFormat_AddElement(type, usage)) {
    case VERTEX_FORMAT_ADDED:
        return;
    case VERTEX_FORMAT_NOT_BEGUN:
        Report(builtin, "haven't started a new format.");
        return;
    case VERTEX_FORMAT_FULL:
        Report(builtin, "Too many elements");
        return;
    }
}

void F_Begin(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue*)
{
    SetReal(result, -1.0);
    if (argumentCount != 0) {
        Report("vertex_format_begin", "Illegal argument count");
        return;
    }
    if (!VertexFormat_Begin()) Report("vertex_format_begin", "Can't start a new format, still creating another one.");
}

void F_Delete(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, -1.0);
    VertexFormat_Delete(ZQGetInt32(args, 0));
}

void F_End(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, -1.0);
    if (!VertexFormat_IsBuilding()) {
        Report("vertex_format_end", "Can't end format, you haven't started one yet.");
        return;
    }
    SetReal(result, double(VertexFormat_End()));
}

// The named add built-ins: one element of a fixed type and usage each.
#define VERTEX_FORMAT_ADD(name, type, usage)                                                     \
    void F_Add_##name(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)       \
    {                                                                                            \
        SetReal(result, -1.0);                                                                   \
        AddElement("vertex_format_add_" #name, type, usage);                                     \
    }
VERTEX_FORMAT_ADD(position, VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION)
VERTEX_FORMAT_ADD(position_3d, VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION)
VERTEX_FORMAT_ADD(colour, VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR)
VERTEX_FORMAT_ADD(normal, VERTEX_TYPE_FLOAT3, VERTEX_USAGE_NORMAL)
VERTEX_FORMAT_ADD(textcoord, VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD)
#undef VERTEX_FORMAT_ADD

// A missing or full format is reported before the type and usage are
// checked, as the named add built-ins report them.
void F_AddCustom(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, -1.0);
    const int32_t type = ZQGetInt32(args, 0), usage = ZQGetInt32(args, 1);
    if (!VertexFormat_IsBuilding()) {
        Report("vertex_format_add_custom", "haven't started a new format.");
        return;
    }
    if (type < VERTEX_TYPE_FLOAT1 || type > VERTEX_TYPE_UBYTE4) {
        Report("vertex_format_add_custom", "illegal types");
        return;
    }
    if (usage < VERTEX_USAGE_POSITION || usage > VERTEX_USAGE_LAST) {
        Report("vertex_format_add_custom", "illegal usage");
        return;
    }
    AddElement("vertex_format_add_custom", type, usage);
}

struct SVertexFormatBuiltin {
    const char* name;
    TBuiltinFunction function;
    int32_t argumentCount;
};

// The aliases share their function, so they report under the first name.
constexpr SVertexFormatBuiltin kVertexFormatBuiltins[] = {
    {"vertex_format_begin", F_Begin, 0},
    {"vertex_format_delete", F_Delete, 1},
    {"vertex_format_end", F_End, 0},
    {"vertex_format_add_position", F_Add_position, 0},
    {"vertex_format_add_position_3d", F_Add_position_3d, 0},
    {"vertex_format_add_colour", F_Add_colour, 0},
    {"vertex_format_add_color", F_Add_colour, 0},
    {"vertex_format_add_normal", F_Add_normal, 0},
    {"vertex_format_add_textcoord", F_Add_textcoord, 0},
    {"vertex_format_add_texcoord", F_Add_textcoord, 0},
    {"vertex_format_add_custom", F_AddCustom, 2},
};
constexpr auto kVertexFormatRows = Code_Function_RowsOf(kVertexFormatBuiltins, false);

}  // namespace

void InitVertexFormatFunctions()
{
    Code_Function_AddRows(kVertexFormatRows);
}

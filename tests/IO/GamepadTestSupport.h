// Shared by the gamepad tests: built-ins called by name as game code calls
// them, the connection events the pads post, and the game's gp_ codes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Async/HttpRequest.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "support/BuiltinCall.h"

// The game's named codes.
enum EGamepadCode : int32_t {
    kGpFace1 = 32769,
    kGpFace2 = 32770,
    kGpFace3 = 32771,
    kGpFace4 = 32772,
    kGpShoulderL = 32773,
    kGpShoulderR = 32774,
    kGpShoulderLB = 32775,
    kGpShoulderRB = 32776,
    kGpSelect = 32777,
    kGpStart = 32778,
    kGpStickL = 32779,
    kGpStickR = 32780,
    kGpPadU = 32781,
    kGpPadD = 32782,
    kGpPadL = 32783,
    kGpPadR = 32784,
    kGpAxisLH = 32785,
    kGpAxisLV = 32786,
    kGpAxisRH = 32787,
    kGpAxisRV = 32788,
};

// One argument: a number, a text, or (neither) undefined.
struct SPadArg {
    enum EKind { kNumber, kText, kUndefined } kind = kNumber;
    double number = 0.0;
    const char* text = nullptr;
    SPadArg(double n) : number(n) {}
    SPadArg(int n) : number(n) {}
    SPadArg(const char* t) : kind(kText), text(t) {}
    static SPadArg Undefined()
    {
        SPadArg arg(0);
        arg.kind = kUndefined;
        return arg;
    }
};

// As the interpreter calls a built-in (support/BuiltinCall.h).
inline ScriptValue CallGamepadBuiltin(const char* name, const std::vector<SPadArg>& args = {})
{
    std::vector<ScriptValue> values(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].kind == SPadArg::kText) ScriptValue_SetString(&values[i], args[i].text);
        if (args[i].kind == SPadArg::kNumber) values[i] = ScriptValue::FromReal(args[i].number);
    }
    return Builtin_Call(name, std::move(values));
}

inline double CallReal(const char* name, const std::vector<SPadArg>& args = {})
{
    return CallGamepadBuiltin(name, args).real;
}

inline std::string CallText(const char* name, const std::vector<SPadArg>& args = {})
{
    const ScriptValue result = CallGamepadBuiltin(name, args);
    const char* text = ScriptValue_GetText(&result);
    return text != nullptr ? text : "<none>";
}

// A posted asynchronous event as "<subtype> <event_type> <pad_index>".
inline std::string DescribeEventMap(int32_t subtype, int32_t map)
{
    const CDS_Map* found = DS_GetMap(map);
    if (found == nullptr) return std::to_string(subtype) + " <no map>";
    const ScriptValue* type = found->FindValue("event_type");
    const ScriptValue* index = found->FindValue("pad_index");
    const char* text = type != nullptr ? ScriptValue_GetText(type) : nullptr;
    std::string line = std::to_string(subtype) + " " + (text != nullptr ? text : "<none>") + " ";
    line += index != nullptr && index->kind == KIND_NUMBER ? std::to_string(int32_t(index->real)) : "<none>";
    return line + (found->Size() == 2 ? "" : " <more keys>");
}

// The events posted since the last call, oldest first, taken off the
// request list with their maps.
inline std::vector<std::string> TakePostedEvents()
{
    std::vector<std::string> events;
    while (HttpRequestList != nullptr) {
        HTTP_REQ_CONTEXT* request = HttpRequestList;
        HttpRequest_Unlink(request);
        int32_t map = -1;
        const int32_t subtype = request->process != nullptr ? request->process(request, request->userData, &map) : -1;
        events.push_back(DescribeEventMap(subtype, map));
        if (request->cleanup != nullptr) request->cleanup(request);
        delete request;
    }
    return events;
}

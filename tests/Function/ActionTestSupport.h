// What the action tests share: calling an action on an instance of the
// running harness game, its trace, and the texts the traces are made of.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "support/BuiltinCall.h"
#include "support/EngineHarness.h"
#include "../Room/InstanceBuiltinsTestSupport.h"

namespace action_test {

inline void Trace(const std::string& line)
{
    CEngineHarness::Current()->Trace(line);
}

// The action called with the instance as self and other.
inline ScriptValue Action(const char* name, CInstance* self, std::vector<ScriptValue> args = {})
{
    return CallBuiltin(name, self, self, std::move(args));
}

inline void SetRelative(CInstance* self, bool on)
{
    Action("action_set_relative", self, {Real(on ? 1 : 0)});
}

inline ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

inline std::string Show(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

// What the runner wrote on its error console while `call` ran.
inline std::string ReportedBy(const std::function<void()>& call)
{
    const size_t before = CEngineHarness::Current()->ErrorOutput().size();
    call();
    return CEngineHarness::Current()->ErrorOutput().substr(before);
}

}  // namespace action_test

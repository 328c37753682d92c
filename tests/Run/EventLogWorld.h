// The world of the input and asynchronous stage tests: objects with a
// 10 x 10 sprite whose handlers log every event they perform, and may
// spawn an instance or run a test's own action while they do.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <utility>
#include <vector>

#include "Base/Instance.h"
#include "Base/InstanceTestSupport.h"
#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "IO/IO_Main.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"

// One performed event.
struct SPerformed {
    int32_t id;
    int32_t type;
    int32_t subtype;
    bool operator==(const SPerformed&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const SPerformed& p)
{
    return out << "(" << p.id << ": " << p.type << "/" << p.subtype << ")";
}

inline std::vector<SPerformed>& PerformLog()
{
    static std::vector<SPerformed> log;
    return log;
}

// What kUnitLogAndAct runs after logging; set by a test.
inline std::function<void(CInstance*)>& HandlerAction()
{
    static std::function<void(CInstance*)> action;
    return action;
}

constexpr int32_t kUnitLog = 0;
constexpr int32_t kUnitLogAndAct = 1;

inline void LogEvent(CInstance* self, CInstance*)
{
    PerformLog().push_back(SPerformed{self->id, Event_CurrentType, Event_CurrentSubtype});
}

inline void LogEventAndAct(CInstance* self, CInstance* other)
{
    LogEvent(self, other);
    if (HandlerAction()) HandlerAction()(self);
}

inline const SCompiledFunction kEventLogFunctions[] = {
    {"lcl_log_event", LogEvent},
    {"lcl_log_event_and_act", LogEventAndAct},
};

class CEventLogWorld : public CInstanceWorld {
protected:
    using SHandler = std::pair<int32_t, int32_t>;

    void SetUp() override
    {
        CInstanceWorld::SetUp();
        m_functions = Code_CompiledFunctions;
        Code_CompiledFunctions = SCompiledFunctionTable{kEventLogFunctions, int32_t(std::size(kEventLogFunctions))};
        m_sprite = AddSprite(tagZQRECT{0, 0, 9, 9});
        PerformLog().clear();
        HandlerAction() = nullptr;
        IO_Init();
    }

    void TearDown() override
    {
        HandlerAction() = nullptr;
        IO_Init();
        Object_FreeEventLists();
        Code_CompiledFunctions = m_functions;
        CInstanceWorld::TearDown();
    }

    // An object covering (x, y) to (x + 9, y + 9) at an instance's position,
    // with the handlers (type, subtype) running `unit`. The event lists are
    // rebuilt, so objects may be added at any time.
    int32_t AddLoggingObject(std::initializer_list<SHandler> handlers, int32_t unit = kUnitLog)
    {
        const int32_t index = AddObject(m_sprite);
        for (const SHandler& handler : handlers) {
            CEvent* event = ObjectTable->Find(index)->MakeEvent(handler.first, handler.second);
            EXPECT_NE(event, nullptr);
            if (event != nullptr) event->code = new CCode(unit, 0);
        }
        Object_BuildEventLists();
        return index;
    }

    // The log since the last call.
    static std::vector<SPerformed> TakeLog()
    {
        std::vector<SPerformed> log;
        log.swap(PerformLog());
        return log;
    }

private:
    SCompiledFunctionTable m_functions{};
    int32_t m_sprite = -1;
};

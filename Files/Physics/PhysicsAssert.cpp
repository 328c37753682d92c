/*
 * Sends failed physics checks through one replaceable hook that drops them until reports are
 * turned on. Physics_Check calls it on failure alone, and Physics_AssertReport joins the
 * condition's text to the stored context. The hook pointer is also the on/off state, so no
 * separate flag can disagree with it.
 */
#include "Physics/PhysicsAssert.h"

#include <cstdio>
#include <cstring>

#include "Code/Code_Error.h"

namespace {

constexpr size_t kReportSize = 1024;
constexpr size_t kContextSize = 512;

void IgnoreFailure(bool, const wchar_t*) {}

TPhysicsAssertHook AssertHook = IgnoreFailure;
char AssertContext[kContextSize] = "";

} // namespace

void Physics_EnableAssertReports() { AssertHook = Physics_AssertReport; }

bool Physics_AssertReportsEnabled() { return AssertHook == Physics_AssertReport; }

void Physics_AssertReport(bool condition, const wchar_t* expression)
{
    if (condition) return;
    char report[kReportSize];
    snprintf(report, sizeof report, "%ls %s", expression != nullptr ? expression : L"", AssertContext);
    Error_ShowRuntime(report, false);
}

void Physics_SetAssertContext(const char* text)
{
    // Text given while reports are off is dropped, not saved for later.
    if (!Physics_AssertReportsEnabled()) return;
    snprintf(AssertContext, sizeof AssertContext, "%s", text != nullptr ? text : "");
}

bool Physics_Check(bool condition, const wchar_t* expression)
{
    if (!condition) AssertHook(false, expression);
    return condition;
}

void Physics_ResetAsserts()
{
    AssertHook = IgnoreFailure;
    AssertContext[0] = 0;
}

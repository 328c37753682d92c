#include "Physics/PhysicsAssert.h"

namespace {

bool g_assertReports = false;

} // namespace

void Physics_EnableAssertReports() { g_assertReports = true; }

bool Physics_AssertReportsEnabled() { return g_assertReports; }

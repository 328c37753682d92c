// Failed checks of the physics module.
//
// The rigid-body library stops the process when one of its own
// preconditions fails, and offers no hook to catch that. So every call
// that game input can reach is checked here first, with the library's
// preconditions (Physics/PhysicsChecks.h): a failing check refuses the
// call (-1, or nothing changes) and is handed to the failed-check hook
// with the checked condition's text.
//
// The hook does nothing by default. Debug mode points it at
// Physics_AssertReport, which reports each failed check as a non-fatal
// runtime error, "%ls %s" with the condition's text and the context text,
// and carries on.
//
// Main thread only.
#pragma once

// The failed-check hook: the condition (false for a failure) and the
// condition's text.
using TPhysicsAssertHook = void (*)(bool condition, const wchar_t* expression);

// Points the hook at Physics_AssertReport for the rest of the process.
void Physics_EnableAssertReports();

// Whether the hook is Physics_AssertReport.
bool Physics_AssertReportsEnabled();

// When the condition is false: "%ls %s" with the expression and the
// context text, cut to 1023 characters, as a non-fatal runtime error.
void Physics_AssertReport(bool condition, const wchar_t* expression);

// The context text of later reports (at most 511 characters kept; null
// clears it). Kept only while the reports are on.
void Physics_SetAssertContext(const char* text);

// Hands a failed condition to the hook; answers the condition.
bool Physics_Check(bool condition, const wchar_t* expression);

// The hook back to doing nothing, the context empty.
void Physics_ResetAsserts();

#define PHYSICS_WIDE_TEXT_(text) L##text
#define PHYSICS_WIDE_TEXT(text) PHYSICS_WIDE_TEXT_(text)
// A check with its own text as the report's expression.
#define PHYSICS_CHECK(condition) Physics_Check((condition), PHYSICS_WIDE_TEXT(#condition))

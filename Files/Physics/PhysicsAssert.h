// Reports of the rigid-body library's failed checks. They are off until
// debug mode turns them on; once on, the physics module reports each failed
// check as a non-fatal runtime error and carries on.
#pragma once

// Turns the reports on for the rest of the process.
void Physics_EnableAssertReports();

// Whether the reports are on.
bool Physics_AssertReportsEnabled();

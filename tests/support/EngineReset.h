// One reset of the engine's process-wide state, run before every test so
// no test sees what an earlier one left behind, in any order and on any
// repeat.
#pragma once

// Puts every module's global settings back as the test main left them.
void Test_ResetEngine();

// The services module's built-ins: achievements, cloud saving, operating
// system and display facts, digests, the runner's own controls and the
// services this platform lacks.
#pragma once

// The "Ruvo.." group of the built-in registration: creates the achievement
// cache's and the script-call queue's locks, loads the achievement cache,
// sets whether achievements are available, then registers the module's
// built-ins in their fixed order, the console-platform block last, and the
// object runtime's helper built-ins after them.
void Services_RegisterBuiltins();

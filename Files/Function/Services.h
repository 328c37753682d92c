// The services module's set-up, frame step and shutdown, its named
// constants and its read-only operating-system variables.
#pragma once

// The per-frame step, right after input polling: the achievement
// submission step, then the one-frame pause event.
void Services_FrameUpdate();
// Makes it the frame step's services update (start-up, test reset).
void Services_InstallFrameUpdate();

// Saves the achievement cache (shutdown, after the data structures are
// freed).
void Services_Shutdown();

// Enters the module's named constants in their fixed order; the last step
// of the built-in constants' registration. os_psp is entered only while
// Run_NewFormat is clear and the kbv_ constants only while it is set: at
// the first start-up, before any data file is read, it is clear.
void Services_RegisterConstants();
// Adds Services_RegisterConstants to the built-in constants' providers
// (Code_Constant_AddProvider), so that Code_Constant_Init enters them last;
// start-up and the test reset call it.
void Services_AddConstantProvider();

// Registers the read-only operating-system variables os_type, os_device,
// os_version, os_browser, browser_width and browser_height with the
// built-in variable table; the global registration calls it last.
void Services_RegisterVariables();

// The pending pause request of the one-frame pause event (os_is_paused):
// set when the game window loses the focus, cleared when it gets it back.
extern bool OS_PausePending;

// Back to the state before start-up: the achievement cache, the device
// and runner state, the script-call queue and the pause request (tests).
void Services_Reset();

// Platform services: achievements, analytics and the player's account.
//
// So far only what the frame step, the start-up and shutdown and the
// built-in variables call; the services come with the networking and
// online-services module.
#pragma once

// The per-frame platform-services update.
void Services_FrameUpdate();
// Registers the read-only operating-system variables os_type, os_device,
// os_version, os_browser, browser_width and browser_height with the
// built-in variable table; the global registration calls it last.
void Services_RegisterVariables();

// Saves the achievement cache (shutdown).
void Services_Shutdown();

// The pending pause request of the one-frame pause event (os_is_paused):
// set when the game window loses the focus, cleared when it gets it back.
extern bool OS_PausePending;

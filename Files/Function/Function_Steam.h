// The store-service built-ins (steam_*).
//
// So far only what the start-up sequence calls; the registrations come with
// the Steam module.
#pragma once

// Adds the group's built-ins to the built-in table; none yet.
void InitSteamFunctions();

// The layer built-ins (layer_*).
//
// So far only what the start-up sequence calls; the registrations come with
// the rooms and instances module.
#pragma once

// Adds the group's built-ins to the built-in table; none yet.
void InitLayerFunctions();

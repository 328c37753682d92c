// The action built-ins (action_*): the runtime side of the authoring
// tool's drag-and-drop actions, one built-in per action. Each works on the
// self instance of its call; the bodies are declared in
// Function_ActionBodies.h and registered here, every one through ZQBuiltin
// with its registered count (a call with fewer arguments is reported and
// does nothing; self and other arrive as game instances or null).
//
// The actions' relative flag is ActionRelative (Code/Code_Main.h, beside
// the event dispatch that clears it while each event's code runs and puts
// the caller's value back after): action_set_relative sets it and every
// action with a relative form reads it when it runs.
#pragma once

#include "Code/Code_Main.h"

// The "Action.." group: the action particle slots unassigned
// (ActionParticles_Reset), then the 136 action names in their fixed order.
void InitActionFunctions();

// The object runtime's helper built-ins, registered right after the
// services module's.
#pragma once

// Registers the helper built-ins; none exist yet: the object runtime adds
// its helpers here, after the services built-ins, so that the indices of
// everything registered before them stay as they are.
void JS_RegisterHelperBuiltins();

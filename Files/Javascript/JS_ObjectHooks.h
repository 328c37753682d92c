// The object runtime's answers to the object heap and the value text form
// (SObjectHooks, Base/ZQObjectBase.h): name keys through the runtime's name
// cache and the name table, the chain and own-property lookups, callability,
// calls and accessor pairs. Installed at start-up, before any game code
// runs, whether or not the data file enables the object model: plain
// objects and their "toString" and "dispose" methods exist either way.
//
// Main thread only.
#pragma once

// Installs the hooks (ObjectHeap_SetHooks).
void JS_InstallObjectHooks();

// The Steam library, loaded at run time.
//
// So far only what the frame step and the shutdown call; loading the
// library and its callbacks come with the Steam module.
#pragma once

// The per-frame Steam callbacks, when Steam is initialised.
void Steam_Update();

// Shuts the Steam library down when it was initialised.
void Steam_Shutdown();

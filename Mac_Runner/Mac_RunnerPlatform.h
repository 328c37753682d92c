// The application shell's side of the platform layer: the platform
// functions that need a service standing above the platform floor (the
// panels, the data structures, the game's options) are defined here, and
// the bundle's information is taken from the loaded game.
//
// Main thread only.
#pragma once

// The bundle version from the game's options, once they are read: the
// "MajorVersion", "MinorVersion" and "BuildVersion" of options.ini when it
// names one, else the game's "VersionMajor" and "VersionMinor" constants
// (build 0), else 1.0.0.
void Mac_ApplyBundleInfo();

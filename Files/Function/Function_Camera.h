// The camera and view built-ins (camera_*, view_get_*, view_set_*).
//
// Camera built-ins address the camera manager's cameras by id; an id that
// names no camera leaves the preset result (-1) and changes nothing.
// Cameras exist only for data files of the newer format: before one is
// loaded every camera built-in answers as for an unknown id. The view
// built-ins read and write the running room's eight views through the
// view rows of the built-in variables; an index outside 0 to 7 addresses
// view 0.
#pragma once

// Adds the 47 built-ins to the built-in table, in one block.
void InitCameraFunctions();

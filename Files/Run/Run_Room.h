// The running room.
#pragma once

class CRoom;

// The room that runs, null when none does.
extern CRoom* Run_CurrentRoom;

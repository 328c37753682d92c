#include "Run/Run_Room.h"

CRoom* Run_CurrentRoom = nullptr;

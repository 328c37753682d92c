#include "Room/Room_Draw.h"

CInstance* CurrentDrawInstance = nullptr;

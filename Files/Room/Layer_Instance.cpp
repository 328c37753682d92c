#include "Room/Layer_Instance.h"

void Layer_UpdateInstanceActivation(CRoom*, CInstance*)
{
}

#include "Function/Function_Date.h"

struct tm Date_GetCurrentTm()
{
    const time_t now = time(nullptr);
    struct tm broken = {};
    localtime_r(&now, &broken);
    return broken;
}

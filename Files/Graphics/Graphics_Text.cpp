#include "Graphics/Graphics_Text.h"

void Text_ResetState() {}

// Drawing the room.
//
// So far only the current drawing instance, which skeleton poses read to
// send their animation events to the right instance.
#pragma once

class CInstance;

// The instance being drawn, or whose skeleton is being posed for a
// collision test; null otherwise.
extern CInstance* CurrentDrawInstance;

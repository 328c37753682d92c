// The built-in images compiled into the runner (splash, particle shapes).
//
// So far only what the start-up sequence calls; the images come with the
// graphics module.
#pragma once

// Indexes the built-in image table.
void BuiltinImage_Init();

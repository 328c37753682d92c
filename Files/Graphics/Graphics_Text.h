// Text drawing state: the current font and alignments.
//
// So far only what the game end calls; fonts and text drawing come with the
// graphics module.
#pragma once

// Current font -1, both alignments 0, the draw colour opaque black; nothing
// yet.
void Text_ResetState();

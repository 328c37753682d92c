// The graphics module's built-in groups, each entering its names into the
// built-in table in their fixed order; InitGraphicFunctions calls them in
// the module's registration order.
#pragma once

// Draw state, colours and primitives.
void Graphic_RegisterDrawStateFunctions();
// Texture handles, UVs, filtering and repeat.
void Graphic_RegisterTextureFunctions();
// Sprite and background drawing.
void Graphic_RegisterSpriteDrawFunctions();
// Legacy tiles of the running room (Function_Tile.cpp).
void Graphic_RegisterTileFunctions();
// Surfaces.
void Graphic_RegisterSurfaceFunctions();
// Skeletons (Function_Skeleton.cpp).
void Graphic_RegisterSkeletonFunctions();
// The global texture scale and texture_get_uvs.
void Graphic_RegisterTextureScaleFunctions();

// What the engine lends the skeletal-animation runtime: its memory manager
// for every runtime record, the debug console for the reader's messages,
// and the page textures of atlases.
//
// Page textures come from one registered page image when there is one (a
// skeleton sprite of the data file registers its image before its atlas is
// parsed; every page of that atlas gets a texture of the same image), else
// from the page's image file, in the save area first, then in the bundle.
// Page textures are freed only while disposal is switched on, which a
// skeleton sprite does around destroying its own atlas: atlases whose pages
// borrow textures of the engine's texture pages never free them.
#pragma once

#include <cstdint>

struct Atlas;
struct AtlasPage;

// The memory manager as the runtime's allocator, Skeleton_ReportError as its
// error report, and the page hooks below.
// Start-up calls it before any skeleton is made.
void SkeletonHooks_Install();
// Module reset: the hooks installed again, no debug allocation hook, no
// registered image, disposal off and the y-down flag 0.
void SkeletonHooks_Reset();

// `length` bytes of PNG at `data` (borrowed: they outlive every parse that
// uses them) for every page made until the next registration or clearing;
// the pages take (pageWidth, pageHeight) as their size.
void SkeletonHooks_RegisterPageImage(const uint8_t* data, int32_t length, int32_t pageWidth, int32_t pageHeight);
// Page images are read from files again.
void SkeletonHooks_ClearPageImage();
void SkeletonHooks_SetTextureDisposal(bool enabled);

// An atlas parsed with page-texture disposal on, so that a malformed text,
// which yields none, frees the textures its earlier pages were given.
Atlas* SkeletonHooks_ParseAtlas(const char* text, int32_t length);

// The page hooks. Create: the texture of the registered image or of the
// image file at `path`; a page whose image cannot be read or decoded keeps
// texture 0 and its parsed size. Dispose: frees a page's texture when it has
// one and disposal is on.
void AtlasPage_CreateTexture(AtlasPage* page, const char* path);
void AtlasPage_DisposeTexture(AtlasPage* page);

// ------------------------------------------------- the engine's other side

class CInstance;

// Installs the sprites' skeleton hooks (Sprite_SetSkeletonHooks,
// Sprite/Sprite_Skeleton.h): skeleton sprites made from data and files,
// drawn and freed by this module. SkeletonAnimation_Init calls it.
void SkeletonSprite_InstallHooks();

// What the skeletons ask of the rooms, which sit above them: the instance
// being drawn (or whose skeleton is posed for a collision test; null when
// none) and performing one of an instance's Other events on itself (the
// animation update and the animation event). The room module installs it
// at start-up (Room_InstallHandlers); until then, and for any entry left
// null, no instance is being drawn and no event runs.
struct SSkeletonEventHandler {
    CInstance* (*drawInstance)();
    void (*perform)(CInstance* instance, int32_t subtype);
};
// The handler in force; every entry is callable.
extern SSkeletonEventHandler Skeleton_EventHandler;
// Installs the handler; the skeletons' resets keep it.
void Skeleton_SetEventHandler(const SSkeletonEventHandler& handler);

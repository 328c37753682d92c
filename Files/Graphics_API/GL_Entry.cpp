/*
 * Keeps one global function pointer per name in GL_ENTRY_POINTS and fills them through SDL.
 * GL_LoadEntryPoints runs the whole list against the current context and records the outcome in a
 * flag, which GL_EntryPointsLoaded reports. Until a load has run the pointers are null, so an
 * OpenGL call made through them before that would jump to address zero.
 */
#include "Graphics_API/GL_Entry.h"

#include <SDL.h>

#include <string>

#include "Platform/Console.h"

#define GL_ENTRY_DEFINE(type, name) type glEntry_##name = nullptr;
GL_ENTRY_POINTS(GL_ENTRY_DEFINE)
#undef GL_ENTRY_DEFINE

namespace {
bool g_loaded = false;

void* LookUp(const char* name)
{
    // The list leaves out the "gl", so BindFramebuffer is asked for as glBindFramebuffer and, when
    // that gives null, as glBindFramebufferEXT.
    const std::string core = std::string("gl") + name;
    void* address = SDL_GL_GetProcAddress(core.c_str());
    if (address == nullptr) address = SDL_GL_GetProcAddress((core + "EXT").c_str());
    return address;
}
}  // namespace

bool GL_LoadEntryPoints()
{
    // Cleared first, so a load that fails for a new context does not leave the success of an
    // earlier one standing.
    g_loaded = false;
    const char* missing = nullptr;
// A missing name does not stop the run: the later pointers are still filled, and only the first
// missing name is kept for the message.
#define GL_ENTRY_LOAD(type, name)                                  \
    glEntry_##name = reinterpret_cast<type>(LookUp(#name));        \
    if (glEntry_##name == nullptr && missing == nullptr) missing = #name;
    GL_ENTRY_POINTS(GL_ENTRY_LOAD)
#undef GL_ENTRY_LOAD
    if (missing != nullptr) {
        DebugConsole->Output("OpenGL: the context has no gl%s\n", missing);
        return false;
    }
    g_loaded = true;
    return true;
}

bool GL_EntryPointsLoaded()
{
    return g_loaded;
}

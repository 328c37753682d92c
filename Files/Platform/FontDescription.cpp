/*
 * Keeps the font's name in a block the font owns and copies one description into another through
 * the interface's getters.
 */
#include "Platform/FontDescription.h"

#include <cstring>

#include "Platform/MemoryManager.h"

TFont::~TFont() { MemoryManager_Free(m_name); }

void* TFont::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }

void TFont::operator delete(void* block) noexcept { MemoryManager_Free(block); }

void TFont::SetName(const char* name)
{
    char* copy = nullptr;
    if (name != nullptr) {
        const size_t length = strlen(name);
        copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
        // Without memory the old name stays, and Assign still copies the rest.
        if (copy == nullptr) return;
        memcpy(copy, name, length + 1);
    }
    // Freed only once the copy is made, so name may point into the old text.
    MemoryManager_Free(m_name);
    m_name = copy;
}

void TFont::Assign(const IZQFont* other)
{
    if (other == nullptr || other == this) return;
    SetAttribute(other->GetAttribute());
    SetName(other->GetName());
    SetSize(other->GetSize());
    SetStyle(other->GetStyle());
    m_handle = other->GetHandle();
}

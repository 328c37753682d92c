/*
 * Routes each asset query through a table of function pointers indexed by kind, so a caller needs
 * just the kind plus an index or a name. A query goes through KindOf, which turns a bad kind into
 * null, then tests the one pointer it needs and falls back to 0, false, "<undefined>" or -1.
 * Extension calls work the same way through a single slot.
 */
#include "Code/Code_Assets.h"

#include "Code/Code_Function.h"

namespace {

// Installed queries by kind; zero (unregistered) until a module registers.
SAssetKind s_kinds[ASSET_KIND_COUNT] = {};

SExtensionCaller s_extensionCaller = {nullptr, nullptr};

const SAssetKind* KindOf(EAssetKind kind)
{
    // The lower bound is needed because the enum's underlying int32_t can hold a negative value.
    return kind >= 0 && kind < ASSET_KIND_COUNT ? &s_kinds[kind] : nullptr;
}

}  // namespace

void Asset_RegisterKind(EAssetKind kind, const SAssetKind& queries)
{
    if (kind >= 0 && kind < ASSET_KIND_COUNT) s_kinds[kind] = queries;
}

int32_t Asset_Count(EAssetKind kind)
{
    const SAssetKind* entry = KindOf(kind);
    return entry != nullptr && entry->count != nullptr ? entry->count() : 0;
}

bool Asset_Exists(EAssetKind kind, int32_t index)
{
    const SAssetKind* entry = KindOf(kind);
    return entry != nullptr && entry->exists != nullptr && entry->exists(index);
}

const char* Asset_GetName(EAssetKind kind, int32_t index)
{
    const SAssetKind* entry = KindOf(kind);
    return entry != nullptr && entry->getName != nullptr ? entry->getName(index) : kAssetUndefinedName;
}

int32_t Asset_Find(EAssetKind kind, const char* name)
{
    const SAssetKind* entry = KindOf(kind);
    return entry != nullptr && entry->find != nullptr ? entry->find(name) : -1;
}

void VM_SetExtensionCaller(const SExtensionCaller& caller) { s_extensionCaller = caller; }

bool VM_CallExtensionFunction(int32_t id, int32_t argumentCount, ScriptValue* arguments, ScriptValue* result)
{
    return s_extensionCaller.call != nullptr && s_extensionCaller.call(id, argumentCount, arguments, result);
}

int32_t VM_ExtensionArgCount(int32_t id)
{
    return s_extensionCaller.argCount != nullptr ? s_extensionCaller.argCount(id) : kArgCountNoFunction;
}

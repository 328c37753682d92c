// The skeletal runtime's JSON tree reader over the input as a text: the
// input's bytes up to its first zero byte, in a block of exactly that
// length and its terminator, so a read past the end is caught. A tree that
// reads must hold together: every array and object counts its children,
// strings and keys have their texts, and every key finds a member of its
// name. A text that does not read leaves its error position inside it.
#include <cstdint>
#include <cstring>
#include <memory>

#include "Animation/Runtime/Json.h"
#include "Animation/SkeletonHooks.h"
#include "FuzzSupport.h"

namespace {

bool SameIgnoringCase(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b) {
        const char fa = *a >= 'A' && *a <= 'Z' ? char(*a + 32) : *a;
        const char fb = *b >= 'A' && *b <= 'Z' ? char(*b + 32) : *b;
        if (fa != fb) return false;
    }
    return *a == *b;
}

void CheckNode(Json* node, int32_t depth)
{
    if (depth > kJsonMaxNesting + 1) Fuzz_Fail("a tree %d levels deep", depth);
    if (node->type < JSON_FALSE || node->type > JSON_OBJECT) Fuzz_Fail("a node of type %d", node->type);
    if ((node->type == JSON_STRING) != (node->valueString != nullptr)) Fuzz_Fail("a string node without its text");
    int32_t count = 0;
    for (Json* child = node->child; child != nullptr; child = child->next, ++count) {
        if ((node->type == JSON_OBJECT) != (child->name != nullptr)) Fuzz_Fail("a member without a key");
        if (node->type == JSON_OBJECT) {
            Json* found = Json_GetItem(node, child->name);
            if (found == nullptr || !SameIgnoringCase(found->name, child->name))
                Fuzz_Fail("the key %s finds no member", child->name);
        }
        CheckNode(child, depth + 1);
    }
    if (count != node->size) Fuzz_Fail("%d children counted as %d", count, node->size);
    if (node->child != nullptr && node->type != JSON_ARRAY && node->type != JSON_OBJECT)
        Fuzz_Fail("a scalar with children");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    SkeletonHooks_Install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t length = strnlen(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<char[]> text(new char[length + 1]);
    memcpy(text.get(), data, length);
    text[length] = 0;
    Json* root = Json_Create(text.get());
    if (root == nullptr) {
        const char* error = Json_GetError();
        if (error < text.get() || error > text.get() + length) Fuzz_Fail("the error position lies outside the text");
        return 0;
    }
    if (Json_GetError() != nullptr) Fuzz_Fail("a tree that read keeps an error position");
    CheckNode(root, 0);
    Json_Dispose(root);
    return 0;
}

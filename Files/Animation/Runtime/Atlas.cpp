#include "Animation/Runtime/Atlas.h"

#include <cctype>
#include <climits>
#include <cstring>

#include "Animation/Runtime/extension.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/Atlas";

AtlasPageCreateTextureHook s_createTexture = nullptr;
AtlasPageDisposeTextureHook s_disposeTexture = nullptr;

// Indexed by the value stored; entry 0 is never matched.
const char* const kFormatNames[8] = {"", "Alpha", "Intensity", "LuminanceAlpha", "RGB565", "RGBA4444", "RGB888",
                                     "RGBA8888"};
const char* const kFilterNames[8] = {"",
                                     "Nearest",
                                     "Linear",
                                     "MipMap",
                                     "MipMapNearestNearest",
                                     "MipMapLinearNearest",
                                     "MipMapNearestLinear",
                                     "MipMapLinearLinear"};

// A piece of the text; never terminated.
struct SSpan {
    const char* begin = nullptr;
    const char* end = nullptr;
    size_t Length() const { return size_t(end - begin); }
};

struct STuple {
    SSpan elements[4];
    int32_t count = 0;
};

struct SAtlasReader {
    const char* cursor;
    const char* end;
};

SSpan Trim(SSpan span)
{
    while (span.begin < span.end && isspace(uint8_t(*span.begin))) ++span.begin;
    while (span.end > span.begin && isspace(uint8_t(span.end[-1]))) --span.end;
    return span;
}

// The next line up to its '\n', trimmed; false once the text is used up.
bool ReadLine(SAtlasReader* reader, SSpan* line)
{
    if (reader->cursor >= reader->end) return false;
    const char* start = reader->cursor;
    const char* newline = static_cast<const char*>(memchr(start, '\n', size_t(reader->end - start)));
    reader->cursor = newline != nullptr ? newline + 1 : reader->end;
    *line = Trim({start, newline != nullptr ? newline : reader->end});
    return true;
}

// The text after the next line's first ':', trimmed; false when there is no
// line or it has no ':'.
bool ReadValue(SAtlasReader* reader, SSpan* value)
{
    SSpan line;
    if (!ReadLine(reader, &line)) return false;
    const char* colon = static_cast<const char*>(memchr(line.begin, ':', line.Length()));
    if (colon == nullptr) return false;
    *value = Trim({colon + 1, line.end});
    return true;
}

// The next line's value split at up to three ',' into trimmed elements;
// the element count, 0 (every element empty) for no line or no ':'.
int32_t ReadTuple(SAtlasReader* reader, STuple* tuple)
{
    *tuple = STuple();
    SSpan value;
    if (!ReadValue(reader, &value)) return 0;
    const char* p = value.begin;
    int32_t i = 0;
    for (; i < 3; ++i) {
        const char* comma = static_cast<const char*>(memchr(p, ',', size_t(value.end - p)));
        if (comma == nullptr) break;
        tuple->elements[i] = Trim({p, comma});
        p = comma + 1;
    }
    tuple->elements[i] = Trim({p, value.end});
    tuple->count = i + 1;
    return tuple->count;
}

// The number at the element's start, in base 10 as strtol reads it (a sign,
// then digits up to the first other byte; elements come trimmed), held to
// the int32 range.
int32_t ToInt(SSpan element)
{
    const char* p = element.begin;
    const bool negative = p < element.end && *p == '-';
    if (p < element.end && (*p == '-' || *p == '+')) ++p;
    int64_t value = 0;
    for (; p < element.end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

// True when `word`, compared over the element's length, starts as the
// element: the element is empty or a beginning of the word.
bool StartsWord(const char* word, SSpan element)
{
    for (const char* p = element.begin; p < element.end; ++p, ++word) {
        if (*word != *p) return false;
        if (*word == 0) return true;
    }
    return true;
}

// The highest index whose name the element starts; 0 for none.
int32_t MatchName(const char* const (&names)[8], SSpan element)
{
    for (int32_t i = 7; i > 0; --i)
        if (StartsWord(names[i], element)) return i;
    return 0;
}

char* CopySpan(SSpan span)
{
    char* text = SKELETAL_TABLE(char, span.Length() + 1);
    if (text != nullptr && span.Length() > 0) memcpy(text, span.begin, span.Length());
    return text;
}

void SetWraps(AtlasPage* page, SSpan value)
{
    page->uWrap = ATLAS_WRAP_CLAMP_TO_EDGE;
    page->vWrap = ATLAS_WRAP_CLAMP_TO_EDGE;
    if (StartsWord("none", value)) return;
    if (value.Length() == 1 && *value.begin == 'x') page->uWrap = ATLAS_WRAP_REPEAT;
    else if (value.Length() == 1 && *value.begin == 'y') page->vWrap = ATLAS_WRAP_REPEAT;
    else if (StartsWord("xy", value)) page->uWrap = page->vWrap = ATLAS_WRAP_REPEAT;
}

// The folder, a separator when it needs one, and the page name.
char* ImagePath(const char* folder, const char* name)
{
    const size_t folderLength = strlen(folder), nameLength = strlen(name);
    const bool separator = folderLength > 0 && folder[folderLength - 1] != '/' && folder[folderLength - 1] != '\\';
    char* path = SKELETAL_TABLE(char, folderLength + separator + nameLength + 1);
    if (path == nullptr) return nullptr;
    memcpy(path, folder, folderLength);
    if (separator) path[folderLength] = '/';
    memcpy(path + folderLength + separator, name, nameLength);
    return path;
}

// Size (when the first line has two values), format, filters and repeat,
// then the page's texture.
bool ReadPageHeader(SAtlasReader* reader, AtlasPage* page, const char* folder)
{
    STuple tuple;
    if (ReadTuple(reader, &tuple) == 0) return false;
    if (tuple.count == 2) {
        page->width = ToInt(tuple.elements[0]);
        page->height = ToInt(tuple.elements[1]);
        if (ReadTuple(reader, &tuple) == 0) return false;
    }
    page->format = MatchName(kFormatNames, tuple.elements[0]);
    if (ReadTuple(reader, &tuple) == 0) return false;
    page->minFilter = MatchName(kFilterNames, tuple.elements[0]);
    page->magFilter = tuple.count > 1 ? MatchName(kFilterNames, tuple.elements[1]) : ATLAS_FILTER_UNKNOWN;
    SSpan repeat;
    if (!ReadValue(reader, &repeat)) return false;
    SetWraps(page, repeat);
    char* path = ImagePath(folder, page->name);
    if (path == nullptr) return false;
    if (s_createTexture != nullptr) s_createTexture(page, path);
    Skeletal_Free(path);
    return true;
}

// The texture rectangle on the page as the page hook left its size; a
// rotated region covers its height across and its width down.
void SetTextureCoordinates(AtlasRegion* region)
{
    const AtlasPage* page = region->page;
    const int64_t across = region->rotate ? region->height : region->width;
    const int64_t down = region->rotate ? region->width : region->height;
    region->u = float(region->x) / float(page->width);
    region->v = float(region->y) / float(page->height);
    region->u2 = float(region->x + across) / float(page->width);
    region->v2 = float(region->y + down) / float(page->height);
}

bool ReadFour(const STuple& tuple, int32_t** values)
{
    *values = SKELETAL_TABLE(int32_t, 4);
    if (*values == nullptr) return false;
    for (int32_t i = 0; i < 4; ++i) (*values)[i] = ToInt(tuple.elements[i]);
    return true;
}

// Splits and pads come only as lines of four values, pads only after splits;
// the first other line is the original size.
bool ReadNinePatch(SAtlasReader* reader, AtlasRegion* region, STuple* tuple)
{
    if (ReadTuple(reader, tuple) == 0) return false;
    if (tuple->count != 4) return true;
    if (!ReadFour(*tuple, &region->splits) || ReadTuple(reader, tuple) == 0) return false;
    if (tuple->count != 4) return true;
    return ReadFour(*tuple, &region->pads) && ReadTuple(reader, tuple) != 0;
}

bool ReadRegion(SAtlasReader* reader, AtlasRegion* region)
{
    SSpan value;
    STuple tuple;
    if (!ReadValue(reader, &value)) return false;
    region->rotate = StartsWord("true", value);
    if (ReadTuple(reader, &tuple) != 2) return false;
    region->x = ToInt(tuple.elements[0]);
    region->y = ToInt(tuple.elements[1]);
    if (ReadTuple(reader, &tuple) != 2) return false;
    region->width = ToInt(tuple.elements[0]);
    region->height = ToInt(tuple.elements[1]);
    SetTextureCoordinates(region);
    if (!ReadNinePatch(reader, region, &tuple)) return false;
    region->originalWidth = ToInt(tuple.elements[0]);
    region->originalHeight = ToInt(tuple.elements[1]);
    ReadTuple(reader, &tuple);
    region->offsetX = ToInt(tuple.elements[0]);
    region->offsetY = ToInt(tuple.elements[1]);
    if (!ReadValue(reader, &value)) return false;
    region->index = ToInt(value);
    return true;
}

// The lines after a page's name, or after a region's: false when the text
// is malformed or memory runs out.
bool ReadPages(SAtlasReader* reader, Atlas* self, const char* folder)
{
    AtlasPage** pageLink = &self->pages;
    AtlasRegion** regionLink = &self->regions;
    AtlasPage* page = nullptr;
    SSpan line;
    while (ReadLine(reader, &line)) {
        if (line.Length() == 0) {
            page = nullptr;
        } else if (page == nullptr) {
            page = AtlasPage_Create(self, nullptr);
            if (page == nullptr) return false;
            *pageLink = page;
            pageLink = &page->next;
            page->name = CopySpan(line);
            if (page->name == nullptr || !ReadPageHeader(reader, page, folder)) return false;
        } else {
            AtlasRegion* region = AtlasRegion_Create();
            if (region == nullptr) return false;
            *regionLink = region;
            regionLink = &region->next;
            region->page = page;
            region->name = CopySpan(line);
            if (region->name == nullptr || !ReadRegion(reader, region)) return false;
        }
    }
    return true;
}

}  // namespace

void Atlas_SetPageHooks(AtlasPageCreateTextureHook create, AtlasPageDisposeTextureHook dispose)
{
    s_createTexture = create;
    s_disposeTexture = dispose;
}

Atlas* Atlas_Create(const char* text, int32_t length, const char* folder, void* rendererObject)
{
    Atlas* self = SKELETAL_NEW(Atlas);
    if (self == nullptr) return nullptr;
    self->rendererObject = rendererObject;
    SAtlasReader reader = {text, text != nullptr && length > 0 ? text + length : text};
    if (!ReadPages(&reader, self, folder != nullptr ? folder : "")) {
        Atlas_Dispose(self);
        return nullptr;
    }
    return self;
}

Atlas* Atlas_CreateFromFile(const char* path, void* rendererObject)
{
    int32_t length = 0;
    char* text = Skeletal_UtilReadFile(path, &length);
    if (text == nullptr) return nullptr;
    const char* last = strrchr(path, '/');
    const char* backslash = strrchr(path, '\\');
    if (backslash != nullptr && (last == nullptr || backslash > last)) last = backslash;
    // A path whose only separator leads it keeps that separator.
    const size_t folderLength = last == nullptr ? 0 : last == path ? 1 : size_t(last - path);
    char* folder = CopySpan({path, path + folderLength});
    Atlas* atlas = folder != nullptr ? Atlas_Create(text, length, folder, rendererObject) : nullptr;
    Skeletal_Free(folder);
    Skeletal_Free(text);
    return atlas;
}

void Atlas_Dispose(Atlas* self)
{
    if (self == nullptr) return;
    for (AtlasPage* page = self->pages; page != nullptr;) {
        AtlasPage* next = page->next;
        AtlasPage_Dispose(page);
        page = next;
    }
    for (AtlasRegion* region = self->regions; region != nullptr;) {
        AtlasRegion* next = region->next;
        AtlasRegion_Dispose(region);
        region = next;
    }
    Skeletal_Free(self);
}

AtlasRegion* Atlas_FindRegion(const Atlas* self, const char* name)
{
    if (name == nullptr) return nullptr;
    const char* slash = strrchr(name, '/');
    const char* base = slash != nullptr && slash[1] != 0 ? slash + 1 : nullptr;
    for (AtlasRegion* region = self->regions; region != nullptr; region = region->next) {
        if (strcmp(region->name, name) == 0 || (base != nullptr && strcmp(region->name, base) == 0)) return region;
    }
    return nullptr;
}

AtlasPage* AtlasPage_Create(Atlas* atlas, const char* name)
{
    AtlasPage* self = SKELETAL_NEW(AtlasPage);
    if (self == nullptr) return nullptr;
    self->atlas = atlas;
    self->name = SKELETAL_COPY(name);
    return self;
}

void AtlasPage_Dispose(AtlasPage* self)
{
    if (self == nullptr) return;
    if (s_disposeTexture != nullptr) s_disposeTexture(self);
    Skeletal_Free(self->name);
    Skeletal_Free(self);
}

AtlasRegion* AtlasRegion_Create() { return SKELETAL_NEW(AtlasRegion); }

void AtlasRegion_Dispose(AtlasRegion* self)
{
    if (self == nullptr) return;
    Skeletal_Free(self->name);
    Skeletal_Free(self->splits);
    Skeletal_Free(self->pads);
    Skeletal_Free(self);
}

// The art part of the data file: fonts rendered, sprites and backgrounds
// drawn, every image packed onto texture pages, and the chunks SPRT, BGND,
// FONT, TPAG and TXTR written in the layouts of major version 1 (plain
// sprite records, background records without tileset words, texture page
// records of two words).
//
// Page-entry order: every sprite frame in sprite order, then the
// backgrounds, then the three fonts' glyph images.
//
// Texture groups: the images are packed by the rooms that first draw them,
// and no page holds two groups, so that a room uploads only the pages its
// pictures are on (pages go to the driver on first use). In page order:
// the first screens' small images (the language choice of a first start
// draws only these; the menu, the trophy list, the credits and the map
// choice add their own), the first screens' full-window pictures (the
// intro and the menu's frames), the enemies the menu's decorations show
// once their trophies are won (the levels draw them too), then every
// other image, which the levels draw first.
#include <array>
#include <string>

#include "Art.h"
#include "ArtPages.h"
#include "support/BackgroundChunkWriter.h"
#include "support/GeneralChunkWriter.h"
#include "support/SpriteChunkWriter.h"

namespace {

struct SFontRow {
    const char* name;
    bool bold;
    int32_t pixels;
};

constexpr SFontRow kFonts[kArtFontCount] = {
    {"fnt_small", false, 12},
    {"fnt_hud", false, 20},
    {"fnt_title", true, 28},
};

constexpr const char* kFontFamily = "DejaVu Sans";
constexpr int32_t kFontSheetWidth = 512;

bool RenderFonts(const SArtFaces& faces, SArtFonts* fonts, std::string* error)
{
    for (int32_t i = 0; i < kArtFontCount; ++i) {
        const std::string& path = kFonts[i].bold ? faces.bold : faces.regular;
        if (!ArtFonts_Render(path, kFonts[i].pixels, ArtFonts_Codes(), &fonts->sets[i], error)) return false;
    }
    return true;
}

enum EArtGroup : int32_t { kGroupScreenImages, kGroupScreenPictures, kGroupDecorations, kGroupLevels, kGroupCount };

struct SGroupRow {
    const char* name;
    EArtGroup group;
};

// The sprites, backgrounds and fonts the screens between runs draw; every
// other one is first drawn in a level.
constexpr SGroupRow kScreenArt[] = {
    {"fnt_small", kGroupScreenImages},
    {"fnt_title", kGroupScreenImages},
    {"spr_button", kGroupScreenImages},
    {"spr_cursor", kGroupScreenImages},
    {"spr_volume", kGroupScreenImages},
    {"spr_pickup_missile", kGroupScreenImages},
    {"spr_pickup_scatter", kGroupScreenImages},
    {"spr_pickup_rapid", kGroupScreenImages},
    {"spr_trophy", kGroupScreenImages},
    {"spr_gph_block", kGroupScreenImages},
    {"spr_gph_turtle", kGroupScreenImages},
    {"spr_gph_chicken", kGroupScreenImages},
    {"spr_gph_bees", kGroupScreenImages},
    {"spr_gph_monkey", kGroupScreenImages},
    {"spr_rhino", kGroupDecorations},
    {"spr_vorle", kGroupDecorations},
    {"spr_mask", kGroupDecorations},
    {"spr_exabolt", kGroupDecorations},
    {"spr_skunk_ship", kGroupDecorations},
    {"spr_big_ship_town", kGroupDecorations},
    {"spr_jogger_town", kGroupDecorations},
    {"bg_intro", kGroupScreenPictures},
    {"bg_menu_frame", kGroupScreenPictures},
    {"bg_menu_frame_spanish", kGroupScreenPictures},
};

EArtGroup GroupOf(const std::string& name)
{
    for (const SGroupRow& row : kScreenArt)
        if (name == row.name) return row.group;
    return kGroupLevels;
}

// Every image the pages carry, in page-entry order, with its group.
struct SImages {
    std::vector<const CArtCanvas*> images;
    std::vector<EArtGroup> groups;
    void Add(const CArtCanvas& image, EArtGroup group)
    {
        images.push_back(&image);
        groups.push_back(group);
    }
    int32_t Next() const { return int32_t(images.size()); }
};

std::array<int16_t, 11> Entry(const CArtCanvas& image, const SArtPlacement& at)
{
    const int16_t w = int16_t(image.Width()), h = int16_t(image.Height());
    return {int16_t(at.x), int16_t(at.y), w, h, 0, 0, w, h, w, h, int16_t(at.page)};
}

// Packs each group on pages of its own, the groups' pages in group order.
bool PackGroups(const SImages& all, std::vector<SArtPlacement>* placements, std::vector<SArtSize>* pageSizes,
                std::string* error)
{
    placements->assign(all.images.size(), {});
    pageSizes->clear();
    for (int32_t group = 0; group < kGroupCount; ++group) {
        std::vector<size_t> members;
        std::vector<SArtSize> sizes;
        for (size_t i = 0; i < all.images.size(); ++i)
            if (all.groups[i] == group) {
                members.push_back(i);
                sizes.push_back({all.images[i]->Width(), all.images[i]->Height()});
            }
        std::vector<SArtPlacement> placed;
        std::vector<SArtSize> pages;
        if (!ArtPages_Pack(sizes, &placed, &pages, error)) return false;
        const int32_t first = int32_t(pageSizes->size());
        for (size_t m = 0; m < members.size(); ++m) {
            (*placements)[members[m]] = placed[m];
            (*placements)[members[m]].page += first;
        }
        pageSizes->insert(pageSizes->end(), pages.begin(), pages.end());
    }
    return true;
}

bool WritePages(const SImages& all, SGameArt* out, std::string* error)
{
    std::vector<SArtPlacement> placements;
    std::vector<SArtSize> pageSizes;
    if (!PackGroups(all, &placements, &pageSizes, error)) return false;

    std::vector<CArtCanvas> pages;
    for (const SArtSize& size : pageSizes) pages.emplace_back(size.width, size.height);
    std::vector<std::array<int16_t, 11>> entries;
    for (size_t i = 0; i < all.images.size(); ++i) {
        pages[size_t(placements[i].page)].Paste(*all.images[i], placements[i].x, placements[i].y);
        entries.push_back(Entry(*all.images[i], placements[i]));
    }
    std::vector<STexturePageFields> records(pages.size());
    for (size_t p = 0; p < pages.size(); ++p)
        if (!ArtPages_EncodePNG(pages[p], &records[p].image, error)) return false;

    // Both chunks end on a word boundary, so page entries that follow stay
    // 2-aligned as their readers need.
    out->pageEntries = TexturePageChunk(entries);
    out->pageEntries.Align(4);
    out->pages = TextureChunk(records, false);
    out->pages.Align(4);
    return true;
}

CChunkBytes Sprites(const std::vector<SArtSprite>& sprites, SImages* images, uint32_t entryCount)
{
    std::vector<SSpriteRecordFields> records;
    int32_t entry = 0;
    for (const SArtSprite& sprite : sprites) {
        SSpriteRecordFields record;
        record.name = sprite.name;
        record.width = sprite.width;
        record.height = sprite.height;
        // Collision by the whole frame's box.
        record.left = 0;
        record.top = 0;
        record.right = sprite.width - 1;
        record.bottom = sprite.height - 1;
        record.boxMode = 1;
        record.collisionKind = 0;
        record.xorigin = sprite.xorigin;
        record.yorigin = sprite.yorigin;
        for (const CArtCanvas& frame : sprite.frames) {
            record.pageEntries.push_back(entry++);
            images->Add(frame, GroupOf(sprite.name));
        }
        records.push_back(record);
    }
    return SpriteChunk(records, entryCount);
}

CChunkBytes Backgrounds(const std::vector<SArtBackground>& backgrounds, SImages* images, uint32_t entryCount)
{
    std::vector<SWrittenBackground> records;
    for (const SArtBackground& background : backgrounds) {
        SWrittenBackground record;
        record.name = background.name;
        record.transparent = background.transparent ? 1 : 0;
        record.pageEntry = images->Next();
        images->Add(background.image, GroupOf(background.name));
        records.push_back(record);
    }
    return BackgroundChunk_Write(records, entryCount);
}

CChunkBytes Fonts(const SArtFonts& fonts, const std::vector<SArtFontSheet>& sheets, SImages* images,
                  uint32_t entryCount)
{
    std::vector<SWrittenFont> records;
    for (int32_t i = 0; i < kArtFontCount; ++i) {
        SWrittenFont record;
        record.name = kFonts[i].name;
        record.family = kFontFamily;
        record.size = kFonts[i].pixels;
        record.bold = kFonts[i].bold ? 1 : 0;
        record.first = fonts.sets[i].glyphs.front().code;
        record.last = fonts.sets[i].glyphs.back().code;
        record.pageEntry = images->Next();
        record.glyphs = sheets[size_t(i)].glyphs;
        images->Add(sheets[size_t(i)].image, GroupOf(kFonts[i].name));
        records.push_back(record);
    }
    return FontChunk_Write(records, entryCount);
}

} // namespace

bool GameArt_BuildWith(const SArtFaces& faces, SGameArt* art, std::string* error)
{
    SArtFonts fonts;
    if (!RenderFonts(faces, &fonts, error)) return false;
    const std::vector<SArtSprite> sprites = ArtSprites_Draw(fonts);
    const std::vector<SArtBackground> backgrounds = ArtBackgrounds_Draw(fonts);
    std::vector<SArtFontSheet> sheets(kArtFontCount);
    for (int32_t i = 0; i < kArtFontCount; ++i) ArtFonts_Sheet(fonts.sets[i], kFontSheetWidth, &sheets[size_t(i)]);

    uint32_t entryCount = uint32_t(backgrounds.size() + sheets.size());
    for (const SArtSprite& sprite : sprites) entryCount += uint32_t(sprite.frames.size());

    SGameArt built;
    SImages images;
    built.sprites = Sprites(sprites, &images, entryCount);
    built.backgrounds = Backgrounds(backgrounds, &images, entryCount);
    built.fonts = Fonts(fonts, sheets, &images, entryCount);
    if (!WritePages(images, &built, error)) return false;
    *art = std::move(built);
    return true;
}

bool GameArt_Build(SGameArt* art, std::string* error)
{
    return GameArt_BuildWith(SArtFaces{}, art, error);
}

// gamedata: writes the game's data file.
//
//   gamedata [FILE]     (default: game.ios in the working directory)
//
// Each module builds its part; the chunks then go into the file in one
// fixed order, the general chunk first. The file is written under a
// temporary name beside FILE and renamed over it only when every part was
// built and every byte written, so a failed build leaves an older FILE
// whole. Any failure prints "gamedata: <cause>" and exits with status 1.
// The same sources always give the same bytes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GameData.h"

namespace {

struct SGameParts {
    SGameWorld world;
    SGameCode code;
    SGameArt art;
    SGameAudio audio;
};

bool BuildParts(SGameParts* parts, std::string* error)
{
    return GameWorld_Build(SGameParameters{}, &parts->world, error) && GameCode_Build(&parts->code, error) &&
           GameArt_Build(&parts->art, error) && GameAudio_Build(&parts->audio, error);
}

// The loaders take the chunks in any order once the general chunk has set
// the format version, which the first pass reads wherever it stands; this
// order puts the records before the bulk (code, strings, pages, sounds).
std::vector<uint8_t> Assemble(const SGameParts& parts)
{
    const SGameWorld& world = parts.world;
    const SGameCode& code = parts.code;
    const SGameArt& art = parts.art;
    const SGameAudio& audio = parts.audio;
    CDataFileWriter writer;
    writer.AddChunk("GEN8", world.general);
    writer.AddChunk("OPTN", world.options);
    writer.AddChunk("SOND", audio.sounds);
    writer.AddChunk("AGRP", audio.groups);
    writer.AddChunk("SPRT", art.sprites);
    writer.AddChunk("BGND", art.backgrounds);
    writer.AddChunk("PATH", world.paths);
    writer.AddChunk("SCPT", code.scripts);
    writer.AddChunk("GLOB", code.globalInit);
    writer.AddChunk("SHDR", world.shaders);
    writer.AddChunk("FONT", art.fonts);
    writer.AddChunk("OBJT", world.objects);
    writer.AddChunk("ROOM", world.rooms);
    writer.AddChunk("TPAG", art.pageEntries);
    writer.AddChunk("CODE", code.code);
    writer.AddChunk("VARI", code.variables);
    writer.AddChunk("FUNC", code.functions);
    writer.AddStringChunk();
    writer.AddChunk("TXTR", art.pages);
    writer.AddChunk("AUDO", audio.audio);
    return writer.Build();
}

std::string Cause(const char* what, const std::string& path)
{
    return std::string(what) + " " + path + ": " + strerror(errno);
}

// Writes the bytes to `temporary`, then renames it to `path`; on failure
// the temporary file is removed and `path` is untouched.
bool WriteThenRename(const std::vector<uint8_t>& bytes, const std::string& path, std::string* error)
{
    const std::string temporary = path + ".tmp";
    FILE* file = fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        *error = Cause("cannot create", temporary);
        return false;
    }
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (!written) *error = Cause("cannot write", temporary);
    if (fclose(file) != 0 && written) *error = Cause("cannot write", temporary);
    if (error->empty() && rename(temporary.c_str(), path.c_str()) != 0) *error = Cause(("cannot rename " + temporary + " to").c_str(), path);
    if (error->empty()) return true;
    remove(temporary.c_str());
    return false;
}

int Fail(const std::string& cause)
{
    fprintf(stderr, "gamedata: %s\n", cause.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 2) return Fail("too many arguments; usage: gamedata [FILE]");
    const std::string path = argc > 1 ? argv[1] : "game.ios";
    SGameParts parts;
    std::string error;
    if (!BuildParts(&parts, &error)) return Fail(error.empty() ? "a part of the game could not be built" : error);
    if (!WriteThenRename(Assemble(parts), path, &error)) return Fail(error);
    printf("gamedata: wrote %s\n", path.c_str());
    return 0;
}

// The game's 16 sounds: effects 0-9 as WAV images played from buffers,
// songs 10-15 as Ogg Vorbis kept compressed and streamed from memory. All
// belong to the one audio group, 0, whose data is the data file's own
// "AUDO" chunk; sound i's data is entry i. Each sound's gain is 1.0 (the
// game sets its own volumes when it starts).
#include <optional>

#include "AudioSynth.h"
#include "GameData.h"
#include "support/SoundChunkWriter.h"

namespace {

struct SGameEffect {
    const char* name;
    SAudioEffect sound;
};

struct SGameSong {
    const char* name;
    SAudioMelody melody;
};

// Effects in sound order. Each is told apart from the others by its wave,
// sweep and length: hits are noise or clangs, shots fall, throws rise.
//   wave, start Hz, end Hz, seconds, decay, noise, vibrato Hz
const SGameEffect kGameEffects[] = {
    {"snd_hit", {EAudioWave::Noise, 3000, 600, 0.15f, 18, 0, 0}},
    {"snd_boss", {EAudioWave::Square, 220, 70, 0.6f, 3, 0.1f, 8}},
    {"snd_shot", {EAudioWave::Square, 1400, 300, 0.16f, 12, 0, 0}},
    {"snd_rocket", {EAudioWave::Noise, 400, 2500, 0.5f, 2, 0, 0}},
    {"snd_click", {EAudioWave::Sine, 1100, 1000, 0.04f, 40, 0, 0}},
    {"snd_metal_hit", {EAudioWave::Triangle, 1870, 1790, 0.4f, 7, 0.05f, 31}},
    {"snd_enemy", {EAudioWave::Triangle, 380, 520, 0.3f, 4, 0, 12}},
    {"snd_bullet", {EAudioWave::Sine, 900, 500, 0.08f, 25, 0.3f, 0}},
    {"snd_throwing_star", {EAudioWave::Sine, 600, 2400, 0.22f, 5, 0, 0}},
    {"snd_scunk", {EAudioWave::Saw, 110, 90, 0.35f, 5, 0.25f, 6}},
};

// Songs in sound order, each 16 eighth notes over four bass notes.
const SGameSong kGameSongs[] = {
    {"snd_song",
     {EAudioWave::Triangle, 120, {60, 64, 67, 72, 67, 64, 60, 64, 65, 69, 72, 69, 67, 65, 64, 62}, {48, 48, 53, 43}}},
    {"snd_song_castle",
     {EAudioWave::Square, 100, {57, 60, 64, 69, 68, 64, 60, 57, 62, 65, 69, 65, 64, 60, 59, 56}, {45, 45, 50, 40}}},
    {"snd_song_robot_town",
     {EAudioWave::Saw, 140, {60, 60, 67, 60, 70, 60, 67, 65, 60, 60, 67, 60, 72, 70, 67, 65}, {36, 36, 41, 43}}},
    {"snd_song_jungle",
     {EAudioWave::Triangle, 128, {62, 64, 67, 69, 71, 69, 67, 64, 62, 64, 67, 71, 74, 71, 69, 67}, {50, 43, 45, 50}}},
    {"snd_song_space",
     {EAudioWave::Sine, 90, {72, -1, 79, -1, 76, -1, 71, -1, 74, -1, 79, -1, 83, -1, 78, -1}, {48, 55, 52, 47}}},
    {"snd_song_city",
     {EAudioWave::Square, 132, {64, 67, 71, 67, 64, 67, 71, 74, 72, 71, 67, 64, 62, 66, 69, 71}, {40, 40, 36, 38}}},
};

// Serial numbers of the songs' Ogg streams: fixed, one per song.
constexpr int32_t kFirstSongSerial = 0x534E4400;

const char* const kGameAudioGroupName = "default";

SWrittenSound SoundRecord(const char* name, int32_t kind, const char* extension, int32_t dataIndex)
{
    SWrittenSound record;
    record.name = name;
    record.kind = kind;
    record.extension = extension;
    record.fileName = std::string(name) + extension;
    record.gain = 1.0f;
    record.group = 0;
    record.dataIndex = dataIndex;
    return record;
}

}  // namespace

bool GameAudio_Build(SGameAudio* audio, std::string* error)
{
    std::vector<std::optional<SWrittenSound>> sounds;
    std::vector<std::optional<std::vector<uint8_t>>> data;
    for (const SGameEffect& effect : kGameEffects) {
        sounds.push_back(SoundRecord(effect.name, kSoundKindUncompressed, ".wav", int32_t(data.size())));
        data.push_back(AudioSynth_WaveImage(AudioSynth_Effect(effect.sound), kAudioSampleRate));
    }
    for (const SGameSong& song : kGameSongs) {
        const int32_t index = int32_t(data.size());
        std::vector<uint8_t> ogg;
        std::string cause;
        if (!AudioVorbis_Encode(AudioSynth_Melody(song.melody), kAudioSampleRate, kFirstSongSerial + index,
                                song.name, &ogg, &cause)) {
            *error = "cannot encode sound " + std::to_string(index) + ": " + cause;
            return false;
        }
        sounds.push_back(SoundRecord(song.name, kSoundKindCompressed, ".ogg", index));
        data.push_back(std::move(ogg));
    }
    audio->sounds = SoundChunk_Write(sounds);
    audio->groups = AudioGroupChunk_Write({kGameAudioGroupName});
    audio->audio = AudioDataChunk_Write(data);
    return true;
}

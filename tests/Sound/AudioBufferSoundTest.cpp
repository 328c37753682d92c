// Buffer sounds, play queues, streams and sync-group play on the test
// output device, pumped frame by frame: lengths from the buffer's bytes,
// a range rendered against the bytes themselves, the game buffer held
// while a sound reads it (no delete, resize, growing write or load), each
// refusal with its text, queues handing every piece back by event 74 in
// the frame after it was played, and streams found in the save area first.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Async/HttpRequest.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Function/Function_Buffer.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/PlatformPaths.h"
#include "Runner/Loomcraft.h"
#include "Sound/Audio_BufferSound.h"
#include "Sound/Audio_Gain.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_OggThread.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Sound/audio_test_support.h"
#include "Sound/ogg_support.h"
#include "Support/LoadSave.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/Scopes.h"

namespace {

// The device plays at the sounds' own rate, so a buffer plays sample for
// sample.
constexpr int32_t kRate = 8000;
// One rendered block, 32 ms at 8000 Hz. The queue tests derive from it the frame in which a piece
// ends: sample 300 falls in block 1, which covers samples 256 to 511.
constexpr int32_t kFrameSamples = 256;
// The square root of one half, the share each front channel gets of a mono source panned to the
// centre. A full-scale sample of 1.0 is therefore expected at about 0.7071 on the left channel.
constexpr double kCentreGain = 0.70710678118654752;

// A linear congruential generator: equal seeds give equal bytes, so a failing sample can be
// reproduced, and different seeds keep the pieces of a queue distinguishable when their order is
// checked.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) {
        // Unsigned arithmetic wraps modulo 2^32, which is well defined. The byte is taken from
        // bits 16 to 23 because the low bits of such a generator repeat after very few steps.
        seed = seed * 1103515245u + 12345u;
        byte = uint8_t(seed >> 16);
    }
    return bytes;
}

// The sample value of frame i of mono data of a buffer data type.
double MonoSample(const std::vector<uint8_t>& bytes, int32_t type, size_t i)
{
    // Unsigned 8-bit audio has its zero at 128: byte 0 gives -1.0, 128 gives 0.0 and 255 gives
    // 0.9921875.
    if (type == BUFFER_U8) return (double(bytes[i]) - 128.0) / 128.0;
    int16_t sample = 0;
    // Copied rather than read through a cast pointer, since byte storage must not be read as an
    // int16_t object. The value is in the machine's own byte order; 16384 becomes 0.5 and -32768
    // becomes -1.0.
    memcpy(&sample, &bytes[2 * i], 2);
    return sample / 32768.0;
}

// What a script would read from one posted play-queue event. Ids and flag stay doubles, as the map
// holds them, and compare exactly because they are whole numbers.
struct SQueueEvent {
    double queueId, bufferId, shutdown;
    bool operator==(const SQueueEvent& other) const
    {
        return queueId == other.queueId && bufferId == other.bufferId && shutdown == other.shutdown;
    }
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SQueueEvent. A failed comparison then prints something like {200000, 1, 0} instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const SQueueEvent& e)
{
    return out << "{" << e.queueId << ", " << e.bufferId << ", " << e.shutdown << "}";
}

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return value;
}

// A missing key yields -999, a number that no expected id or flag in these tests has, so an event
// lacking a key fails the comparison instead of passing as 0. The number is read without checking
// the value's kind.
double MapNumber(const CDS_Map* map, const char* key)
{
    const ScriptValue* value = map->FindValue(key);
    return value != nullptr ? value->real : -999.0;
}

class AudioBufferSoundTest : public CAudioTest {
protected:
    // The recording consoles go in before the device starts, so whatever start-up prints lands in
    // them too. Tests that compare whole console texts therefore clear them first.
    void SetUp() override
    {
        DebugConsole = &m_debug;
        ErrorConsole = &m_error;
        Runner_ShowErrors = false;
        // A fatal failure inside a called function returns only from that function; the macro
        // makes SetUp stop as well. With manual passes, stream decoding advances when a test calls
        // RunPasses itself.
        ASSERT_NO_FATAL_FAILURE(StartAudio({.rate = kRate, .clock = 7000000, .manualPasses = true}));
        Buffer_InitFunctions();
    }
    // The posted events sit in a global request list that QueueEvents reads from its head. It is
    // emptied after the base class has shut down, or one test's events would turn up in the next
    // test's comparison.
    void TearDown() override
    {
        CAudioTest::TearDown();
        HttpRequest_Reset();
        Runner_ShowErrors = true;
    }

    // A buffer whose used size is all of `bytes`.
    static int32_t MakeBuffer(const std::vector<uint8_t>& bytes, uint32_t type = BUFFER_FIXED)
    {
        const int32_t index = Buffer_CreateOfType(int32_t(bytes.size()), type, 1);
        IBuffer* buffer = Buffer_GetByIndex(index);
        // The bytes go straight into the block, past the buffer's own write functions, so nothing
        // else records how many were stored; the used size has to be set by hand on the next line.
        memcpy(buffer->data, bytes.data(), bytes.size());
        buffer->usedSize = int32_t(bytes.size());
        return index;
    }
    // The lookup answers null once a buffer is deleted and the result is used directly, so ask
    // only about buffers that still exist.
    static int32_t Uses(int32_t buffer) { return Buffer_GetByIndex(buffer)->useCount; }
    // Counts the occupied entries rather than taking the table's size, because an entry of the
    // table may be null.
    static size_t BufferSoundCount()
    {
        size_t count = 0;
        for (const CSoundAsset* sound : Audio_SoundTable(SOUND_TABLE_BUFFERS)) count += sound != nullptr ? 1 : 0;
        return count;
    }

    // The left channel of one rendered frame, then the frame's tick.
    static std::vector<double> Frame()
    {
        // The render returns interleaved left and right samples, 512 floats for 256 sample frames,
        // so stepping by two picks the left channel.
        const std::vector<float> samples = AudioTest_Render(kFrameSamples);
        std::vector<double> left;
        for (size_t i = 0; i < samples.size(); i += 2) left.push_back(samples[i]);
        // The tick has to follow the render: it reacts to what the device has just played, which
        // is why a piece's event appears in the same call that rendered the piece's end.
        Audio_Tick();
        return left;
    }
    static std::vector<double> Frames(int32_t count)
    {
        std::vector<double> left;
        for (int32_t i = 0; i < count; ++i) {
            const std::vector<double> block = Frame();
            left.insert(left.end(), block.begin(), block.end());
        }
        return left;
    }

    // Every posted play-queue event, in the order posted.
    static std::vector<SQueueEvent> QueueEvents()
    {
        std::vector<SQueueEvent> events;
        // The walk only reads. Nothing is removed, so events accumulate over a test and each
        // expected list repeats the earlier events before the new ones.
        for (HTTP_REQ_CONTEXT* request = HttpRequestList; request != nullptr; request = request->next) {
            const auto* payload = static_cast<const AsyncEventPayload*>(request->userData);
            // The list is shared with other asynchronous requests. Those without a payload, or
            // with another event number, are passed over before the map is touched.
            if (payload == nullptr || payload->event != 74) continue;
            const CDS_Map* map = DS_GetMap(payload->map);
            events.push_back({MapNumber(map, "queue_id"), MapNumber(map, "buffer_id"),
                              MapNumber(map, "queue_shutdown")});
        }
        return events;
    }

    // Members are destroyed in reverse order, so the guard, declared first, outlives the two
    // recorders that the global console pointers name during a test.
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_debug, m_error;
};

// ============================================================ buffer sounds

TEST_F(AudioBufferSoundTest, LengthComesFromTheBytesRateAndFrameSize)
{
    struct SCase {
        int32_t type, rate, channels;
        float seconds;
    };
    // Length is bytes / (clamped rate x bytes per frame). Of 32,000 bytes, stereo s16 at 8000
    // gives 32000 / (8000 x 4) = 1 s; mono s16 asked for at 500 gives 32000 / (1000 x 2) = 16 s;
    // stereo u8 asked for at 96000 gives 32000 / (48000 x 2) = 1/3 s.
    const SCase cases[] = {
        {BUFFER_S16, 8000, 1, 1.0f},     // stereo s16: 4 bytes a frame
        {BUFFER_U8, 8000, 0, 4.0f},      // mono u8: 1 byte a frame
        {BUFFER_U8, 8000, 2, 4.0f},      // three-dimensional plays mono
        {BUFFER_S16, 8000, 0, 2.0f},     // mono s16
        {BUFFER_S16, 500, 0, 16.0f},     // the rate is raised to 1000
        {BUFFER_U8, 96000, 1, 1.0f / 3},  // and lowered to 48000
    };
    // 32,000 divides evenly by the frame sizes used here, 1, 2 and 4 bytes. A length that left
    // part of a frame over would be refused instead of rounded.
    const int32_t buffer = MakeBuffer(RandomBytes(32000, 1));
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.rate << " " << c.channels);
        const int32_t id = audio_create_buffer_sound(buffer, c.type, c.rate, 0, 0, c.channels);
        ASSERT_GE(id, kBufferSoundIdBase);
        EXPECT_NEAR(Audio_GetSoundLength(id), c.seconds, 1e-6);
        EXPECT_NEAR(Audio_GetSound(id)->length, c.seconds, 1e-6);
    }
    // The six sounds share the one buffer and none has been freed, so each must have added one use
    // of its own.
    EXPECT_EQ(Uses(buffer), 6);
}

// Offset 100, length 0 of 1,000 bytes plays the last 900 bytes, sample
// for sample, and then silence.
TEST_F(AudioBufferSoundTest, AnOffsetWithLengthZeroPlaysTheRestOfTheBuffer)
{
    for (int32_t type : {BUFFER_U8, BUFFER_S16}) {
        SCOPED_TRACE(type);
        const std::vector<uint8_t> bytes = RandomBytes(1000, uint32_t(type));
        const int32_t id = audio_create_buffer_sound(MakeBuffer(bytes), type, kRate, 100, 0, 0);
        ASSERT_GE(id, kBufferSoundIdBase);
        Audio_Tick();
        ASSERT_GT(Audio_PlaySound(id, 0, 1.0f), kVoiceIdBase);
        // Four blocks are 1,024 samples, more than either type can fill: u8 has 900 samples and
        // leaves 124 of silence, s16 has 450 and leaves 574. The end of the sound is thus inside
        // the compared range.
        const std::vector<double> left = Frames(4);
        const size_t bytesPerSample = type == BUFFER_U8 ? 1 : 2;
        const std::vector<uint8_t> rest(bytes.begin() + 100, bytes.end());
        const size_t played = 900 / bytesPerSample;
        for (size_t i = 0; i < left.size(); ++i) {
            // The test on `played` also keeps MonoSample from reading past the end of `rest`;
            // beyond it the device must give exact silence, not bytes from outside the range.
            const double want = i < played ? MonoSample(rest, type, i) * kCentreGain : 0.0;
            ASSERT_NEAR(left[i], want, 1e-6) << "sample " << i;
        }
        // Clears the voices before the second type is rendered, so its samples are compared
        // without anything of the first mixed in.
        Audio_StopAll(true);
    }
}

// While a buffer sound reads a buffer in place, nothing may take its block
// away: delete, resize, a write past its end and a load into it are
// refused, each with its report, and the bytes stay where they were.
// Freeing the sound gives the buffer back.
TEST_F(AudioBufferSoundTest, TheBufferIsHeldWhileASoundReadsIt)
{
    CTempDir save;
    CGameFolderScope folders(save.Path(), save.Path());
    ASSERT_TRUE(LoadSave_WriteSaveFile("piece.bin", "ABCDEFGH", 8));
    // A growing buffer is the type that would replace its block on a write past the end, which is
    // just what must not happen while a sound points into it.
    const int32_t buffer = MakeBuffer(RandomBytes(64, 3), BUFFER_GROW);
    IBuffer* held = Buffer_GetByIndex(buffer);
    // The raw block address is kept to detect a reallocation: equal contents at a new address
    // would still leave the sounds reading the old block.
    const uint8_t* block = held->data;
    const int32_t first = audio_create_buffer_sound(buffer, BUFFER_U8, kRate, 0, 0, 0);
    // The second sound starts at offset 32 of the same buffer. Uses are counted per sound, not per
    // buffer or range, hence the 2 in every refusal text below.
    const int32_t second = audio_create_buffer_sound(buffer, BUFFER_U8, kRate, 32, 0, 0);
    ASSERT_GE(first, kBufferSoundIdBase);
    ASSERT_GE(second, kBufferSoundIdBase);
    EXPECT_EQ(Uses(buffer), 2);

    const double b = buffer;
    Builtin_Call("buffer_delete", Builtin_Reals({b}));
    EXPECT_STREQ(Error_GetLastError(), "Cannot delete buffer, it's in use by 2 others");
    ASSERT_EQ(Buffer_GetByIndex(buffer), held);
    Error_Quitting = false;  // the delete's report is fatal

    struct SRefusal {
        const char* builtin;
        std::vector<ScriptValue> args;
        const char* report;
    };
    // Order matters here. Shrinking to 16 is refused like growing to 128. The seek then puts the
    // position at 63, so the u32 write needs bytes 63 to 66 of a 64-byte buffer and would have to
    // grow it. A null report marks a call that must stay silent.
    const SRefusal refusals[] = {
        {"buffer_resize", Builtin_Reals({b, 128}), "Cannot resize buffer, it's in use by 2 others"},
        {"buffer_resize", Builtin_Reals({b, 16}), "Cannot resize buffer, it's in use by 2 others"},
        {"buffer_poke", Builtin_Reals({b, 63, BUFFER_U32, 7}), nullptr},  // never grows: not refused, not written
        {"buffer_seek", Builtin_Reals({b, BUFFER_SEEK_START, 63}), nullptr},
        {"buffer_write", Builtin_Reals({b, BUFFER_U32, 7}), "Cannot resize buffer, it's in use by 2 others"},
        {"buffer_load_ext", {ScriptValue::FromReal(b), Text("piece.bin"), ScriptValue::FromReal(0)},
         "Cannot load into buffer, it's in use by 2 others"},
    };
    const std::vector<uint8_t> before(block, block + 64);
    for (const SRefusal& refusal : refusals) {
        SCOPED_TRACE(refusal.builtin);
        // The recorder keeps the text of earlier calls, so only what follows this mark belongs to
        // the call being checked.
        const size_t mark = m_error.text.size();
        Builtin_Call(refusal.builtin, refusal.args);
        EXPECT_TRUE(IsRuntimeReportOf(m_error.text.substr(mark), refusal.report)) << m_error.text.substr(mark);
        EXPECT_EQ(held->data, block);
        EXPECT_EQ(held->size, 64);
        EXPECT_EQ(std::vector<uint8_t>(block, block + 64), before);
    }
    // The position is still 63, because the refused u32 write did not move it. One byte fits
    // exactly (63 + 1 = 64), so no growth is needed and the write goes through although two sounds
    // hold the buffer.
    EXPECT_DOUBLE_EQ(Builtin_Call("buffer_write", Builtin_Reals({b, BUFFER_U8, 9})).real, 0.0)
        << "a write that fits changes the bytes in place";
    EXPECT_EQ(held->data[63], 9);

    EXPECT_EQ(Audio_FreeBufferSound(first), 1);
    // A second free of the same id answers 0 and must not lower the count again; otherwise the
    // buffer would look free while the second sound still reads it.
    EXPECT_EQ(Audio_FreeBufferSound(first), 0);
    EXPECT_EQ(Uses(buffer), 1);
    EXPECT_EQ(Audio_FreeBufferSound(second), 1);
    EXPECT_EQ(Uses(buffer), 0);
    // The same resize, load and delete that were refused above now succeed, which ties the
    // refusals to the use count alone.
    Builtin_Call("buffer_resize", Builtin_Reals({b, 128}));
    EXPECT_EQ(held->size, 128);
    Builtin_Call("buffer_load_ext", {ScriptValue::FromReal(b), Text("piece.bin"), ScriptValue::FromReal(0)});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(held->data), 8), "ABCDEFGH");
    Builtin_Call("buffer_delete", Builtin_Reals({b}));
    EXPECT_EQ(Buffer_GetByIndex(buffer), nullptr);
}

// Each refusal answers -1 with its text and leaves nothing behind: no
// record, no use of the buffer, no OpenAL buffer. The last four would have
// made a sound whose OpenAL data was refused (or, in 32 bits, read past
// the buffer).
TEST_F(AudioBufferSoundTest, EachRefusalLeavesNothingBehind)
{
    const int32_t buffer = MakeBuffer(RandomBytes(1000, 4));
    const int32_t empty = Buffer_CreateOfType(16, BUFFER_GROW, 1);
    // Resized to nothing after creation, so the id is valid but there are no bytes. That takes a
    // different refusal from an id naming no buffer at all.
    Buffer_GetByIndex(empty)->Resize(0);
    struct SCase {
        int32_t buffer, type, offset, length, channels;
        const char* logged;
        const char* shown;
    };
    // 900 + 200 passes the 1,000 bytes by 100. INT32_MAX + 100 would wrap to a negative number in
    // 32 bits and slip under a plain comparison. Offset 1000 with length 0 leaves a rest of 0
    // bytes, and 6 bytes are one and a half stereo s16 frames of 4.
    const SCase cases[] = {
        {buffer, BUFFER_S8, 0, 0, 0, "", "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)"},
        {999, BUFFER_U8, 0, 0, 0, "audio_create_buffer_sound: Invalid buffer id: 999\n", nullptr},
        {empty, BUFFER_U8, 0, 0, 0, "audio_create_buffer_sound: not queueing data, buffer 1 is empty\n", nullptr},
        {buffer, BUFFER_U8, 0, 0, 3, "",
         "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d"},
        {buffer, BUFFER_U8, 900, 200, 0,
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 900 length 200\n", nullptr},
        {buffer, BUFFER_U8, INT32_MAX, 100, 0,
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 2147483647 length 100\n",
         nullptr},
        {buffer, BUFFER_U8, 0, -4, 0,
         "audio_create_buffer_sound: cannot play -4 bytes from offset 0: a sound needs whole frames of 1 bytes\n",
         nullptr},
        {buffer, BUFFER_U8, 1000, 0, 0,
         "audio_create_buffer_sound: cannot play 0 bytes from offset 1000: a sound needs whole frames of 1 bytes\n",
         nullptr},
        {buffer, BUFFER_S16, 0, 3, 0,
         "audio_create_buffer_sound: cannot play 3 bytes from offset 0: a sound needs whole frames of 2 bytes\n",
         nullptr},
        {buffer, BUFFER_S16, 2, 6, 1,
         "audio_create_buffer_sound: cannot play 6 bytes from offset 2: a sound needs whole frames of 4 bytes\n",
         nullptr},
    };
    ASSERT_EQ(empty, 1);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.logged);
        m_debug.text.clear();
        m_error.text.clear();
        ALuint probe = 0;
        // Used to notice a leaked OpenAL buffer: this relies on names being handed out in
        // sequence, so that a buffer generated by the refused call would be named probe + 1.
        alGenBuffers(1, &probe);
        EXPECT_EQ(audio_create_buffer_sound(c.buffer, c.type, kRate, c.offset, c.length, c.channels), -1);
        EXPECT_EQ(m_debug.text, c.logged);
        if (c.shown != nullptr) {
            EXPECT_EQ(m_error.text, std::string("ERROR!!! :: ") + c.shown + "\n");
        } else {
            EXPECT_EQ(m_error.text, "");
        }
        EXPECT_FALSE(alIsBuffer(probe + 1)) << "an OpenAL buffer was left behind";
        EXPECT_EQ(Uses(buffer), 0);
        EXPECT_EQ(BufferSoundCount(), 0u);
    }
    // Offset -5 counts as 0 and 4 bytes are one whole stereo s16 frame, so this one succeeds.
    // Getting the very first id shows that none of the refusals used up a table entry.
    EXPECT_EQ(audio_create_buffer_sound(buffer, BUFFER_S16, kRate, -5, 4, 1), kBufferSoundIdBase)
        << "a negative offset starts at 0";
}

// ================================================================= queues

class AudioPlayQueueTest : public AudioBufferSoundTest {
protected:
    // Three pieces of s16 mono of the given sample counts, each in its own
    // buffer, queued on a new queue.
    void QueueThree(const std::vector<size_t>& samples)
    {
        m_queue = audio_create_play_queue(BUFFER_S16, kRate, 0);
        ASSERT_EQ(m_queue, kQueueIdBase);
        EXPECT_TRUE(m_debug.Holds("create queue 200000\n"));
        for (size_t i = 0; i < samples.size(); ++i) {
            m_pieces.push_back(RandomBytes(2 * samples[i], uint32_t(10 + i)));
            m_buffers.push_back(MakeBuffer(m_pieces.back()));
            // Queuing answers a voice id although nothing plays yet. Offset 0 and length 0 take
            // the piece's whole buffer, which stays in use until the queue hands it back.
            m_voice = Audio_QueueSound(m_queue, m_buffers.back(), 0, 0);
            ASSERT_GT(m_voice, kVoiceIdBase);
            EXPECT_EQ(Uses(m_buffers.back()), 1);
        }
    }
    // Builds the expected event from a piece's index. The last number is 0 for a piece that was
    // played out and 1 for one returned because its queue was freed.
    SQueueEvent Event(size_t piece, double shutdown) const
    {
        return {double(m_queue), double(m_buffers[piece]), shutdown};
    }

    // The queue under test and the id its last queuing answered; a later play must answer a higher
    // id. Pieces and buffers run in parallel: the bytes to compare with, and the buffer id the
    // events name.
    int32_t m_queue = -1;
    int32_t m_voice = -1;
    std::vector<std::vector<uint8_t>> m_pieces;
    std::vector<int32_t> m_buffers;
};

// Pieces of 300, 400 and 600 samples end 300, 700 and 1,300 samples in:
// in frames 1, 2 and 5 of 256 samples. Each comes back in the tick that
// ends its frame, and the three play one after another without a gap.
TEST_F(AudioPlayQueueTest, EachPieceComesBackTheFrameAfterItWasPlayed)
{
    QueueThree({300, 400, 600});
    EXPECT_TRUE(QueueEvents().empty()) << "queuing does not play";
    Audio_Tick();
    ASSERT_GT(Audio_PlaySound(m_queue, 0, 1.0f), m_voice);
    EXPECT_EQ(Audio_PlaySound(m_queue, 0, 1.0f), -1) << "a playing queue cannot be started again";

    // One row per frame, each listing the events so far. Block 4 ends at sample 1,280, just short
    // of 1,300, so the third piece is still out after it and comes back with block 5, which ends
    // at 1,536.
    const std::vector<std::vector<SQueueEvent>> after = {
        {}, {Event(0, 0)}, {Event(0, 0), Event(1, 0)}, {Event(0, 0), Event(1, 0)},
        {Event(0, 0), Event(1, 0)}, {Event(0, 0), Event(1, 0), Event(2, 0)}, {Event(0, 0), Event(1, 0), Event(2, 0)},
    };
    std::vector<double> left;
    for (size_t frame = 0; frame < after.size(); ++frame) {
        const std::vector<double> block = Frame();
        left.insert(left.end(), block.begin(), block.end());
        EXPECT_EQ(QueueEvents(), after[frame]) << "after frame " << frame;
    }
    for (int32_t buffer : m_buffers) EXPECT_EQ(Uses(buffer), 0);
    EXPECT_EQ(BufferSoundCount(), 0u);

    std::vector<double> want;
    for (const std::vector<uint8_t>& piece : m_pieces) {
        for (size_t i = 0; i < piece.size() / 2; ++i) want.push_back(MonoSample(piece, BUFFER_S16, i) * kCentreGain);
    }
    // The three pieces make 1,300 samples and seven blocks 1,792, so the last 492 must be silent.
    // Comparing by position means a gap of even one sample between pieces shifts the rest and
    // fails.
    want.resize(left.size(), 0.0);
    for (size_t i = 0; i < left.size(); ++i) ASSERT_NEAR(left[i], want[i], 1e-6) << "sample " << i;
}

// Freeing a queue with two pieces not yet played hands both back, marked
// as the queue's end, and the queue is gone.
TEST_F(AudioPlayQueueTest, FreeingAQueueHandsBackWhatItStillHolds)
{
    QueueThree({300, 400, 600});
    Audio_Tick();
    ASSERT_GT(Audio_PlaySound(m_queue, 0, 1.0f), 0);
    // 512 samples: the first piece (300) is done, the second is 212 samples in and the third has
    // not begun. The half-played piece comes back just like the untouched one.
    Frames(2);
    ASSERT_EQ(QueueEvents(), std::vector<SQueueEvent>{Event(0, 0)});
    EXPECT_EQ(Audio_FreePlayQueue(m_queue), 1);
    // Both events are there without another tick, so the free itself posts them, in queue order
    // and after the earlier one.
    EXPECT_EQ(QueueEvents(), (std::vector<SQueueEvent>{Event(0, 0), Event(1, 1), Event(2, 1)}));
    for (int32_t buffer : m_buffers) EXPECT_EQ(Uses(buffer), 0);
    EXPECT_EQ(Audio_GetSound(m_queue), nullptr);
    EXPECT_EQ(Audio_FreePlayQueue(m_queue), 0);
    EXPECT_EQ(Audio_QueueSound(m_queue, m_buffers[0], 0, 0), -1);
    EXPECT_TRUE(m_debug.Holds("audio_queue_buffer_sound : Invalid queue id: 200000\n"));
}

// A queue refill after the queue ran dry: the new piece is what plays,
// not the old ones again.
TEST_F(AudioPlayQueueTest, APieceQueuedAfterTheQueueRanDryPlaysAlone)
{
    QueueThree({100});
    Audio_Tick();
    ASSERT_GT(Audio_PlaySound(m_queue, 0, 1.0f), 0);
    // Without a tick the finished piece is still attached to the queue. This is the moment when a
    // script refills a queue that has just run dry.
    AudioTest_Render(kFrameSamples);  // plays the piece out, no tick yet
    const std::vector<uint8_t> next = RandomBytes(200, 77);
    const int32_t nextBuffer = MakeBuffer(next);
    ASSERT_GT(Audio_QueueSound(m_queue, nextBuffer, 0, 0), 0);
    // No tick has run since the piece ended, so it was the queuing call that returned it. If it
    // stayed attached, starting the queue would play its 100 samples again before the new ones.
    EXPECT_EQ(QueueEvents(), std::vector<SQueueEvent>{Event(0, 0)}) << "the played piece went back first";
    Audio_Tick();
    ASSERT_GT(Audio_PlaySound(m_queue, 0, 1.0f), 0);
    const std::vector<double> left = Frame();
    for (size_t i = 0; i < left.size(); ++i) {
        const double want = i < 100 ? MonoSample(next, BUFFER_S16, i) * kCentreGain : 0.0;
        ASSERT_NEAR(left[i], want, 1e-6) << "sample " << i;
    }
    EXPECT_EQ(QueueEvents(), (std::vector<SQueueEvent>{Event(0, 0), {double(m_queue), double(nextBuffer), 0}}));
}

// The refusals of a queue itself come first and must leave the table empty, so that the first
// accepted queue still gets the base id. Refused pieces follow.
TEST_F(AudioPlayQueueTest, RefusalsOfQueuesAndTheirPieces)
{
    EXPECT_EQ(audio_create_play_queue(BUFFER_S16, kRate, 3), -1);
    EXPECT_EQ(ScriptValue_GetText(Error_LastError()),
              std::string("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d"));
    EXPECT_EQ(audio_create_play_queue(BUFFER_U32, kRate, 0), -1);
    EXPECT_EQ(ScriptValue_GetText(Error_LastError()),
              std::string("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)"));
    EXPECT_TRUE(Audio_SoundTable(SOUND_TABLE_QUEUES).empty());

    const int32_t queue = audio_create_play_queue(BUFFER_U8, 500, 1);
    ASSERT_EQ(queue, kQueueIdBase);
    EXPECT_EQ(Audio_GetSound(queue)->sampleRate, 1000);
    m_debug.text.clear();
    EXPECT_EQ(Audio_QueueSound(queue, 55, 0, 0), -1);
    // Two lines for one refusal: making the piece's sound fails first and reports the buffer, then
    // queuing reports the -1 it was given as a sound id.
    EXPECT_EQ(m_debug.text, "audio_create_buffer_sound: Invalid buffer id: 55\n"
                            "audio_queue_buffer_sound : Invalid buffer sound id: -1\n");
    EXPECT_EQ(Audio_QueueSound(kQueueIdBase + 1, 0, 0, 0), -1);
    EXPECT_TRUE(m_debug.Holds("audio_queue_buffer_sound : Invalid queue id: 200001\n"));
    // A global switch, put back right after the check so that tear-down runs with audio on.
    AudioDisabled = true;
    EXPECT_EQ(Audio_QueueSound(queue, MakeBuffer(RandomBytes(8, 1)), 0, 0), -1);
    AudioDisabled = false;
}

// With every voice busy at a higher priority, a queue gets no voice: -1,
// and the piece it would have played gives its buffer back.
TEST_F(AudioPlayQueueTest, NoVoiceToBeHadGivesMinusOne)
{
    const int32_t loop = audio_create_buffer_sound(MakeBuffer(RandomBytes(400, 5)), BUFFER_U8, kRate, 0, 0, 0);
    // One looping sound takes every source at priority 20, leaving the queue's voice neither a
    // free source nor one of lower priority to take.
    for (int32_t i = 0; i < Audio_SourceCount(); ++i) ASSERT_GT(Audio_PlaySound(loop, 1, 20.0f), 0) << i;
    const int32_t queue = audio_create_play_queue(BUFFER_U8, kRate, 0);
    const int32_t piece = MakeBuffer(RandomBytes(100, 6));
    EXPECT_EQ(Audio_QueueSound(queue, piece, 0, 0), -1);
    EXPECT_EQ(Uses(piece), 0);
    // Only the looping sound is left: the record made for the refused piece is gone, not just its
    // hold on the buffer.
    EXPECT_EQ(BufferSoundCount(), 1u);
}

// ================================================================ streams

TEST_F(AudioBufferSoundTest, AStreamPlaysTheSaveAreasFileBeforeTheGamesOwn)
{
    CTempDir game, save;
    CGameFolderScope folders(game.Path(), save.Path());
    // Only both.ogg exists in the two folders, so it alone shows which is searched first; game.ogg
    // shows the fallback. Four bytes are no playable Ogg file, so creating a stream cannot depend
    // on decoding it.
    for (const std::string& path : {game.File("both.ogg"), game.File("game.ogg"), save.File("both.ogg")})
        std::ofstream(path, std::ios::binary) << "OggS";
    struct SCase {
        const char* name;
        std::string path;
    };
    const SCase cases[] = {{"both.ogg", save.File("both.ogg")}, {"game.ogg", game.File("game.ogg")}};
    for (size_t i = 0; i < 2; ++i) {
        m_debug.text.clear();
        const int32_t id = Audio_CreateStream(cases[i].name);
        ASSERT_EQ(id, kStreamIdBase + int32_t(i));
        EXPECT_EQ(m_debug.text, "create stream " + std::to_string(id) + "\n");
        const CSoundAsset* stream = Audio_GetSound(id);
        EXPECT_EQ(std::string(stream->resolvedPath), cases[i].path);
        EXPECT_EQ(std::string(stream->fileName), cases[i].path);
        EXPECT_TRUE(stream->streamedFromFile && stream->compressed);
        // A stream has no OpenAL buffer of its own at this point, unlike a buffer sound, which is
        // why its data is not read here.
        EXPECT_EQ(stream->alBuffer, 0);
        EXPECT_EQ(Audio_GetType(id), 1);
    }
    m_debug.text.clear();
    EXPECT_EQ(Audio_CreateStream("missing.ogg"), -1);
    EXPECT_EQ(m_debug.text, "audio_create_stream : could not file file 'missing.ogg'\n");
    // Still two entries after the missing file: a failed creation adds no record.
    EXPECT_EQ(Audio_SoundTable(SOUND_TABLE_STREAMS).size(), 2u);
}

TEST_F(AudioBufferSoundTest, DestroyingAStreamRefusesOtherIds)
{
    CTempDir game;
    CGameFolderScope folders(game.Path(), game.Path());
    std::ofstream(game.File("song.ogg"), std::ios::binary) << "OggS";
    const int32_t id = Audio_CreateStream("song.ogg");
    ASSERT_EQ(id, kStreamIdBase);
    struct SCase {
        int32_t id, result;
        bool logged;
    };
    // Ids outside the stream range are logged. An id inside it that names nothing (base + 5, or
    // the stream just destroyed) gives the same -1 silently. The order matters: the last case
    // repeats the one that succeeded.
    const SCase cases[] = {
        {kVoiceIdBase + 1, -1, true}, {kStreamIdBase - 1, -1, true}, {kStreamIdBase + 5, -1, false},
        {id, 1, false}, {id, -1, false},  // a destroyed stream names nothing
    };
    for (const SCase& c : cases) {
        m_debug.text.clear();
        EXPECT_EQ(Audio_DestroyStream(c.id), c.result) << c.id;
        EXPECT_EQ(m_debug.text, c.logged ? "audio_destroy_stream : Invalid stream id: " + std::to_string(c.id) + "\n"
                                         : "");
    }
    EXPECT_EQ(Audio_GetSound(id), nullptr);
}

// A stream's length is not known when it is made: it is read with the
// Ogg information, which finding a playing stream's position does.
TEST_F(AudioBufferSoundTest, AStreamsLengthIsKnownOnceItsPositionWasRead)
{
    CTempDir game;
    CGameFolderScope folders(game.Path(), game.Path());
    const std::vector<uint8_t> ogg = OggTest_ReadFile(OggTest_Path("stereo44.ogg"));
    // Without this check a sample file that could not be read would produce an empty copy, and the
    // test would fail later at the length with no hint of the cause.
    ASSERT_FALSE(ogg.empty());
    std::ofstream(game.File("song.ogg"), std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()),
                                                               std::streamsize(ogg.size()));
    const int32_t id = Audio_CreateStream("song.ogg");
    ASSERT_EQ(id, kStreamIdBase);
    EXPECT_EQ(Audio_GetSoundLength(id), 0.0f);
    Audio_Tick();
    const int32_t voice = Audio_PlaySound(id, 0, 1.0f);
    ASSERT_GT(voice, kVoiceIdBase);
    EXPECT_EQ(Audio_GetSoundLength(id), 0.0f);
    g_OggAudio.RunPasses();
    // Called for its effect, the answer is ignored: it follows the passes, which are what gives
    // the playing stream its data, and only after it does the length change from 0 to about 3
    // seconds.
    Audio_GetTrackPos(voice);
    EXPECT_NEAR(Audio_GetSoundLength(id), 3.0f, 0.01f);
}

TEST_F(AudioBufferSoundTest, OnlyStreamedSoundsPlayInASyncGroup)
{
    const int32_t sound = audio_create_buffer_sound(MakeBuffer(RandomBytes(100, 8)), BUFFER_U8, kRate, 0, 0, 0);
    struct SCase {
        int32_t id;
        const char* logged;
    };
    // No group has been made yet, but the texts speak of the sound, so the sound is checked before
    // the group.
    const SCase cases[] = {
        {sound, "Error: cannot play uncompressed sounds in a sync group\n"},
        {12345, "Error: no sound exists for soundid 12345\n"},
    };
    for (const SCase& c : cases) {
        m_debug.text.clear();
        EXPECT_EQ(Audio_PlayInSyncGroup(0, c.id), -1);
        EXPECT_EQ(m_debug.text, c.logged);
    }
    // With the new audio engine switched off the same call is refused without a line, before the
    // sound is looked at. The flag is global and is restored for the group checks below.
    NewAudioFlag = false;
    m_debug.text.clear();
    EXPECT_EQ(Audio_PlayInSyncGroup(0, sound), -1);
    EXPECT_EQ(m_debug.text, "");
    NewAudioFlag = true;

    // Streams take the group's channels in turn; a group that does not
    // exist takes none.
    const int32_t stream = OggTest_AddStream(OggTest_FileSound("stereo44"));
    const int32_t group = Audio_CreateSyncGroup(false);
    ASSERT_GE(group, 0);
    // The answer is the channel's index in the group, so two plays of one stream give 0 and then 1
    // instead of sharing a channel.
    EXPECT_EQ(Audio_PlayInSyncGroup(group, stream), 0);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, stream), 1);
    EXPECT_EQ(Audio_PlayInSyncGroup(group + 1, stream), -1);
}

}  // namespace

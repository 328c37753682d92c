// The OpenAL object layer: format functions, contexts, the error code,
// buffers, sources with their ranges and answers, queues, recycling of
// deleted sources, the listener, and the debug overlay's source table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/MemoryManager.h"
#include "Sound/Audio_Main.h"
#include "Sound/ZQOpenAL/ALu.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"

namespace {

// Gives each test its own device and current context, so ids start from 1 and the error code
// starts clear. The tests drive the AL calls and then compare two views: what the API answers,
// through SourceI and SourceF, and what the records hold, through Record and m_context. Several
// tests write literal ids or poke record fields by hand, which works only because nothing else has
// touched the context.
class ALObjectTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The context has to be made current as well as created: the AL calls work on the current
        // one and do nothing without it.
        m_context = alcCreateContext(&m_device);
        alcMakeContextCurrent(m_context);
    }
    void TearDown() override
    {
        // The tick lives outside the context, so the value PlayStampsTheTickAndThePlayMask sets
        // would otherwise carry over into the next test.
        AudioTickTime = 0;
        // Destroying the context also makes it no longer current, which
        // CallsWithoutAContextDoNothing depends on when it runs after a fixture test in the same
        // process.
        alcDestroyContext(m_context);
    }

    // Walks the context's live source list. A deleted source is off that list, so its id gives
    // nullptr just as an unknown one does. Most callers dereference the answer at once and must
    // pass an id that is live.
    ALsource* Record(ALuint id) const
    {
        for (ALsource* s = m_context->sourceHead; s != nullptr; s = s->next)
            if (s->id == id) return s;
        return nullptr;
    }
    ALint SourceI(ALuint id, ALenum param) const
    {
        // The sentinel comes back when the call refuses, because a failed query leaves its output
        // alone. DeletedSourcesComeBackLastFirstWithCreationValues compares with this very number.
        ALint v = -12345;
        alGetSourcei(id, param, &v);
        return v;
    }
    float SourceF(ALuint id, ALenum param) const
    {
        // Same sentinel as in SourceI, so a refused float query cannot pass for a real answer of
        // 0.
        float v = -12345.0f;
        alGetSourcef(id, param, &v);
        return v;
    }
    ALuint NewSource() const
    {
        ALuint id = 0;
        alGenSources(1, &id);
        return id;
    }
    // A mono 16-bit buffer of `frames` frames at `rate` Hz over m_samples.
    ALuint NewBuffer(ALint frames = 100, ALint rate = 1000)
    {
        // A buffer keeps the pointer it is given, so the samples live in the fixture and not in a
        // local. Growing the vector may move them and leave earlier buffers pointing at the old
        // storage: a test that mixes has to ask for its largest buffer first.
        if (m_samples.size() < size_t(frames)) m_samples.resize(size_t(frames));
        ALuint id = 0;
        alGenBuffers(1, &id);
        // The size is in bytes and a mono 16-bit frame takes two: the default 100 frames are 200
        // bytes, a tenth of a second at 1000 Hz.
        alBufferData(id, AL_FORMAT_MONO16, m_samples.data(), frames * 2, rate);
        return id;
    }

    // The context works with this device by address. As a member it outlives the context, which
    // TearDown destroys before the members go.
    ALCdevice_struct m_device;
    ALCcontext* m_context = nullptr;
    std::vector<int16_t> m_samples;
};

// Both lookups answer 0 for a format they do not know. Bytes are counted for one sample of one
// channel, so a frame is the product of the two: 0x1206 gives 4 channels of 4 bytes, a frame of
// 16.
TEST(ALFormat, ChannelsAndBytesFollowTheTable)
{
    struct SCase {
        ALenum format;
        ALint channels, bytes;
    };
    // Raw numbers instead of the AL names, so a wrong constant in the header would show here as
    // well. The rows answering 0, 0 sit beside or between the known runs, where a range test that
    // is off by one would let them in; 0 and -1 cover an empty and a negative format.
    const SCase cases[] = {
        {0x1100, 1, 1},  {0x1101, 1, 2},  {0x1102, 2, 1},  {0x1103, 2, 2},  {0x1204, 4, 1},   {0x1205, 4, 2},
        {0x1206, 4, 4},  {0x10004, 4, 1}, {0x10005, 4, 2}, {0x120A, 6, 1},  {0x120B, 6, 2},   {0x120C, 6, 4},
        {0x120D, 7, 1},  {0x120E, 7, 2},  {0x120F, 7, 4},  {0x1210, 8, 1},  {0x1211, 8, 2},   {0x1212, 8, 4},
        {0x10010, 1, 4}, {0x10011, 2, 4}, {0x10012, 1, 8}, {0x10013, 2, 8}, {0, 0, 0},        {0x1104, 0, 0},
        {0x1207, 0, 0},  {0x1209, 0, 0},  {0x1213, 0, 0},  {0x10006, 0, 0}, {0x10014, 0, 0},  {-1, 0, 0},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(AL_ChannelsFromFormat(c.format), c.channels) << std::hex << c.format;
        EXPECT_EQ(AL_BytesFromFormat(c.format), c.bytes) << std::hex << c.format;
    }
}

TEST(ALContext, CallsWithoutAContextDoNothing)
{
    // Fatal on purpose: with a context left current by an earlier test, the calls below would do
    // real work and the rest would prove nothing.
    ASSERT_EQ(alcGetCurrentContext(), nullptr);
    // Both generators get the same array, and 77 must survive each: without a context they write
    // no ids, not even zeros.
    ALuint ids[2] = {77, 77};
    alGenSources(2, ids);
    alGenBuffers(2, ids);
    EXPECT_EQ(ids[0], 77u);
    EXPECT_EQ(ids[1], 77u);
    alSourcef(1, 0x1234, 1.0f);
    ALint out = 5;
    alGetSourcei(1, AL_SOURCE_STATE, &out);
    EXPECT_EQ(out, 5);
    EXPECT_EQ(alIsBuffer(1), AL_FALSE);
    // The bad parameter above leaves no trace, since the error code is kept in the context and
    // there is none to keep it.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    // Nothing to compare afterwards: the check is that the overlay returns at all with neither a
    // context nor a drawing device set up.
    Audio_DebugDrawSources();
}

TEST(ALContext, CreateMakeCurrentAndDestroy)
{
    // Declared before the context and alive past its destruction, since the context hands back
    // this address as its device.
    ALCdevice_struct device;
    ALCcontext* context = alcCreateContext(&device);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(alcGetContextsDevice(context), &device);
    EXPECT_EQ(alcGetContextsDevice(nullptr), nullptr);
    EXPECT_EQ(context->error, AL_NO_ERROR);
    EXPECT_EQ(context->listenerGain, 1.0f);
    EXPECT_EQ(context->listenerAt[2], -1.0f);
    EXPECT_EQ(context->listenerUp[1], 1.0f);
    EXPECT_FLOAT_EQ(context->speedOfSound, 343.3f);
    EXPECT_EQ(context->playMask, 1);
    EXPECT_EQ(alcMakeContextCurrent(context), AL_TRUE);
    EXPECT_EQ(alcGetCurrentContext(), context);

    // Whatever is left goes with the context (the sanitizer build sees a
    // leak otherwise), and a destroyed context is no longer current.
    ALuint ids[3];
    // Three sources are made and one deleted, so the context is destroyed while holding both live
    // records and one waiting for reuse. The buffer ids then overwrite the first two entries of
    // the array; the source ids are not needed again.
    alGenSources(3, ids);
    alDeleteSources(1, ids);
    alGenBuffers(2, ids);
    // Once marked owned, the block belongs to the buffer and is freed with it, so the test does
    // not free it. The name set on the second buffer is a separate allocation that must go the
    // same way.
    void* owned = MemoryManager_Alloc(8, __FILE__, __LINE__, true);
    alBufferData(ids[0], AL_FORMAT_MONO8, owned, 8, 8000);
    alBufferMarkOwned(ids[0]);
    alBufferSetName(ids[1], "named");
    alcDestroyContext(context);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
}

// A later failure replaces an earlier one, where standard OpenAL keeps the first until it is read.
// A test that expects one particular error must therefore read it before making another call that
// can fail.
TEST_F(ALObjectTest, ErrorIsTheLastFailureAndClearsWhenRead)
{
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    const ALuint s = NewSource();
    alSourcef(s, 0x1234, 1.0f);      // AL_INVALID_ENUM
    alSourcef(s, AL_GAIN, -1.0f);    // AL_INVALID_VALUE, over it
    alSourcef(s, AL_GAIN, 0.5f);     // success keeps the error
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// Most rows break more than one rule, so the error that comes back tells which check ran first:
// size, then id, then format, then the frame, rate and sample checks that share AL_INVALID_VALUE.
// The first row has a bad size, id, format and rate, and only the size is reported.
TEST_F(ALObjectTest, BufferDataChecksInItsOrderAndRefusalsChangeNothing)
{
    const ALuint b = NewBuffer(10, 22050);
    const int16_t other[8] = {};
    struct SCase {
        ALuint id;
        ALenum format;
        const void* data;
        ALsizei size, rate;
        ALenum error;
    };
    // A stereo 16-bit frame is 2 * 2 = 4 bytes, so the 6-byte row holds one and a half frames and
    // is refused, while 16 bytes are four whole frames and get as far as the rate check.
    const SCase cases[] = {
        {999, 0x1206, other, 0, 0, AL_INVALID_VALUE},              // size first
        {999, 0x1206, other, 16, 0, AL_INVALID_NAME},              // then the id
        {b, 0x1206, other, 16, 0, AL_INVALID_ENUM},                // QUAD32 is not mixed
        {b, 0x4242, other, 16, 44100, AL_INVALID_ENUM},
        {b, AL_FORMAT_STEREO16, other, 6, 0, AL_INVALID_VALUE},    // not whole frames
        {b, AL_FORMAT_STEREO16, other, 16, 0, AL_INVALID_VALUE},   // rate 0
        {b, AL_FORMAT_MONO8, other, 16, -5, AL_INVALID_VALUE},
        {b, AL_FORMAT_MONO8, nullptr, 16, 8000, AL_INVALID_VALUE}, // no samples
        {0, AL_FORMAT_MONO8, other, 16, 8000, AL_INVALID_NAME},
    };
    for (const SCase& c : cases) {
        alBufferData(c.id, c.format, c.data, c.size, c.rate);
        EXPECT_EQ(alGetError(), c.error) << c.size << " " << std::hex << c.format;
    }
    // The buffer still describes what NewBuffer gave it: 10 frames of 2 bytes are 20 bytes, at
    // 22050 Hz.
    ALint v = 0;
    alGetBufferi(b, AL_FREQUENCY, &v);
    EXPECT_EQ(v, 22050);
    alGetBufferi(b, AL_SIZE, &v);
    EXPECT_EQ(v, 20);

    // The only buffer in the context, so the head of the list is its record. A stereo double frame
    // is 2 * 8 = 16 bytes, which makes the 16 bytes given exactly one frame; a rate of 1 is the
    // lowest whole number that can pass.
    const ALbuffer* rec = m_context->bufferHead;
    alBufferData(b, AL_FORMAT_STEREO_DOUBLE_EXT, other, 16, 1);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(rec->data, other);  // kept, not copied
    EXPECT_EQ(rec->frameCount, 1);
    EXPECT_EQ(rec->loopStart, 0);
}

// One buffer is refilled for each row, which also shows that new data replaces the former format,
// size and rate completely. Bits are those of a single sample: stereo float answers 32, not 64.
TEST_F(ALObjectTest, GetBufferiAnswersAndErrors)
{
    struct SCase {
        ALenum format;
        ALsizei size;
        ALint bits, channels;
    };
    const SCase cases[] = {
        {AL_FORMAT_MONO8, 7, 8, 1},          {AL_FORMAT_MONO16, 8, 16, 1},
        {AL_FORMAT_STEREO8, 8, 8, 2},        {AL_FORMAT_STEREO16, 8, 16, 2},
        {AL_FORMAT_MONO_FLOAT32, 8, 32, 1},  {AL_FORMAT_STEREO_FLOAT32, 16, 32, 2},
        {AL_FORMAT_MONO_DOUBLE_EXT, 16, 64, 1}, {AL_FORMAT_STEREO_DOUBLE_EXT, 32, 64, 2},
    };
    // 32 bytes cover the largest row, and the block stays alive for the whole test because the
    // buffer refers to it without copying.
    const uint8_t data[32] = {};
    ALuint b = 0;
    alGenBuffers(1, &b);
    for (const SCase& c : cases) {
        alBufferData(b, c.format, data, c.size, 11025);
        ALint bits = 0, channels = 0, size = 0, rate = 0;
        alGetBufferi(b, AL_BITS, &bits);
        alGetBufferi(b, AL_CHANNELS, &channels);
        alGetBufferi(b, AL_SIZE, &size);
        alGetBufferi(b, AL_FREQUENCY, &rate);
        EXPECT_EQ(bits, c.bits) << std::hex << c.format;
        EXPECT_EQ(channels, c.channels) << std::hex << c.format;
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(rate, 11025);
    }
    // Stays 42 through both refused queries that could have written to it. The id b + 1 is unknown
    // because only one buffer was generated.
    ALint out = 42;
    alGetBufferi(b, AL_BITS, nullptr);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alGetBufferi(b + 1, AL_BITS, &out);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    alGetBufferi(b, AL_GAIN, &out);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    EXPECT_EQ(out, 42);
}

TEST_F(ALObjectTest, BufferIdsNamesAndOwnership)
{
    ALuint ids[3] = {};
    alGenBuffers(3, ids);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[2], 3u);
    // A buffer has this name from its creation until alBufferSetName replaces it. New buffers are
    // appended, so the list head is ids[0].
    EXPECT_STREQ(m_context->bufferHead->name, "test");
    char name[] = "boom";
    alBufferSetName(ids[0], name);
    name[0] = 'z';
    EXPECT_STREQ(m_context->bufferHead->name, "boom");  // a copy
    alBufferSetName(ids[0], "again");                     // the old copy freed
    EXPECT_STREQ(m_context->bufferHead->name, "again");

    void* owned = MemoryManager_Alloc(4, __FILE__, __LINE__, true);
    alBufferData(ids[1], AL_FORMAT_MONO8, owned, 4, 8000);
    alBufferMarkOwned(ids[1]);
    // Marking an unknown id is ignored without an error, like deleting one; the single alGetError
    // below covers both.
    alBufferMarkOwned(999);
    alDeleteBuffers(3, ids);  // the owned block goes too (else a leak)
    alDeleteBuffers(1, ids);  // unknown now: ignored
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    for (ALuint id : ids) EXPECT_EQ(alIsBuffer(id), AL_FALSE);
    EXPECT_EQ(alIsBuffer(0), AL_FALSE);
    // The counter goes on after 1, 2 and 3 although all three are deleted. Source ids behave
    // differently and do come back.
    alGenBuffers(1, ids);
    EXPECT_EQ(ids[0], 4u);  // never given out twice
    EXPECT_EQ(alIsBuffer(4), AL_TRUE);
}

// The rows run in order on one source, so a refused value must leave the answer of the row before
// it: pitch goes 0, 3, then -0.5 and NaN are refused and 3 remains. Where no row set the parameter
// earlier, the answer is its creation value, such as 1 for the rolloff factor.
TEST_F(ALObjectTest, SourceFloatParametersKeepTheirRanges)
{
    const ALuint s = NewSource();
    struct SCase {
        ALenum param;
        float value;
        ALenum error;
        float answer;  // alGetSourcef afterwards
    };
    // NaN makes ordinary comparisons false, so a check written only as "value below 0" would let
    // it in. It has to be refused like a negative pitch.
    const float nan = std::nanf("");
    // A pitch of 0 is accepted but raised to 0.001, so the source still moves forward. The byte
    // offset of 12 is accepted too and yet reads back as 0 on this idle source without a buffer.
    const SCase cases[] = {
        {AL_CONE_INNER_ANGLE, 360.0f, AL_NO_ERROR, 360.0f}, {AL_CONE_INNER_ANGLE, 361.0f, AL_INVALID_VALUE, 360.0f},
        {AL_CONE_OUTER_ANGLE, 0.0f, AL_NO_ERROR, 0.0f},     {AL_CONE_OUTER_ANGLE, -1.0f, AL_INVALID_VALUE, 0.0f},
        {AL_PITCH, 0.0f, AL_NO_ERROR, 0.001f},              {AL_PITCH, 3.0f, AL_NO_ERROR, 3.0f},
        {AL_PITCH, -0.5f, AL_INVALID_VALUE, 3.0f},          {AL_PITCH, nan, AL_INVALID_VALUE, 3.0f},
        {AL_MIN_GAIN, 1.0f, AL_NO_ERROR, 1.0f},             {AL_MIN_GAIN, 1.01f, AL_INVALID_VALUE, 1.0f},
        {AL_MAX_GAIN, 0.25f, AL_NO_ERROR, 0.25f},           {AL_CONE_OUTER_GAIN, 2.0f, AL_INVALID_VALUE, 0.0f},
        {AL_REFERENCE_DISTANCE, 50.0f, AL_NO_ERROR, 50.0f}, {AL_ROLLOFF_FACTOR, -1.0f, AL_INVALID_VALUE, 1.0f},
        {AL_MAX_DISTANCE, 1e6f, AL_NO_ERROR, 1e6f},         {AL_SOURCE_DOPPLER_FACTOR, 0.5f, AL_NO_ERROR, 0.5f},
        {AL_SOURCE_DOPPLER_FACTOR, 1.5f, AL_INVALID_VALUE, 0.5f}, {AL_BYTE_OFFSET, 12.0f, AL_NO_ERROR, 0.0f},
        {AL_BYTE_OFFSET, -1.0f, AL_INVALID_VALUE, 0.0f},
    };
    for (const SCase& c : cases) {
        alSourcef(s, c.param, c.value);
        EXPECT_EQ(alGetError(), c.error) << std::hex << c.param << " " << c.value;
        EXPECT_FLOAT_EQ(SourceF(s, c.param), c.answer) << std::hex << c.param;
    }
    alSourcef(s, 0x1234, 1.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    // The setters look for the source first and leave quietly when there is none, so neither the
    // bad parameter nor the negative value is reported. The integer query differs: it answers an
    // unknown id with AL_INVALID_NAME.
    alSourcef(s + 1, 0x1234, -1.0f);  // unknown source: nothing at all
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(ALObjectTest, SourceIntegerAnswersAndErrors)
{
    const ALuint s = NewSource();
    struct SCase {
        ALenum param;
        ALint answer;
    };
    // What a source answers before anything is set. Float parameters are readable as integers
    // here, and the byte offset is 0 because nothing plays.
    const SCase creation[] = {
        {AL_SOURCE_RELATIVE, 0},   {AL_LOOPING, 0},          {AL_SOURCE_STATE, AL_INITIAL},
        {AL_BUFFERS_QUEUED, 0},    {AL_BUFFERS_PROCESSED, 0}, {AL_SOURCE_TYPE, AL_UNDETERMINED},
        {AL_DISTANCE_MODEL, AL_INVERSE_DISTANCE_CLAMPED},      {AL_BUFFER, 0},
        {AL_CONE_INNER_ANGLE, 360}, {AL_CONE_OUTER_ANGLE, 360}, {AL_REFERENCE_DISTANCE, 1},
        {AL_ROLLOFF_FACTOR, 1},    {AL_SOURCE_DOPPLER_FACTOR, 1}, {AL_BYTE_OFFSET, 0},
        // The largest float saturates instead of overflowing the integer.
        {AL_MAX_DISTANCE, INT32_MAX},
    };
    for (const SCase& c : creation) EXPECT_EQ(SourceI(s, c.param), c.answer) << std::hex << c.param;
    EXPECT_EQ(alGetError(), AL_NO_ERROR);

    alSourcef(s, AL_REFERENCE_DISTANCE, 2.9f);
    EXPECT_EQ(SourceI(s, AL_REFERENCE_DISTANCE), 2);  // truncated
    alSourcei(s, AL_LOOPING, 1);
    alSourcei(s, AL_SOURCE_RELATIVE, 1);
    // No check is made on a source's own model, unlike alDistanceModel, which refuses numbers
    // outside its range.
    alSourcei(s, AL_DISTANCE_MODEL, 0x4321);  // stored as given
    // Any non-zero number would read as true in the flag; 7 shows that it is not held to 0 and 1,
    // whereas AL_LOOPING refuses 2 below.
    alSourcei(s, AL_SOURCE_FLAT, 7);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(SourceI(s, AL_LOOPING), 1);
    EXPECT_EQ(SourceI(s, AL_SOURCE_RELATIVE), 1);
    EXPECT_EQ(SourceI(s, AL_DISTANCE_MODEL), 0x4321);
    EXPECT_TRUE(Record(s)->flat);
    alSourcei(s, AL_LOOPING, 2);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(SourceI(s, AL_LOOPING), 1);

    // Each refusal must also leave the output at 99. The last two rows are parameters that exist
    // but are answered only by the float query.
    const struct {
        ALuint id;
        ALenum param;
        bool nullOut;
        ALenum error;
    } errors[] = {
        {s, AL_LOOPING, true, AL_INVALID_VALUE},
        {s + 1, AL_LOOPING, false, AL_INVALID_NAME},
        {s, AL_PITCH, false, AL_INVALID_ENUM},  // a float-only parameter
        {s, AL_GAIN, false, AL_INVALID_ENUM},
    };
    for (const auto& e : errors) {
        ALint out = 99;
        alGetSourcei(e.id, e.param, e.nullOut ? nullptr : &out);
        EXPECT_EQ(alGetError(), e.error) << std::hex << e.param;
        EXPECT_EQ(out, 99);
    }
    // The reverse of the rows above: the state is an integer parameter and the float query refuses
    // it.
    float f = 9.0f;
    alGetSourcef(s, AL_SOURCE_STATE, &f);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    EXPECT_EQ(f, 9.0f);
    alSourcei(s, 0x1234, 0);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    // Nine different numbers, so a mixed-up component or vector would be seen in the records
    // below.
    alSource3f(s, AL_POSITION, 1, 2, 3);
    alSource3f(s, AL_VELOCITY, 4, 5, 6);
    alSource3f(s, AL_DIRECTION, 7, 8, 9);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(Record(s)->position[2], 3.0f);
    EXPECT_EQ(Record(s)->velocity[0], 4.0f);
    EXPECT_EQ(Record(s)->direction[1], 8.0f);
    alSource3f(s, AL_GAIN, 1, 2, 3);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
}

// Setting the gain only stores a target; the query answers the gain the mixer last used. The new
// value shows once a block has been mixed and the sources advanced.
TEST_F(ALObjectTest, GainAnswersWhatTheLastBlockUsed)
{
    const ALuint s = NewSource();
    // 64 frames at 48000 Hz are longer than the 16-frame block, and the source loops, so it is
    // still playing when the gain is read again.
    static const int16_t kSamples[64] = {};
    ALuint b = 0;
    alGenBuffers(1, &b);
    alBufferData(b, AL_FORMAT_MONO16, kSamples, sizeof kSamples, 48000);
    alSourcei(s, AL_BUFFER, ALint(b));
    alSourcei(s, AL_LOOPING, 1);
    alSourcePlay(s);
    alSourcef(s, AL_GAIN, 0.5f);
    EXPECT_FLOAT_EQ(SourceF(s, AL_GAIN), 1.0f);
    EXPECT_FLOAT_EQ(Record(s)->targetGain, 0.5f);
    // One mixed block takes the new gain.
    m_device.format = AL_FORMAT_STEREO_FLOAT32;
    // Room for 16 frames of two floats, matching the stereo float format just given to the device.
    // Mixing and advancing are separate calls, made in this order with the same frame count.
    float output[2 * 16];
    ALu_MixData(&m_device, output, 16);
    ALu_AdvanceSources(&m_device, 16);
    EXPECT_FLOAT_EQ(SourceF(s, AL_GAIN), 0.5f);
    // The order matters: a playing source refuses to give up its buffer, so it is stopped first,
    // then detached, and only then is the buffer deleted.
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
    alDeleteBuffers(1, &b);
}

TEST_F(ALObjectTest, BufferParameterAnswersOneOrZeroAndWaitsForAStop)
{
    const ALuint s = NewSource();
    const ALuint b = NewBuffer();
    alSourcei(s, AL_BUFFER, ALint(b));
    // Callers cannot get the buffer's id back from this query; it says only whether there is one.
    // A buffer set this way is not counted as queued either.
    EXPECT_EQ(SourceI(s, AL_BUFFER), 1);  // not the id
    EXPECT_EQ(SourceI(s, AL_BUFFERS_QUEUED), 0);
    // The second pass pauses the source that the first one started, so the refusal is checked in
    // both states. The record must still point at the context's only buffer.
    for (void (*call)(ALuint) : {alSourcePlay, alSourcePause}) {
        call(s);
        alSourcei(s, AL_BUFFER, 0);
        EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
        EXPECT_EQ(Record(s)->buffer, m_context->bufferHead);
    }
    alSourceStop(s);
    // Set by hand so that the 0 below can come only from the change of buffer, which clears the
    // processed count.
    Record(s)->buffersProcessed = 3;
    alSourcei(s, AL_BUFFER, 4711);  // unknown: no current buffer
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(SourceI(s, AL_BUFFER), 0);
    EXPECT_EQ(SourceI(s, AL_BUFFERS_PROCESSED), 0);
}

// The batch forms answer and act as their one-source forms, skipping ids
// that name no source.
TEST_F(ALObjectTest, BatchStatesAndPositionsSkipUnknownIds)
{
    // Only the first gets a buffer and plays; the one called stopped is never started and so
    // answers AL_INITIAL.
    const ALuint playing = NewSource(), stopped = NewSource();
    alSourcei(playing, AL_BUFFER, ALint(NewBuffer()));
    alSourcePlay(playing);
    const ALuint ids[] = {playing, 9999, stopped};
    // Starts at -1 to show that the unknown id in the middle is written as AL_INITIAL, keeping the
    // answers in step with the ids. The single query would leave its output alone instead.
    ALint states[3] = {-1, -1, -1};
    alGetSourcesState(3, ids, states);
    EXPECT_EQ(states[0], AL_PLAYING);
    EXPECT_EQ(states[1], AL_INITIAL);
    EXPECT_EQ(states[2], AL_INITIAL);
    alSources3f(3, ids, AL_POSITION, 1, 2, 3);
    alSources3f(3, ids, AL_VELOCITY, 4, 5, 6);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    for (const ALuint id : {playing, stopped}) {
        EXPECT_EQ(Record(id)->position[2], 3.0f);
        EXPECT_EQ(Record(id)->velocity[0], 4.0f);
    }
    // A parameter without three components is refused as a whole, and the position keeps the 1
    // stored before.
    alSources3f(3, ids, AL_GAIN, 7, 8, 9);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    EXPECT_EQ(Record(playing)->position[0], 1.0f);
}

// An anchor's placement reaches every source linked to it that plays or is
// paused (any linked with anyState), each taking only what the anchor's
// entry asks for; a new set replaces the old one, and a deleted source
// leaves it. The answer counts the sources placed.
TEST_F(ALObjectTest, AnchorPlacementReachesTheSoundingSourcesLinkedToIt)
{
    // The last two on this line get no buffer and never play. They differ only in their link:
    // forced has anyState set and must be placed, stopped does not and must stay.
    const ALuint playing = NewSource(), paused = NewSource(), stopped = NewSource(), forced = NewSource();
    const ALuint other = NewSource(), unlinked = NewSource();
    for (const ALuint id : {playing, paused, other, unlinked}) {
        alSourcei(id, AL_BUFFER, ALint(NewBuffer()));
        alSourcePlay(id);
    }
    alSourcePause(paused);
    // Anchor 2 is given first: the runs are kept by anchor whatever the
    // order of the links.
    const ALsourceAnchor links[] = {{other, 2, false},  {playing, 0, false}, {9999, 0, false}, {paused, 0, false},
                                    {stopped, 0, false}, {forced, 0, true},   {unlinked, -1, false}};
    // Five of the seven links take hold: 9999 names no source and -1 means no anchor.
    alAnchorSources(7, links);
    const ALfloat here[3] = {1, 2, 3}, moving[3] = {4, 5, 6}, there[3] = {7, 8, 9};
    // An anchor's index is its place in this array. No source is linked to anchor 1, and anchor 2
    // supplies a velocity that it does not ask to have applied.
    const ALanchorPlacement anchors[] = {{AL_PLACE_POSITION | AL_PLACE_VELOCITY, here, moving},
                                         {AL_PLACE_POSITION, there, there},
                                         {AL_PLACE_POSITION, there, there}};
    // Four are placed: playing, paused and forced from anchor 0, and other from anchor 2. The one
    // that is linked but idle is not counted.
    EXPECT_EQ(alPlaceAnchors(3, anchors), 4);
    auto position = [&](ALuint id) { return std::vector<float>(Record(id)->position, Record(id)->position + 3); };
    auto velocity = [&](ALuint id) { return std::vector<float>(Record(id)->velocity, Record(id)->velocity + 3); };
    EXPECT_EQ(position(playing), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(velocity(paused), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(position(stopped), (std::vector<float>{0, 0, 0})) << "a source that does not sound stays where it was";
    EXPECT_EQ(position(forced), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(position(other), (std::vector<float>{7, 8, 9}));
    EXPECT_EQ(velocity(other), (std::vector<float>{0, 0, 0})) << "position only";
    EXPECT_EQ(position(unlinked), (std::vector<float>{0, 0, 0}));

    // Anchors past the entries given take nothing.
    EXPECT_EQ(alPlaceAnchors(1, anchors + 1), 3);
    // Passing the array from its second entry makes that entry anchor 0, so the three sources
    // there move to 7, 8, 9. The source on anchor 2 held those values already; the count of 3 is
    // what shows it was left out.
    EXPECT_EQ(position(other), (std::vector<float>{7, 8, 9}));
    EXPECT_EQ(position(playing), (std::vector<float>{7, 8, 9}));

    // A deleted source leaves the set (its record waits for reuse); a new
    // set drops the sources it does not name.
    alDeleteSources(1, &forced);
    // Five were linked and one deleted, leaving other, playing, paused and stopped.
    EXPECT_EQ(m_context->anchored.size(), 4u);
    const ALsourceAnchor again[] = {{unlinked, 0, false}};
    alAnchorSources(1, again);
    EXPECT_EQ(alPlaceAnchors(1, anchors), 1);
    EXPECT_EQ(position(unlinked), (std::vector<float>{1, 2, 3}));
    // Keeps the position from the placement before: leaving the set stops further updates but does
    // not reset the source.
    EXPECT_EQ(position(paused), (std::vector<float>{7, 8, 9}));
    // A source dropped by the new set has its own link cleared too, so the record and the set
    // agree.
    EXPECT_EQ(Record(playing)->anchor, -1);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// The state serial moves with every change of state (the calls and the
// mixer's end of a source) and with nothing else, so a caller that saw it
// stand may keep the states it read.
TEST_F(ALObjectTest, TheStateSerialMovesWithEveryChangeOfStateOnly)
{
    const ALuint s = NewSource();
    // Eight frames are fewer than the 16 mixed below, so the source runs out within a single
    // block. The buffer is attached before the first reading of the serial, which keeps that step
    // out of the comparison.
    alSourcei(s, AL_BUFFER, ALint(NewBuffer(8, 48000)));
    ALuint seen = alSourceStateSerial();
    // Remembers the serial it reads, so each answer covers only what happened since the last call
    // of moved. It tests for a difference, not for growth or a step of one.
    auto moved = [&] {
        const ALuint now = alSourceStateSerial();
        const bool changed = now != seen;
        seen = now;
        return changed;
    };
    alSourcef(s, AL_GAIN, 0.5f);
    alSource3f(s, AL_POSITION, 1.0f, 0.0f, 0.0f);
    EXPECT_FALSE(moved()) << "parameters";
    alSourcePlay(s);
    EXPECT_TRUE(moved()) << "play";
    alSourcePause(s);
    EXPECT_TRUE(moved()) << "pause";
    alSourcePlay(s);
    EXPECT_TRUE(moved()) << "resume";
    m_device.format = AL_FORMAT_STEREO_FLOAT32;
    float output[2 * 16] = {};
    ALu_MixData(&m_device, output, 16);
    ALu_AdvanceSources(&m_device, 16);
    EXPECT_EQ(SourceI(s, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_TRUE(moved()) << "the mixer reached the end";
    alSourcePlay(s);
    // The answer is dropped: this call only takes in the play above, so the next one reports the
    // stop alone.
    moved();
    alSourceStop(s);
    EXPECT_TRUE(moved()) << "stop";
    // The source is stopped already, yet deleting it must count, because a caller holding its old
    // state has to look again.
    alDeleteSources(1, &s);
    EXPECT_TRUE(moved()) << "delete";
    alcMakeContextCurrent(nullptr);
    EXPECT_EQ(alSourceStateSerial(), 0u) << "no context";
    // Put back so that TearDown finds the context current, as SetUp left it.
    alcMakeContextCurrent(m_context);
}

TEST_F(ALObjectTest, OffsetsAreAnsweredOnlyWhilePlayingOrPaused)
{
    const ALuint s = NewSource();
    // 2000 frames at 1000 Hz last two seconds, so one second is 1000 frames and 1.5 seconds is
    // frame 1500.
    const ALuint b = NewBuffer(2000, 1000);
    alSourcei(s, AL_BUFFER, ALint(b));
    // Played and then paused: offsets are answered in this state, and the position changes only
    // when the test sets it.
    alSourcePlay(s);
    alSourcePause(s);
    alSourcef(s, AL_SEC_OFFSET, 1.5f);
    EXPECT_EQ(Record(s)->sampleOffset, 1500);
    EXPECT_EQ(SourceI(s, AL_SEC_OFFSET), 1);
    EXPECT_FLOAT_EQ(SourceF(s, AL_SEC_OFFSET), 1.5f);
    // The offset is kept in whole frames, so the 0.75 is lost on the way in and even the float
    // query answers 250.
    alSourcef(s, AL_SAMPLE_OFFSET, 250.75f);
    EXPECT_EQ(SourceI(s, AL_SAMPLE_OFFSET), 250);
    EXPECT_FLOAT_EQ(SourceF(s, AL_SAMPLE_OFFSET), 250.0f);
    // At or past the buffer's end the mixer would read beyond the samples.
    alSourcef(s, AL_SAMPLE_OFFSET, 2000.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    // Far beyond what an integer can hold once turned into frames, so it has to be refused while
    // still a float; the conversion itself would be undefined.
    alSourcef(s, AL_SEC_OFFSET, 1e30f);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(Record(s)->sampleOffset, 250);
    alSourcePlay(s);  // from a pause: resumes where it stood
    EXPECT_EQ(Record(s)->sampleOffset, 250);
    alSourceStop(s);
    // Stopping hides the offset from the queries but leaves it in the record.
    EXPECT_EQ(SourceI(s, AL_SAMPLE_OFFSET), 0);
    EXPECT_EQ(SourceF(s, AL_SEC_OFFSET), 0.0f);
    EXPECT_EQ(Record(s)->sampleOffset, 250);

    alSourcei(s, AL_BUFFER, 0);  // without a buffer seconds change nothing
    alSourcef(s, AL_SEC_OFFSET, 0.5f);
    // The record held 250 before the buffer was taken away. Half a second cannot become frames
    // without a buffer's rate, while the 77 frames below need no rate and are stored as they are.
    EXPECT_EQ(Record(s)->sampleOffset, 0);
    alSourcef(s, AL_SAMPLE_OFFSET, 77.0f);
    EXPECT_EQ(Record(s)->sampleOffset, 77);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(ALObjectTest, PlayStampsTheTickAndThePlayMask)
{
    const ALuint s = NewSource();
    alSourcei(s, AL_BUFFER, ALint(NewBuffer()));
    ALsource* r = Record(s);
    // These three are made stale by hand, so the zeros after play show that a fresh start resets
    // them. Resuming from a pause keeps the offset instead.
    r->sampleOffset = 40;
    r->fraction = 123;
    r->lateStartFrames = 9;
    // More than 32 bits can hold, so a playTime cut short on the way would be noticed.
    AudioTickTime = 123456789012LL;
    alSetPlayMask(6);
    // Play overwrites this with the context's mask of 6. To give one source a mask of its own, set
    // it after the play call, as is done with 2 below.
    alSourceSetMask(s, 1);
    alSourcePlay(s);
    EXPECT_EQ(r->state, AL_PLAYING);
    EXPECT_EQ(r->playTime, 123456789012LL);
    EXPECT_EQ(r->listenerMask, 6);
    EXPECT_TRUE(r->firstMix);
    EXPECT_EQ(r->lateStartFrames, 0);
    EXPECT_EQ(r->sampleOffset, 0);
    EXPECT_EQ(r->fraction, 0);
    alSourceSetMask(s, 2);
    EXPECT_EQ(r->listenerMask, 2);

    // Has no buffer and still goes to AL_PLAYING; the paused source resumes in the same call, and
    // 999 is passed over without an error.
    const ALuint t = NewSource();
    const ALuint both[] = {s, t, 999};
    alSourcePause(s);
    alSourcePlayv(3, both);
    EXPECT_EQ(SourceI(s, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(SourceI(t, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(ALObjectTest, QueueAndUnqueue)
{
    const ALuint s = NewSource();
    ALuint b[3] = {NewBuffer(), NewBuffer(), NewBuffer()};
    // Ids 0 and 999 are skipped without stopping the call or raising an error, so three of the
    // five are queued, in their given order.
    const ALuint withUnknown[] = {b[0], 0, 999, b[1], b[2]};
    alSourceQueueBuffers(s, 5, withUnknown);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(SourceI(s, AL_BUFFERS_QUEUED), 3);
    ALsource* r = Record(s);
    EXPECT_EQ(r->buffer, r->queueHead);  // the head becomes current
    EXPECT_EQ(r->buffer->id, b[0]);

    // A buffer stands in one queue only.
    const ALuint other = NewSource();
    // The queue links sit in the buffer's own record, so standing in a second queue would break
    // the first. The refusal leaves the other source's queue empty.
    alSourceQueueBuffers(other, 1, &b[1]);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(SourceI(other, AL_BUFFERS_QUEUED), 0);

    // With one buffer processed, asking for two is refused as a whole: not even the first is
    // handed out, and the output stays 0.
    r->buffersProcessed = 1;
    ALuint out[3] = {0, 0, 0};
    alSourceUnqueueBuffers(s, 2, out);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(SourceI(s, AL_BUFFERS_QUEUED), 3);
    EXPECT_EQ(out[0], 0u);

    // Stopping marks the whole queue as processed, here even though the source never played, which
    // makes all three buffers free to take out.
    alSourceStop(s);
    EXPECT_EQ(SourceI(s, AL_BUFFERS_PROCESSED), 3);
    alSourceUnqueueBuffers(s, 2, out);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(out[0], b[0]);
    EXPECT_EQ(out[1], b[1]);
    EXPECT_EQ(r->buffer, nullptr);  // the current buffer went with them
    // One buffer is left, so it is both head and tail, with no link back to the ones removed. The
    // counts fall together, 3 - 2 = 1 each.
    EXPECT_EQ(r->queueHead, r->queueTail);
    EXPECT_EQ(r->queueHead->queuePrevious, nullptr);
    EXPECT_EQ(SourceI(s, AL_BUFFERS_QUEUED), 1);
    EXPECT_EQ(SourceI(s, AL_BUFFERS_PROCESSED), 1);
    alSourceQueueBuffers(other, 2, out);  // free again
    EXPECT_EQ(SourceI(other, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// Deleted source records are reused as a stack, and new ids are given only when it is empty.
// Deleting 3 and then 5 gives 5, 3 and then 7. A reused id must not show anything of its former
// life, so the test first changes many fields on both.
TEST_F(ALObjectTest, DeletedSourcesComeBackLastFirstWithCreationValues)
{
    ALuint ids[6] = {};
    alGenSources(6, ids);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[5], 6u);
    const ALuint queued[] = {NewBuffer(), NewBuffer()};
    for (ALuint s : {3u, 5u}) {
        alSourcef(s, AL_PITCH, 2.0f);
        alSourcei(s, AL_LOOPING, 1);
        alSource3f(s, AL_POSITION, 1, 2, 3);
        alSourceSetMask(s, 8);
    }
    // Source 5 is deleted while playing with a queue, and source 3 while paused, so the deletion
    // has to deal with active sources too.
    alSourceQueueBuffers(5, 2, queued);
    alSourcePlay(5);
    alSourcePause(3);

    const ALuint order[] = {3, 5};
    alDeleteSources(2, order);
    // Deleting an id that was never given out is ignored and raises no error.
    const ALuint unknown = 42;
    alDeleteSources(1, &unknown);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(Record(3), nullptr);
    // A deleted id, one never given out and one past every id are unknown
    // to the calls until the id comes back.
    for (ALuint id : {3u, 7u, 0xFFFFFFFFu}) {
        EXPECT_EQ(SourceI(id, AL_SOURCE_STATE), -12345) << id;
        EXPECT_EQ(alGetError(), AL_INVALID_NAME) << id;
    }
    // The queue let go of its buffers: another source may take them, and
    // deleting them leaves nothing pointing at freed records.
    const ALbuffer* first = m_context->bufferHead;
    EXPECT_EQ(first->queueNext, nullptr);
    EXPECT_EQ(first->next->queuePrevious, nullptr);
    alDeleteBuffers(2, queued);

    // Two come from the deleted records and the third has to be new.
    ALuint again[3] = {};
    alGenSources(3, again);
    EXPECT_EQ(again[0], 5u);
    EXPECT_EQ(again[1], 3u);
    EXPECT_EQ(again[2], 7u);
    for (ALuint id : again) EXPECT_EQ(SourceI(id, AL_SOURCE_STATE), AL_INITIAL) << id;
    // A default-constructed record serves as the reference, so these comparisons follow the
    // defaults if they change.
    const ALsource creation;
    for (ALuint s : {5u, 3u}) {
        const ALsource* r = Record(s);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->state, AL_INITIAL) << s;
        EXPECT_EQ(r->pitch, creation.pitch) << s;
        EXPECT_EQ(r->looping, false) << s;
        EXPECT_EQ(r->position[0], 0.0f) << s;
        EXPECT_EQ(r->listenerMask, 1) << s;
        EXPECT_EQ(r->buffer, nullptr) << s;
        EXPECT_EQ(r->queueHead, nullptr) << s;
        EXPECT_EQ(r->buffersQueued, 0) << s;
        EXPECT_EQ(r->maxDistance, creation.maxDistance) << s;
    }
    // Reused records join the end of the list like new ones, so the last one asked for is the
    // tail.
    EXPECT_EQ(m_context->sourceTail->id, 7u);  // appended in order
}

// Covers both ways a source can hold a buffer: set directly on one and queued on the other.
// Deleting must stop the source in either case, because a playing one would go on reading from a
// record that is gone.
TEST_F(ALObjectTest, DeletingABufferInUseStopsItsSources)
{
    const ALuint s = NewSource();
    const ALuint t = NewSource();
    const ALuint b = NewBuffer();
    const ALuint q[] = {NewBuffer(), NewBuffer()};
    alSourcei(s, AL_BUFFER, ALint(b));
    alSourcePlay(s);
    alSourceQueueBuffers(t, 2, q);
    alSourcePlay(t);
    alDeleteBuffers(1, &b);
    // The second in the queue, not the current one, and still the source stops and its whole queue
    // is emptied, including the buffer that was not deleted.
    alDeleteBuffers(1, &q[1]);
    EXPECT_EQ(SourceI(s, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(SourceI(s, AL_BUFFER), 0);
    EXPECT_EQ(SourceI(t, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(SourceI(t, AL_BUFFERS_QUEUED), 0);
    // With the first buffer deleted, the head is now the queued one that survived; its link must
    // not point at its deleted neighbour.
    EXPECT_EQ(m_context->bufferHead->queueNext, nullptr);
}

TEST_F(ALObjectTest, ListenerAndDistanceModel)
{
    struct SCase {
        ALenum param;
        float value;
        ALenum error;
    };
    // The scalar call takes the gain only. The refused -0.1 comes after the accepted 0.25, which
    // must still be there afterwards.
    const SCase gains[] = {{AL_GAIN, 0.25f, AL_NO_ERROR}, {AL_GAIN, -0.1f, AL_INVALID_VALUE},
                           {AL_POSITION, 1.0f, AL_INVALID_ENUM}};
    for (const SCase& c : gains) {
        alListenerf(c.param, c.value);
        EXPECT_EQ(alGetError(), c.error) << std::hex << c.param;
    }
    EXPECT_EQ(m_context->listenerGain, 0.25f);
    alListener3f(AL_POSITION, 1, 2, 3);
    alListener3f(AL_VELOCITY, 4, 5, 6);
    EXPECT_EQ(m_context->listenerPosition[1], 2.0f);
    EXPECT_EQ(m_context->listenerVelocity[2], 6.0f);
    // An orientation needs six numbers, so the three-number call refuses it.
    alListener3f(AL_ORIENTATION, 0, 0, 0);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    // The first three are the direction the listener faces, the last three its up direction.
    const float orientation[6] = {1, 0, 0, 0, 0, 1};
    alListenerfv(AL_ORIENTATION, orientation);
    EXPECT_EQ(m_context->listenerAt[0], 1.0f);
    EXPECT_EQ(m_context->listenerUp[2], 1.0f);
    const float bad = -2.0f;
    alListenerfv(AL_GAIN, &bad);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alListenerfv(AL_PITCH, orientation);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);

    // AL_NONE and both ends of the range 0xD001 to 0xD006 are accepted, and the numbers just
    // outside are refused. The two refusals come last, so the context must still hold 0xD006.
    const struct {
        ALenum model;
        ALenum error;
    } models[] = {{AL_NONE, AL_NO_ERROR}, {0xD001, AL_NO_ERROR}, {0xD006, AL_NO_ERROR},
                  {0xD000, AL_INVALID_VALUE}, {0xD007, AL_INVALID_VALUE}};
    for (const auto& m : models) {
        alDistanceModel(m.model);
        EXPECT_EQ(alGetError(), m.error) << std::hex << m.model;
    }
    EXPECT_EQ(m_context->distanceModel, 0xD006);
}

// The overlay on a real context: each row in its state's colour one line
// lower, and the play-position marker in the current buffer's box.
class ALDebugDrawTest : public ALObjectTest {
protected:
    void SetUp() override
    {
        ALObjectTest::SetUp();
        // A fatal failure in SetUp makes googletest skip the test body, so nothing draws without a
        // working GL context.
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(m_device2d.Ok());
        Graphics_InitDebugOverlay();
        // Flushed so that quads left over from setting up are not counted among the test's own.
        Batch_Flush();
    }
    void TearDown() override
    {
        // Done here while the GL context and the drawing device still exist; as members they are
        // destroyed only after TearDown.
        Batch_Reset();
        ALObjectTest::TearDown();
    }
    // The smallest y of the text quads drawn in a colour; -1 for none.
    static float TopOf(const std::vector<STestQuadVertex>& v, uint32_t colour)
    {
        // A negative value stands for "none found yet", so the first quad of the colour is taken
        // whatever its height.
        float top = -1;
        for (const STestQuadVertex& q : v)
            if (q.colour == colour && (top < 0 || q.y < top)) top = q.y;
        return top;
    }

    // Declared before the drawing device, so it is built first and destroyed last.
    CTestGLContext m_gl{640, 480};
    CTestDrawingDevice m_device2d{640, 480};
};

TEST_F(ALDebugDrawTest, RowsFollowTheStatesInListOrder)
{
    ALuint ids[4] = {};
    // No source gets a buffer: the rows depend on the state alone.
    alGenSources(4, ids);
    alSourcePlay(ids[0]);
    alSourcePause(ids[2]);  // ids[1] stays initial: no row
    alSourceStop(ids[3]);
    Audio_DebugDrawSources();
    const std::vector<STestQuadVertex> v = Test_BatchQuadVertices();
    const float line = float(DebugFontLineHeight);
    ASSERT_GT(line, 0.0f);
    // The white text of the header and of the playing row.
    EXPECT_FLOAT_EQ(TopOf(v, 0xFFFFFFFF), 100.0f);
    // The paused and stopped rows follow the playing one at two lines below the top, with no gap
    // for the initial source between them.
    EXPECT_FLOAT_EQ(TopOf(v, 0xFF00FFFF), 100.0f + 3 * line);
    EXPECT_FLOAT_EQ(TopOf(v, 0xFF0000FF), 100.0f + 4 * line);
    // Header and playing row share the same white, and the smallest y of that colour is the
    // header's. Leaving out the first two lines makes the playing row the topmost white text.
    std::vector<STestQuadVertex> belowHeader;
    for (const STestQuadVertex& q : v)
        if (q.y >= 100.0f + 2 * line) belowHeader.push_back(q);
    EXPECT_FLOAT_EQ(TopOf(belowHeader, 0xFFFFFFFF), 100.0f + 2 * line);
    EXPECT_FLOAT_EQ(TopOf(v, 0x0FF00000), 99.0f);  // the outline, a pixel up
}

TEST_F(ALDebugDrawTest, MarkerStandsAtThePlayPositionOfTheCurrentBox)
{
    const ALuint s = NewSource();
    // 400 frames with the position at 100 is a quarter of the buffer; the marker is expected 25
    // pixels in, so the box is 100 pixels wide.
    const ALuint b = NewBuffer(400, 1000);
    alSourceQueueBuffers(s, 1, &b);
    alSourcePlay(s);
    // Written straight into the record after the play call, which resets the offset to 0.
    Record(s)->sampleOffset = 100;
    Audio_DebugDrawSources();
    // The marker is the last thing drawn: a one-pixel box a quarter of the
    // way into the buffer's box.
    const std::vector<STestQuadVertex> v = Test_BatchQuadVertices();
    // Fatal, since the corners are read by index below.
    ASSERT_EQ(v.size(), 4u);
    const float w3 = float(Graphics_DebugTextWidth("MMM", 3));
    const float w5 = float(Graphics_DebugTextWidth("MMMMM", 5));
    const float w8 = float(Graphics_DebugTextWidth("MMMMMMMM", 8));
    // The box starts after a margin of 10 and the table's columns: four as wide as three Ms, one
    // of five Ms and three of eight. Measuring the text keeps this right for whatever font is
    // loaded.
    const float boxX = 10 + 4 * w3 + w5 + 3 * w8;
    const float line = float(DebugFontLineHeight);
    // Corner 1 is the top left one: corner 0 lies one text line below it and corner 3 one pixel to
    // its right. Its y is that of the first row under the two header lines.
    EXPECT_FLOAT_EQ(v[1].x, boxX + 25.0f);
    EXPECT_FLOAT_EQ(v[1].y, 100.0f + 2 * line);
    EXPECT_FLOAT_EQ(v[3].x - v[1].x, 1.0f);
    EXPECT_FLOAT_EQ(v[0].y - v[1].y, line);
    EXPECT_EQ(v[0].colour, 0xFFFF0000u);
}

}  // namespace

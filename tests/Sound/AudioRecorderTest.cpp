// Recording through the capture device fed from memory at 48 kHz (three
// input samples to each recorded one): the one device "default", its
// info map, the recorder's start and stop with their refusals, and the
// pieces handed to the game by event 73 once more than a tenth of a second
// waits, holding the running halving average of each three inputs.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Async/HttpRequest.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Host/AudioCapture.h"
#include "Platform/Console.h"
#include "Runner/Loomcraft.h"
#include "Sound/Audio_BufferSound.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Sound/audio_test_support.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "support/ConsoleGuard.h"
#include "support/RecordingConsole.h"

namespace {

constexpr int32_t kInputRate = 48000;

std::vector<int16_t> Signal(size_t count)
{
    std::vector<int16_t> samples(count);
    uint32_t state = 4242;
    for (int16_t& sample : samples) {
        state = state * 1103515245u + 12345u;
        sample = int16_t(state >> 16);
    }
    return samples;
}

// Output 0 is the first input; output i the running halving average of
// inputs 3i - 3, 3i - 2 and 3i - 1 (arithmetic shifts).
std::vector<int16_t> DecimateByThree(const std::vector<int16_t>& input, size_t count)
{
    std::vector<int16_t> out(count);
    out[0] = input[0];
    for (size_t i = 1; i < count; ++i) {
        const int32_t a = input[3 * i - 3], b = input[3 * i - 2], c = input[3 * i - 1];
        out[i] = int16_t((((a + b) >> 1) + c) >> 1);
    }
    return out;
}

struct SRecordedEvent {
    int32_t buffer, channel, length;
};

class AudioRecorderTest : public CAudioTest {
protected:
    void SetUp() override
    {
        DebugConsole = &m_debug;
        ErrorConsole = &m_debug;
        ASSERT_NO_FATAL_FAILURE(StartAudio({}));
        HostAudioCapture_UseMemorySource(kInputRate);
    }
    void TearDown() override
    {
        CAudioTest::TearDown();
        HttpRequest_Reset();
    }

    static std::vector<SRecordedEvent> RecordedEvents()
    {
        std::vector<SRecordedEvent> events;
        for (HTTP_REQ_CONTEXT* request = HttpRequestList; request != nullptr; request = request->next) {
            const auto* payload = static_cast<const AsyncEventPayload*>(request->userData);
            if (payload == nullptr || payload->event != 73) continue;
            const CDS_Map* map = DS_GetMap(payload->map);
            const SRecordedEvent event = {int32_t(map->FindValue("buffer_id")->real),
                                          int32_t(map->FindValue("channel_index")->real),
                                          int32_t(map->FindValue("data_len")->real)};
            EXPECT_EQ(payload->buffer, event.buffer) << "the event carries its buffer";
            events.push_back(event);
        }
        return events;
    }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_debug;
};

TEST_F(AudioRecorderTest, OneDeviceNamedDefaultAndItsInfo)
{
    EXPECT_EQ(Audio_GetRecorderCount(), 1);
    const int32_t map = audio_get_recorder_info(0);
    ASSERT_GE(map, 0);
    const CDS_Map* info = DS_GetMap(map);
    EXPECT_STREQ(ScriptValue_GetText(info->FindValue("name")), "default");
    struct SField {
        const char* key;
        double value;
    };
    for (const SField& field : {SField{"index", 0}, SField{"data_format", 4}, SField{"sample_rate", 16000},
                                SField{"channels", 0}}) {
        ASSERT_NE(info->FindValue(field.key), nullptr) << field.key;
        EXPECT_EQ(info->FindValue(field.key)->real, field.value) << field.key;
    }
    struct SCase {
        int32_t device;
        const char* logged;
    };
    const SCase cases[] = {
        {1, "audio_get_recorder_info: device 1 no longer attached\n"},
        {2, "audio_get_recorder_info: device 2 not available\n"},
        {-1, "audio_get_recorder_info: device -1 not available\n"},
    };
    for (const SCase& c : cases) {
        m_debug.text.clear();
        EXPECT_EQ(audio_get_recorder_info(c.device), -1);
        EXPECT_EQ(m_debug.text, c.logged);
    }
}

// Nothing is delivered while 1,600 recorded samples (a tenth of a second)
// or fewer wait; at 1,601 they come as one piece in a new fast buffer.
TEST_F(AudioRecorderTest, PiecesOfMoreThanATenthOfASecondReachTheGame)
{
    ASSERT_EQ(Audio_GetRecorderCount(), 1);
    ASSERT_EQ(audio_start_recording(0), 0);
    const std::vector<int16_t> input = Signal(3 * 1601);
    ASSERT_TRUE(HostAudioCapture_Feed(input.data(), 3 * 1600));
    Audio_Tick();
    EXPECT_TRUE(RecordedEvents().empty());
    ASSERT_TRUE(HostAudioCapture_Feed(input.data() + 3 * 1600, 3));
    Audio_Tick();
    const std::vector<SRecordedEvent> events = RecordedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].channel, 0);
    EXPECT_EQ(events[0].length, 2 * 1601);
    const IBuffer* piece = Buffer_GetByIndex(events[0].buffer);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->type, BUFFER_FAST);
    ASSERT_EQ(piece->size, 2 * 1601);
    EXPECT_EQ(piece->useCount, 1) << "held for the event";
    std::vector<int16_t> got(1601);
    memcpy(got.data(), piece->data, got.size() * sizeof(int16_t));
    EXPECT_EQ(got, DecimateByThree(input, 1601));
    Audio_Tick();
    EXPECT_EQ(RecordedEvents().size(), 1u) << "everything recorded was taken";
}

TEST_F(AudioRecorderTest, StartAndStopWithTheirRefusals)
{
    ASSERT_EQ(Audio_GetRecorderCount(), 1);
    struct SStep {
        int32_t (*call)(int32_t);
        int32_t argument, result;
        const char* logged;
    };
    const SStep steps[] = {
        {Audio_StopRecording, 0, -1, "audio_stop_recording : recorder 0 is not currently recording\n"},
        {audio_start_recording, 0, 0, ""},
        {audio_start_recording, 0, -1, "audio_start_recording: device 0 already recording\n"},
        {audio_start_recording, 1, -1, "audio_start_recording: device 1 not available\n"},
        {audio_start_recording, 2, -1, "audio_start_recording: device 2 out of range\n"},
        {audio_start_recording, -1, -1, "audio_start_recording: device -1 out of range\n"},
        {Audio_StopRecording, 5, -1, "audio_stop_recording : recorder 5 is not currently recording\n"},
        {Audio_StopRecording, 0, 0, ""},
        {Audio_StopRecording, 0, -1, "audio_stop_recording : recorder 0 is not currently recording\n"},
        {audio_start_recording, 0, 0, ""},
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.logged);
        m_debug.text.clear();
        EXPECT_EQ(step.call(step.argument), step.result);
        EXPECT_EQ(m_debug.text, step.logged);
    }
    // The shutdown stops the recorder and names every slot that was not
    // recording.
    Audio_StopAllRecorders();
    m_debug.text.clear();
    Audio_StopAllRecorders();
    EXPECT_EQ(m_debug.text, "audio_stop_recording : recorder 0 is not currently recording\n");
}

// The device list is what audio_get_recorder_count last read: before it,
// no device can be named.
TEST_F(AudioRecorderTest, DevicesAreKnownOnlyOnceCounted)
{
    EXPECT_EQ(audio_start_recording(0), -1);
    EXPECT_EQ(m_debug.text, "audio_start_recording: device 0 not available\n");
}

// An input that cannot be opened is no recording: -1 with a line, and the
// slot stays free for a later start.
TEST_F(AudioRecorderTest, AnInputThatCannotOpenIsRefused)
{
    HostAudioCapture_UseMemorySource(0);
    ASSERT_EQ(Audio_GetRecorderCount(), 1);
    EXPECT_EQ(audio_start_recording(0), -1);
    EXPECT_TRUE(m_debug.Holds("audio_start_recording : Unable to open recording device 'default'\n"));
    HostAudioCapture_UseMemorySource(kInputRate);
    EXPECT_EQ(audio_start_recording(0), 0);
}

}  // namespace

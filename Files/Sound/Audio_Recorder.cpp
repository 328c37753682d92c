// Recording: the capture devices the OpenAL layer names, one recorder per
// device in use, and the delivery of what they captured to the game as new
// buffers (event 73), each piece at least a tenth of a second long.
#include <memory>
#include <string>
#include <vector>

#include "Async/HttpRequest.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Platform/Console.h"
#include "Sound/Audio_BufferSound.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ALCcapture.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Support/Support_Data_Structures/DS_Map.h"

namespace {

// Recording always runs at this rate, 16-bit mono.
constexpr int32_t kRecordRate = 16000;
constexpr int32_t kCaptureBufferSamples = 32000;
// A piece is delivered once more than this many seconds wait.
constexpr double kShortestPiece = 0.1;
constexpr int32_t kRecordedEvent = 73;
constexpr int32_t kRecordedDataFormat = BUFFER_S16;
constexpr int32_t kRecordedChannels = 0;

struct CAudioRecorder {
    int32_t sampleRate = kRecordRate;
    ALenum format = AL_FORMAT_MONO16;
    std::string deviceName;
    bool recording = false;
    ALCdevice* captureDevice = nullptr;
};

// Slot index = recorder id; a stopped recorder leaves its slot empty.
std::vector<std::unique_ptr<CAudioRecorder>>& s_recorders = *new std::vector<std::unique_ptr<CAudioRecorder>>;
// Rebuilt by Audio_GetRecorderCount; index = device index.
std::vector<std::string>& s_deviceNames = *new std::vector<std::string>;

// The device name of an index, or null after the caller's line: `outside`
// for an index below 0 or past the list, `gone` for the index just past it
// or an empty entry.
const std::string* DeviceName(int32_t device, const char* outside, const char* gone)
{
    if (device < 0 || device > int32_t(s_deviceNames.size())) {
        DebugConsole->Output(outside, device);
        return nullptr;
    }
    if (device == int32_t(s_deviceNames.size()) || s_deviceNames[size_t(device)].empty()) {
        DebugConsole->Output(gone, device);
        return nullptr;
    }
    return &s_deviceNames[size_t(device)];
}

int32_t FindRecorder(const std::string& name)
{
    for (size_t slot = 0; slot < s_recorders.size(); ++slot) {
        if (s_recorders[slot] != nullptr && s_recorders[slot]->deviceName == name) return int32_t(slot);
    }
    return -1;
}

int32_t NewRecorderSlot()
{
    size_t slot = 0;
    while (slot < s_recorders.size() && s_recorders[slot] != nullptr) ++slot;
    if (slot == s_recorders.size()) s_recorders.emplace_back();
    s_recorders[slot] = std::make_unique<CAudioRecorder>();
    return int32_t(slot);
}

// Opens the capture device of a new recorder; false, the slot emptied,
// when there is none.
bool OpenRecorder(int32_t slot, const std::string& name)
{
    ALCdevice* device = alcCaptureOpenDevice(name.c_str(), kRecordRate, AL_FORMAT_MONO16, kCaptureBufferSamples);
    Audio_CheckALError("alcCaptureOpenDevice");
    if (device == nullptr) {
        s_recorders[size_t(slot)].reset();
        DebugConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
        return false;
    }
    CAudioRecorder& recorder = *s_recorders[size_t(slot)];
    recorder.captureDevice = device;
    recorder.sampleRate = kRecordRate;
    recorder.format = AL_FORMAT_MONO16;
    recorder.deviceName = name;
    return true;
}

void CloseRecorder(int32_t slot)
{
    ALCdevice* device = s_recorders[size_t(slot)]->captureDevice;
    alcCaptureStop(device);
    alcCaptureCloseDevice(device);
    s_recorders[size_t(slot)].reset();
}

// The input may fail to open (no microphone): that is reported on the
// error console by the device, and here as a recorder that cannot start,
// rather than as a recording that never delivers anything.
bool CaptureStarted(ALCdevice* device)
{
    auto* capture = dynamic_cast<ALCdevice_capture_sdl*>(device);
    return capture == nullptr || capture->IsRecording();
}

int32_t StartRecorder(int32_t slot)
{
    CAudioRecorder& recorder = *s_recorders[size_t(slot)];
    alcCaptureStart(recorder.captureDevice);
    Audio_CheckALError("alcCaptureStart");
    if (!CaptureStarted(recorder.captureDevice)) {
        DebugConsole->Output("audio_start_recording : Unable to open recording device '%s'\n",
                             recorder.deviceName.c_str());
        CloseRecorder(slot);
        return -1;
    }
    recorder.recording = true;
    return slot;
}

// Hands `samples` captured samples to the game in a new fast buffer.
void DeliverPiece(int32_t slot, ALCdevice* device, int32_t samples)
{
    const int32_t bytes = 2 * samples;
    const int32_t index = Buffer_CreateOfType(bytes, BUFFER_FAST, 1);
    IBuffer* buffer = Buffer_GetByIndex(index);
    if (buffer == nullptr) {
        ErrorConsole->Output("audio recorder %d: no buffer of %d bytes for the recorded audio\n", slot, bytes);
        return;
    }
    alcCaptureSamples(device, buffer->data, samples);
    buffer->usedSize = buffer->size < bytes ? buffer->size : bytes;
    const int32_t map = DS_MapCreateFromPairs(3, "buffer_id", double(index), static_cast<const char*>(nullptr),
                                              "channel_index", double(slot), static_cast<const char*>(nullptr),
                                              "data_len", double(bytes), static_cast<const char*>(nullptr));
    if (map >= 0 && Async_PostEventWithBuffer(map, index, kRecordedEvent) >= 0) return;
    if (map >= 0) DS_MapDestroy(map);
    Buffer_Free(index);
}

}  // namespace

int32_t Audio_GetRecorderCount()
{
    s_deviceNames.clear();
    const ALCchar* names = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    for (const ALCchar* name = names; name != nullptr && *name != '\0'; name += s_deviceNames.back().size() + 1)
        s_deviceNames.emplace_back(name);
    return int32_t(s_deviceNames.size());
}

int32_t audio_get_recorder_info(int32_t device)
{
    const std::string* name = DeviceName(device, "audio_get_recorder_info: device %d not available\n",
                                         "audio_get_recorder_info: device %d no longer attached\n");
    if (name == nullptr) return -1;
    const char* const kNumber = nullptr;
    return DS_MapCreateFromPairs(5, "name", 0.0, name->c_str(), "index", double(device), kNumber, "data_format",
                                 double(kRecordedDataFormat), kNumber, "sample_rate", double(kRecordRate), kNumber,
                                 "channels", double(kRecordedChannels), kNumber);
}

int32_t audio_start_recording(int32_t device)
{
    const std::string* name = DeviceName(device, "audio_start_recording: device %d out of range\n",
                                         "audio_start_recording: device %d not available\n");
    if (name == nullptr) return -1;
    int32_t slot = FindRecorder(*name);
    if (slot >= 0 && s_recorders[size_t(slot)]->recording) {
        DebugConsole->Output("audio_start_recording: device %d already recording\n", device);
        return -1;
    }
    if (slot < 0) {
        slot = NewRecorderSlot();
        if (!OpenRecorder(slot, *name)) return -1;
    }
    return StartRecorder(slot);
}

int32_t Audio_StopRecording(int32_t recorder)
{
    if (recorder < 0 || recorder >= int32_t(s_recorders.size()) || s_recorders[size_t(recorder)] == nullptr ||
        !s_recorders[size_t(recorder)]->recording) {
        DebugConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", recorder);
        return -1;
    }
    CloseRecorder(recorder);
    return 0;
}

void Audio_TickRecorders()
{
    for (size_t slot = 0; slot < s_recorders.size(); ++slot) {
        const CAudioRecorder* recorder = s_recorders[slot].get();
        if (recorder == nullptr || !recorder->recording) continue;
        ALCint samples = 0;
        alcGetIntegerv(recorder->captureDevice, ALC_CAPTURE_SAMPLES, 1, &samples);
        if (double(samples) / kRecordRate > kShortestPiece)
            DeliverPiece(int32_t(slot), recorder->captureDevice, samples);
    }
}

void Audio_StopAllRecorders()
{
    for (size_t slot = 0; slot < s_recorders.size(); ++slot) Audio_StopRecording(int32_t(slot));
}

void Audio_ResetRecorders()
{
    for (size_t slot = 0; slot < s_recorders.size(); ++slot) {
        if (s_recorders[slot] != nullptr) CloseRecorder(int32_t(slot));
    }
    s_recorders.clear();
    s_deviceNames.clear();
}

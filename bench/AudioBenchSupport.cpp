/*
 * Starts the OpenAL layer on a test output, adds the audio system when asked, and undoes both at
 * the end.
 */
#include "AudioBenchSupport.h"

#include "Option/Options.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_OggThread.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ALu.h"
#include "Sound/audio_file_support.h"

CAudioBenchWorld::CAudioBenchWorld(const SAudioBenchSetup& setup)
{
    // m_debug took the earlier console in its member initialiser, before this line replaces it, so
    // the destructor can put it back.
    if (setup.quiet) DebugConsole = &m_quiet;
    NewAudioFlag = true;
    AudioDisabled = false;
    ZQOpenAL_SetOutputKind(EZQOutputKind::Test);
    ZQOpenAL_SetTestOutputFormat(AL_FORMAT_STEREO_FLOAT32, setup.rate);
    alutInit(nullptr, nullptr);
    if (!setup.audioSystem) return;
    Ogg_SetManualPasses(setup.manualPasses);
    Audio_Init(nullptr);
}

CAudioBenchWorld::~CAudioBenchWorld()
{
    // Voices and assets are reset while the OpenAL context still exists, before alutExit.
    Audio_ResetVoices();
    Audio_ResetAssets();
    alutExit();
    ZQOpenAL_Reset();
    ALu_Reset();
    GameDataImage = nullptr;
    GameDataImageSize = 0;
    NewAudioFlag = false;
    DebugConsole = m_debug;
}

void CAudioBenchWorld::LoadSound(const std::vector<uint8_t>& wav)
{
    SoundFile_Load(m_file, {{SWrittenSound{}}, {}, {wav}});
}

ALCdevice_test* CAudioBenchWorld::Device()
{
    return dynamic_cast<ALCdevice_test*>(alcGetContextsDevice(alcGetCurrentContext()));
}

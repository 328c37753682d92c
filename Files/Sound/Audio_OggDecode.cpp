// Decoding a whole compressed sound into one OpenAL buffer.
#include "Sound/Audio_Ogg.h"

ALuint DecompressOgg(CSoundAsset*)
{
    return 0;
}

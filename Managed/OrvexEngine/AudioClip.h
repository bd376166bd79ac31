#pragma once
// OrvexEngine.AudioClip: the two reader hooks the audio module calls on its own threads.
// Nothing in this API assigns them, so both entry points find null and return.
#include <cstdint>

#include "Managed/OrvexEngine/EngineCallback.h"
#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct PCMReaderCallbackTag;
struct PCMSetPositionCallbackTag;
/// AudioClip.PCMReaderCallback (the sample array to fill).
using PCMReaderCallback = EngineCallback<PCMReaderCallbackTag, QuarnArray*>;
/// AudioClip.PCMSetPositionCallback (the new sample position).
using PCMSetPositionCallback = EngineCallback<PCMSetPositionCallbackTag, int32_t>;

struct AudioClip : Object
{
    PCMReaderCallback* m_PCMReaderCallback;
    PCMSetPositionCallback* m_PCMSetPositionCallback;
};

float AudioClip_get_length(AudioClip* self);
void AudioClip_InvokePCMReaderCallback_Internal(AudioClip* self, QuarnArray* data);
void AudioClip_InvokePCMSetPositionCallback_Internal(AudioClip* self, int32_t position);

void DeclareAudioClip(QuarnImage* image);
} // namespace OrvexEngine

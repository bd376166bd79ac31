/*
 * Carries a voice's parameters to the kit by two routes: a setter stores its value and, while
 * there is no kit channel, marks a bit for later; once there is one, it also calls the kit at
 * once. SetFMODChannel joins the routes by replaying the marked values and then volume, pitch and
 * pause, which are kept outside the buffer. From then on the kit holds the address of the
 * instance's user data, through which the end callback finds the instance and deletes it. The
 * destructor tells the owner and clears the record shared by the SoundChannel handles, which
 * therefore never keep an instance alive.
 */
#include "Runtime/Audio/sound/SoundChannel.h"

#include <algorithm>

#include "Runtime/Audio/AudioKitError.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Audio/sound/SoundManagerChecks.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
const char* const kSoundChannelFile = "Runtime/Audio/sound/SoundChannel";
// Also the name under which the nested struct's Apply is defined below.
typedef SoundChannelInstance::ParameterBuffer Buffer;
} // namespace

// ---- SoundChannel ------------------------------------------------------------------------
SoundChannel::SoundChannel(SoundChannelInstance* instance)
{
    // A null instance, or one without a shared record, gives an empty handle. Otherwise the handle
    // counts a reference on the record, not on the instance.
    if (instance && instance->GetWeakData())
    {
        m_Data = instance->GetWeakData();
        m_Data->Retain();
    }
}

SoundChannel::SoundChannel(const SoundChannel& other) : m_Data(other.m_Data)
{
    if (m_Data)
        m_Data->Retain();
}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    // Retaining before releasing keeps the record alive when a handle is assigned to itself and
    // holds the last reference.
    if (other.m_Data)
        other.m_Data->Retain();
    if (m_Data)
        m_Data->Release(kMemAudio);
    m_Data = other.m_Data;
    return *this;
}

SoundChannel::~SoundChannel()
{
    if (m_Data)
        m_Data->Release(kMemAudio);
}

// The returned handle does not own the new instance: dropping it frees nothing, and an instance
// that gets a kit channel is deleted by the end callback.
SoundChannel SoundChannel::Create(const SoundHandle& handle, bool paused)
{
    return SoundChannel(ORVEX_NEW(SoundChannelInstance, kMemAudio)(handle, paused));
}

// Returns null once the instance is gone, so test IsValid before using the arrow on a handle kept
// for some time.
SoundChannelInstance* SoundChannel::operator->() const
{
    AssertMainThread();
    return Get();
}

// ---- the buffer --------------------------------------------------------------------------
void Buffer::Apply(FMOD::Channel* channel)
{
    if (!(pending & kSomethingPending))
        return;
    // The summary bit is cleared before the walk, not after it, so that a position marked again
    // below leaves it set.
    pending &= ~kSomethingPending;
    // Reads and clears a bit in one step, so each value is sent once even if its kit call fails;
    // only the PCM position can be marked again.
    auto take = [this](uint32_t bit) {
        const bool was = (pending & bit) != 0;
        pending &= ~bit;
        return was;
    };
    if (take(kMute))
        FMOD_CHECKED(kSoundChannelFile, channel->setMute(mute));
    if (take(kCallback))
        FMOD_CHECKED(kSoundChannelFile, channel->setCallback(callback));
    if (take(kLoop))
        FMOD_CHECKED(kSoundChannelFile, channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF));
    if (take(kPositionPCM))
    {
        const FMOD_RESULT result = channel->setPosition(positionPCM, FMOD_TIMEUNIT_PCM);
        if (result == FMOD_ERR_NOTREADY)
            Mark(kPositionPCM); // the stream is not ready yet: the next update retries
        else
            ReportAudioKitError(result, kSoundChannelFile, __LINE__, "channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
    }
    // Comes after the PCM position, so when both are pending the millisecond position is the one
    // that stands.
    if (take(kPositionMS))
        FMOD_CHECKED(kSoundChannelFile, channel->setPosition(positionMS, FMOD_TIMEUNIT_MS));
    if (take(kChannelGroup))
        FMOD_CHECKED(kSoundChannelFile, channel->setChannelGroup(group));
    if (take(kPriority))
        FMOD_CHECKED(kSoundChannelFile, channel->setPriority(priority));
    if (take(kReverb))
        FMOD_CHECKED(kSoundChannelFile, channel->setReverbProperties(&reverb));
    if (take(kDelayStart << 0))
    {
        FMOD_CHECKED(kSoundChannelFile, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START],
                                              delaylo[FMOD_DELAYTYPE_DSPCLOCK_START]));
        // Recorded by the type's own value, whereas the pending bits count up from kDelayStart.
        delayGiven |= 1u << FMOD_DELAYTYPE_DSPCLOCK_START;
    }
    if (take(kDelayStart << 1))
    {
        FMOD_CHECKED(kSoundChannelFile, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END],
                                              delaylo[FMOD_DELAYTYPE_DSPCLOCK_END]));
        delayGiven |= 1u << FMOD_DELAYTYPE_DSPCLOCK_END;
    }
    if (take(kDelayStart << 2))
    {
        FMOD_CHECKED(kSoundChannelFile, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE],
                                              delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE]));
        delayGiven |= 1u << FMOD_DELAYTYPE_DSPCLOCK_PAUSE;
    }
    if (take(kPan))
        FMOD_CHECKED(kSoundChannelFile, channel->setPan(pan));
    // A velocity given alone still reaches the kit, with the stored position.
    const bool position = take(kPosition);
    if (take(kVelocity) || position)
    {
        FMOD_VECTOR pos = this->position, vel = velocity;
        FMOD_CHECKED(kSoundChannelFile, channel->set3DAttributes(&pos, &vel));
    }
    if (take(kConeOrientation))
    {
        FMOD_VECTOR orientation = coneOrientation;
        FMOD_CHECKED(kSoundChannelFile, channel->set3DConeOrientation(&orientation));
    }
    if (take(kConeSettings))
    {
        float insideconeangle = insideConeAngle, outsideconeangle = outsideConeAngle, outsidevolume = outsideVolume;
        FMOD_CHECKED(kSoundChannelFile, channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume));
    }
    if (take(kDopplerLevel))
        FMOD_CHECKED(kSoundChannelFile, channel->set3DDopplerLevel(dopplerLevel));
    if (take(kMinMaxDistance))
    {
        float minDist = minDistance, maxDist = maxDistance;
        FMOD_CHECKED(kSoundChannelFile, channel->set3DMinMaxDistance(minDist, maxDist));
    }
    if (take(kPanLevel))
    {
        float panlevel = panLevel;
        FMOD_CHECKED(kSoundChannelFile, channel->set3DPanLevel(panlevel));
    }
    if (take(kSpread))
    {
        float spread = this->spread;
        FMOD_CHECKED(kSoundChannelFile, channel->set3DSpread(spread));
    }
}

// ---- the instance ------------------------------------------------------------------------
SoundChannelInstance::SoundChannelInstance(const SoundHandle& handle, bool paused) : m_Paused(paused), m_Handle(handle)
{
    // The kit is later given the address of m_UserData, so the instance must stay where it was
    // built while a channel is attached.
    m_UserData.Set(this);
    m_WeakData = ORVEX_NEW(WeakPtrSharedData, kMemAudio)(this);
    AssertMainThread();
    // Without a manager the instance is simply in no all-channels list.
    if (SoundManager* manager = GetSoundManager())
        manager->LinkChannel(*this);
}

SoundChannelInstance::~SoundChannelInstance()
{
    AssertMainThread();
    // Runs while the shared record still points here, because the owner is handed a SoundChannel
    // built from that record.
    DetachFromOwner();
    m_InstanceNode.RemoveFromList();
    m_WaitingNode.RemoveFromList();
    m_ManagerNode.RemoveFromList();
    // Clearing the target makes the remaining handles read null; the record itself lives on until
    // the last of them releases it.
    m_WeakData->ClearTarget();
    m_WeakData->Release(kMemAudio);
    m_WeakData = nullptr;
    m_Handle.Release();
}

// Body of a simple setter. The store runs in both cases, so the buffer holds the last value set
// even with a channel attached, and kitCall is evaluated only when there is one. It ends in a
// return, so it must be the last statement of the method, and a comma in an argument must stand
// inside parentheses.
#define BUFFERED(bit, store, kitCall)                                                                               \
    AssertMainThread();                                                                                             \
    store;                                                                                                          \
    if (!m_FMODChannel)                                                                                             \
    {                                                                                                               \
        m_Buffer.Mark(bit);                                                                                         \
        return FMOD_OK;                                                                                             \
    }                                                                                                               \
    return FMOD_CHECKED(kSoundChannelFile, kitCall)

FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    AssertMainThread();
    // Each vector is optional, and only those given are stored and marked.
    uint32_t bits = 0;
    if (pos)
    {
        m_Buffer.position = *pos;
        bits |= Buffer::kPosition;
    }
    if (vel)
    {
        m_Buffer.velocity = *vel;
        bits |= Buffer::kVelocity;
    }
    if (!m_FMODChannel)
    {
        // Mark sets the summary bit even for an empty mask, so a call with two nulls must not
        // reach it.
        if (bits)
            m_Buffer.Mark(bits);
        return FMOD_OK;
    }
    return FMOD_CHECKED(kSoundChannelFile, m_FMODChannel->set3DAttributes(pos, vel));
}

FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float dopplerlevel)
{
    BUFFERED(Buffer::kDopplerLevel, m_Buffer.dopplerLevel = dopplerlevel,
             m_FMODChannel->set3DDopplerLevel(dopplerlevel));
}

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDist, float maxDist)
{
    // The buffer takes the caller's values before the maximum is raised. With a channel attached,
    // a minimum of 5 and a maximum of 2 reach the kit as 5 and 5.
    BUFFERED(Buffer::kMinMaxDistance, {
        m_Buffer.minDistance = minDist;
        m_Buffer.maxDistance = maxDist;
        maxDist = std::max(minDist, maxDist);
    },
             m_FMODChannel->set3DMinMaxDistance(minDist, maxDist));
}

FMOD_RESULT SoundChannelInstance::set3DPanLevel(float panlevel)
{
    // The clamp changes only the argument of the direct kit call; the buffer keeps the value as
    // given.
    BUFFERED(Buffer::kPanLevel, { m_Buffer.panLevel = panlevel; panlevel = std::clamp(panlevel, 0.0f, 1.0f); },
             m_FMODChannel->set3DPanLevel(panlevel));
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float spread)
{
    BUFFERED(Buffer::kSpread, { m_Buffer.spread = spread; spread = std::clamp(spread, 0.0f, 360.0f); },
             m_FMODChannel->set3DSpread(spread));
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    BUFFERED(Buffer::kChannelGroup, m_Buffer.group = group, m_FMODChannel->setChannelGroup(group));
}

FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    AssertMainThread();
    // The type indexes the delay arrays and selects the bit to mark, so it is checked before
    // either use.
    if (delaytype < FMOD_DELAYTYPE_DSPCLOCK_START || delaytype > FMOD_DELAYTYPE_DSPCLOCK_PAUSE)
        return FMOD_ERR_INVALID_PARAM;
    m_Buffer.delayhi[delaytype] = delayhi;
    m_Buffer.delaylo[delaytype] = delaylo;
    if (!m_FMODChannel)
    {
        // START, END and PAUSE take consecutive bits from kDelayStart, in the order Apply tests
        // them.
        m_Buffer.Mark(Buffer::kDelayStart << (delaytype - FMOD_DELAYTYPE_DSPCLOCK_START));
        return FMOD_OK;
    }
    m_Buffer.delayGiven |= 1u << delaytype;
    return FMOD_CHECKED(kSoundChannelFile, m_FMODChannel->setDelay(delaytype, delayhi, delaylo));
}

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    BUFFERED(Buffer::kMute, m_Buffer.mute = mute, m_FMODChannel->setMute(mute));
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    BUFFERED(Buffer::kPan, m_Buffer.pan = pan, m_FMODChannel->setPan(pan));
}

FMOD_RESULT SoundChannelInstance::setPriority(int priority)
{
    BUFFERED(Buffer::kPriority, m_Buffer.priority = priority, m_FMODChannel->setPriority(priority));
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    AssertMainThread();
    if (!reverbproperties)
        return FMOD_ERR_INVALID_PARAM;
    // Copied, so the caller's structure need not outlive the call while the value waits.
    m_Buffer.reverb = *reverbproperties;
    if (!m_FMODChannel)
    {
        m_Buffer.Mark(Buffer::kReverb);
        return FMOD_OK;
    }
    return FMOD_CHECKED(kSoundChannelFile, m_FMODChannel->setReverbProperties(reverbproperties));
}

FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int samples)
{
    AssertMainThread();
    m_Buffer.positionPCM = samples;
    if (!m_FMODChannel)
    {
        m_Buffer.Mark(Buffer::kPositionPCM);
        return FMOD_OK;
    }
    const FMOD_RESULT result = m_FMODChannel->setPosition(samples, FMOD_TIMEUNIT_PCM);
    // A stream that is not ready is no final failure: the bit is marked so that Update tries again
    // with the stored position. The caller still gets the not-ready result, and nothing is
    // reported here.
    if (result == FMOD_ERR_NOTREADY)
        m_Buffer.Mark(Buffer::kPositionPCM);
    return result;
}

FMOD_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    BUFFERED(Buffer::kLoop, m_Buffer.loop = loop, m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF));
}

FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE type, unsigned int* high, unsigned int* low)
{
    AssertMainThread();
    if (type < FMOD_DELAYTYPE_DSPCLOCK_START || type > FMOD_DELAYTYPE_DSPCLOCK_PAUSE)
        return FMOD_ERR_INVALID_PARAM;
    // Either output may be null when the caller wants only one of the two words.
    if (high)
        *high = m_Buffer.delayhi[type];
    if (low)
        *low = m_Buffer.delaylo[type];
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    AssertMainThread();
    if (!reverbproperties)
        return FMOD_ERR_INVALID_PARAM;
    *reverbproperties = m_Buffer.reverb;
    // Without a channel the buffered copy is the answer; with one, the kit is asked to fill the
    // same structure.
    if (!m_FMODChannel)
        return FMOD_OK;
    return FMOD_CHECKED(kSoundChannelFile, m_FMODChannel->getReverbProperties(reverbproperties));
}

FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing)
{
    AssertMainThread();
    // A voice still waiting for its channel counts as not playing, and the call succeeds.
    if (!m_FMODChannel)
    {
        if (playing)
            *playing = false;
        return FMOD_OK;
    }
    return FMOD_CHECKED(kSoundChannelFile, m_FMODChannel->isPlaying(playing));
}

void SoundChannelInstance::SetFMODChannel(FMOD::Channel* fmodchannel)
{
    AssertMainThread();
    m_FMODChannel = fmodchannel;
    // Null only detaches: the buffer and the base frequency stay as they are.
    if (!fmodchannel)
        return;
    // User data goes in before the callback, which needs it to find the instance.
    FMOD_CHECKED(kSoundChannelFile, fmodchannel->setUserData(&m_UserData));
    FMOD_CHECKED(kSoundChannelFile, fmodchannel->setCallback(FMODChannelCallback));
    // Must precede the replay, since UpdatePitch multiplies by this frequency.
    FMOD_CHECKED(kSoundChannelFile, fmodchannel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    if (!m_FMODChannel)
        return;
    m_Buffer.Apply(m_FMODChannel);
    // These three are sent whether or not anything was pending. Pause comes last, so a channel
    // that was started paused is released only after its other settings are in place.
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

// SetSourceVolume and the one-shot setters only store, so call this afterwards to make the kit
// hear the change. A source volume of 0.5, factors of 0.8 and 1, and a one-shot scale of 0.5 give
// 0.2; without the one-shot flag the result is 0.4.
void SoundChannelInstance::UpdateVolume()
{
    if (!m_FMODChannel)
        return;
    float mixVolume = m_SourceVolume * m_VolumeFactors[0] * m_VolumeFactors[1];
    if (m_Flags & 1u)
        mixVolume *= m_OneShotVolumeScale;
    FMOD_CHECKED(kSoundChannelFile, m_FMODChannel->setVolume(mixVolume));
}

void SoundChannelInstance::UpdatePitch()
{
    if (!m_FMODChannel)
        return;
    // Pitch is a ratio to the channel's own rate: 1.5 on a 44100 Hz channel sets 66150 Hz.
    FMOD_CHECKED(kSoundChannelFile, m_FMODChannel->setFrequency(m_Pitch * m_BaseFrequency));
}

void SoundChannelInstance::UpdatePauseState()
{
    if (!m_FMODChannel)
        return;
    const bool paused = m_Paused;
    FMOD_CHECKED(kSoundChannelFile, m_FMODChannel->setPaused(paused));
}

void SoundChannelInstance::DetachFromOwner()
{
    AudioSource* owner = m_Owner;
    // Cleared before the owner is called, so the owner is told at most once even if its handler
    // leads back here or the destructor follows a Stop.
    m_Owner = nullptr;
    if (owner && m_WeakData)
        owner->OnChannelEnded(SoundChannel(this));
}

void SoundChannelInstance::Stop()
{
    AssertMainThread();
    // A waiting channel may have no kit channel and so no end callback; the owner is told now, and
    // the flag records that the voice must not start later. The instance is not deleted on this
    // path.
    if (m_WaitingNode.IsInList())
    {
        DetachFromOwner();
        m_StoppedBeforeStart = true;
    }
    // Callers must take the instance as gone after this and go through a SoundChannel to find out.
    if (m_FMODChannel)
        FMOD_CHECKED(kSoundChannelFile, m_FMODChannel->stop()); // the end callback may delete this
}

void SoundChannelInstance::Update()
{
    // Tests the position bits themselves, so the usual frame with nothing to retry ends here
    // without a kit call.
    if (!m_FMODChannel || !(m_Buffer.pending & (Buffer::kPositionPCM | Buffer::kPositionMS)))
        return;
    // The bit is cleared only on success, so any failure is tried again next frame, whereas Apply
    // marks the position again only when the stream is not ready.
    if ((m_Buffer.pending & Buffer::kPositionPCM) &&
        m_FMODChannel->setPosition(m_Buffer.positionPCM, FMOD_TIMEUNIT_PCM) == FMOD_OK)
        m_Buffer.pending &= ~Buffer::kPositionPCM;
    if ((m_Buffer.pending & Buffer::kPositionMS) &&
        m_FMODChannel->setPosition(m_Buffer.positionMS, FMOD_TIMEUNIT_MS) == FMOD_OK)
        m_Buffer.pending &= ~Buffer::kPositionMS;
}

FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD::Channel* fmodchannel, FMOD_CHANNEL_CALLBACKTYPE type,
                                                      void*, void*)
{
    AssertMainThread();
    void* userData = nullptr;
    ReportAudioKitError(fmodchannel->getUserData((void**)&userData), kSoundChannelFile, __LINE__,
                        "fmodchannel->getUserData ((void**)&userData)");
    SoundChannelInstance* instance = SoundUserDataGeneric::OwnerOf<SoundChannelInstance>(userData);
    // Only the end of a channel matters here; other events are acknowledged and ignored.
    if (!instance || type != FMOD_CHANNEL_CALLBACKTYPE_END)
        return FMOD_OK;
    // Both links are cut before the delete: the kit channel no longer leads to freed memory, and
    // an owner told by the destructor sees an instance without a channel, whose setters store
    // instead of calling the kit.
    FMOD_CHECKED(kSoundChannelFile, fmodchannel->setUserData(NULL));
    instance->m_FMODChannel = nullptr;
    ORVEX_DELETE(instance, kMemAudio);
    return FMOD_OK;
}

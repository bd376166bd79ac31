#pragma once
// The kit's objects behind the public classes. Private to Platform/AudioKit (and its tests).
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitDecoders.h"
#include "Platform/Host/HostClock.h"
#include "Runtime/Core/Threads/Thread.h"

namespace audiokit
{
struct SystemImpl;
struct SoundImpl;
struct ChannelImpl;
struct ChannelGroupImpl;
struct DSPImpl;
struct ConnectionImpl;

inline SystemImpl* Impl(FMOD::System* s);

// ---- DSP graph ----------------------------------------------------------------------------
struct ConnectionImpl : FMOD::DSPConnection
{
    DSPImpl* input = nullptr;  ///< the unit whose output this carries
    DSPImpl* output = nullptr; ///< the unit that sums it
    float mix = 1.0f;
};

enum DSPKind : int
{
    kDSPUser,      ///< callbacks from a description
    kDSPPass,      ///< passes its input (the mixer type, the system's head)
    kDSPGroupHead, ///< a channel group's fader: volume, gain, mute
    kDSPVoice,     ///< a channel: decodes, resamples, pans
    kDSPLowpass,
    kDSPHighpass,
};

struct DSPImpl : FMOD::DSP
{
    SystemImpl* system = nullptr;
    DSPKind kind = kDSPUser;
    FMOD_DSP_TYPE type = FMOD_DSP_TYPE_UNKNOWN;
    FMOD_DSP_DESCRIPTION desc{};
    FMOD_DSP_STATE state{};
    KitVector<ConnectionImpl*> inputs;
    KitVector<ConnectionImpl*> outputs;
    bool active = true;
    bool bypass = false;
    void* userData = nullptr;
    ChannelGroupImpl* headOf = nullptr;   ///< the group this unit is the head of
    ChannelGroupImpl* chainOf = nullptr;  ///< the group whose chain holds it (addDSP)
    ChannelImpl* voiceOf = nullptr;       ///< the channel this voice unit belongs to
    float params[2] = {5000.0f, 0.0f};    ///< built-in filters: cutoff, and its memory per channel below
    float filterMemory[8] = {};
    float* in = nullptr;  ///< block buffers: frames × mix channels
    float* out = nullptr;
    uint64_t processed = ~uint64_t(0); ///< the block whose output the buffers hold
    const float* result = nullptr;     ///< that output: in or out
};

// ---- Channel groups -----------------------------------------------------------------------
struct ChannelGroupImpl : FMOD::ChannelGroup
{
    SystemImpl* system = nullptr;
    char name[64] = {};
    ChannelGroupImpl* parent = nullptr;
    KitVector<ChannelGroupImpl*> children;
    KitVector<ChannelImpl*> channels;
    float volume = 1.0f, gain = 1.0f, pitch = 1.0f;
    bool paused = false, mute = false;
    DSPImpl* head = nullptr;
    DSPImpl* mix = nullptr; ///< where channels and child groups connect, below every unit of the chain
    void* userData = nullptr;
    bool master = false;
};

// ---- Sounds -------------------------------------------------------------------------------
/// A decoder with the frames it has decoded ahead, shared by the mixer and the stream thread.
struct FrameCache
{
    std::mutex lock;
    Decoder* decoder = nullptr;
    float* frames = nullptr; ///< capacity × channels floats
    uint32_t capacity = 0;
    uint64_t start = 0;  ///< source frame of frames[0]
    uint32_t count = 0;
    uint64_t decoderAt = 0; ///< the decoder's next frame
    bool atEnd = false;
    bool failed = false;
    int channels = 1;

    ~FrameCache();
    bool Init(Decoder* d, uint32_t capacityFrames);
    /// Copies up to n frames from source frame first into dst; fewer at the end of the source.
    uint32_t Fetch(uint64_t first, uint32_t n, float* dst);
    void Prefetch();

private:
    bool DecodeMore(uint32_t wanted);
};

struct SoundImpl : FMOD::Sound
{
    SystemImpl* system = nullptr;
    SoundImpl* parent = nullptr;
    KitVector<SoundImpl*> subsounds;
    FMOD_MODE mode = 0;
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    DecoderSpec spec;       ///< how to decode it (codec, format, region)
    uint64_t frames = 0;    ///< length; kUnknownLength for open-ended user streams
    uint32_t loopStart = 0, loopEnd = 0; ///< inclusive
    float defaultFrequency = 48000.0f, defaultVolume = 1.0f, defaultPan = 0.0f;
    int defaultPriority = 128;
    void* userData = nullptr;
    std::atomic<int> openState{FMOD_OPENSTATE_READY};
    // Data by load mode: decoded floats (sample), the encoded bytes (compressed sample, and
    // streams made from memory), or a stream's one cache.
    float* samples = nullptr;
    ByteBlock encoded;
    FrameCache* stream = nullptr;
    ChannelImpl* streamChannel = nullptr; ///< the channel playing a stream
    // A non-blocking open, finished by the next update.
    bool pendingOpen = false;
    char* pendingName = nullptr;
    FMOD_CREATESOUNDEXINFO pendingInfo{};
    bool pendingHasInfo = false;

    int Channels() const { return spec.channels; }
    bool IsContainer() const { return type == FMOD_SOUND_TYPE_BANK && parent == nullptr; }
};

// ---- Channels -----------------------------------------------------------------------------
struct ChannelImpl : FMOD::Channel
{
    SystemImpl* system = nullptr;
    int index = 0;
    bool inUse = false;
    bool ended = false;       ///< finished in the mixer; the end callback waits for update
    SoundImpl* sound = nullptr;
    DSPImpl* source = nullptr; ///< playDSP's unit
    DSPImpl* voice = nullptr;  ///< this channel's unit in the graph
    ChannelGroupImpl* group = nullptr;
    FrameCache* cache = nullptr; ///< a compressed sample's own decoder
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    void* userData = nullptr;
    FMOD_MODE mode = 0;
    bool paused = false, mute = false;
    bool isVirtual = false;
    float volume = 1.0f, frequency = 48000.0f, pan = 0.0f;
    int priority = 128;
    uint64_t position = 0; ///< source frame
    double fraction = 0.0;
    uint64_t delay[4] = {0, 0, 0, 0}; ///< by delay type: 1 start, 2 end, 3 pause (0 = none)
    FMOD_VECTOR pos3D{}, vel3D{};
    float minDistance = 1.0f, maxDistance = 10000.0f;
    float dopplerLevel = 1.0f, panLevel3D = 1.0f, spread = 0.0f;
    FMOD_VECTOR coneOrientation{0, 0, 1};
    float coneInside = 360.0f, coneOutside = 360.0f, coneOutsideVolume = 1.0f;
    FMOD_REVERB_CHANNELPROPERTIES reverb{};
    // Worked out by update from the 3-D settings.
    float pan3D = 0.0f, gain3D = 1.0f, doppler = 1.0f;
    uint64_t startOrder = 0; ///< when it started: among equals the newer yields its real voice

    float EffectivePan() const;
    float EffectiveGain() const;
};

// ---- The system ---------------------------------------------------------------------------
struct ListenerState
{
    FMOD_VECTOR pos{}, vel{}, forward{0, 0, 1}, up{0, 1, 0};
};

struct SystemImpl : FMOD::System
{
    std::recursive_mutex lock; ///< the graph, channels and sounds; held by the mixer per block
    bool initialised = false;
    void* userData = nullptr;
    // Configuration.
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    FMOD_OUTPUTTYPE activeOutput = FMOD_OUTPUTTYPE_NOSOUND;
    int driver = 0;
    FMOD_SPEAKERMODE speakerMode = FMOD_SPEAKERMODE_STEREO;
    unsigned int blockLength = 1024;
    int blockCount = 4;
    int sampleRate = 48000;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCM16;
    int outputChannels = 0; ///< 0: from the speaker mode
    int maxInputChannels = 6;
    FMOD_RESAMPLER resampler = FMOD_RESAMPLER_LINEAR;
    int softwareChannels = 32;
    int maxChannels = 0;
    unsigned int streamBufferBytes = 16384;
    FileHooks fileHooks; ///< the system's file system (defaults: the C library)
    FMOD_SYSTEM_CALLBACK callback = nullptr;
    FMOD_3D_ROLLOFFCALLBACK rolloff = nullptr;
    float dopplerScale = 1.0f, distanceFactor = 1.0f, rolloffScale = 1.0f;
    ListenerState listeners[4];
    // Running state.
    int mixChannels = 2;
    std::atomic<uint64_t> dspClock{0};
    uint64_t blocks = 0;
    uint64_t startOrder = 0;
    ChannelGroupImpl* masterGroup = nullptr;
    DSPImpl* systemHead = nullptr;
    KitVector<ChannelImpl*> channels;  ///< the pool, maxChannels slots
    KitVector<int> freeSlots;          ///< oldest freed first
    bool someVirtual = false;          ///< a slot in use was left virtual by the last choice
    KitVector<ChannelGroupImpl*> groups;
    KitVector<SoundImpl*> sounds;      ///< every top-level sound
    KitVector<DSPImpl*> dsps;          ///< units made by createDSP and createDSPByType
    KitVector<FMOD::Reverb*> reverbs;
    float* mixScratch = nullptr;       ///< frames for resampling a block
    uint32_t mixScratchFrames = 0;
    // Output.
    FILE* wavFile = nullptr;
    AudioKitWavFormat wavFormat = kAudioKitWavFloat32;
    uint64_t wavFrames = 0;
    KitVector<float> capture;
    HostClock* clock = nullptr;
    std::unique_ptr<HostClock> ownClock;
    int64_t clockStart = 0;
    float* silence = nullptr; ///< one block of zeros, for units whose buffers could not be made
    uint64_t blocksPosted = 0;
    int driverListSeen = 0;
    // Mixer thread.
    Thread mixerThread;
    std::mutex mixerLock;
    std::condition_variable mixerWake, mixerDone;
    uint64_t mixerRequested = 0, mixerFinished = 0;
    bool mixerQuit = false, mixerRunning = false;
    // Stream thread.
    Thread streamThread;
    std::mutex streamLock;
    std::condition_variable streamWake;
    KitVector<FrameCache*> streams;
    bool streamQuit = false, streamRunning = false, streamKick = false;

    FMOD_RESULT MixOneBlock();
    void ChooseRealVoices();
    void Update3D();
    void DeliverEnds();
    void FinishPendingOpens();
    void StartThreads();
    void StopThreads();
    void FreeChannel(ChannelImpl* c);
    FMOD_RESULT StopChannel(ChannelImpl* c, bool callback);
    void AddStream(FrameCache* cache);
    void RemoveStream(FrameCache* cache);
    FMOD_RESULT EnsureScratch(uint32_t frames, int channels);
};

inline SystemImpl* Impl(FMOD::System* s) { return static_cast<SystemImpl*>(s); }

/// The system whose lock this thread holds for a run of calls (AudioKitCallRun, the update's
/// roll-off pass); a call on it takes the lock no further.
extern thread_local SystemImpl* t_HeldSystem;
/// The system's lock unless this thread's run holds it already.
class SystemGuard
{
public:
    explicit SystemGuard(SystemImpl* s) : m_Locked(t_HeldSystem == s ? nullptr : s)
    {
        if (m_Locked)
            m_Locked->lock.lock();
    }
    ~SystemGuard()
    {
        if (m_Locked)
            m_Locked->lock.unlock();
    }
    SystemGuard(const SystemGuard&) = delete;
    SystemGuard& operator=(const SystemGuard&) = delete;

private:
    SystemImpl* m_Locked;
};
/// Holds the system's lock and marks it held by this thread until the scope ends.
class SystemHold
{
public:
    explicit SystemHold(SystemImpl* s) : m_Guard(s), m_Outer(t_HeldSystem) { t_HeldSystem = s; }
    ~SystemHold() { t_HeldSystem = m_Outer; }
    SystemHold(const SystemHold&) = delete;
    SystemHold& operator=(const SystemHold&) = delete;

private:
    SystemGuard m_Guard;
    SystemImpl* m_Outer;
};
inline bool Finite(float v) { return v - v == 0.0f; }
/// A getter's answer: 37 (invalid parameter) when the caller gave nowhere to put it.
template <typename T, typename V>
FMOD_RESULT Answer(T* out, const V& value)
{
    if (!out)
        return FMOD_ERR_INVALID_PARAM;
    *out = value;
    return FMOD_OK;
}

// Graph operations, under the system's lock.
FMOD_RESULT Connect(DSPImpl* output, DSPImpl* input, float mix, ConnectionImpl** made);
void Disconnect(ConnectionImpl* c);
void DisconnectAllOf(DSPImpl* d, bool inputs, bool outputs);
DSPImpl* NewUnit(SystemImpl* s, DSPKind kind);
void FreeUnit(DSPImpl* d);
FMOD_RESULT AllocateUnitBuffers(DSPImpl* d);
/// The unit's output for block; its buffers hold frames × mix channels floats.
const float* Pull(DSPImpl* d, uint64_t block);
/// Adds a voice's block into dst (frames × mix channels) scaled by mix.
void RenderVoice(ChannelImpl* c, float* dst, float mix);
void AdvanceVirtualVoice(ChannelImpl* c);
ChannelGroupImpl* NewGroup(SystemImpl* s, const char* name, bool master);
void FreeGroup(ChannelGroupImpl* g);
void AttachToGroup(ChannelImpl* c, ChannelGroupImpl* g);
void DetachFromGroup(ChannelImpl* c);
/// The group's pitch times its ancestors'; paused when it or any ancestor is.
float GroupPitch(const ChannelGroupImpl* g);
bool GroupPaused(const ChannelGroupImpl* g);
float GroupAudibility(const ChannelGroupImpl* g);

// Sounds.
FMOD_RESULT OpenSound(SystemImpl* s, SoundImpl* sound, const char* nameOrData, const FMOD_CREATESOUNDEXINFO* info);
void ReleaseSoundData(SoundImpl* sound);
void DropUnreadBytes(SoundImpl* sound);
bool SoundToFrames(const SoundImpl* s, unsigned int v, FMOD_TIMEUNIT unit, uint64_t* frames);
unsigned SoundFromFrames(const SoundImpl* s, uint64_t frames, FMOD_TIMEUNIT unit);
FMOD_RESULT PrepareChannelSource(ChannelImpl* c);

// Thread-start hook and the layer's settings.
void RunThreadStartCallback();
HostClock* SettingsClock();
bool SettingsOutputFile(char* path, size_t pathSize, AudioKitWavFormat* format);
int SettingsDriverGeneration();
} // namespace audiokit

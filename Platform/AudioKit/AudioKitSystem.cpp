// The system object: configuration before init, the outputs (no sound, WAV file, manual),
// the mixer and stream threads, and update, which paces the mixer on the host's clock and
// delivers the callbacks on the calling thread.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/AudioKit/AudioKitInternal.h"
#include "Platform/Host/HostClock.h"

using namespace audiokit;

// ---- The layer's settings -----------------------------------------------------------------
namespace
{
// Covers the path and the format together, so a reader does not pair a new path with an old
// format. The other settings are single atomics and need no lock.
std::mutex g_SettingsLock;
char g_OutputPath[4096] = {};
AudioKitWavFormat g_OutputFormat = kAudioKitWavFloat32;
// Counts changes of the output file. Each system remembers the value it last saw, and update
// compares the two to report a changed driver list.
std::atomic<int> g_DriverGeneration{0};
std::atomic<HostClock*> g_Clock{nullptr};
std::atomic<void (*)()> g_ThreadStart{nullptr};
// Systems created and not yet released. While it is above zero the memory hooks stay fixed.
std::atomic<int> g_Systems{0};
std::atomic<unsigned> g_DebugLevel{0};

// Modes without a case of their own, stereo among them, mix in two channels.
int ChannelsForSpeakerMode(FMOD_SPEAKERMODE mode)
{
    switch (mode)
    {
    case FMOD_SPEAKERMODE_MONO: return 1;
    case FMOD_SPEAKERMODE_QUAD: return 4;
    case FMOD_SPEAKERMODE_SURROUND: return 5;
    case FMOD_SPEAKERMODE_5POINT1: return 6;
    case FMOD_SPEAKERMODE_7POINT1: return 8;
    default: return 2;
    }
}

} // namespace

// A null path counts as the empty one, which means no file. Setting the same path and format again
// leaves the generation alone, so systems report no change. A system that is already running keeps
// the file it opened in init; the new setting counts from the next init.
void AudioKitSetOutputFile(const char* path, AudioKitWavFormat format)
{
    std::lock_guard<std::mutex> g(g_SettingsLock);
    const char* p = path ? path : "";
    if (std::strcmp(p, g_OutputPath) == 0 && format == g_OutputFormat)
        return;
    std::snprintf(g_OutputPath, sizeof(g_OutputPath), "%s", p);
    g_OutputFormat = format;
    g_DriverGeneration.fetch_add(1);
}

// Read once, in init: a system keeps the clock it started with until close, so this must be set
// before init and the clock must live until close.
void AudioKitSetHostClock(HostClock* clock) { g_Clock.store(clock); }
void AudioKitSetThreadStartCallback(void (*callback)()) { g_ThreadStart.store(callback); }

namespace audiokit
{
// Both the mixer and the stream thread call this first, before they take a lock or wait for work.
void RunThreadStartCallback()
{
    if (void (*cb)() = g_ThreadStart.load())
        cb();
}
HostClock* SettingsClock() { return g_Clock.load(); }
// Either output may be null when the caller wants just the answer whether a file is set, as
// DriverCount does. The path is copied under the lock, so the caller's copy stays whole if the
// setting changes later.
bool SettingsOutputFile(char* path, size_t pathSize, AudioKitWavFormat* format)
{
    std::lock_guard<std::mutex> g(g_SettingsLock);
    if (path)
        std::snprintf(path, pathSize, "%s", g_OutputPath);
    if (format)
        *format = g_OutputFormat;
    return g_OutputPath[0] != '\0';
}
int SettingsDriverGeneration() { return g_DriverGeneration.load(); }
} // namespace audiokit

// ---- Globals ------------------------------------------------------------------------------
FMOD_RESULT FMOD::setDebugLevel(unsigned int level)
{
    g_DebugLevel.store(level);
    return FMOD_OK;
}

FMOD_RESULT FMOD::setMemoryCallbacks(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
                                     FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree,
                                     FMOD_MEMORY_TYPE memtypeflags)
{
    // Memory taken through one set of hooks must go back through the same set, so they cannot
    // change while a system holds any.
    if (g_Systems.load() > 0)
        return FMOD_ERR_INITIALIZED;
    if (poolmem || poollen)
        return FMOD_ERR_UNSUPPORTED;
    // The hooks are taken as a full set of three or as none; one or two would split allocation and
    // release between different allocators.
    const int given = (useralloc != nullptr) + (userrealloc != nullptr) + (userfree != nullptr);
    if (given != 0 && given != 3)
        return FMOD_ERR_INVALID_PARAM;
    SetMemoryHooks(useralloc, userrealloc, userfree, memtypeflags);
    return FMOD_OK;
}

FMOD_RESULT FMOD::createSystem(System** system)
{
    if (!system)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* s = KitNew<SystemImpl>();
    if (!s)
        return FMOD_ERR_MEMORY;
    // Sounds can be opened without a call to setFileSystem, which replaces these hooks.
    s->fileHooks = DefaultFileHooks();
    g_Systems.fetch_add(1);
    *system = s;
    return FMOD_OK;
}

// ---- Threads ------------------------------------------------------------------------------
namespace
{
// Mixes on request: update raises mixerRequested, and the loop raises mixerFinished until the two
// meet. The counters and the quit flag belong to mixerLock, the mixer's data to s->lock.
void* MixerThreadMain(void* data)
{
    SystemImpl* s = static_cast<SystemImpl*>(data);
    RunThreadStartCallback();
    std::unique_lock<std::mutex> g(s->mixerLock);
    for (;;)
    {
        s->mixerWake.wait(g, [s] { return s->mixerQuit || s->mixerFinished < s->mixerRequested; });
        // Looked at between batches only, so a batch that has begun is mixed to its end before the
        // thread leaves.
        if (s->mixerQuit)
            break;
        while (s->mixerFinished < s->mixerRequested)
        {
            // mixerLock is let go before s->lock is taken, so the two are not nested here. s->lock
            // is held for one block at a time, which lets API calls in between the blocks of a
            // long batch.
            g.unlock();
            {
                std::lock_guard<std::recursive_mutex> mix(s->lock);
                s->MixOneBlock();
            }
            g.lock();
            // Counted after the block is complete and under mixerLock, so update cannot wake to a
            // block that is still being mixed.
            ++s->mixerFinished;
        }
        s->mixerDone.notify_all();
        {
            // The mix may have used up stream data, so one kick follows each batch. The lock order
            // is mixerLock, then streamLock; code that holds streamLock must not take mixerLock.
            std::lock_guard<std::mutex> k(s->streamLock);
            s->streamKick = true;
        }
        s->streamWake.notify_one();
    }
    return nullptr;
}

// Refills the stream caches after the mixer's kicks. The kick is a flag and not a count: several
// kicks during one pass lead to a single further pass, which goes over the whole list anyway.
void* StreamThreadMain(void* data)
{
    SystemImpl* s = static_cast<SystemImpl*>(data);
    RunThreadStartCallback();
    std::unique_lock<std::mutex> g(s->streamLock);
    for (;;)
    {
        s->streamWake.wait(g, [s] { return s->streamQuit || s->streamKick; });
        if (s->streamQuit)
            break;
        // Cleared before the pass. The lock stays held until the next wait, so a kick that arrives
        // meanwhile is set after the pass and is not lost.
        s->streamKick = false;
        // Under the list's lock: a stream is taken off the list only between passes.
        for (FrameCache* cache : s->streams)
            cache->Prefetch();
    }
    return nullptr;
}
} // namespace

// The manual output gets no threads: its blocks are mixed in MixBlocks on the caller's thread, and
// mixerRunning stays false, so update skips the pacing.
void SystemImpl::StartThreads()
{
    if (activeOutput == FMOD_OUTPUTTYPE_MANUAL)
        return;
    // Flags and counters are reset before the threads exist. A quit flag left over from an earlier
    // close would end the new threads at once.
    mixerQuit = streamQuit = false;
    mixerRequested = mixerFinished = 0;
    mixerThread.SetName("AudioKitMixer");
    mixerThread.Start(MixerThreadMain, this);
    mixerRunning = true;
    streamThread.SetName("AudioKitStream");
    streamThread.Start(StreamThreadMain, this);
    streamRunning = true;
}

// The mixer goes first because it kicks the stream thread. The running flags make a second call,
// or a call with the manual output, do nothing.
void SystemImpl::StopThreads()
{
    if (mixerRunning)
    {
        {
            // The flag is set under the lock. Otherwise the thread could test it, miss the
            // notification just before going to sleep, and Join would wait for ever.
            std::lock_guard<std::mutex> g(mixerLock);
            mixerQuit = true;
        }
        mixerWake.notify_all();
        mixerThread.Join(false);
        mixerRunning = false;
    }
    if (streamRunning)
    {
        {
            std::lock_guard<std::mutex> g(streamLock);
            streamQuit = true;
        }
        streamWake.notify_all();
        streamThread.Join(false);
        streamRunning = false;
    }
}

// From the next pass on the stream thread calls Prefetch on this cache, so it must be ready for
// use before it is added.
void SystemImpl::AddStream(FrameCache* cache)
{
    std::lock_guard<std::mutex> g(streamLock);
    streams.push_back(cache);
}

// Waits for a running pass to end. After the return the stream thread no longer touches the cache,
// so it may be deleted; deleting it earlier would leave the thread with a dead pointer. A cache
// not on the list is ignored.
void SystemImpl::RemoveStream(FrameCache* cache)
{
    std::lock_guard<std::mutex> g(streamLock);
    streams.erase(std::remove(streams.begin(), streams.end(), cache), streams.end());
}

// ---- WAV file -----------------------------------------------------------------------------
namespace
{
// Low byte first, as RIFF requires, whatever the host's byte order. Bits above the sixteenth are
// dropped, which PutU32 relies on for its low half.
void PutU16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v)
{
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}

// Builds the 44-byte header for the given number of frames. Stereo float at 48000 Hz gives align 8
// and 384000 bytes a second; 1000 frames give 8000 data bytes and a RIFF size of 8036.
void WavHeader(uint8_t (&h)[44], int channels, int rate, AudioKitWavFormat format, uint64_t frames)
{
    const uint32_t bits = format == kAudioKitWavPCM16 ? 16 : 32;
    const uint32_t align = uint32_t(channels) * bits / 8;
    const uint64_t data64 = frames * align;
    // The size fields have 32 bits and the RIFF size is the data size plus 36. Capping the data at
    // 4294967259 bytes keeps that sum at 0xffffffff instead of letting it wrap to a small number.
    const uint32_t data = data64 > 0xffffffffu - 36 ? 0xffffffffu - 36 : uint32_t(data64);
    std::memcpy(h, "RIFF", 4);
    PutU32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutU32(h + 16, 16);
    // The WAV format tag: 1 is integer PCM, 3 is IEEE float.
    PutU16(h + 20, format == kAudioKitWavPCM16 ? 1 : 3);
    PutU16(h + 22, uint32_t(channels));
    PutU32(h + 24, uint32_t(rate));
    PutU32(h + 28, uint32_t(rate) * align);
    PutU16(h + 32, align);
    PutU16(h + 34, bits);
    std::memcpy(h + 36, "data", 4);
    PutU32(h + 40, data);
}
} // namespace

// ---- Mixing one block ---------------------------------------------------------------------
FMOD_RESULT SystemImpl::MixOneBlock()
{
    // Real voices are picked before the pull, so the choice counts for this very block.
    ChooseRealVoices();
    const uint64_t block = blocks;
    const float* mix = Pull(systemHead, block);
    // Samples, not frames: 1024 frames in stereo make 2048 floats.
    const size_t n = size_t(blockLength) * size_t(mixChannels);
    // The no-sound output takes neither branch: its mix is dropped, but the graph is still pulled
    // and the clock still moves, so channels play through and end as usual.
    if (activeOutput == FMOD_OUTPUTTYPE_MANUAL)
        capture.insert(capture.end(), mix, mix + n);
    else if (wavFile)
    {
        if (wavFormat == kAudioKitWavPCM16)
        {
            // Converted in pieces so that the stack buffer stays small whatever the block: 8192
            // frames of 8 channels are 65536 samples, or 32 pieces.
            int16_t pcm[2048];
            for (size_t at = 0; at < n; at += 2048)
            {
                const size_t k = std::min<size_t>(2048, n - at);
                for (size_t i = 0; i < k; ++i)
                {
                    // Clamped before scaling, because a mix louder than full scale would not fit
                    // 16 bits. 1.0 becomes 32767, -1.0 becomes -32767, and 1.5 is held at 32767.
                    const float v = std::min(1.0f, std::max(-1.0f, mix[at + i]));
                    pcm[i] = int16_t(std::lrintf(v * 32767.0f));
                }
                std::fwrite(pcm, sizeof(int16_t), k, wavFile);
            }
        }
        else
            std::fwrite(mix, sizeof(float), n, wavFile);
        wavFrames += blockLength;
    }
    // The clock counts frames and blocks counts blocks. Both move after the pull, so units see the
    // number of the block being mixed.
    dspClock.fetch_add(blockLength);
    ++blocks;
    return FMOD_OK;
}

// ---- System -------------------------------------------------------------------------------
FMOD_RESULT FMOD::System::release()
{
    SystemImpl* s = Impl(this);
    // Channels and groups go first, while the sounds and DSP units they refer to still exist. On a
    // system that was not initialised close does nothing.
    close();
    // Each release takes its object off the list, which is what ends these loops. Taking the last
    // one avoids walking a list that shrinks.
    while (!s->sounds.empty())
        s->sounds.back()->release();
    while (!s->dsps.empty())
        s->dsps.back()->release();
    while (!s->reverbs.empty())
        s->reverbs.back()->release();
    KitDelete(s);
    // Counted down after the delete, so the memory hooks cannot be exchanged while the system's
    // own memory is still to be freed.
    g_Systems.fetch_sub(1);
    return FMOD_OK;
}

// Fixes the output and the mix width, then builds the channel pool and the head of the graph, and
// starts the threads last. The settings that shape the buffers refuse changes from here until
// close.
FMOD_RESULT FMOD::System::init(int maxchannels, FMOD_INITFLAGS, void*)
{
    SystemImpl* s = Impl(this);
    if (s->initialised)
        return FMOD_ERR_INITIALIZED;
    if (maxchannels < 1 || maxchannels > 4095)
        return FMOD_ERR_INVALID_PARAM;
    char path[4096];
    AudioKitWavFormat wavFormat = kAudioKitWavFloat32;
    const bool haveFile = SettingsOutputFile(path, sizeof(path), &wavFormat);
    FMOD_OUTPUTTYPE output = s->output;
    // Automatic choice depends on the file setting at this moment: the WAV file if a path is set,
    // else no sound. Asking for the WAV writer outright without a path is an error, not a silent
    // fallback.
    if (output == FMOD_OUTPUTTYPE_AUTODETECT)
        output = haveFile ? FMOD_OUTPUTTYPE_WAVWRITER : FMOD_OUTPUTTYPE_NOSOUND;
    if (output == FMOD_OUTPUTTYPE_WAVWRITER && !haveFile)
        return FMOD_ERR_OUTPUT_NODRIVERS;
    // An explicit channel count wins over the speaker mode; 0 leaves the choice to the mode, such
    // as 6 for 5.1.
    s->mixChannels = s->outputChannels ? s->outputChannels : ChannelsForSpeakerMode(s->speakerMode);
    if (output == FMOD_OUTPUTTYPE_WAVWRITER)
    {
        FILE* f = std::fopen(path, "wb");
        uint8_t header[44];
        // A header for zero frames holds the place of the first 44 bytes, so samples can be
        // appended behind it. close writes the real sizes over it.
        WavHeader(header, s->mixChannels, s->sampleRate, wavFormat, 0);
        if (!f || std::fwrite(header, 1, sizeof(header), f) != sizeof(header))
        {
            if (f)
                std::fclose(f);
            // The message appears when setDebugLevel was given a level other than zero; the error
            // code is returned either way.
            if (g_DebugLevel.load())
                std::fprintf(stderr, "AudioKit: the WAV file '%s' cannot be written\n", path);
            return FMOD_ERR_OUTPUT_INIT;
        }
        s->wavFile = f;
        s->wavFormat = wavFormat;
        s->wavFrames = 0;
    }
    s->activeOutput = output;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    const size_t blockFloats = size_t(s->blockLength) * size_t(s->mixChannels);
    // One block of zeros at the mix width. It is sized once here, as neither the block length nor
    // the width can change before close.
    s->silence = static_cast<float*>(KitAlloc(blockFloats * sizeof(float), FMOD_MEMORY_DSP_BUFFER, "silence"));
    if (!s->silence)
        return FMOD_ERR_MEMORY;
    std::memset(s->silence, 0, blockFloats * sizeof(float));
    s->maxChannels = maxchannels;
    s->channels.reserve(size_t(maxchannels));
    // The whole pool is made now, so no channel has to be allocated later. Channel and voice unit
    // point at each other, and a channel's index is its place in the pool as well as the number
    // kept in freeSlots. The pool's pointers stay valid until close.
    for (int i = 0; i < maxchannels; ++i)
    {
        ChannelImpl* c = KitNew<ChannelImpl>();
        DSPImpl* voice = c ? NewUnit(s, kDSPVoice) : nullptr;
        if (!voice)
        {
            KitDelete(c);
            return FMOD_ERR_MEMORY;
        }
        c->system = s;
        c->index = i;
        c->voice = voice;
        voice->voiceOf = c;
        s->channels.push_back(c);
        s->freeSlots.push_back(i);
    }
    s->systemHead = NewUnit(s, kDSPPass);
    s->masterGroup = NewGroup(s, "FMOD master group", true);
    if (!s->systemHead || !s->masterGroup)
        return FMOD_ERR_MEMORY;
    // The system head is the unit MixOneBlock pulls, so whatever reaches the master group's head
    // ends up in the output.
    Connect(s->systemHead, s->masterGroup->head, 1.0f, nullptr);
    s->dspClock.store(0);
    s->blocks = 0;
    s->capture.clear();
    s->clock = SettingsClock();
    if (!s->clock)
    {
        s->ownClock.reset(new HostMonotonicClock());
        s->clock = s->ownClock.get();
    }
    // The zero point of the pacing: update counts the blocks due from here, not from the previous
    // update.
    s->clockStart = s->clock->NowNanoseconds();
    s->blocksPosted = 0;
    // Changes of the output file made before init are already taken into account, so the first
    // update does not report them.
    s->driverListSeen = SettingsDriverGeneration();
    // Set before the threads start and after everything they use has been built.
    s->initialised = true;
    s->StartThreads();
    return FMOD_OK;
}

// Ends what init built. Sounds and DSP units made by the caller survive and can be used after
// another init; channels and channel groups do not, and pointers to them are dead afterwards.
FMOD_RESULT FMOD::System::close()
{
    SystemImpl* s = Impl(this);
    if (!s->initialised)
        return FMOD_OK;
    // First of all, so that no mix or prefetch runs while the graph is taken apart. The end
    // callbacks below also run before the lock is taken.
    s->StopThreads();
    // Channels still playing end now, with their callbacks, so nobody keeps a dead channel.
    for (ChannelImpl* c : s->channels)
        if (c->inUse)
            s->StopChannel(c, true);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    while (!s->groups.empty())
    {
        ChannelGroupImpl* group = s->groups.back();
        // With the flag cleared the master group goes through the same FreeGroup as the others.
        // The loop relies on FreeGroup taking the group off the list.
        group->master = false;
        FreeGroup(group);
    }
    s->masterGroup = nullptr;
    for (ChannelImpl* c : s->channels)
    {
        FreeUnit(c->voice);
        KitDelete(c);
    }
    s->channels.clear();
    s->freeSlots.clear();
    FreeUnit(s->systemHead);
    s->systemHead = nullptr;
    for (DSPImpl* d : s->dsps)
    {
        // The caller still owns these units, so they are unhooked, not deleted. Their buffers go
        // because the next init may use another block length or channel count.
        DisconnectAllOf(d, true, true);
        d->chainOf = nullptr;
        KitFree(d->in, FMOD_MEMORY_DSP_BUFFER, "unit");
        KitFree(d->out, FMOD_MEMORY_DSP_BUFFER, "unit");
        d->in = d->out = nullptr;
        // init starts the block count at 0 again, so an old number could equal a new one. All ones
        // is a number the count does not reach.
        d->processed = ~uint64_t(0);
    }
    for (SoundImpl* sound : s->sounds)
        sound->streamChannel = nullptr;
    KitFree(s->mixScratch, FMOD_MEMORY_DSP_BUFFER, "scratch");
    s->mixScratch = nullptr;
    s->mixScratchFrames = 0;
    KitFree(s->silence, FMOD_MEMORY_DSP_BUFFER, "silence");
    s->silence = nullptr;
    if (s->wavFile)
    {
        uint8_t header[44];
        // The frame count is final now that the mixer has stopped. Rate and width are the ones in
        // the first header, because their setters refuse changes while initialised.
        WavHeader(header, s->mixChannels, s->sampleRate, s->wavFormat, s->wavFrames);
        std::fseek(s->wavFile, 0, SEEK_SET);
        std::fwrite(header, 1, sizeof(header), s->wavFile);
        std::fclose(s->wavFile);
        s->wavFile = nullptr;
    }
    s->capture.clear();
    // clear alone would keep the memory. Pointers handed out by GetCapture are dead from here.
    s->capture.shrink_to_fit();
    s->ownClock.reset();
    s->clock = nullptr;
    // Last, so setters that require an uninitialised system keep refusing until the teardown is
    // done.
    s->initialised = false;
    return FMOD_OK;
}

// Non-blocking opens are carried out here, inside update on the calling thread. The list is
// gathered under the lock, but opening and callbacks run without it, so file reading does not hold
// up the mixer.
void SystemImpl::FinishPendingOpens()
{
    // Copies: a callback may create or release sounds.
    KitVector<SoundImpl*> pending;
    {
        std::lock_guard<std::recursive_mutex> g(lock);
        for (SoundImpl* sound : sounds)
            if (sound->pendingOpen)
                pending.push_back(sound);
    }
    for (SoundImpl* sound : pending)
    {
        const FMOD_RESULT r = OpenSound(this, sound, sound->pendingName, sound->pendingHasInfo ? &sound->pendingInfo : nullptr);
        KitFree(sound->pendingName, FMOD_MEMORY_NORMAL, "name");
        sound->pendingName = nullptr;
        sound->pendingOpen = false;
        if (r == FMOD_OK)
            DropUnreadBytes(sound);
        // Stored before the callback, so a callback that asks for the state gets the final one. A
        // failed open is reported too, with its error code.
        sound->openState.store(r == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR);
        if (sound->pendingInfo.nonblockcallback)
            sound->pendingInfo.nonblockcallback(sound, r);
    }
}

// Channels that have ended stay in use until this runs, which moves their callbacks from the mix
// to the thread that calls update. The pointers stay good after the lock is dropped because the
// pool lives until close. If an earlier callback has already freed a channel, StopChannel returns
// an error that is ignored.
void SystemImpl::DeliverEnds()
{
    KitVector<ChannelImpl*> ended;
    {
        std::lock_guard<std::recursive_mutex> g(lock);
        for (ChannelImpl* c : channels)
            if (c->inUse && c->ended)
                ended.push_back(c);
    }
    for (ChannelImpl* c : ended)
        StopChannel(c, true);
}

// Works in three steps: mark and detach under the lock, call back without it, then free under it
// again. The channel stays in use during the callback, so its slot cannot be handed to another
// sound meanwhile.
FMOD_RESULT SystemImpl::StopChannel(ChannelImpl* c, bool withCallback)
{
    FMOD_CHANNEL_CALLBACK cb = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(lock);
        if (!c->inUse)
            return FMOD_ERR_INVALID_HANDLE;
        // Covers a stop from inside the end callback: the outer call has taken the callback
        // already and will free the channel itself. It also covers a channel that ended without a
        // callback, which the next DeliverEnds frees.
        if (c->ended && !c->callback && !withCallback)
            return FMOD_OK;
        c->ended = true;
        DetachFromGroup(c);
        cb = withCallback ? c->callback : nullptr;
        c->callback = nullptr; // delivered once, even when the callback stops it again
    }
    if (cb)
        cb(c, FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    std::lock_guard<std::recursive_mutex> g(lock);
    // Asked again because the callback may have led to the channel being freed. A second
    // FreeChannel would put the same index into freeSlots twice, and two sounds could share one
    // channel.
    if (c->inUse)
        FreeChannel(c);
    return FMOD_OK;
}

// Puts the channel back into the pool; the object and its voice live on until close. The caller
// holds the lock.
void SystemImpl::FreeChannel(ChannelImpl* c)
{
    DetachFromGroup(c);
    if (c->source)
    {
        // The source unit is unhooked from the voice but not freed here.
        DisconnectAllOf(c->voice, true, false);
        c->source = nullptr;
    }
    // Compared first, since the sound may have moved on to another channel whose claim must stay.
    if (c->sound && c->sound->streamChannel == c)
        c->sound->streamChannel = nullptr;
    KitDelete(c->cache);
    c->cache = nullptr;
    c->sound = nullptr;
    c->inUse = false;
    c->ended = false;
    c->callback = nullptr;
    c->userData = nullptr;
    // Pushed last, when no state of the old sound is left for the next user of the slot.
    freeSlots.push_back(c->index);
}

// The order matters: opens finish first, 3D state is brought up to date before the blocks that use
// it are mixed, and ends found in those blocks are delivered in the same call. It returns after
// the requested blocks are mixed.
FMOD_RESULT FMOD::System::update()
{
    SystemImpl* s = Impl(this);
    if (!s->initialised)
        return FMOD_ERR_UNINITIALIZED;
    s->FinishPendingOpens();
    {
        // Held for the pass: the roll-off callback's own calls on the channels take it no further.
        SystemHold hold(s);
        s->Update3D();
    }
    if (s->mixerRunning)
    {
        // The blocks due since init on the host's clock: virtual time gives the same count
        // of blocks, and so the same output, on every run.
        const int64_t elapsed = std::max<int64_t>(0, s->clock->NowNanoseconds() - s->clockStart);
        // 128 bits, because nanoseconds times the rate would pass 63 bits after about 53 hours at
        // 48000 Hz. A clock reading before the start counts as zero above, not as a huge unsigned
        // number.
        const uint64_t frames = uint64_t((__int128)elapsed * s->sampleRate / kHostNanosecondsPerSecond);
        // At 48000 Hz with blocks of 1024, 100 ms are 4800 frames and 4 blocks. The 704 frames
        // left over are not lost, since the next update computes from the start again.
        const uint64_t due = frames / s->blockLength;
        if (due > s->blocksPosted)
        {
            uint64_t n = due - s->blocksPosted;
            // After a long stall the output skips ahead rather than mixing minutes at once.
            const uint64_t cap = uint64_t(s->sampleRate) * 2 / s->blockLength + 1;
            // At 48000 Hz with blocks of 1024 the cap is 94 blocks, about two seconds. A first
            // update after 60 s finds 2812 due: 2718 are counted as posted without being mixed and
            // 94 are mixed. The DSP clock does not move for the skipped ones.
            if (n > cap)
            {
                s->blocksPosted += n - cap;
                n = cap;
            }
            // The calling thread must not hold the system's lock here: the mixer needs it for each
            // block, and the wait would not end.
            std::unique_lock<std::mutex> g(s->mixerLock);
            s->mixerRequested += n;
            s->mixerWake.notify_one();
            s->mixerDone.wait(g, [s] { return s->mixerFinished >= s->mixerRequested; });
            s->blocksPosted += n;
        }
    }
    s->DeliverEnds();
    const int generation = SettingsDriverGeneration();
    if (generation != s->driverListSeen)
    {
        // Noted before the callback, so an update made from inside it does not report the same
        // change again. Several changes between two updates give one callback.
        s->driverListSeen = generation;
        if (s->callback)
            s->callback(s, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
    }
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setOutput(FMOD_OUTPUTTYPE output)
{
    SystemImpl* s = Impl(this);
    if (s->initialised)
        return FMOD_ERR_INITIALIZED;
    if (output != FMOD_OUTPUTTYPE_AUTODETECT && output != FMOD_OUTPUTTYPE_NOSOUND && output != FMOD_OUTPUTTYPE_WAVWRITER &&
        output != FMOD_OUTPUTTYPE_MANUAL)
        return FMOD_ERR_INVALID_PARAM;
    s->output = output;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getOutput(FMOD_OUTPUTTYPE* output)
{
    if (!output)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* s = Impl(this);
    *output = s->initialised ? s->activeOutput : s->output;
    return FMOD_OK;
}

namespace
{
// The one possible driver is the WAV file, so the count is 0 or 1. The setting is read anew on
// each call, and a system running without sound or with the manual output has none.
int DriverCount(const SystemImpl* s)
{
    const FMOD_OUTPUTTYPE o = s->initialised ? s->activeOutput : s->output;
    if (o != FMOD_OUTPUTTYPE_AUTODETECT && o != FMOD_OUTPUTTYPE_WAVWRITER)
        return 0;
    return SettingsOutputFile(nullptr, 0, nullptr) ? 1 : 0;
}
} // namespace

FMOD_RESULT FMOD::System::getNumDrivers(int* numdrivers)
{
    return Answer(numdrivers, DriverCount(Impl(this)));
}

FMOD_RESULT FMOD::System::getDriverInfo(int id, char* name, int namelen)
{
    const int count = DriverCount(Impl(this));
    // Stricter than getDriverCaps: without a file even driver 0 has no info to give.
    if (id < 0 || id >= count)
        return FMOD_ERR_INVALID_PARAM;
    if (name && namelen > 0)
    {
        char path[4096];
        SettingsOutputFile(path, sizeof(path), nullptr);
        std::snprintf(name, size_t(namelen), "WAV file %s", path);
    }
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getDriverCaps(int id, FMOD_CAPS* caps, int* controlpaneloutputrate,
                                        FMOD_SPEAKERMODE* controlpanelspeakermode)
{
    const int count = DriverCount(Impl(this));
    // Without drivers the no-sound output answers for driver 0.
    if (id < 0 || id >= std::max(count, 1))
        return FMOD_ERR_INVALID_PARAM;
    if (caps)
        *caps = 0;
    // Fixed answers that do not follow setSoftwareFormat or setSpeakerMode.
    if (controlpaneloutputrate)
        *controlpaneloutputrate = 48000;
    if (controlpanelspeakermode)
        *controlpanelspeakermode = FMOD_SPEAKERMODE_STEREO;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setDriver(int driver)
{
    SystemImpl* s = Impl(this);
    const int count = DriverCount(s);
    // As the count is at most 1, driver 0 is the one value that passes, with or without a file.
    if (driver < 0 || driver >= std::max(count, 1))
        return FMOD_ERR_INVALID_PARAM;
    s->driver = driver;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getDriver(int* driver)
{
    return Answer(driver, Impl(this)->driver);
}

FMOD_RESULT FMOD::System::setSpeakerMode(FMOD_SPEAKERMODE speakermode)
{
    SystemImpl* s = Impl(this);
    if (s->initialised)
        return FMOD_ERR_INITIALIZED;
    if (speakermode < 1 || speakermode > 7)
        return FMOD_ERR_INVALID_PARAM;
    // Has no effect on the mix width while setSoftwareFormat has set a channel count other than 0.
    s->speakerMode = speakermode;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getSpeakerMode(FMOD_SPEAKERMODE* speakermode)
{
    return Answer(speakermode, Impl(this)->speakerMode);
}

// The length is in frames. It is the step of the pacing as well as the size of the mix buffers, so
// it is fixed while initialised.
FMOD_RESULT FMOD::System::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    SystemImpl* s = Impl(this);
    if (s->initialised)
        return FMOD_ERR_INITIALIZED;
    if (bufferlength < 64 || bufferlength > 8192 || numbuffers < 2 || numbuffers > 16)
        return FMOD_ERR_INVALID_PARAM;
    s->blockLength = bufferlength;
    s->blockCount = numbuffers;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    SystemImpl* s = Impl(this);
    if (bufferlength)
        *bufferlength = s->blockLength;
    if (numbuffers)
        *numbuffers = s->blockCount;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels,
                                            int maxinputchannels, FMOD_RESAMPLER resamplemethod)
{
    SystemImpl* s = Impl(this);
    if (s->initialised)
        return FMOD_ERR_INITIALIZED;
    if (samplerate < 8000 || samplerate > 192000 || format < FMOD_SOUND_FORMAT_PCM8 || format > FMOD_SOUND_FORMAT_PCMFLOAT ||
        numoutputchannels < 0 || numoutputchannels > 8 || maxinputchannels < 1 || maxinputchannels > 16)
        return FMOD_ERR_INVALID_PARAM;
    s->sampleRate = samplerate;
    s->format = format;
    // 0 is allowed and means that the speaker mode decides the width.
    s->outputChannels = numoutputchannels;
    s->maxInputChannels = maxinputchannels;
    s->resampler = resamplemethod;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels,
                                            int* maxinputchannels, FMOD_RESAMPLER* resamplemethod, int* bits)
{
    SystemImpl* s = Impl(this);
    if (samplerate)
        *samplerate = s->sampleRate;
    if (format)
        *format = s->format;
    // Before init this follows the same rule init will use, so the answer changes if the speaker
    // mode or the count is set again.
    if (numoutputchannels)
        *numoutputchannels = s->initialised ? s->mixChannels
                             : s->outputChannels ? s->outputChannels : ChannelsForSpeakerMode(s->speakerMode);
    if (maxinputchannels)
        *maxinputchannels = s->maxInputChannels;
    if (resamplemethod)
        *resamplemethod = s->resampler;
    if (bits)
        *bits = BytesPerSample(s->format) * 8;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setSoftwareChannels(int numsoftwarechannels)
{
    SystemImpl* s = Impl(this);
    if (s->initialised)
        return FMOD_ERR_INITIALIZED;
    if (numsoftwarechannels < 0 || numsoftwarechannels > 4095)
        return FMOD_ERR_INVALID_PARAM;
    s->softwareChannels = numsoftwarechannels;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getSoftwareChannels(int* numsoftwarechannels)
{
    return Answer(numsoftwarechannels, Impl(this)->softwareChannels);
}

// Every unit is turned into bytes, with a frame counted as 8: 200 ms at 48000 Hz are 76800 bytes.
// Milliseconds use the rate set at this moment, so setSoftwareFormat has to come first. The sums
// are done in 64 bits, so a huge size fails the range check instead of wrapping into it.
FMOD_RESULT FMOD::System::setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype)
{
    SystemImpl* s = Impl(this);
    uint64_t bytes = 0;
    switch (filebuffersizetype)
    {
    case FMOD_TIMEUNIT_RAWBYTES: bytes = filebuffersize; break;
    case FMOD_TIMEUNIT_PCMBYTES: bytes = filebuffersize; break;
    case FMOD_TIMEUNIT_PCM: bytes = uint64_t(filebuffersize) * 8; break;
    case FMOD_TIMEUNIT_MS: bytes = uint64_t(filebuffersize) * uint64_t(s->sampleRate) * 8 / 1000; break;
    default: return FMOD_ERR_INVALID_PARAM;
    }
    if (bytes < 256 || bytes > (64u << 20))
        return FMOD_ERR_INVALID_PARAM;
    s->streamBufferBytes = unsigned(bytes);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                                        FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek,
                                        FMOD_FILE_ASYNCCALLBACK userasyncread, FMOD_FILE_ASYNCCALLBACK userasynccancel,
                                        int)
{
    SystemImpl* s = Impl(this);
    if (s->initialised)
        return FMOD_ERR_INITIALIZED;
    if (userasyncread || userasynccancel)
        return FMOD_ERR_UNSUPPORTED;
    // All four hooks or none: a file opened by one set must be read and closed by the same set.
    // Four nulls bring the default hooks back.
    if (useropen && userclose && userread && userseek)
        s->fileHooks = FileHooks{useropen, userclose, userread, userseek};
    else if (!useropen && !userclose && !userread && !userseek)
        s->fileHooks = DefaultFileHooks();
    else
        return FMOD_ERR_INVALID_PARAM;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    Impl(this)->callback = callback;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    SystemImpl* s = Impl(this);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    s->rolloff = callback;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    // Tested before the ranges because a NaN makes each comparison below false and would pass
    // them.
    if (!Finite(dopplerscale) || !Finite(distancefactor) || !Finite(rolloffscale))
        return FMOD_ERR_INVALID_FLOAT;
    if (dopplerscale < 0 || distancefactor <= 0 || rolloffscale < 0)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* s = Impl(this);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    s->dopplerScale = dopplerscale;
    s->distanceFactor = distancefactor;
    s->rolloffScale = rolloffscale;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    SystemImpl* s = Impl(this);
    if (dopplerscale)
        *dopplerscale = s->dopplerScale;
    if (distancefactor)
        *distancefactor = s->distanceFactor;
    if (rolloffscale)
        *rolloffscale = s->rolloffScale;
    return FMOD_OK;
}

namespace
{
// A null vector passes, since for the listener it means that the value is left as it is.
bool FiniteVector(const FMOD_VECTOR* v) { return !v || (Finite(v->x) && Finite(v->y) && Finite(v->z)); }
} // namespace

FMOD_RESULT FMOD::System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                                  const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    if (listener < 0 || listener >= 4)
        return FMOD_ERR_INVALID_PARAM;
    // All vectors are checked before the first is stored, so a bad one leaves the listener
    // unchanged.
    if (!FiniteVector(pos) || !FiniteVector(vel) || !FiniteVector(forward) || !FiniteVector(up))
        return FMOD_ERR_INVALID_FLOAT;
    SystemImpl* s = Impl(this);
    // Held over all four writes, so a reader under the lock does not see a new position with an
    // old direction.
    std::lock_guard<std::recursive_mutex> g(s->lock);
    ListenerState& l = s->listeners[listener];
    if (pos)
        l.pos = *pos;
    if (vel)
        l.vel = *vel;
    if (forward)
        l.forward = *forward;
    if (up)
        l.up = *up;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
                                                  FMOD_VECTOR* up)
{
    if (listener < 0 || listener >= 4)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* s = Impl(this);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    const ListenerState& l = s->listeners[listener];
    if (pos)
        *pos = l.pos;
    if (vel)
        *vel = l.vel;
    if (forward)
        *forward = l.forward;
    if (up)
        *up = l.up;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setUserData(void* userdata)
{
    Impl(this)->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getUserData(void** userdata)
{
    return Answer(userdata, Impl(this)->userData);
}

FMOD_RESULT FMOD::System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    SystemImpl* s = Impl(this);
    if (!channelgroup)
        return FMOD_ERR_INVALID_PARAM;
    // The group exists from init to close; the pointer must be fetched again after another init.
    if (!s->initialised)
        return FMOD_ERR_UNINITIALIZED;
    *channelgroup = s->masterGroup;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    SystemImpl* s = Impl(this);
    if (!channelgroup)
        return FMOD_ERR_INVALID_PARAM;
    if (!s->initialised)
        return FMOD_ERR_UNINITIALIZED;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    ChannelGroupImpl* group = NewGroup(s, name, false);
    if (!group)
        return FMOD_ERR_MEMORY;
    // A new group hangs under the master group at once, under the same lock, so the mixer does not
    // meet it half built.
    s->masterGroup->addGroup(group);
    *channelgroup = group;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getChannelsPlaying(int* playing)
{
    if (!playing)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* s = Impl(this);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    int n = 0;
    for (ChannelImpl* c : s->channels)
        n += c->inUse && !c->ended;
    *playing = n;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    // Loaded once, so both halves belong to the same value even while the mixer runs. A clock of
    // 4294967301 frames gives hi 1 and lo 5.
    const uint64_t clock = Impl(this)->dspClock.load();
    if (hi)
        *hi = unsigned(clock >> 32);
    if (lo)
        *lo = unsigned(clock);
    return FMOD_OK;
}

// Mixes at once on the calling thread, without regard to the host's clock. Channels that end here
// get their callbacks from the next update.
FMOD_RESULT FMOD::System::MixBlocks(unsigned int n)
{
    SystemImpl* s = Impl(this);
    if (!s->initialised)
        return FMOD_ERR_UNINITIALIZED;
    if (s->activeOutput != FMOD_OUTPUTTYPE_MANUAL)
        return FMOD_ERR_UNSUPPORTED;
    for (unsigned i = 0; i < n; ++i)
    {
        // Taken anew for each block, as the mixer thread does, so calls from other threads can get
        // in between.
        std::lock_guard<std::recursive_mutex> g(s->lock);
        s->MixOneBlock();
    }
    return FMOD_OK;
}

// The pointer leads into the capture itself and holds until the next MixBlocks, ClearCapture or
// close. The size is divided by the mix width: 2048 stereo samples are 1024 frames.
FMOD_RESULT FMOD::System::GetCapture(const float** samples, size_t* frames)
{
    SystemImpl* s = Impl(this);
    if (s->activeOutput != FMOD_OUTPUTTYPE_MANUAL || !s->initialised)
        return FMOD_ERR_UNSUPPORTED;
    if (samples)
        *samples = s->capture.data();
    if (frames)
        *frames = s->capture.size() / size_t(s->mixChannels);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::ClearCapture()
{
    SystemImpl* s = Impl(this);
    if (s->activeOutput != FMOD_OUTPUTTYPE_MANUAL || !s->initialised)
        return FMOD_ERR_UNSUPPORTED;
    // Empties the capture but leaves the DSP clock and the channels where they are, so the next
    // MixBlocks carries on from the same point.
    s->capture.clear();
    return FMOD_OK;
}

// Sounds: opening (by name through the file hooks, from memory, raw, or from the user's
// callbacks), the load modes (sample, compressed sample, stream, non-blocking), sub-sounds of
// our bank, and starting channels on them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/AudioKit/AudioKitInternal.h"

namespace audiokit
{
// ---- Frame caches -------------------------------------------------------------------------
FrameCache::~FrameCache()
{
    // The cache owns its decoder from the first line of Init onward, so deleting the cache is
    // enough to release both, even when Init failed.
    KitDelete(decoder);
    KitFree(frames, FMOD_MEMORY_STREAM_DECODE, "FrameCache");
}

// Set channels before calling this, because the buffer size is computed from it. The decoder is
// taken over before the allocation is tried, so after a false return the caller deletes the cache
// and must not delete d as well.
bool FrameCache::Init(Decoder* d, uint32_t capacityFrames)
{
    decoder = d;
    capacity = std::max<uint32_t>(capacityFrames, 64);
    frames = static_cast<float*>(KitAlloc(size_t(capacity) * channels * sizeof(float), FMOD_MEMORY_STREAM_DECODE, "FrameCache"));
    return frames != nullptr;
}

// Appends up to wanted frames behind the count frames already cached; the callers hold lock. It
// returns false when nothing was added: the buffer is full, the decoder has ended, or an earlier
// read or seek failed. A short read is taken as the end of the data, and atEnd then stays set
// until Fetch seeks.
bool FrameCache::DecodeMore(uint32_t wanted)
{
    wanted = std::min(wanted, capacity - count);
    if (!wanted || atEnd || failed)
        return false;
    uint32_t got = 0;
    if (decoder->Read(frames + size_t(count) * channels, wanted, &got) != FMOD_OK)
        failed = true;
    count += got;
    decoderAt += got;
    if (got < wanted)
        atEnd = true;
    return got > 0;
}

// Copies frames from the absolute position first into dst and returns how many it could supply.
// The buffer is a window over [start, start + count), and the call moves that window forward,
// seeks, or grows it as needed. Once failed is set the result stays 0.
uint32_t FrameCache::Fetch(uint64_t first, uint32_t n, float* dst)
{
    std::lock_guard<std::mutex> g(lock);
    if (failed)
        return 0;
    // A position exactly at the end of the window needs no seek, since the decoder already stands
    // there. With start 1000 and count 500, frame 1500 simply continues, while 999 or 1501 forces
    // a seek and empties the window.
    if (first < start || first > start + count)
    {
        if (decoder->Seek(first) != FMOD_OK)
        {
            failed = true;
            return 0;
        }
        start = decoderAt = first;
        count = 0;
        atEnd = false;
    }
    // Frames before the requested one are dropped to make room. With start 1000, count 500 and
    // first 1200, drop is 200 and the remaining 300 frames move to the front. The two ranges can
    // overlap, hence memmove.
    if (first > start)
    {
        const uint32_t drop = uint32_t(first - start);
        std::memmove(frames, frames + size_t(drop) * channels, size_t(count - drop) * channels * sizeof(float));
        count -= drop;
        start = first;
    }
    // A request larger than the buffer grows it, since otherwise the loop below could not collect
    // n frames. The pointer and capacity change together, after the reallocation has succeeded.
    if (n > capacity)
    {
        float* p = static_cast<float*>(KitRealloc(frames, size_t(n) * channels * sizeof(float), FMOD_MEMORY_STREAM_DECODE, "FrameCache"));
        if (!p)
            return 0;
        frames = p;
        capacity = n;
    }
    // A short read sets atEnd or failed, so the next DecodeMore returns false and the loop ends
    // instead of spinning at the end of the data.
    while (count < n && DecodeMore(n - count))
    {
    }
    // Near the end k is smaller than n, and the rest of dst is left as it was. The copied frames
    // stay cached until a later Fetch moves past them, so asking for the same position again needs
    // no decoding.
    const uint32_t k = std::min(n, count);
    std::memcpy(dst, frames, size_t(k) * channels * sizeof(float));
    return k;
}

// Tops up the free part of the buffer ahead of the reader. It does not move start, so a full
// window decodes nothing until Fetch has dropped some frames. It shares the lock with Fetch
// because both advance the decoder and count.
void FrameCache::Prefetch()
{
    std::lock_guard<std::mutex> g(lock);
    DecodeMore(capacity - count);
}

// ---- Opening ------------------------------------------------------------------------------
namespace
{
// The limit counts samples over all channels, so a stereo sound may have 33,554,432 frames and a
// mono one twice that.
constexpr uint64_t kMaxDecodedSamples = uint64_t(1) << 26; // 256 MB of floats per sound

// Relies on the PCM formats being consecutive enum values from PCM8 to PCMFLOAT.
bool ValidFormat(FMOD_SOUND_FORMAT f) { return f >= FMOD_SOUND_FORMAT_PCM8 && f <= FMOD_SOUND_FORMAT_PCMFLOAT; }

// Where a sound's bytes are: a block in memory, or a file reached through the hooks.
struct DataPlace
{
    // A non-null pointer selects the memory branch in Window, and the name and hooks are then not
    // used. The block is borrowed; in OpenSound it is the sound's own encoded buffer.
    const uint8_t* memory = nullptr;
    uint64_t memorySize = 0;
    const char* name = nullptr;
    FileHooks hooks;
    // Where the sound's data begins inside the file. Window adds it to the offset it is given, so
    // a base of 4096 and an offset of 44 open the file at 4140.
    uint64_t fileOffset = 0;
    uint64_t fileSize = 0;

    /// A source over [offset, offset + size) of the data.
    ByteSource* Window(uint64_t offset, uint64_t size, FMOD_RESULT* r) const
    {
        if (memory)
        {
            *r = FMOD_OK;
            return KitNew<MemorySource>(memory + offset, size);
        }
        // File windows are opened separately each time, so a loader gets its own read position and
        // can keep the source for as long as a stream lives.
        FileSource* f = KitNew<FileSource>();
        if (!f)
        {
            *r = FMOD_ERR_MEMORY;
            return nullptr;
        }
        *r = f->Open(hooks, name, fileOffset + offset, size);
        if (*r != FMOD_OK)
        {
            KitDelete(f);
            return nullptr;
        }
        return f;
    }
};

// Decodes the whole sound into one block of floats. On success the block goes to sound->samples
// and sound->frames becomes the number of frames really decoded, whatever the header claimed. On
// failure neither field is touched.
FMOD_RESULT DecodeAll(SoundImpl* sound, ByteSource* source, bool ownSource)
{
    DecoderSpec spec = sound->spec;
    // The source is already a window that begins at the sound's data, so keeping the offset would
    // apply it twice.
    spec.offset = 0;
    FMOD_RESULT r = FMOD_OK;
    Decoder* d = CreateDecoder(spec, source, ownSource, &r);
    if (!d)
        return r;
    const uint64_t ch = uint64_t(spec.channels);
    uint64_t capacity = spec.frames != kUnknownLength ? spec.frames : 4096;
    // Lengths that a stream only claims (Vorbis) are grown into, not trusted for one allocation.
    if (spec.codec != kCodecPCM)
        capacity = std::min<uint64_t>(capacity, 1 << 16);
    // At least one frame is allocated even for an empty sound, so that a null pointer below means
    // a failed allocation and nothing else.
    capacity = std::max<uint64_t>(capacity, 1);
    // A length over the limit is refused before anything is allocated. Growth is checked again in
    // the loop, because a stream can turn out longer than the first guess.
    if (capacity * ch > kMaxDecodedSamples)
    {
        KitDelete(d);
        return FMOD_ERR_MEMORY;
    }
    float* samples = static_cast<float*>(KitAlloc(size_t(capacity * ch) * sizeof(float), FMOD_MEMORY_SAMPLEDATA, "samples"));
    uint64_t frames = 0;
    while (samples)
    {
        // A full buffer either completes a sound of known length or has to double, but not beyond
        // that length. A Vorbis sound claiming 150000 frames starts at 65536, grows to 131072,
        // then to 150000, and stops there. PCM starts at its full length and so does not grow.
        if (frames == capacity)
        {
            if (spec.frames != kUnknownLength && frames >= spec.frames)
                break;
            const uint64_t grown = std::min<uint64_t>(capacity * 2, spec.frames != kUnknownLength ? spec.frames : capacity * 2);
            if (grown * ch > kMaxDecodedSamples)
            {
                r = FMOD_ERR_MEMORY;
                break;
            }
            float* p = static_cast<float*>(KitRealloc(samples, size_t(grown * ch) * sizeof(float), FMOD_MEMORY_SAMPLEDATA, "samples"));
            if (!p)
            {
                r = FMOD_ERR_MEMORY;
                break;
            }
            samples = p;
            capacity = grown;
        }
        uint32_t got = 0;
        // One read asks for at most 65536 frames, which also keeps the count within the decoder's
        // 32-bit parameter.
        const uint32_t want = uint32_t(std::min<uint64_t>(capacity - frames, 1 << 16));
        r = d->Read(samples + frames * ch, want, &got);
        frames += got;
        // A short read without an error is the normal end, so a stream with fewer frames than
        // claimed still loads, with the shorter length.
        if (r != FMOD_OK || got < want)
            break;
    }
    KitDelete(d);
    if (!samples)
        return FMOD_ERR_MEMORY;
    // A read or growth error discards what was decoded so far rather than leaving a cut-off sound.
    if (r != FMOD_OK)
    {
        KitFree(samples, FMOD_MEMORY_SAMPLEDATA, "samples");
        return r;
    }
    sound->samples = samples;
    sound->frames = frames;
    return FMOD_OK;
}

// Chooses how the sound is kept, in this order: user callbacks first, as they have no bytes to
// open; then a stream; then Vorbis held in encoded form; and otherwise full decoding. The stream
// flag therefore wins when the compressed flag is set too. sound->spec must be filled in
// beforehand.
FMOD_RESULT LoadData(SystemImpl* s, SoundImpl* sound, const DataPlace& place, const FMOD_CREATESOUNDEXINFO& info)
{
    const DecoderSpec& spec = sound->spec;
    // This is the length according to the header or caller, possibly kUnknownLength. Streams and
    // compressed samples keep it, while DecodeAll replaces it with the real count.
    sound->frames = spec.frames;
    sound->defaultFrequency = float(spec.rate);
    FMOD_RESULT r = FMOD_OK;
    if (spec.codec == kCodecUser)
    {
        if (sound->mode & FMOD_CREATESTREAM)
        {
            Decoder* d = CreateDecoder(spec, nullptr, false, &r);
            if (!d)
                return r;
            FrameCache* cache = KitNew<FrameCache>();
            if (!cache)
            {
                KitDelete(d);
                return FMOD_ERR_MEMORY;
            }
            cache->channels = spec.channels;
            // The read-ahead is counted in frames. Without a size from the caller it is four mix
            // blocks, for example 4096 frames for blocks of 1024.
            if (!cache->Init(d, info.decodebuffersize ? info.decodebuffersize : 4 * s->blockLength))
            {
                // The cache already owns the decoder here, so d is not deleted separately as it is
                // a few lines above.
                KitDelete(cache);
                return FMOD_ERR_MEMORY;
            }
            sound->stream = cache;
            // Registered once the cache is complete. ReleaseSoundData must take it off this list
            // before deleting it.
            s->AddStream(cache);
            return FMOD_OK;
        }
        return DecodeAll(sound, nullptr, false);
    }
    if (sound->mode & FMOD_CREATESTREAM)
    {
        // The window covers this sound's bytes alone, which is how several sub-sounds can stream
        // from one bank file.
        ByteSource* src = place.Window(spec.offset, spec.size, &r);
        if (!src)
            return r;
        DecoderSpec local = spec;
        local.offset = 0;
        Decoder* d = CreateDecoder(local, src, true, &r);
        if (!d)
            return r;
        FrameCache* cache = KitNew<FrameCache>();
        if (!cache)
        {
            KitDelete(d);
            return FMOD_ERR_MEMORY;
        }
        cache->channels = spec.channels;
        // The cache holds decoded floats, so a frame takes 4 bytes per channel whatever the source
        // format is.
        const uint32_t frameBytes = uint32_t(spec.channels) * 4;
        // With 65536 stream buffer bytes, stereo frames of 8 bytes and blocks of 1024, this is the
        // larger of 8192 and 4096, so 8192 frames. A size given by the caller replaces it, and
        // both are capped at 1048576 frames below.
        const uint32_t ahead = info.decodebuffersize ? info.decodebuffersize : std::max(s->streamBufferBytes / frameBytes, 4 * s->blockLength);
        if (!cache->Init(d, std::min<uint32_t>(ahead, 1 << 20)))
        {
            KitDelete(cache);
            return FMOD_ERR_MEMORY;
        }
        sound->stream = cache;
        s->AddStream(cache);
        return FMOD_OK;
    }
    // PCM gains nothing from staying encoded, so with this flag it still falls through to full
    // decoding.
    if ((sound->mode & FMOD_CREATECOMPRESSEDSAMPLE) && spec.codec == kCodecVorbis)
    {
        // Kept encoded; every channel decodes its own copy.
        if (!place.memory)
        {
            // The size limit keeps the 32-bit count passed to ReadExactly from being cut off.
            if (spec.size > 0x7fffffff || !sound->encoded.Allocate(size_t(spec.size), FMOD_MEMORY_SAMPLEDATA))
                return FMOD_ERR_MEMORY;
            ByteSource* src = place.Window(spec.offset, spec.size, &r);
            if (!src)
                return r;
            r = src->ReadExactly(sound->encoded.data, uint32_t(spec.size));
            KitDelete(src);
            if (r != FMOD_OK)
                return r;
            // The private copy starts at the sound's first byte, so the offset it had in the file
            // no longer applies.
            sound->spec.offset = 0;
        }
        return FMOD_OK;
    }
    ByteSource* src = place.Window(spec.offset, spec.size, &r);
    if (!src)
        return r;
    return DecodeAll(sound, src, true);
}

// Raw data and user callbacks have no header to read a format from, so the caller must describe
// it: 1 to 16 channels, 1000 to 384000 Hz and a PCM format.
FMOD_RESULT CheckRawFormat(const FMOD_CREATESOUNDEXINFO& info)
{
    if (info.numchannels < 1 || info.numchannels > 16 || info.defaultfrequency < 1000 || info.defaultfrequency > 384000 ||
        !ValidFormat(info.format))
        return FMOD_ERR_INVALID_PARAM;
    return FMOD_OK;
}

// Loops the whole sound. loopEnd is the last frame itself, not one past it, so 44100 frames give 0
// to 44099; an empty or unknown length gives 0. Call it after LoadData, which can change the frame
// count.
void DefaultLoop(SoundImpl* sound)
{
    sound->loopStart = 0;
    sound->loopEnd = sound->frames > 0 && sound->frames != kUnknownLength ? uint32_t(std::min<uint64_t>(sound->frames - 1, 0xffffffffu)) : 0;
}
} // namespace

// Fills in a sound whose system and mode are already set. An error can leave it half built, with
// sub-sounds or buffers attached, so the caller must run ReleaseSoundData before deleting it.
FMOD_RESULT OpenSound(SystemImpl* s, SoundImpl* sound, const char* nameOrData, const FMOD_CREATESOUNDEXINFO* given)
{
    FMOD_CREATESOUNDEXINFO info{};
    if (given)
        info = *given;
    const FMOD_MODE mode = sound->mode;
    if (mode & FMOD_OPENUSER)
    {
        if (CheckRawFormat(info) != FMOD_OK || info.length == 0 || !info.pcmreadcallback)
            return FMOD_ERR_INVALID_PARAM;
        const uint32_t frameBytes = uint32_t(info.numchannels * BytesPerSample(info.format));
        DecoderSpec& spec = sound->spec;
        spec.codec = kCodecUser;
        spec.format = info.format;
        spec.channels = info.numchannels;
        spec.rate = info.defaultfrequency;
        // The length is in bytes: 176400 bytes of 16-bit stereo, at 4 bytes a frame, are 44100
        // frames. The value 0xffffffff stands for a sound without a known end.
        spec.frames = info.length == 0xffffffffu ? kUnknownLength : info.length / frameBytes;
        // A length shorter than one frame rounds down to zero and is refused. An endless sound can
        // be streamed but not decoded into memory.
        if (spec.frames == 0 || (spec.frames == kUnknownLength && !(mode & FMOD_CREATESTREAM)))
            return FMOD_ERR_INVALID_PARAM;
        spec.pcmRead = info.pcmreadcallback;
        spec.pcmSetPos = info.pcmsetposcallback;
        spec.userSound = sound;
        sound->type = FMOD_SOUND_TYPE_USER;
        const FMOD_RESULT r = LoadData(s, sound, DataPlace(), info);
        DefaultLoop(sound);
        return r;
    }
    DataPlace place;
    uint64_t size = 0;
    FileSource* file = nullptr;
    if (mode & FMOD_OPENMEMORY)
    {
        // createSound has already filled this buffer for a non-blocking open, and nameOrData is
        // then not looked at.
        if (!sound->encoded.data)
        {
            if (!nameOrData || info.length == 0)
                return FMOD_ERR_INVALID_PARAM;
            if (!sound->encoded.Allocate(info.length, FMOD_MEMORY_SAMPLEDATA))
                return FMOD_ERR_MEMORY;
            std::memcpy(sound->encoded.data, nameOrData, info.length);
        }
        // From here on the sound's own copy is read, not the caller's block.
        place.memory = sound->encoded.data;
        place.memorySize = size = sound->encoded.size;
    }
    else
    {
        if (!nameOrData || !*nameOrData)
            return FMOD_ERR_INVALID_PARAM;
        place.name = nameOrData;
        // The caller's hooks count as a set of four. If one is missing, the system's hooks are
        // used for all of them.
        place.hooks = info.useropen && info.userclose && info.userread && info.userseek
                          ? FileHooks{info.useropen, info.userclose, info.userread, info.userseek}
                          : s->fileHooks;
        place.fileOffset = info.fileoffset;
        file = KitNew<FileSource>();
        if (!file)
            return FMOD_ERR_MEMORY;
        const FMOD_RESULT r = file->Open(place.hooks, nameOrData, info.fileoffset, info.length);
        if (r != FMOD_OK)
        {
            KitDelete(file);
            return r;
        }
        place.fileSize = size = file->Size();
    }
    // Closes the file on the early returns below. It holds a reference to the variable, so code
    // that deletes the file sooner must also set file to nullptr, or it would be deleted twice.
    struct Closer
    {
        FileSource*& f;
        ~Closer() { KitDelete(f); }
    } closer{file};
    ByteSource* whole = file;
    MemorySource memory(place.memory, place.memorySize);
    if (!whole)
        whole = &memory;

    FMOD_SOUND_TYPE type;
    if (mode & FMOD_OPENRAW)
    {
        if (CheckRawFormat(info) != FMOD_OK)
            return FMOD_ERR_INVALID_PARAM;
        type = FMOD_SOUND_TYPE_RAW;
        DecoderSpec& spec = sound->spec;
        spec.codec = kCodecPCM;
        spec.format = info.format;
        spec.channels = info.numchannels;
        spec.rate = info.defaultfrequency;
        spec.offset = 0;
        spec.size = size;
        // A partial frame at the end is ignored: 1002 bytes of 16-bit stereo make 250 frames, with
        // 2 bytes left over.
        spec.frames = size / uint64_t(info.numchannels * BytesPerSample(info.format));
    }
    else
    {
        // A very short file may fill just part of this, so DetectType also receives the number of
        // bytes read.
        uint8_t head[16] = {};
        uint32_t got = 0;
        whole->Seek(0);
        whole->Read(head, sizeof(head), &got);
        const FMOD_SOUND_TYPE detected = DetectType(head, got);
        // A suggested type cannot force a format. It has to agree with what the first bytes show,
        // or the open fails.
        type = info.suggestedsoundtype ? info.suggestedsoundtype : detected;
        if (type != detected || type == FMOD_SOUND_TYPE_UNKNOWN)
            return FMOD_ERR_FORMAT; // MPEG, trackers and anything else we do not read
    }
    sound->type = type;
    FMOD_RESULT r = FMOD_OK;
    if (type == FMOD_SOUND_TYPE_WAV)
        r = ParseWav(*whole, sound->spec);
    else if (type == FMOD_SOUND_TYPE_OGGVORBIS)
        r = ParseVorbis(*whole, sound->spec);
    if (r != FMOD_OK)
        return r;
    if (type != FMOD_SOUND_TYPE_BANK)
    {
        // Files are reopened by the loaders, each with the window they need.
        KitDelete(file);
        file = nullptr;
        r = LoadData(s, sound, place, info);
        DefaultLoop(sound);
        return r;
    }
    KitVector<BankEntry> entries;
    r = ParseBank(*whole, entries);
    KitDelete(file);
    file = nullptr;
    if (r != FMOD_OK)
        return r;
    // The bank itself has no audio; its length stays 0 and the sound data belongs to the
    // sub-sounds.
    sound->frames = 0;
    for (const BankEntry& entry : entries)
    {
        SoundImpl* sub = KitNew<SoundImpl>();
        if (!sub)
            return FMOD_ERR_MEMORY;
        sub->system = s;
        sub->parent = sound;
        sub->mode = mode;
        sub->type = entry.spec.codec == kCodecVorbis ? FMOD_SOUND_TYPE_OGGVORBIS : FMOD_SOUND_TYPE_RAW;
        sub->spec = entry.spec;
        // Added before it is loaded, so that if loading fails the sub-sound is freed along with
        // its bank.
        sound->subsounds.push_back(sub);
        // LoadData is skipped, so the length and frequency it would set are filled in here. The
        // sub-sound keeps its spec.offset, which PrepareChannelSource adds to the parent's bytes.
        if (place.memory && (mode & FMOD_CREATECOMPRESSEDSAMPLE) && entry.spec.codec == kCodecVorbis)
        {
            // Shares the container's bytes, which outlive it.
            sub->frames = entry.spec.frames;
            sub->defaultFrequency = float(entry.spec.rate);
        }
        else if ((r = LoadData(s, sub, place, info)) != FMOD_OK)
            return r;
        DefaultLoop(sub);
        // Loop points from the bank replace the default whole-sound loop; two zeros mean the entry
        // has none.
        if (entry.loopStart || entry.loopEnd)
        {
            sub->loopStart = entry.loopStart;
            // An end past the sound is moved to its last frame: 50000 in a sound of 48000 frames
            // becomes 47999.
            sub->loopEnd = uint32_t(std::min<uint64_t>(entry.loopEnd, sub->frames ? sub->frames - 1 : 0));
        }
    }
    return FMOD_OK;
}

// A copy of the caller's bytes stays only while a stream or a compressed sample reads it.
void DropUnreadBytes(SoundImpl* sound)
{
    // A sound without decoded samples still depends on the encoded bytes. For a bank, one such
    // sub-sound is enough to keep the whole block, even if the others are decoded. User sounds get
    // their data from callbacks and do not count.
    bool read = !sound->samples && sound->parent == nullptr && !sound->subsounds.size() && sound->frames > 0 &&
                sound->type != FMOD_SOUND_TYPE_USER;
    for (const SoundImpl* sub : sound->subsounds)
        read = read || !sub->samples;
    if (!read && sound->encoded.data && (sound->mode & FMOD_OPENMEMORY))
        sound->encoded.Reset();
}

// Frees what the sound holds but not the SoundImpl itself, and also serves for sounds that failed
// halfway through opening. Sub-sounds and the stream go before the encoded bytes, because their
// decoders may be reading from them.
void ReleaseSoundData(SoundImpl* sound)
{
    for (SoundImpl* sub : sound->subsounds)
    {
        ReleaseSoundData(sub);
        KitDelete(sub);
    }
    sound->subsounds.clear();
    if (sound->stream)
    {
        // Taken off the system's list first, so that the list does not keep a pointer to a deleted
        // cache.
        sound->system->RemoveStream(sound->stream);
        KitDelete(sound->stream);
        sound->stream = nullptr;
    }
    KitFree(sound->samples, FMOD_MEMORY_SAMPLEDATA, "samples");
    sound->samples = nullptr;
    sound->encoded.Reset();
    KitFree(sound->pendingName, FMOD_MEMORY_NORMAL, "name");
    sound->pendingName = nullptr;
}

// A channel's own decoder for a compressed sample; a stream starts from its beginning.
FMOD_RESULT PrepareChannelSource(ChannelImpl* c)
{
    SoundImpl* sound = c->sound;
    // Decoded samples can be read by many channels at once, and a stream brings its own cache, so
    // neither needs a decoder per channel.
    if (sound->samples || sound->stream)
        return FMOD_OK;
    const uint8_t* bytes = sound->encoded.data;
    uint64_t offset = sound->spec.offset;
    // A sub-sound without bytes of its own reads the parent's block at its offset, for example
    // 4096 bytes in. One loaded from a bank file has a private copy, which is read from 0.
    if (!bytes && sound->parent)
        bytes = sound->parent->encoded.data;
    else
        offset = 0;
    if (!bytes)
        return FMOD_ERR_INTERNAL;
    MemorySource* src = KitNew<MemorySource>(bytes + offset, sound->spec.size);
    if (!src)
        return FMOD_ERR_MEMORY;
    DecoderSpec local = sound->spec;
    local.offset = 0;
    FMOD_RESULT r = FMOD_OK;
    Decoder* d = CreateDecoder(local, src, true, &r);
    if (!d)
        return r;
    FrameCache* cache = KitNew<FrameCache>();
    if (!cache)
    {
        KitDelete(d);
        return FMOD_ERR_MEMORY;
    }
    cache->channels = sound->Channels();
    // Room for two mix blocks and two more frames, so 2050 frames for blocks of 1024. Fetch
    // enlarges the buffer if a channel asks for more at once.
    if (!cache->Init(d, 2 * c->system->blockLength + 2))
    {
        KitDelete(cache);
        return FMOD_ERR_MEMORY;
    }
    c->cache = cache;
    return FMOD_OK;
}
} // namespace audiokit

using namespace audiokit;

// ---- Creating sounds ----------------------------------------------------------------------
FMOD_RESULT FMOD::System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** out)
{
    SystemImpl* s = Impl(this);
    if (!out)
        return FMOD_ERR_INVALID_PARAM;
    *out = nullptr;
    if (!s->initialised)
        return FMOD_ERR_UNINITIALIZED;
    // The size must match exactly, which catches a caller that did not fill in cbsize or uses
    // another layout of the struct.
    if (exinfo && exinfo->cbsize != int(sizeof(FMOD_CREATESOUNDEXINFO)))
        return FMOD_ERR_INVALID_PARAM;
    SoundImpl* sound = KitNew<SoundImpl>();
    if (!sound)
        return FMOD_ERR_MEMORY;
    sound->system = s;
    sound->mode = mode;
    if (exinfo)
        sound->userData = exinfo->userdata;
    // A non-blocking open just stores its arguments here and returns. The sound is handed out in
    // the loading state, and playSound refuses it until the state is ready.
    if (mode & FMOD_NONBLOCKING)
    {
        // Copied now: the caller's name and bytes need not outlive this call.
        if (exinfo)
        {
            sound->pendingInfo = *exinfo;
            sound->pendingHasInfo = true;
        }
        FMOD_RESULT r = FMOD_OK;
        if (mode & FMOD_OPENMEMORY)
        {
            if (!name_or_data || !exinfo || exinfo->length == 0)
                r = FMOD_ERR_INVALID_PARAM;
            else if (!sound->encoded.Allocate(exinfo->length, FMOD_MEMORY_SAMPLEDATA))
                r = FMOD_ERR_MEMORY;
            else
                std::memcpy(sound->encoded.data, name_or_data, exinfo->length);
        }
        else if (name_or_data && !(mode & FMOD_OPENUSER))
        {
            // The extra byte copies the terminating zero too.
            const size_t n = std::strlen(name_or_data) + 1;
            sound->pendingName = static_cast<char*>(KitAlloc(n, FMOD_MEMORY_NORMAL, "name"));
            if (!sound->pendingName)
                r = FMOD_ERR_MEMORY;
            else
                std::memcpy(sound->pendingName, name_or_data, n);
        }
        if (r != FMOD_OK)
        {
            ReleaseSoundData(sound);
            KitDelete(sound);
            return r;
        }
        // Both are set before the sound joins the system's list, so code that finds it there under
        // the lock already sees it as loading.
        sound->pendingOpen = true;
        sound->openState.store(FMOD_OPENSTATE_LOADING);
        std::lock_guard<std::recursive_mutex> g(s->lock);
        s->sounds.push_back(sound);
        *out = sound;
        return FMOD_OK;
    }
    // The slow part runs without the system lock, which is taken further down just to add the
    // finished sound to the list.
    const FMOD_RESULT r = OpenSound(s, sound, name_or_data, exinfo);
    if (r != FMOD_OK)
    {
        ReleaseSoundData(sound);
        KitDelete(sound);
        return r;
    }
    // Has to wait until loading is over, because the loaders read from these bytes.
    DropUnreadBytes(sound);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    s->sounds.push_back(sound);
    *out = sound;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    return createSound(name_or_data, mode | FMOD_CREATESTREAM, exinfo, sound);
}

// ---- Playing ------------------------------------------------------------------------------
namespace
{
// Finds a channel, stopping what played on it, and takes it out of freeSlots. The caller must hold
// the system lock, and must put the index back if it then fails to start the channel.
FMOD_RESULT TakeSlot(SystemImpl* s, FMOD_CHANNELINDEX id, FMOD::Channel** channel, ChannelImpl** out)
{
    ChannelImpl* c = nullptr;
    // Reuse needs a handle to a channel that is still in use on this system. Otherwise c stays
    // null and a free slot is taken, as with FMOD_CHANNEL_FREE.
    if (id == FMOD_CHANNEL_REUSE && channel && *channel)
    {
        ChannelImpl* old = static_cast<ChannelImpl*>(*channel);
        if (old->system == s && old->inUse)
        {
            s->StopChannel(old, true);
            c = old;
        }
    }
    else if (id >= 0)
    {
        if (id >= s->maxChannels)
            return FMOD_ERR_INVALID_PARAM;
        c = s->channels[size_t(id)];
        if (c->inUse)
            s->StopChannel(c, true);
    }
    else if (id != FMOD_CHANNEL_FREE && id != FMOD_CHANNEL_REUSE)
        return FMOD_ERR_INVALID_PARAM;
    // A channel chosen by handle or number may also be listed as free. If its index stayed there,
    // a later call could hand out the same channel while it is playing.
    if (c)
        s->freeSlots.erase(std::remove(s->freeSlots.begin(), s->freeSlots.end(), c->index), s->freeSlots.end());
    else
    {
        if (s->freeSlots.empty())
            return FMOD_ERR_CHANNEL_ALLOC;
        c = s->channels[size_t(s->freeSlots.front())];
        s->freeSlots.erase(s->freeSlots.begin());
    }
    *out = c;
    return FMOD_OK;
}

// Clears what an earlier use left behind and puts the channel in the master group. It must run
// before the caller applies its own settings, as playSound does with the sound's defaults, because
// it would overwrite them.
void ResetChannel(SystemImpl* s, ChannelImpl* c, bool paused)
{
    c->inUse = true;
    c->ended = false;
    c->paused = paused;
    c->mute = false;
    c->isVirtual = false;
    c->volume = 1.0f;
    // The mixer's own rate. playSound replaces it with the sound's frequency, while playDSP keeps
    // it.
    c->frequency = float(s->sampleRate);
    c->pan = 0.0f;
    c->priority = 128;
    c->position = 0;
    c->fraction = 0.0;
    std::fill(std::begin(c->delay), std::end(c->delay), 0);
    c->pos3D = c->vel3D = FMOD_VECTOR{0, 0, 0};
    c->minDistance = 1.0f;
    c->maxDistance = 10000.0f;
    c->dopplerLevel = 1.0f;
    c->panLevel3D = 1.0f;
    c->spread = 0.0f;
    c->reverb = FMOD_REVERB_CHANNELPROPERTIES{};
    c->pan3D = 0.0f;
    c->gain3D = 1.0f;
    c->doppler = 1.0f;
    c->callback = nullptr;
    c->userData = nullptr;
    // The counter rises with every start, so a larger value means a channel that started later.
    c->startOrder = ++s->startOrder;
    AttachToGroup(c, s->masterGroup);
}
} // namespace

FMOD_RESULT FMOD::System::playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel)
{
    SystemImpl* s = Impl(this);
    if (!s->initialised)
        return FMOD_ERR_UNINITIALIZED;
    if (!sound)
        return FMOD_ERR_INVALID_PARAM;
    SoundImpl* snd = static_cast<SoundImpl*>(sound);
    // Sub-sounds are opened as part of their bank, so it is the bank's open state that counts.
    const SoundImpl* top = snd->parent ? snd->parent : snd;
    if (top->openState.load() != FMOD_OPENSTATE_READY)
        return top->openState.load() == FMOD_OPENSTATE_ERROR ? FMOD_ERR_FILE_BAD : FMOD_ERR_NOTREADY;
    // Playing a bank plays its first sub-sound.
    if (snd->IsContainer())
    {
        if (snd->subsounds.empty())
            return FMOD_ERR_SUBSOUNDS;
        snd = snd->subsounds.front();
    }
    // A stream has one decoder: playing it again takes it from the channel that had it.
    if (snd->stream && snd->streamChannel && snd->streamChannel->inUse)
        s->StopChannel(snd->streamChannel, true);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    ChannelImpl* c = nullptr;
    FMOD_RESULT r = TakeSlot(s, channelid, channel, &c);
    if (r != FMOD_OK)
        return r;
    // PrepareChannelSource reads the sound from the channel, so this has to come first.
    c->sound = snd;
    if ((r = PrepareChannelSource(c)) != FMOD_OK)
    {
        // TakeSlot already removed the index from the free list. Without this step the channel
        // would be lost to later calls.
        c->sound = nullptr;
        s->freeSlots.push_back(c->index);
        return r;
    }
    ResetChannel(s, c, paused);
    c->mode = snd->mode;
    c->volume = snd->defaultVolume;
    c->frequency = snd->defaultFrequency;
    c->pan = snd->defaultPan;
    c->priority = snd->defaultPriority;
    // Remembered so that the next playSound of this stream can stop the channel that is using its
    // decoder.
    if (snd->stream)
        snd->streamChannel = c;
    if (channel)
        *channel = c;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::playDSP(FMOD_CHANNELINDEX channelid, DSP* dsp, bool paused, Channel** channel)
{
    SystemImpl* s = Impl(this);
    if (!s->initialised)
        return FMOD_ERR_UNINITIALIZED;
    DSPImpl* d = static_cast<DSPImpl*>(dsp);
    // Units of another system are refused, as are voice and group head units, which are part of
    // the mixer's own channel and group wiring.
    if (!d || d->system != s || d->kind == kDSPVoice || d->kind == kDSPGroupHead)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    ChannelImpl* c = nullptr;
    FMOD_RESULT r = TakeSlot(s, channelid, channel, &c);
    if (r != FMOD_OK)
        return r;
    // The unit plays alone: it leaves wherever it was connected.
    DisconnectAllOf(d, false, true);
    if ((r = Connect(c->voice, d, 1.0f, nullptr)) != FMOD_OK)
    {
        // As in playSound, a failed start returns the slot to the free list.
        s->freeSlots.push_back(c->index);
        return r;
    }
    c->source = d;
    ResetChannel(s, c, paused);
    // There is no sound to take a mode from, so a unit plays as a looping 2D source.
    c->mode = FMOD_2D | FMOD_LOOP_NORMAL;
    if (channel)
        *channel = c;
    return FMOD_OK;
}

// ---- Sound --------------------------------------------------------------------------------
namespace
{
SoundImpl* SI(FMOD::Sound* s) { return static_cast<SoundImpl*>(s); }
} // namespace

FMOD_RESULT FMOD::Sound::release()
{
    SoundImpl* sound = SI(this);
    if (sound->parent)
        return FMOD_ERR_SUBSOUNDS; // released with its bank
    SystemImpl* s = sound->system;
    // Channels are collected under the lock and stopped after the loop, so the channel list is not
    // being walked while channels are stopped. Those playing a sub-sound of this bank are
    // included.
    KitVector<ChannelImpl*> playing;
    {
        std::lock_guard<std::recursive_mutex> g(s->lock);
        for (ChannelImpl* c : s->channels)
            if (c->inUse && c->sound && (c->sound == sound || c->sound->parent == sound))
                playing.push_back(c);
    }
    for (ChannelImpl* c : playing)
        s->StopChannel(c, true);
    // The data is freed after the channels have stopped, since they may have been reading the
    // samples, the stream or the encoded bytes.
    std::lock_guard<std::recursive_mutex> g(s->lock);
    s->sounds.erase(std::remove(s->sounds.begin(), s->sounds.end(), sound), s->sounds.end());
    ReleaseSoundData(sound);
    KitDelete(sound);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getSystemObject(System** system)
{
    return Answer(system, SI(this)->system);
}

FMOD_RESULT FMOD::Sound::getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype)
{
    if (!length)
        return FMOD_ERR_INVALID_PARAM;
    const SoundImpl* s = SI(this);
    if (s->pendingOpen)
        return FMOD_ERR_NOTREADY;
    // An endless sound reports 0xffffffff in whatever unit was asked for, the same value that
    // marks an unknown length when a user sound is created.
    if (s->frames == kUnknownLength)
    {
        *length = 0xffffffffu;
        return FMOD_OK;
    }
    // Raw bytes are the size of the stored data, so for Vorbis the compressed size. The other
    // units are worked out from the frame count. Units are filtered here because SoundFromFrames
    // returns plain frames for one it does not know.
    if (lengthtype == FMOD_TIMEUNIT_RAWBYTES)
        *length = unsigned(std::min<uint64_t>(s->spec.size, 0xffffffffu));
    else if (lengthtype == FMOD_TIMEUNIT_MS || lengthtype == FMOD_TIMEUNIT_PCM || lengthtype == FMOD_TIMEUNIT_PCMBYTES)
        *length = SoundFromFrames(s, s->frames, lengthtype);
    else
        return FMOD_ERR_INVALID_PARAM;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits)
{
    const SoundImpl* s = SI(this);
    if (type)
        *type = s->type;
    // Vorbis is reported as float because that is what its decoder delivers.
    if (format)
        *format = s->spec.codec == kCodecVorbis ? FMOD_SOUND_FORMAT_PCMFLOAT : s->spec.format;
    if (channels)
        *channels = s->spec.channels;
    if (bits)
        *bits = BytesPerSample(s->spec.format) * 8;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getNumSubSounds(int* numsubsounds)
{
    if (!numsubsounds)
        return FMOD_ERR_INVALID_PARAM;
    const SoundImpl* s = SI(this);
    if (s->pendingOpen)
        return FMOD_ERR_NOTREADY;
    *numsubsounds = int(s->subsounds.size());
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getSubSound(int index, Sound** subsound)
{
    if (!subsound)
        return FMOD_ERR_INVALID_PARAM;
    SoundImpl* s = SI(this);
    if (s->pendingOpen)
        return FMOD_ERR_NOTREADY;
    // The negative test comes first, since a negative index cast to size_t would become a huge
    // number. The sub-sound returned still belongs to the bank, and release refuses it.
    if (index < 0 || size_t(index) >= s->subsounds.size())
        return FMOD_ERR_INVALID_PARAM;
    *subsound = s->subsounds[size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving, bool* diskbusy)
{
    const SoundImpl* s = SI(this);
    const SoundImpl* top = s->parent ? s->parent : s;
    const int state = top->openState.load();
    if (openstate)
        *openstate = state;
    // There is no figure in between: 100 once the sound is ready, and 0 while it loads or after an
    // error.
    if (percentbuffered)
        *percentbuffered = state == FMOD_OPENSTATE_READY ? 100 : 0;
    if (starving)
        *starving = false;
    if (diskbusy)
        *diskbusy = false;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::setDefaults(float frequency, float volume, float pan, int priority)
{
    // Tested before the ranges, because comparisons with NaN are false and it would pass the
    // checks below.
    if (!std::isfinite(frequency) || !std::isfinite(volume) || !std::isfinite(pan))
        return FMOD_ERR_INVALID_FLOAT;
    if (frequency < 0 || volume < 0 || priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    SoundImpl* s = SI(this);
    s->defaultFrequency = frequency;
    s->defaultVolume = volume;
    // An out-of-range pan is clamped rather than refused, so 1.5 becomes 1. These defaults are
    // copied when playSound starts a channel, so channels already playing keep their values.
    s->defaultPan = std::max(-1.0f, std::min(1.0f, pan));
    s->defaultPriority = priority;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    const SoundImpl* s = SI(this);
    if (frequency)
        *frequency = s->defaultFrequency;
    if (volume)
        *volume = s->defaultVolume;
    if (pan)
        *pan = s->defaultPan;
    if (priority)
        *priority = s->defaultPriority;
    return FMOD_OK;
}

namespace
{
// The other mode bits say how the sound was opened and stored, and changing them afterwards would
// no longer match its data.
constexpr FMOD_MODE kChangeableModes = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI | FMOD_2D | FMOD_3D;
// The loop bits and the 2D/3D bits are two separate groups, and a group is replaced only if mode
// names a bit from it. Applying FMOD_LOOP_NORMAL to a sound with FMOD_LOOP_OFF and FMOD_3D gives
// FMOD_LOOP_NORMAL and FMOD_3D.
FMOD_MODE ApplyMode(FMOD_MODE current, FMOD_MODE mode)
{
    FMOD_MODE m = current;
    if (mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI))
        m = (m & ~(FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) | (mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI));
    if (mode & (FMOD_2D | FMOD_3D))
        m = (m & ~(FMOD_2D | FMOD_3D)) | (mode & (FMOD_2D | FMOD_3D));
    return m;
}
} // namespace

FMOD_RESULT FMOD::Sound::setMode(FMOD_MODE mode)
{
    SoundImpl* s = SI(this);
    std::lock_guard<std::recursive_mutex> g(s->system->lock);
    s->mode = ApplyMode(s->mode, mode & kChangeableModes);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getMode(FMOD_MODE* mode)
{
    return Answer(mode, SI(this)->mode);
}

namespace audiokit
{
// Converts a position to frames, rounding down. An unsupported unit returns false and leaves
// *frames unset.
bool SoundToFrames(const SoundImpl* s, unsigned int v, FMOD_TIMEUNIT unit, uint64_t* frames)
{
    switch (unit)
    {
    case FMOD_TIMEUNIT_PCM: *frames = v; return true;
    // The product needs 64 bits: 100000 ms at 48000 Hz is 4,800,000,000 before the division, which
    // no longer fits in 32 bits, and gives 4,800,000 frames.
    case FMOD_TIMEUNIT_MS: *frames = uint64_t(v) * uint64_t(s->spec.rate) / 1000; return true;
    case FMOD_TIMEUNIT_PCMBYTES:
    {
        const uint64_t frameBytes = uint64_t(s->spec.channels) * uint64_t(std::max(1, BytesPerSample(s->spec.format)));
        *frames = v / frameBytes;
        return true;
    }
    default: return false;
    }
}
// The reverse of SoundToFrames, also rounding down, so a round trip through milliseconds can lose
// frames: 44099 frames at 44100 Hz give 999 ms, which converts back to 44055. Results too large
// for 32 bits become 0xffffffff.
unsigned SoundFromFrames(const SoundImpl* s, uint64_t frames, FMOD_TIMEUNIT unit)
{
    uint64_t v = frames;
    // A sound without a rate gives 0 instead of dividing by zero.
    if (unit == FMOD_TIMEUNIT_MS)
        v = s->spec.rate > 0 ? frames * 1000 / uint64_t(s->spec.rate) : 0;
    else if (unit == FMOD_TIMEUNIT_PCMBYTES)
        v = frames * uint64_t(s->spec.channels) * uint64_t(std::max(1, BytesPerSample(s->spec.format)));
    return unsigned(std::min<uint64_t>(v, 0xffffffffu));
}
} // namespace audiokit

FMOD_RESULT FMOD::Sound::setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend,
                                       FMOD_TIMEUNIT loopendtype)
{
    SoundImpl* s = SI(this);
    uint64_t a = 0, b = 0;
    if (!SoundToFrames(s, loopstart, loopstarttype, &a) || !SoundToFrames(s, loopend, loopendtype, &b))
        return FMOD_ERR_INVALID_PARAM;
    // Without a known length there is no last frame to limit the end to, and for an empty sound
    // the subtraction below would wrap around.
    if (s->frames == 0 || s->frames == kUnknownLength)
        return FMOD_ERR_INVALID_PARAM;
    // An end past the sound means its last frame.
    b = std::min<uint64_t>(b, s->frames - 1);
    // Compared after the end was limited. In a sound of 1000 frames, 1500 to 2000 becomes 1500 to
    // 999 and is refused. Equal points are accepted and loop a single frame.
    if (a > b)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> g(s->system->lock);
    s->loopStart = uint32_t(a);
    s->loopEnd = uint32_t(b);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend,
                                       FMOD_TIMEUNIT loopendtype)
{
    const SoundImpl* s = SI(this);
    if (loopstart)
        *loopstart = SoundFromFrames(s, s->loopStart, loopstarttype);
    // The end is the last frame inside the loop, so a one-second sound with its default loop
    // reports 999 ms, not 1000.
    if (loopend)
        *loopend = SoundFromFrames(s, s->loopEnd, loopendtype);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::setUserData(void* userdata)
{
    SI(this)->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getUserData(void** userdata)
{
    return Answer(userdata, SI(this)->userData);
}

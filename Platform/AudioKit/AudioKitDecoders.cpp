/*
 * Turns WAV, Ogg Vorbis, bank and callback audio into interleaved float frames, on top of
 * replaceable memory and file hooks. ParseWav, ParseVorbis and ParseBank read a container through
 * a ByteSource and fill a DecoderSpec with the codec, layout, offset and length. CreateDecoder
 * then builds the decoder for that spec, which pulls bytes from the source, or from a user
 * callback, and hands out floats. The PCM decoder relies on the source staying where its last read
 * or seek left it, while the Vorbis one repositions the source before each read. Kit memory goes
 * through one global set of hooks.
 */
#include "Platform/AudioKit/AudioKitDecoders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vorbis/vorbisfile.h>

#include "Platform/AudioKit/AudioBankFormat.h"

namespace audiokit
{
// ---- Memory -------------------------------------------------------------------------------
namespace
{
// A zero size becomes one byte, because malloc(0) may return null and callers take null for a
// failed allocation.
void* DefaultAlloc(unsigned int size, FMOD_MEMORY_TYPE, const char*) { return std::malloc(size ? size : 1); }
void* DefaultRealloc(void* p, unsigned int size, FMOD_MEMORY_TYPE, const char*) { return std::realloc(p, size ? size : 1); }
void DefaultFree(void* p, FMOD_MEMORY_TYPE, const char*) { std::free(p); }
} // namespace

struct MemoryHooks
{
    FMOD_MEMORY_ALLOCCALLBACK alloc = DefaultAlloc;
    FMOD_MEMORY_REALLOCCALLBACK realloc = DefaultRealloc;
    FMOD_MEMORY_FREECALLBACK free = DefaultFree;
    FMOD_MEMORY_TYPE types = FMOD_MEMORY_ALL;
};
// Shared by KitAlloc, KitRealloc and KitFree, so swapping it while kit memory is alive would free
// blocks with the wrong allocator.
MemoryHooks g_MemoryHooks;

// The three callbacks are taken together or not at all: if one is null, the C library defaults
// return for all types, so a block can't be made by one allocator and freed by another.
void SetMemoryHooks(FMOD_MEMORY_ALLOCCALLBACK alloc, FMOD_MEMORY_REALLOCCALLBACK realloc, FMOD_MEMORY_FREECALLBACK free,
                    FMOD_MEMORY_TYPE types)
{
    g_MemoryHooks = MemoryHooks();
    if (alloc && realloc && free)
    {
        g_MemoryHooks.alloc = alloc;
        g_MemoryHooks.realloc = realloc;
        g_MemoryHooks.free = free;
        g_MemoryHooks.types = types;
    }
}

namespace
{
// The hooks serve the types they were installed for; the rest stay with the C library. A
// type's allocations are always freed the way they were made, since the hooks only change
// while no system (and so no kit memory) exists.
bool Hooked(FMOD_MEMORY_TYPE type)
{
    // The equality test matters for a type whose value is zero: it shares no bit with a mask, so
    // it is hooked only when the mask is FMOD_MEMORY_ALL.
    return g_MemoryHooks.types == FMOD_MEMORY_ALL || (g_MemoryHooks.types & type) != 0;
}
} // namespace

void* KitAlloc(size_t size, FMOD_MEMORY_TYPE type, const char* source)
{
    // The callbacks take a 32-bit size. Without this test the cast would cut a larger request down
    // and return a block that is too small.
    if (size > 0xffffffffu)
        return nullptr;
    return Hooked(type) ? g_MemoryHooks.alloc(unsigned(size), type, source) : DefaultAlloc(unsigned(size), type, source);
}

// The type must be the one the block was allocated with, since it selects the allocator. When the
// size is refused, the old block is left untouched and still belongs to the caller.
void* KitRealloc(void* p, size_t size, FMOD_MEMORY_TYPE type, const char* source)
{
    if (size > 0xffffffffu)
        return nullptr;
    if (!p)
        return KitAlloc(size, type, source);
    return Hooked(type) ? g_MemoryHooks.realloc(p, unsigned(size), type, source)
                        : DefaultRealloc(p, unsigned(size), type, source);
}

void KitFree(void* p, FMOD_MEMORY_TYPE type, const char* source)
{
    if (!p)
        return;
    if (Hooked(type))
        g_MemoryHooks.free(p, type, source);
    else
        DefaultFree(p, type, source);
}

// Drops the old contents before asking for the new block, so a failure leaves the block empty with
// size 0. The new bytes are not initialised.
bool ByteBlock::Allocate(size_t n, FMOD_MEMORY_TYPE t)
{
    Reset();
    // Must come after Reset, which frees the old block under the type it was made with.
    type = t;
    data = static_cast<uint8_t*>(KitAlloc(n, t, "ByteBlock"));
    size = data ? n : 0;
    return data != nullptr;
}

void ByteBlock::Reset()
{
    KitFree(data, type, "ByteBlock");
    data = nullptr;
    size = 0;
}

// ---- Default files ------------------------------------------------------------------------
namespace
{
// Finds the length by seeking to the end and back. Each failure after fopen closes the file,
// because the caller gets a handle only on success.
FMOD_RESULT StdOpen(const char* name, int, unsigned int* filesize, void** handle, void**)
{
    FILE* f = name ? std::fopen(name, "rb") : nullptr;
    if (!f)
        return FMOD_ERR_FILE_NOTFOUND;
    if (std::fseek(f, 0, SEEK_END) != 0)
    {
        std::fclose(f);
        return FMOD_ERR_FILE_BAD;
    }
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // ftell gives -1 on failure, and the reported file size has only 32 bits, so longer files are
    // refused instead of having their size cut.
    if (size < 0 || uint64_t(size) > 0xffffffffu)
    {
        std::fclose(f);
        return FMOD_ERR_FILE_BAD;
    }
    if (filesize)
        *filesize = unsigned(size);
    *handle = f;
    return FMOD_OK;
}
FMOD_RESULT StdClose(void* handle, void*)
{
    return handle && std::fclose(static_cast<FILE*>(handle)) == 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
}
FMOD_RESULT StdRead(void* handle, void* buffer, unsigned int n, unsigned int* got, void*)
{
    if (!handle)
        return FMOD_ERR_INVALID_PARAM;
    const size_t r = std::fread(buffer, 1, n, static_cast<FILE*>(handle));
    if (got)
        *got = unsigned(r);
    // The count has already been stored, so a caller can still use the bytes that came before the
    // end or the error.
    if (r < n)
        return std::ferror(static_cast<FILE*>(handle)) ? FMOD_ERR_FILE_BAD : FMOD_ERR_FILE_EOF;
    return FMOD_OK;
}
FMOD_RESULT StdSeek(void* handle, unsigned int pos, void*)
{
    return handle && std::fseek(static_cast<FILE*>(handle), long(pos), SEEK_SET) == 0 ? FMOD_OK
                                                                                       : FMOD_ERR_FILE_COULDNOTSEEK;
}
} // namespace

FileHooks DefaultFileHooks() { return FileHooks{StdOpen, StdClose, StdRead, StdSeek}; }

// ---- Sources ------------------------------------------------------------------------------
FMOD_RESULT ByteSource::ReadExactly(void* dst, uint32_t n)
{
    // Success is judged by the count, not the result code: a full read passes whatever Read
    // returned.
    uint32_t got = 0;
    const FMOD_RESULT r = Read(dst, n, &got);
    if (got == n)
        return FMOD_OK;
    // A short read with no real error means the data is truncated, so end of file becomes a bad
    // file here. Other errors pass through unchanged.
    return r == FMOD_OK || r == FMOD_ERR_FILE_EOF ? FMOD_ERR_FILE_BAD : r;
}

// Copies what is left and reports the end if that is less than asked. With 10 bytes, position 8
// and a request for 4, it copies 2, sets got to 2 and returns FMOD_ERR_FILE_EOF.
FMOD_RESULT MemorySource::Read(void* dst, uint32_t n, uint32_t* got)
{
    const uint64_t left = m_Pos < m_Size ? m_Size - m_Pos : 0;
    const uint32_t k = uint32_t(n < left ? n : left);
    if (k)
        std::memcpy(dst, m_Data + m_Pos, k);
    m_Pos += k;
    if (got)
        *got = k;
    return k < n ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FileSource::~FileSource()
{
    if (m_Handle && m_Hooks.close)
        m_Hooks.close(m_Handle, m_UserData);
}

// Exposes a window of the file that starts at offset; a length of 0 means up to the end of the
// file.
FMOD_RESULT FileSource::Open(const FileHooks& hooks, const char* name, uint64_t offset, uint64_t length)
{
    m_Hooks = hooks;
    unsigned int fileSize = 0;
    void* handle = nullptr;
    const FMOD_RESULT r = hooks.open ? hooks.open(name, 0, &fileSize, &handle, &m_UserData) : FMOD_ERR_FILE_NOTFOUND;
    if (r != FMOD_OK)
        return r;
    // Stored before the range check, so the destructor closes the file even when Open fails below.
    m_Handle = handle;
    // Comparing against what remains avoids an overflowing sum. For a 1000-byte file with offset
    // 900, a length of 200 exceeds the remaining 100 and is refused.
    if (offset > fileSize || (length && length > fileSize - offset))
        return FMOD_ERR_FILE_BAD;
    m_Base = offset;
    m_Size = length ? length : fileSize - offset;
    m_Pos = 0;
    return FMOD_OK;
}

// m_Pos counts from the start of the window, while m_FilePos tracks where the open handle really
// stands in the file.
FMOD_RESULT FileSource::Read(void* dst, uint32_t n, uint32_t* got)
{
    if (got)
        *got = 0;
    const uint64_t left = m_Pos < m_Size ? m_Size - m_Pos : 0;
    const uint32_t want = uint32_t(n < left ? n : left);
    uint32_t read = 0;
    if (want)
    {
        // Reads that follow on from each other need no seek; the hook is called only when the
        // handle is somewhere else.
        if (m_FilePos != m_Base + m_Pos)
        {
            if (!m_Hooks.seek || m_Base + m_Pos > 0xffffffffu)
                return FMOD_ERR_FILE_COULDNOTSEEK;
            const FMOD_RESULT s = m_Hooks.seek(m_Handle, unsigned(m_Base + m_Pos), m_UserData);
            if (s != FMOD_OK)
                return s;
        }
        unsigned int r = 0;
        const FMOD_RESULT result = m_Hooks.read(m_Handle, dst, want, &r, m_UserData);
        if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
        {
            // After a failed read the handle's place is unknown. This value matches no position in
            // the window, so the next read has to seek.
            m_FilePos = ~uint64_t(0);
            return result;
        }
        read = r > want ? want : r; // a hook that reports more than asked is not believed
        m_Pos += read;
        m_FilePos = m_Base + m_Pos;
    }
    if (got)
        *got = read;
    return read < n ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

// ---- Sample conversion --------------------------------------------------------------------
int BytesPerSample(FMOD_SOUND_FORMAT format)
{
    // Zero marks a format that can't be converted. CreateDecoder tests for it, because the
    // decoders divide by the frame size.
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: return 1;
    case FMOD_SOUND_FORMAT_PCM16: return 2;
    case FMOD_SOUND_FORMAT_PCM24: return 3;
    case FMOD_SOUND_FORMAT_PCM32:
    case FMOD_SOUND_FORMAT_PCMFLOAT: return 4;
    default: return 0;
    }
}

// Counts samples, not frames, so callers multiply by the channels. Integer formats are scaled by
// their negative full scale; float data is copied as it stands, without clamping. An unknown
// format yields zeros.
void ConvertToFloat(const uint8_t* src, FMOD_SOUND_FORMAT format, size_t samples, float* dst)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: // unsigned
        // The midpoint 128 becomes 0, so 0 gives -1.0 and 255 gives 127/128.
        for (size_t i = 0; i < samples; ++i)
            dst[i] = float(int(src[i]) - 128) * (1.0f / 128.0f);
        break;
    case FMOD_SOUND_FORMAT_PCM16:
        // Joins the bytes low first, which needs no alignment of src. The bytes 00 80 make 0x8000,
        // which is -32768 as int16_t and gives -1.0.
        for (size_t i = 0; i < samples; ++i)
            dst[i] = float(int16_t(uint16_t(src[2 * i] | (src[2 * i + 1] << 8)))) * (1.0f / 32768.0f);
        break;
    case FMOD_SOUND_FORMAT_PCM24:
        for (size_t i = 0; i < samples; ++i)
        {
            const uint8_t* s = src + 3 * i;
            // The three bytes fill the top of the word so that the shift back down carries the
            // sign along. FF FF FF becomes 0xFFFFFF00, or -256, and then -1.
            int32_t v = int32_t(uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 24) >> 8;
            dst[i] = float(v) * (1.0f / 8388608.0f);
        }
        break;
    case FMOD_SOUND_FORMAT_PCM32:
        for (size_t i = 0; i < samples; ++i)
        {
            int32_t v;
            std::memcpy(&v, src + 4 * i, 4);
            // A double holds each 32-bit value exactly, so rounding happens only in the last cast.
            // The largest positive value therefore rounds to 1.0.
            dst[i] = float(double(v) * (1.0 / 2147483648.0));
        }
        break;
    case FMOD_SOUND_FORMAT_PCMFLOAT: std::memcpy(dst, src, samples * 4); break;
    default: std::memset(dst, 0, samples * sizeof(float)); break;
    }
}

// ---- Decoders -----------------------------------------------------------------------------
namespace
{
// Streams raw frames from the source's current position. Seek must have placed the source before
// the first Read, and nothing else may move it in between.
class PCMDecoder : public Decoder
{
public:
    PCMDecoder(const DecoderSpec& spec, ByteSource* source, bool own)
        : m_Spec(spec), m_Source(source), m_Own(own), m_FrameBytes(uint32_t(BytesPerSample(spec.format) * spec.channels))
    {
    }
    ~PCMDecoder() override
    {
        if (m_Own)
            KitDelete(m_Source);
    }
    FMOD_RESULT Read(float* dst, uint32_t n, uint32_t* got) override
    {
        *got = 0;
        // Stops at the sound's own length, since the source may hold other data right after it.
        const uint64_t left = m_Spec.frames > m_Frame ? m_Spec.frames - m_Frame : 0;
        if (n > left)
            n = uint32_t(left);
        uint8_t bytes[4096];
        // Rounds down to whole frames so that none is split between two chunks. Stereo 16-bit has
        // 4-byte frames and gets 1024 per chunk; six channels of 24 bits take 18 bytes and get
        // 227.
        const uint32_t perChunk = uint32_t(sizeof(bytes)) / m_FrameBytes;
        while (*got < n)
        {
            const uint32_t k = n - *got < perChunk ? n - *got : perChunk;
            uint32_t r = 0;
            const FMOD_RESULT result = m_Source->Read(bytes, k * m_FrameBytes, &r);
            // Only complete frames are converted and counted; leftover bytes of a cut frame are
            // not.
            const uint32_t frames = r / m_FrameBytes;
            ConvertToFloat(bytes, m_Spec.format, size_t(frames) * m_Spec.channels, dst + size_t(*got) * m_Spec.channels);
            *got += frames;
            m_Frame += frames;
            // A short read ends the call. Reaching the end counts as success, so the caller learns
            // of it from got being less than n.
            if (frames < k)
                return result == FMOD_OK || result == FMOD_ERR_FILE_EOF ? FMOD_OK : result;
        }
        return FMOD_OK;
    }
    FMOD_RESULT Seek(uint64_t frame) override
    {
        // The position just past the last frame is allowed, and a Read from there returns no
        // frames.
        if (frame > m_Spec.frames)
            return FMOD_ERR_INVALID_POSITION;
        // With data at offset 44 and 4-byte frames, frame 1000 lies at byte 4044.
        const FMOD_RESULT r = m_Source->Seek(m_Spec.offset + frame * m_FrameBytes);
        if (r == FMOD_OK)
            m_Frame = frame;
        return r;
    }

private:
    DecoderSpec m_Spec;
    ByteSource* m_Source;
    bool m_Own;
    uint32_t m_FrameBytes;
    uint64_t m_Frame = 0;
};

// libvorbisfile reads through our source, within the codec's window.
struct VorbisWindow
{
    ByteSource* source;
    // pos is relative to offset, so the library sees the window as a complete file that starts at
    // 0.
    uint64_t offset, size, pos;
};
// Follows fread's contract: the return value counts items of the given size, not bytes.
size_t VorbisRead(void* ptr, size_t size, size_t nmemb, void* ds)
{
    VorbisWindow* w = static_cast<VorbisWindow*>(ds);
    if (size == 0 || nmemb == 0)
        return 0;
    uint64_t want = uint64_t(size) * nmemb;
    const uint64_t left = w->pos < w->size ? w->size - w->pos : 0;
    if (want > left)
        want = left;
    if (want > 0x7fffffff)
        want = 0x7fffffff;
    // The window keeps its own position and seeks each time, so the source may have been moved
    // since the last read.
    if (w->source->Seek(w->offset + w->pos) != FMOD_OK)
        return 0;
    uint32_t got = 0;
    // The result code isn't passed on; the library sees only how much arrived.
    w->source->Read(ptr, uint32_t(want), &got);
    w->pos += got;
    return got / size;
}
// Moves only the window's position; the source itself is moved by the next VorbisRead. The end of
// the window is a valid target, and a refused seek leaves pos as it was. An unrecognised whence
// counts from the end.
int VorbisSeek(void* ds, ogg_int64_t offset, int whence)
{
    VorbisWindow* w = static_cast<VorbisWindow*>(ds);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(w->pos) : int64_t(w->size);
    const int64_t to = base + offset;
    if (to < 0 || uint64_t(to) > w->size)
        return -1;
    w->pos = uint64_t(to);
    return 0;
}
long VorbisTell(void* ds) { return long(static_cast<VorbisWindow*>(ds)->pos); }
// With no close callback, ov_clear leaves the source alone, and its owner remains responsible for
// deleting it.
const ov_callbacks kVorbisCallbacks = {VorbisRead, VorbisSeek, nullptr, VorbisTell};

// Open must succeed before Read or Seek is used. The library keeps a pointer to m_Window after
// that, so the object must stay at its address.
class VorbisDecoder : public Decoder
{
public:
    VorbisDecoder(ByteSource* source, bool own, const DecoderSpec& spec)
        : m_Source(source), m_Own(own), m_Spec(spec), m_Window{source, spec.offset, spec.size, 0}
    {
    }
    ~VorbisDecoder() override
    {
        // A failed ov_open_callbacks has already cleaned up after itself, so only an opened file
        // is cleared.
        if (m_Open)
            ov_clear(&m_File);
        if (m_Own)
            KitDelete(m_Source);
    }
    FMOD_RESULT Open()
    {
        if (ov_open_callbacks(&m_Window, &m_File, nullptr, 0, kVorbisCallbacks) != 0)
            return FMOD_ERR_FILE_BAD;
        // Set before the layout check, so that the destructor also clears a stream refused below.
        m_Open = true;
        vorbis_info* info = ov_info(&m_File, -1);
        // The stream must agree with the spec, because Read lays out its output by the spec's
        // channel count.
        if (!info || info->channels != m_Spec.channels || info->rate != m_Spec.rate)
            return FMOD_ERR_FILE_BAD;
        return FMOD_OK;
    }
    FMOD_RESULT Read(float* dst, uint32_t n, uint32_t* got) override
    {
        *got = 0;
        // With an unknown length there is nothing to clamp to, and the end of the stream decides.
        if (m_Spec.frames != kUnknownLength)
        {
            const uint64_t left = m_Spec.frames > m_Frame ? m_Spec.frames - m_Frame : 0;
            if (n > left)
                n = uint32_t(left);
        }
        while (*got < n)
        {
            float** pcm = nullptr;
            int section = 0;
            // The library may return fewer frames than asked, hence the loop. pcm points into its
            // own buffers, which the next call may overwrite, so the frames are copied out at
            // once.
            const long r = ov_read_float(&m_File, &pcm, int(n - *got < 4096 ? n - *got : 4096), &section);
            // A hole is a gap in the data that decoding can continue past, not the end.
            if (r == OV_HOLE)
                continue;
            // Zero is the end of the stream. Other negative codes stop here too, and the caller
            // sees just a short count with FMOD_OK.
            if (r <= 0)
                break;
            // A chained stream that changes its layout ends the sound.
            vorbis_info* info = ov_info(&m_File, section);
            if (!info || info->channels != m_Spec.channels)
                break;
            float* out = dst + size_t(*got) * m_Spec.channels;
            // The library gives one array per channel, and the output wants them interleaved: in
            // stereo, frame 3 of channel 1 goes to out[7].
            for (long f = 0; f < r; ++f)
                for (int c = 0; c < m_Spec.channels; ++c)
                    out[f * m_Spec.channels + c] = pcm[c][f];
            *got += uint32_t(r);
            m_Frame += uint64_t(r);
        }
        return FMOD_OK;
    }
    FMOD_RESULT Seek(uint64_t frame) override
    {
        if (ov_pcm_seek(&m_File, ogg_int64_t(frame)) != 0)
            return FMOD_ERR_FILE_COULDNOTSEEK;
        // Moves only after the library has accepted the seek, so the length limit in Read keeps
        // matching the stream.
        m_Frame = frame;
        return FMOD_OK;
    }

private:
    ByteSource* m_Source;
    bool m_Own;
    DecoderSpec m_Spec;
    VorbisWindow m_Window;
    OggVorbis_File m_File{};
    bool m_Open = false;
    uint64_t m_Frame = 0;
};

// Needs no source: the bytes come from the pcmRead callback. With an unknown length it never ends
// by itself.
class UserDecoder : public Decoder
{
public:
    explicit UserDecoder(const DecoderSpec& spec) : m_Spec(spec), m_FrameBytes(uint32_t(BytesPerSample(spec.format) * spec.channels)) {}
    FMOD_RESULT Read(float* dst, uint32_t n, uint32_t* got) override
    {
        *got = 0;
        if (m_Spec.frames != kUnknownLength)
        {
            const uint64_t left = m_Spec.frames > m_Frame ? m_Spec.frames - m_Frame : 0;
            if (n > left)
                n = uint32_t(left);
        }
        uint8_t bytes[8192];
        const uint32_t perChunk = uint32_t(sizeof(bytes)) / m_FrameBytes;
        while (*got < n)
        {
            const uint32_t k = n - *got < perChunk ? n - *got : perChunk;
            // Cleared for each chunk, so bytes the callback leaves unwritten are zero and not
            // remains of the chunk before.
            std::memset(bytes, 0, size_t(k) * m_FrameBytes);
            // The callback doesn't say how much it wrote, so the whole chunk counts as delivered,
            // also on FMOD_ERR_NOTREADY. Other errors return at once, with got covering the
            // earlier chunks.
            const FMOD_RESULT r = m_Spec.pcmRead(m_Spec.userSound, bytes, k * m_FrameBytes);
            if (r != FMOD_OK && r != FMOD_ERR_NOTREADY)
                return r;
            // A callback that has nothing yet gives silence, so the voice keeps its time.
            ConvertToFloat(bytes, m_Spec.format, size_t(k) * m_Spec.channels, dst + size_t(*got) * m_Spec.channels);
            *got += k;
            m_Frame += k;
        }
        return FMOD_OK;
    }
    FMOD_RESULT Seek(uint64_t frame) override
    {
        // The position callback takes 32 bits, and a larger frame number would be cut by the cast.
        if (frame > 0xffffffffu)
            return FMOD_ERR_INVALID_POSITION;
        // Without this callback only the frame count moves, and pcmRead carries on from wherever
        // it is.
        if (m_Spec.pcmSetPos)
        {
            const FMOD_RESULT r = m_Spec.pcmSetPos(m_Spec.userSound, 0, unsigned(frame), FMOD_TIMEUNIT_PCM);
            if (r != FMOD_OK)
                return r;
        }
        m_Frame = frame;
        return FMOD_OK;
    }

private:
    DecoderSpec m_Spec;
    uint32_t m_FrameBytes;
    uint64_t m_Frame = 0;
};
} // namespace

// With ownSource set, the source is taken over whatever the outcome: the decoder deletes it later,
// or it is deleted here on failure. The caller must not touch it after a null return.
Decoder* CreateDecoder(const DecoderSpec& spec, ByteSource* source, bool ownSource, FMOD_RESULT* result)
{
    *result = FMOD_OK;
    switch (spec.codec)
    {
    case kCodecPCM:
    {
        if (BytesPerSample(spec.format) == 0 || !source)
            break;
        PCMDecoder* d = KitNew<PCMDecoder>(spec, source, ownSource);
        if (!d)
            break;
        // Places the source at the start of the data, which PCMDecoder::Read relies on.
        if ((*result = d->Seek(0)) != FMOD_OK)
        {
            // The decoder's destructor already deletes an owned source, so this returns directly;
            // breaking out to the code below would delete it twice.
            KitDelete(d);
            return nullptr;
        }
        return d;
    }
    case kCodecVorbis:
    {
        if (!source)
            break;
        VorbisDecoder* d = KitNew<VorbisDecoder>(source, ownSource, spec);
        if (!d)
            break;
        if ((*result = d->Open()) != FMOD_OK)
        {
            KitDelete(d);
            return nullptr;
        }
        return d;
    }
    case kCodecUser:
    {
        if (!spec.pcmRead || BytesPerSample(spec.format) == 0)
            break;
        // A user decoder never reads the source, so an owned one is released now. Both outcomes
        // return from this case and skip the deletion below.
        if (ownSource)
            KitDelete(source);
        UserDecoder* d = KitNew<UserDecoder>(spec);
        if (!d)
            *result = FMOD_ERR_MEMORY;
        return d;
    }
    }
    // Reached only by breaking out of the switch or by a codec it doesn't handle, when no decoder
    // holds the source yet.
    if (ownSource)
        KitDelete(source);
    if (*result == FMOD_OK)
        *result = FMOD_ERR_FORMAT;
    return nullptr;
}

// ---- Formats ------------------------------------------------------------------------------
namespace
{
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened before the shift, so a high top byte can't overflow a signed int.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t U64(const uint8_t* p) { return uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32; }
} // namespace

// Checks the length before each comparison, so a short head is simply unknown. Twelve bytes are
// enough for all the tests. "OggS" identifies only the container; ParseVorbis finds out whether it
// holds Vorbis.
FMOD_SOUND_TYPE DetectType(const uint8_t* head, size_t n)
{
    if (n >= 4 && std::memcmp(head, kAudioBankMagic, 4) == 0)
        return FMOD_SOUND_TYPE_BANK;
    if (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        return FMOD_SOUND_TYPE_WAV;
    if (n >= 4 && std::memcmp(head, "OggS", 4) == 0)
        return FMOD_SOUND_TYPE_OGGVORBIS;
    return FMOD_SOUND_TYPE_UNKNOWN;
}

// FMOD_ERR_FORMAT means this is not a WAV or its sample format isn't supported; FMOD_ERR_FILE_BAD
// means it is damaged or its values are out of range. out is written only on success.
FMOD_RESULT ParseWav(ByteSource& source, DecoderSpec& out)
{
    uint8_t header[12];
    if (source.Size() < 12 || source.Seek(0) != FMOD_OK || source.ReadExactly(header, 12) != FMOD_OK)
        return FMOD_ERR_FORMAT;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return FMOD_ERR_FORMAT;
    // The RIFF size is often wrong in the wild: the chunks are walked up to the real end.
    const uint64_t end = source.Size();
    uint64_t at = 12;
    bool haveFormat = false, haveData = false;
    int tag = 0, channels = 0, bits = 0;
    uint32_t rate = 0, blockAlign = 0;
    uint64_t dataOffset = 0, dataSize = 0;
    // Stops as soon as both chunks are found, in either order, so damage after them doesn't
    // matter. The first test also guarantees that body is not past end, which keeps the
    // subtraction below from wrapping.
    while (at + 8 <= end && !(haveFormat && haveData))
    {
        uint8_t chunk[8];
        if (source.Seek(at) != FMOD_OK || source.ReadExactly(chunk, 8) != FMOD_OK)
            return FMOD_ERR_FILE_BAD;
        const uint64_t size = U32(chunk + 4);
        const uint64_t body = at + 8;
        if (size > end - body)
            return FMOD_ERR_FILE_BAD; // a chunk that claims more than the file holds
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            // Has room for the 40-byte extensible form. Shorter chunks leave the rest zero, and
            // longer ones are read only this far.
            uint8_t fmt[40] = {};
            if (size < 16)
                return FMOD_ERR_FILE_BAD;
            const uint32_t take = uint32_t(size < 40 ? size : 40);
            if (source.ReadExactly(fmt, take) != FMOD_OK)
                return FMOD_ERR_FILE_BAD;
            tag = U16(fmt);
            channels = U16(fmt + 2);
            rate = U32(fmt + 4);
            blockAlign = U16(fmt + 12);
            bits = U16(fmt + 14);
            if (tag == 0xFFFE) // extensible: the sub-format's first two bytes say which
            {
                if (take < 40)
                    return FMOD_ERR_FILE_BAD;
                tag = U16(fmt + 24);
            }
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            dataOffset = body;
            dataSize = size;
            haveData = true;
        }
        // Chunks start on even offsets, and the pad byte isn't part of the size. A body at 44 with
        // 5 bytes puts the next chunk at 50.
        at = body + size + (size & 1);
    }
    if (!haveFormat || !haveData)
        return FMOD_ERR_FILE_BAD;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    if (tag == 1)
        format = bits == 8 ? FMOD_SOUND_FORMAT_PCM8 : bits == 16 ? FMOD_SOUND_FORMAT_PCM16
               : bits == 24 ? FMOD_SOUND_FORMAT_PCM24 : bits == 32 ? FMOD_SOUND_FORMAT_PCM32 : FMOD_SOUND_FORMAT_NONE;
    else if (tag == 3 && bits == 32)
        format = FMOD_SOUND_FORMAT_PCMFLOAT;
    if (format == FMOD_SOUND_FORMAT_NONE)
        return FMOD_ERR_FORMAT;
    // Requiring the exact frame size, such as 4 for 16-bit stereo, also rules out zero before the
    // division below.
    if (channels < 1 || channels > 16 || rate < 1000 || rate > 384000 ||
        blockAlign != uint32_t(channels * BytesPerSample(format)))
        return FMOD_ERR_FILE_BAD;
    out = DecoderSpec();
    out.codec = kCodecPCM;
    out.format = format;
    out.channels = channels;
    out.rate = int(rate);
    out.offset = dataOffset;
    out.size = dataSize;
    // Rounds down, so a cut last frame is dropped: 10 bytes of 4-byte frames give 2.
    out.frames = dataSize / blockAlign;
    return FMOD_OK;
}

// Opens the stream just long enough to learn its layout and length; VorbisDecoder opens it again
// to play it.
FMOD_RESULT ParseVorbis(ByteSource& source, DecoderSpec& out)
{
    uint8_t head[4];
    if (source.Size() < 4 || source.Seek(0) != FMOD_OK || source.ReadExactly(head, 4) != FMOD_OK ||
        std::memcmp(head, "OggS", 4) != 0)
        return FMOD_ERR_FORMAT;
    VorbisWindow w{&source, 0, source.Size(), 0};
    OggVorbis_File file{};
    if (ov_open_callbacks(&w, &file, nullptr, 0, kVorbisCallbacks) != 0)
        return FMOD_ERR_FILE_BAD;
    vorbis_info* info = ov_info(&file, -1);
    FMOD_RESULT result = FMOD_ERR_FILE_BAD;
    if (info && info->channels >= 1 && info->channels <= 8 && info->rate >= 1000 && info->rate <= 384000)
    {
        out = DecoderSpec();
        out.codec = kCodecVorbis;
        out.channels = info->channels;
        out.rate = int(info->rate);
        out.offset = 0;
        out.size = source.Size();
        const ogg_int64_t total = ov_pcm_total(&file, -1);
        // The total is negative when the library can't determine it. That, or zero, becomes
        // kUnknownLength, so the decoder reads until the stream ends.
        out.frames = total > 0 ? uint64_t(total) : kUnknownLength;
        result = FMOD_OK;
    }
    ov_clear(&file);
    return result;
}

// Until the magic matches, a failure means this is not a bank; after that it means a damaged one.
// A failure midway leaves the entries read so far in out, so callers must check the result first.
FMOD_RESULT ParseBank(ByteSource& source, KitVector<BankEntry>& out)
{
    out.clear();
    uint8_t header[kAudioBankHeaderSize];
    if (source.Size() < 4 || source.Seek(0) != FMOD_OK)
        return FMOD_ERR_FORMAT;
    uint32_t got = 0;
    source.Read(header, 4, &got);
    if (got < 4 || std::memcmp(header, kAudioBankMagic, 4) != 0)
        return FMOD_ERR_FORMAT;
    // Continues straight after the four bytes already read, and the entry table follows in the
    // same way without a seek.
    if (source.Size() < kAudioBankHeaderSize || source.ReadExactly(header + 4, kAudioBankHeaderSize - 4) != FMOD_OK)
        return FMOD_ERR_FILE_BAD;
    const uint32_t version = U32(header + 4);
    const uint32_t count = U32(header + 8);
    const uint64_t size = source.Size();
    // The product is taken in 64 bits so it can't wrap. Checking that the table fits in the file
    // comes before reserve, so a wrong count can't ask for needless memory.
    if (version != kAudioBankVersion || count > kAudioBankMaxEntries ||
        uint64_t(count) * kAudioBankEntrySize > size - kAudioBankHeaderSize)
        return FMOD_ERR_FILE_BAD;
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t e[kAudioBankEntrySize];
        if (source.ReadExactly(e, kAudioBankEntrySize) != FMOD_OK)
            return FMOD_ERR_FILE_BAD;
        const uint64_t offset = U64(e), bytes = U64(e + 8);
        const uint32_t codec = U32(e + 16), channels = U32(e + 20), rate = U32(e + 24), frames = U32(e + 28);
        const uint32_t loopStart = U32(e + 32), loopEnd = U32(e + 36);
        // Offsets count from the start of the file. Testing offset first keeps the subtraction
        // from wrapping.
        if (offset > size || bytes > size - offset || channels < 1 || channels > 8 || rate < 1000 || rate > 384000)
            return FMOD_ERR_FILE_BAD;
        BankEntry entry;
        entry.spec.channels = int(channels);
        entry.spec.rate = int(rate);
        entry.spec.frames = frames;
        entry.spec.offset = offset;
        entry.spec.size = bytes;
        if (codec == kAudioBankPCM16 || codec == kAudioBankFloat32)
        {
            entry.spec.codec = kCodecPCM;
            entry.spec.format = codec == kAudioBankPCM16 ? FMOD_SOUND_FORMAT_PCM16 : FMOD_SOUND_FORMAT_PCMFLOAT;
            // Raw samples must fill their range exactly: 1000 stereo PCM16 frames need 4000 bytes.
            // Vorbis has no such relation, so there only an empty range is refused.
            if (uint64_t(frames) * channels * uint64_t(BytesPerSample(entry.spec.format)) != bytes)
                return FMOD_ERR_FILE_BAD;
        }
        else if (codec == kAudioBankVorbis)
        {
            entry.spec.codec = kCodecVorbis;
            if (bytes == 0)
                return FMOD_ERR_FILE_BAD;
        }
        else
            return FMOD_ERR_FILE_BAD;
        // Both values zero means no loop is stored, and the entry keeps its defaults.
        if (loopStart || loopEnd)
        {
            // loopEnd is a frame index inside the sound: with 1000 frames, 999 is accepted and
            // 1000 is not.
            if (loopStart > loopEnd || loopEnd >= frames)
                return FMOD_ERR_FILE_BAD;
            entry.loopStart = loopStart;
            entry.loopEnd = loopEnd;
        }
        out.push_back(entry);
    }
    return FMOD_OK;
}
} // namespace audiokit

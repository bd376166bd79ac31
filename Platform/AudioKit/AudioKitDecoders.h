#pragma once
// The kit's memory, byte sources and decoders: WAV (PCM 8/16/24/32, float), Ogg Vorbis, raw
// PCM, user callbacks, and our sound bank. Every reader checks counts and sizes against the
// bytes there before it allocates. Private to Platform/AudioKit, its tests and tools.
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"

namespace audiokit
{
// ---- Memory: every allocation of the kit goes through the installed hooks -----------------
void* KitAlloc(size_t size, FMOD_MEMORY_TYPE type, const char* source);
void* KitRealloc(void* p, size_t size, FMOD_MEMORY_TYPE type, const char* source);
void KitFree(void* p, FMOD_MEMORY_TYPE type, const char* source);
/// Null hooks restore the C library's. Only while no system exists.
void SetMemoryHooks(FMOD_MEMORY_ALLOCCALLBACK alloc, FMOD_MEMORY_REALLOCCALLBACK realloc, FMOD_MEMORY_FREECALLBACK free,
                    FMOD_MEMORY_TYPE types);

template <class T>
struct KitAllocator
{
    typedef T value_type;
    KitAllocator() = default;
    template <class U>
    KitAllocator(const KitAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        void* p = n <= std::numeric_limits<size_t>::max() / sizeof(T) ? KitAlloc(n * sizeof(T), FMOD_MEMORY_NORMAL, "KitAllocator")
                                                                     : nullptr;
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { KitFree(p, FMOD_MEMORY_NORMAL, "KitAllocator"); }
    template <class U>
    bool operator==(const KitAllocator<U>&) const
    {
        return true;
    }
    template <class U>
    bool operator!=(const KitAllocator<U>&) const
    {
        return false;
    }
};
template <class T>
using KitVector = std::vector<T, KitAllocator<T>>;

template <class T, class... A>
T* KitNew(A&&... args)
{
    void* p = KitAlloc(sizeof(T), FMOD_MEMORY_NORMAL, "KitNew");
    return p ? new (p) T(static_cast<A&&>(args)...) : nullptr;
}
template <class T>
void KitDelete(T* p)
{
    if (p)
    {
        p->~T();
        KitFree(p, FMOD_MEMORY_NORMAL, "KitDelete");
    }
}

/// Bytes owned through the hooks under one memory type.
struct ByteBlock
{
    uint8_t* data = nullptr;
    size_t size = 0;
    FMOD_MEMORY_TYPE type = FMOD_MEMORY_SAMPLEDATA;
    ByteBlock() = default;
    ByteBlock(const ByteBlock&) = delete;
    ByteBlock& operator=(const ByteBlock&) = delete;
    ~ByteBlock() { Reset(); }
    bool Allocate(size_t n, FMOD_MEMORY_TYPE t);
    void Reset();
};

// ---- Byte sources -------------------------------------------------------------------------
struct FileHooks
{
    FMOD_FILE_OPENCALLBACK open = nullptr;
    FMOD_FILE_CLOSECALLBACK close = nullptr;
    FMOD_FILE_READCALLBACK read = nullptr;
    FMOD_FILE_SEEKCALLBACK seek = nullptr;
};
/// The C library's files, for a system without hooks of its own.
FileHooks DefaultFileHooks();

/// A window of bytes: positions are relative to its start, and nothing outside it is read.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    uint64_t Size() const { return m_Size; }
    uint64_t Tell() const { return m_Pos; }
    /// Up to n bytes; got is less at the end of the window (22 when nothing is left).
    virtual FMOD_RESULT Read(void* dst, uint32_t n, uint32_t* got) = 0;
    /// Within the window (20 past its end); the next read starts there.
    FMOD_RESULT Seek(uint64_t pos)
    {
        if (pos > m_Size)
            return FMOD_ERR_FILE_COULDNOTSEEK;
        m_Pos = pos;
        return FMOD_OK;
    }
    /// Exactly n bytes or 19.
    FMOD_RESULT ReadExactly(void* dst, uint32_t n);

protected:
    uint64_t m_Size = 0;
    uint64_t m_Pos = 0;
};

class MemorySource : public ByteSource
{
public:
    MemorySource(const uint8_t* data, uint64_t size) : m_Data(data) { m_Size = size; }
    FMOD_RESULT Read(void* dst, uint32_t n, uint32_t* got) override;

private:
    const uint8_t* m_Data;
};

class FileSource : public ByteSource
{
public:
    ~FileSource() override;
    /// Opens name through hooks; the window is [offset, offset + length) of the file, length 0
    /// meaning to its end. 19 when the window lies outside the file.
    FMOD_RESULT Open(const FileHooks& hooks, const char* name, uint64_t offset, uint64_t length);
    FMOD_RESULT Read(void* dst, uint32_t n, uint32_t* got) override;

private:
    FileHooks m_Hooks;
    void* m_Handle = nullptr;
    void* m_UserData = nullptr;
    uint64_t m_Base = 0;
    uint64_t m_FilePos = ~uint64_t(0);
};

// ---- Decoders -----------------------------------------------------------------------------
constexpr uint64_t kUnknownLength = ~uint64_t(0);

enum Codec : int
{
    kCodecPCM,    ///< interleaved samples of spec.format
    kCodecVorbis, ///< Ogg Vorbis
    kCodecUser,   ///< the sound's read callback
};

/// What a decoder is made from: a codec over a byte window of the sound's data.
struct DecoderSpec
{
    Codec codec = kCodecPCM;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
    int channels = 1;
    int rate = 48000;
    uint64_t frames = 0;     ///< kUnknownLength when open-ended
    uint64_t offset = 0;     ///< of the codec's bytes within the sound's data
    uint64_t size = 0;       ///< bytes
    FMOD_SOUND_PCMREADCALLBACK pcmRead = nullptr;
    FMOD_SOUND_PCMSETPOSCALLBACK pcmSetPos = nullptr;
    FMOD::Sound* userSound = nullptr;
};

class Decoder
{
public:
    virtual ~Decoder() = default;
    /// Up to n frames of interleaved floats; fewer (got) at the end. 0 also at the end.
    virtual FMOD_RESULT Read(float* dst, uint32_t n, uint32_t* got) = 0;
    virtual FMOD_RESULT Seek(uint64_t frame) = 0;
};

/// A decoder over source (owned when ownSource) for spec; null with result when refused.
Decoder* CreateDecoder(const DecoderSpec& spec, ByteSource* source, bool ownSource, FMOD_RESULT* result);

int BytesPerSample(FMOD_SOUND_FORMAT format);
void ConvertToFloat(const uint8_t* src, FMOD_SOUND_FORMAT format, size_t samples, float* dst);

// ---- Formats ------------------------------------------------------------------------------
/// A WAV file's sound: its fmt and data chunks, checked. 25 without "RIFF....WAVE", 19 for a
/// chunk that does not fit or a format it cannot carry.
FMOD_RESULT ParseWav(ByteSource& source, DecoderSpec& out);
/// An Ogg Vorbis stream: channels, rate and length. 25 without "OggS", 19 when it does not open.
FMOD_RESULT ParseVorbis(ByteSource& source, DecoderSpec& out);

struct BankEntry
{
    DecoderSpec spec;
    uint32_t loopStart = 0, loopEnd = 0; ///< inclusive; both 0 for the whole sound
};
/// Our sound bank: 25 without the magic, 19 for a table that lies about the bytes.
FMOD_RESULT ParseBank(ByteSource& source, KitVector<BankEntry>& out);

/// Which of our formats the first bytes are (bank, WAV, Ogg), or unknown.
FMOD_SOUND_TYPE DetectType(const uint8_t* head, size_t n);
} // namespace audiokit

#pragma once
// The codec interfaces shared by the archive reader and writer and the shader loader, and
// the factories keyed by compression kind. Codec objects hold no state: one per kind can be
// reused by any number of callers; stream state lives in what the caller holds.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabels.h"

/// The compression kinds of archive directories and blocks (the low six flag bits).
enum CompressionKind : uint32_t
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3,
    kCompressionKindCount = 4,
};

/// In/out lengths: on entry the bytes available, on return the bytes consumed or produced.
class ICompressor
{
public:
    virtual ~ICompressor() {}
    virtual CompressionKind GetKind() const = 0;
    /// Worst-case output size for a source of the given length; 0 when it is too long.
    virtual size_t GetMaxCompressedSize(size_t sourceLength) const = 0;
    virtual bool Compress(const void* source, size_t sourceLength, void* destination, size_t* destinationLength,
                          int level) const = 0;
    virtual bool CreateStream(void** state, int level) const = 0;
    virtual void DestroyStream(void* state) const = 0;
    virtual bool CompressStream(void* state, const void* input, size_t* inputLength, void* output,
                                size_t* outputLength, bool finish) const = 0;
};

class IDecompressor
{
public:
    virtual ~IDecompressor() {}
    virtual CompressionKind GetKind() const = 0;
    virtual bool Decompress(const void* source, size_t* sourceLength, void* destination,
                            size_t* destinationLength) const = 0;
    /// Makes a new state when *state is null, else resets the one given, for a stream
    /// that decodes into outputSize bytes in all (which bounds the decoder's window).
    virtual bool CreateStream(void** state, uint64_t outputSize) const = 0;
    virtual void DestroyStream(void* state) const = 0;
    virtual bool DecompressStream(void* state, const void* input, size_t* inputLength, void* output,
                                  size_t* outputLength, bool finish) const = 0;
};

/// A new compressor allocated under label (free it with ORVEX_DELETE and the same label);
/// null for kinds this system cannot write.
ICompressor* CreateCompressor(uint32_t kind, MemLabelIdentifier label);
/// A new decompressor under label; null for kinds without a decoder.
IDecompressor* CreateDecompressor(uint32_t kind, MemLabelIdentifier label);

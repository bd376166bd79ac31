#pragma once
// LZMA decoding over the LZMA SDK decoder. Data layout: 5 property bytes, then the raw
// stream (no size field). Decoder memory comes from the engine allocator under kMemFile.
#include "Runtime/Files/Compression/Compression.h"

class LzmaDecompressor : public IDecompressor
{
public:
    /// Stream decoders never get a dictionary larger than this, nor larger than the
    /// stream's output (but at least kMinStreamDictionarySize), whatever the properties
    /// claim: the properties come from downloaded data.
    static constexpr uint32_t kMaxStreamDictionarySize = 64u * 1024 * 1024;
    static constexpr uint32_t kMinStreamDictionarySize = 4096;
    /// No LZMA stream decodes into more bytes than this many times its own length: the
    /// cheapest symbol, a repeated match of 273 bytes, costs 14 range-coder decisions of at
    /// least 0.022 bits each, about 7,000 bytes per byte.
    static constexpr uint64_t kMaxExpansion = 8192;

    CompressionKind GetKind() const override { return kCompressionLzma; }
    bool Decompress(const void* source, size_t* sourceLength, void* destination,
                    size_t* destinationLength) const override;
    bool CreateStream(void** state, uint64_t outputSize) const override;
    void DestroyStream(void* state) const override;
    bool DecompressStream(void* state, const void* input, size_t* inputLength, void* output, size_t* outputLength,
                          bool finish) const override;
};

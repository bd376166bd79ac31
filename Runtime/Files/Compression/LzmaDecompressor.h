#pragma once
// LZMA decoding over the LZMA SDK decoder. Data layout: 5 property bytes, then the raw
// stream (no size field). Decoder memory comes from the engine allocator under kMemFile.
#include "Runtime/Files/Compression/Compression.h"

class LzmaDecompressor : public IDecompressor
{
public:
    /// Stream decoders never get a dictionary larger than this, whatever the properties
    /// claim: the properties come from downloaded data.
    static constexpr uint32_t kMaxStreamDictionarySize = 64u * 1024 * 1024;

    CompressionKind GetKind() const override { return kCompressionLzma; }
    bool Decompress(const void* source, size_t* sourceLength, void* destination,
                    size_t* destinationLength) const override;
    bool CreateStream(void** state) const override;
    void DestroyStream(void* state) const override;
    bool DecompressStream(void* state, const void* input, size_t* inputLength, void* output, size_t* outputLength,
                          bool finish) const override;
};

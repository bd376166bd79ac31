#pragma once
// LZ4 block compression and decompression. Kind 3 (high-compression) data decodes with the
// same block decoder as kind 2. No stream operations.
#include "Runtime/Files/Compression/Compression.h"

class Lz4Compressor : public ICompressor
{
public:
    CompressionKind GetKind() const override { return kCompressionLz4; }
    size_t GetMaxCompressedSize(size_t sourceLength) const override;
    /// The level is ignored; false when the output does not fit the destination.
    bool Compress(const void* source, size_t sourceLength, void* destination, size_t* destinationLength,
                  int level) const override;
    bool CreateStream(void** state, int level) const override { return false; }
    void DestroyStream(void* state) const override {}
    bool CompressStream(void* state, const void* input, size_t* inputLength, void* output, size_t* outputLength,
                        bool finish) const override
    {
        return false;
    }
};

class Lz4Decompressor : public IDecompressor
{
public:
    CompressionKind GetKind() const override { return kCompressionLz4; }
    /// The source length is left as given: a block is always consumed whole.
    bool Decompress(const void* source, size_t* sourceLength, void* destination,
                    size_t* destinationLength) const override;
    bool CreateStream(void** state, uint64_t outputSize) const override { return false; }
    void DestroyStream(void* state) const override {}
    bool DecompressStream(void* state, const void* input, size_t* inputLength, void* output, size_t* outputLength,
                          bool finish) const override
    {
        return false;
    }
};

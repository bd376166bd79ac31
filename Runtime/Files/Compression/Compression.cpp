/*
 * Turns a compression kind into a newly allocated codec object, which the caller owns; kinds
 * without a codec here give null.
 */
#include "Runtime/Files/Compression/Compression.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/Compression/Lz4Codec.h"
#include "Runtime/Files/Compression/LzmaDecompressor.h"

ICompressor* CreateCompressor(uint32_t kind, MemLabelIdentifier label)
{
    if (kind == kCompressionLz4)
        return ORVEX_NEW(Lz4Compressor, label)();
    return nullptr;
}

IDecompressor* CreateDecompressor(uint32_t kind, MemLabelIdentifier label)
{
    switch (kind)
    {
        case kCompressionLzma: return ORVEX_NEW(LzmaDecompressor, label)();
        case kCompressionLz4:
        // High-compression LZ4 differs only in the encoder's search, so both kinds share one
        // decoder.
        case kCompressionLz4HC: return ORVEX_NEW(Lz4Decompressor, label)();
        default: return nullptr;
    }
}

/*
 * Wraps the LZ4 block calls: size_t lengths are range-checked before they are narrowed to int, and
 * LZ4's signed results become a bool plus a length.
 */
#include "Runtime/Files/Compression/Lz4Codec.h"

#include <lz4.h>

namespace
{
constexpr size_t kLz4MaxInput = 0x7E000000; // LZ4_MAX_INPUT_SIZE
constexpr size_t kLz4MaxLength = 0x7FFFFFFE;
}

size_t Lz4Compressor::GetMaxCompressedSize(size_t sourceLength) const
{
    if (sourceLength > kLz4MaxInput)
        return 0;
    // Worst case for incompressible data: 1000 bytes give 1000 + 3 + 16 = 1019.
    return sourceLength + sourceLength / 255 + 16;
}

bool Lz4Compressor::Compress(const void* source, size_t sourceLength, void* destination, size_t* destinationLength,
                             int level) const
{
    if (sourceLength >= 0x7FFFFFFF || *destinationLength >= 0x7FFFFFFF)
        return false;
    // LZ4_compress_default keeps its hash table on the stack: no allocation here.
    int written = LZ4_compress_default(static_cast<const char*>(source), static_cast<char*>(destination),
                                       int(sourceLength), int(*destinationLength));
    // LZ4 returns 0 when the output does not fit; *destinationLength then still holds the caller's
    // capacity.
    if (written <= 0)
        return false;
    *destinationLength = size_t(written);
    return true;
}

bool Lz4Decompressor::Decompress(const void* source, size_t* sourceLength, void* destination,
                                 size_t* destinationLength) const
{
    if (*sourceLength > kLz4MaxLength || *destinationLength > kLz4MaxLength)
        return false;
    // A malformed block gives a negative result; that and an empty output both end as length 0 and
    // false.
    int produced = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
                                       int(*sourceLength), int(*destinationLength));
    *destinationLength = produced > 0 ? size_t(produced) : 0;
    return produced > 0;
}

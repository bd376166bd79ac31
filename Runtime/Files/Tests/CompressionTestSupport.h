#pragma once
// Test data makers for the codec and archive tests: patterned bytes, noise, and LZMA and
// LZ4 encodings laid out as archive blocks hold them.
#include <lz4.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Files/Tests/ArchiveTestSupport.h"

extern "C" {
#include <lzma/LzmaEnc.h>
}

namespace codectest
{
typedef std::vector<uint8_t> Bytes;

/// Compressible text-like bytes that still vary.
inline Bytes Patterned(size_t size, uint32_t seed = 1)
{
    Bytes out(size);
    uint32_t x = seed;
    for (size_t i = 0; i < size; ++i)
    {
        if (i % 64 == 0)
            x = x * 1664525u + 1013904223u;
        out[i] = uint8_t("orvex archive block "[(i + (x >> 28)) % 20] + (i % 4096 == 0 ? x >> 24 : 0));
    }
    return out;
}

inline Bytes Noise(size_t size, uint32_t seed = 7)
{
    Bytes out(size);
    uint32_t x = seed;
    for (size_t i = 0; i < size; ++i)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = uint8_t(x);
    }
    return out;
}

inline void* EncAlloc(void*, size_t size) { return std::malloc(size); }
inline void EncFree(void*, void* p) { std::free(p); }

/// 5 property bytes followed by the raw LZMA stream, as an archive block holds it.
inline Bytes LzmaEncode(const Bytes& source, bool endMark = false, uint32_t dictionary = 1 << 16)
{
    static ISzAlloc alloc = {EncAlloc, EncFree};
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.dictSize = dictionary;
    props.level = 5;
    props.numThreads = 1;
    props.writeEndMark = endMark ? 1 : 0;
    Bytes out(source.size() + source.size() / 2 + 1024);
    SizeT destLength = out.size() - 5;
    SizeT propsSize = 5;
    SRes r = ::LzmaEncode(out.data() + 5, &destLength, source.data(), source.size(), &props, out.data(),
                          &propsSize, endMark ? 1 : 0, nullptr, &alloc, &alloc);
    if (r != SZ_OK || propsSize != 5)
        return Bytes();
    out.resize(destLength + 5);
    return out;
}

inline Bytes Lz4Encode(const Bytes& source)
{
    Bytes out(LZ4_compressBound(int(source.size())));
    int n = LZ4_compress_default(reinterpret_cast<const char*>(source.data()), reinterpret_cast<char*>(out.data()),
                                 int(source.size()), int(out.size()));
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

/// A legacy "OrvexWeb" download: one LZMA stream that opens with the node list.
inline Bytes MakeLegacyWeb(const std::vector<std::pair<std::string, Bytes>>& nodes, Bytes* stream)
{
    archivetest::ByteWriter list;
    list.U32(uint32_t(nodes.size()));
    uint32_t listSize = 4;
    for (const auto& node : nodes)
        listSize += uint32_t(node.first.size()) + 1 + 8;
    uint32_t offset = listSize;
    for (const auto& node : nodes)
    {
        list.Str(node.first).U32(offset).U32(uint32_t(node.second.size()));
        offset += uint32_t(node.second.size());
    }
    for (const auto& node : nodes)
        list.Raw(node.second);
    *stream = list.bytes;
    Bytes packed = LzmaEncode(list.bytes);
    // 5 property bytes, the 8-byte little-endian size of the old LZMA file header, the raw stream.
    Bytes lzma(packed.begin(), packed.begin() + 5);
    for (int i = 0; i < 8; ++i)
        lzma.push_back(uint8_t(uint64_t(list.Size()) >> (8 * i)));
    lzma.insert(lzma.end(), packed.begin() + 5, packed.end());

    archivetest::ByteWriter w;
    w.Str("OrvexWeb").U32(3).Str("5.x.x").Str("5.3.2f1");
    const uint32_t headerSize = uint32_t(w.Size()) + 8 * 4;
    const uint32_t total = headerSize + uint32_t(lzma.size());
    w.U32(0).U32(headerSize).U32(1).U32(1).U32(uint32_t(lzma.size())).U32(uint32_t(list.Size())).U32(total).U32(0);
    w.Raw(lzma);
    return w.bytes;
}
} // namespace codectest

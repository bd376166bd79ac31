#pragma once
// Stored forms of script fields for the serializer's tests: expected byte streams built by
// hand, streams captured from the writer, and managed arrays of given values.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"

namespace sertest
{
/// Expected streams, built the way the stored form reads.
struct Bytes
{
    std::vector<uint8_t> b;
    Bytes& Raw(const void* p, size_t n)
    {
        b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        return *this;
    }
    Bytes& U8(uint8_t v) { return Raw(&v, 1); }
    Bytes& U16(uint16_t v) { return Raw(&v, 2); }
    Bytes& I32(int32_t v) { return Raw(&v, 4); }
    Bytes& I64(int64_t v) { return Raw(&v, 8); }
    Bytes& F(float v) { return Raw(&v, 4); }
    Bytes& Align()
    {
        while (b.size() % 4)
            b.push_back(0);
        return *this;
    }
    Bytes& Str(const char* s)
    {
        I32(int32_t(std::strlen(s)));
        Raw(s, std::strlen(s));
        return Align();
    }
    Bytes& Ref(int32_t id) { return I32(id).I64(0); }
    Bytes& Append(const std::vector<uint8_t>& more) { return Raw(more.data(), more.size()); }
};

inline std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char buf[4];
    for (uint8_t v : bytes)
    {
        std::snprintf(buf, sizeof buf, "%s%02X", out.empty() ? "" : " ", v);
        out += buf;
    }
    return out;
}

template <class F> std::vector<uint8_t> Capture(F write)
{
    dynamic_array<uint8_t> out;
    MemoryCacheWriter sink(out);
    StreamedBinaryWriter writer;
    writer.GetCachedWriter().Attach(&sink);
    write(writer);
    writer.GetCachedWriter().Finish();
    return std::vector<uint8_t>(out.begin(), out.end());
}

inline std::vector<uint8_t> Write(QuarnObject* obj, SerializationCommandCacheSlot* cache = nullptr)
{
    return Capture([&](StreamedBinaryWriter& w)
                   { TransferScriptingObject(w, obj, quarn_object_class(obj), cache); });
}

/// Reads the fields of obj from bytes; true when the reader stayed within the data.
inline bool Read(QuarnObject* obj, const std::vector<uint8_t>& bytes, SerializationCommandCacheSlot* cache = nullptr,
                 uint32_t flags = 0)
{
    // The object's bytes inside a longer file, as an object is read from one.
    std::vector<uint8_t> file(bytes);
    file.resize(bytes.size() + 64, 0xCD);
    MemoryCacheReader source(file.data(), file.size());
    StreamedBinaryReader reader(flags);
    reader.GetCachedReader().Attach(&source, 0, bytes.size());
    TransferScriptingObject(reader, obj, quarn_object_class(obj), cache);
    const bool ok = !reader.GetCachedReader().HasFailed();
    reader.GetCachedReader().Detach();
    return ok;
}

template <class T> QuarnArray* ArrayOf(QuarnClass* element, std::initializer_list<T> values)
{
    QuarnArray* a = quarn_array_new(element, int32_t(values.size()));
    int32_t i = 0;
    for (const T& v : values)
        a->Data<T>()[i++] = v;
    return a;
}

inline size_t CountContaining(const ScriptingLogCapture& log, const char* text)
{
    size_t n = 0;
    for (const CapturedLogEntry& e : log.Get())
        n += e.message.find(text) != std::string::npos;
    return n;
}

} // namespace sertest

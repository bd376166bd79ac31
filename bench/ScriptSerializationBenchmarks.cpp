// Writing script fields through the compiled command lists against a writer written by hand.
//   BM_ScriptFieldsWrite: 1000 managed script objects, each with 20 mixed fields (ints,
//     floats, bools, a byte, a short, a long, two strings, two Vector3s) and a 1000-int
//     array, written with the StreamedBinaryWriter's cached command list.
//   BM_ScriptFieldsWrite_Reference: the same bytes from native structs of the same values,
//     written field by field with the same cached writer.
//   BM_ScriptFieldsRead: the stream of BM_ScriptFieldsWrite read back into the same 1000
//     objects with the StreamedBinaryReader's cached command list (arrays of unchanged
//     length are reused, strings are new managed strings).
//   BM_ScriptFieldsRead_Reference: the same bytes read field by field by hand into the
//     native structs, with the same cached reader, each string into a new UTF-16 string.
// All print a checksum of what they wrote or read, so a faster run is also a right one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Serialization/SerializationCommandCache.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"

namespace
{
const int kObjects = 1000;
const int kArrayLength = 1000;

struct Vec3
{
    float x, y, z;
};

struct EngineObject : QuarnObject
{
    int32_t instanceID;
    int32_t padding;
    void* cachedPtr;
};

struct Mixed : EngineObject
{
    int32_t i0, i1, i2, i3, i4, i5;
    float f0, f1, f2, f3, f4;
    bool b0, b1;
    uint8_t u8;
    int16_t s16;
    int64_t i64;
    QuarnString* name;
    QuarnString* tag;
    Vec3 position;
    Vec3 velocity;
    QuarnArray* samples;
};

/// The native twin of one object, for the reference writer.
struct NativeMixed
{
    int32_t i[6];
    float f[5];
    bool b0, b1;
    uint8_t u8;
    int16_t s16;
    int64_t i64;
    std::string name;
    std::string tag;
    // What the reader makes of name and tag: a fresh UTF-16 string for each read, as a script
    // object's string field must get (its strings are immutable objects).
    std::u16string readName;
    std::u16string readTag;
    Vec3 position;
    Vec3 velocity;
    std::vector<int32_t> samples;
};

struct World
{
    QuarnClass* mixed = nullptr;
    std::vector<QuarnObject*> objects;
    std::vector<NativeMixed> natives;
    uint32_t objectsHandle = 0;
    SerializationCommandCacheSlot cache{nullptr};
};

World& GetWorld()
{
    static World* s_World = [] {
        auto* w = new World;
        quarn_init("Quarn Root Domain");
        const QuarnCorlib& core = quarn_corlib();
        QuarnImage* engine = quarn_assembly_image(quarn_register_assembly("OrvexEngine.dll"));
        QuarnImage* scripts = quarn_assembly_image(quarn_register_assembly("Assembly-Bench.dll"));
        QuarnClass* object = QuarnDeclareClass<EngineObject>(engine, "OrvexEngine", "Object");
        QuarnClass* behaviour = QuarnDeclareClassRaw(engine, "OrvexEngine", "MonoBehaviour", nullptr,
                                                     kQuarnShapeReference, sizeof(EngineObject))
                                    .Parent(object);
        QuarnDeclareValueType<Vec3>(engine, "OrvexEngine", "Vector3");
        w->mixed = QuarnDeclareClass<Mixed>(scripts, "Bench", "Mixed")
                       .Parent(behaviour)
                       .Field("i0", &Mixed::i0)
                       .Field("f0", &Mixed::f0)
                       .Field("b0", &Mixed::b0)
                       .Field("i1", &Mixed::i1)
                       .Field("name", &Mixed::name)
                       .Field("f1", &Mixed::f1)
                       .Field("u8", &Mixed::u8)
                       .Field("i2", &Mixed::i2)
                       .Field("position", &Mixed::position)
                       .Field("f2", &Mixed::f2)
                       .Field("s16", &Mixed::s16)
                       .Field("i3", &Mixed::i3)
                       .Field("i64", &Mixed::i64)
                       .Field("tag", &Mixed::tag)
                       .Field("f3", &Mixed::f3)
                       .Field("b1", &Mixed::b1)
                       .Field("i4", &Mixed::i4)
                       .Field("velocity", &Mixed::velocity)
                       .Field("f4", &Mixed::f4)
                       .Field("i5", &Mixed::i5)
                       .Field("samples", QUARN_OFFSETOF(Mixed, samples),
                              QuarnTypeRefOfClass(quarn_array_class(core.int32Class, 1)));
        SetScriptingAssemblyImages({engine, scripts});

        // The objects stay reachable through one handle on a managed array of them.
        QuarnArray* all = quarn_array_new(core.objectClass, kObjects);
        w->objectsHandle = quarn_gc_handle_new(all, true);
        for (int k = 0; k < kObjects; ++k)
        {
            auto* m = static_cast<Mixed*>(quarn_object_new(w->mixed));
            all->Data<QuarnObject*>()[k] = m;
            NativeMixed n;
            for (int j = 0; j < 6; ++j)
                n.i[j] = k * 7 + j;
            for (int j = 0; j < 5; ++j)
                n.f[j] = float(k) * 0.5f + float(j);
            n.b0 = k & 1;
            n.b1 = !(k & 2);
            n.u8 = uint8_t(k);
            n.s16 = int16_t(-k);
            n.i64 = int64_t(k) << 33;
            n.name = "object " + std::to_string(k);
            n.tag = k % 3 ? "enemy" : "";
            n.position = {float(k), 1, 2};
            n.velocity = {0, float(-k), 3};
            n.samples.resize(kArrayLength);
            for (int j = 0; j < kArrayLength; ++j)
                n.samples[j] = k ^ j;

            m->i0 = n.i[0], m->i1 = n.i[1], m->i2 = n.i[2], m->i3 = n.i[3], m->i4 = n.i[4], m->i5 = n.i[5];
            m->f0 = n.f[0], m->f1 = n.f[1], m->f2 = n.f[2], m->f3 = n.f[3], m->f4 = n.f[4];
            m->b0 = n.b0, m->b1 = n.b1, m->u8 = n.u8, m->s16 = n.s16, m->i64 = n.i64;
            m->name = quarn_string_new(n.name.c_str());
            m->tag = quarn_string_new(n.tag.c_str());
            m->position = n.position;
            m->velocity = n.velocity;
            m->samples = quarn_array_new(core.int32Class, kArrayLength);
            std::memcpy(m->samples->GetData(), n.samples.data(), kArrayLength * sizeof(int32_t));
            w->objects.push_back(m);
            w->natives.push_back(std::move(n));
        }
        return w;
    }();
    return *s_World;
}

// The hand-written writer: the stored form of the script class, field by field.
void WriteString(CachedWriter& out, const std::string& s)
{
    out.Write(uint32_t(s.size()));
    out.Write(s.data(), s.size());
    out.Align();
}
void WriteNative(CachedWriter& out, const NativeMixed& n)
{
    out.Write(n.i[0]);
    out.Write(n.f[0]);
    out.Write(uint8_t(n.b0));
    out.Align();
    out.Write(n.i[1]);
    WriteString(out, n.name);
    out.Write(n.f[1]);
    out.Write(n.u8);
    out.Align();
    out.Write(n.i[2]);
    out.Write(n.position);
    out.Write(n.f[2]);
    out.Write(n.s16);
    out.Align();
    out.Write(n.i[3]);
    out.Write(n.i64);
    WriteString(out, n.tag);
    out.Write(n.f[3]);
    out.Write(uint8_t(n.b1));
    out.Align();
    out.Write(n.i[4]);
    out.Write(n.velocity);
    out.Write(n.f[4]);
    out.Write(n.i[5]);
    out.Write(uint32_t(n.samples.size()));
    out.Write(n.samples.data(), n.samples.size() * sizeof(int32_t));
}

uint64_t Checksum(const dynamic_array<uint8_t>& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < bytes.size(); i += 61)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h ^ bytes.size();
}

template <class WriteAll>
void Run(benchmark::State& state, WriteAll writeAll)
{
    dynamic_array<uint8_t> bytes;
    for (auto _ : state)
    {
        bytes.clear();
        MemoryCacheWriter sink(bytes);
        StreamedBinaryWriter writer;
        writer.GetCachedWriter().Attach(&sink);
        writeAll(writer);
        writer.GetCachedWriter().Finish();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(bytes.size());
    state.counters["checksum"] = double(Checksum(bytes) & 0xFFFFFFFFu);
}

void BM_ScriptFieldsWrite(benchmark::State& state)
{
    World& w = GetWorld();
    Run(state, [&](StreamedBinaryWriter& writer) {
        for (QuarnObject* obj : w.objects)
            TransferScriptingObject(writer, obj, w.mixed, &w.cache);
    });
}
BENCHMARK(BM_ScriptFieldsWrite)->Unit(benchmark::kMicrosecond);

void BM_ScriptFieldsWrite_Reference(benchmark::State& state)
{
    World& w = GetWorld();
    Run(state, [&](StreamedBinaryWriter& writer) {
        for (const NativeMixed& n : w.natives)
            WriteNative(writer.GetCachedWriter(), n);
    });
}
// reference: the same bytes from native structs, field by field
BENCHMARK(BM_ScriptFieldsWrite_Reference)->Unit(benchmark::kMicrosecond);

// ---- Reading --------------------------------------------------------------------------

/// The stream of all objects, written once.
const dynamic_array<uint8_t>& Stream()
{
    static dynamic_array<uint8_t>* s_Bytes = [] {
        auto* bytes = new dynamic_array<uint8_t>;
        MemoryCacheWriter sink(*bytes);
        StreamedBinaryWriter writer;
        writer.GetCachedWriter().Attach(&sink);
        for (const NativeMixed& n : GetWorld().natives)
            WriteNative(writer.GetCachedWriter(), n);
        writer.GetCachedWriter().Finish();
        return bytes;
    }();
    return *s_Bytes;
}

// The hand-written reader of the same form.
void ReadString(CachedReader& in, std::u16string& s)
{
    uint32_t length = 0;
    in.Read(length);
    if (!in.CheckReadable(length))
        length = 0;
    char bytes[64];
    const char* utf8 = bytes;
    std::string longer;
    if (length > sizeof(bytes))
    {
        longer.resize(length);
        utf8 = longer.data();
    }
    if (length)
        in.Read(const_cast<char*>(utf8), length);
    in.Align();
    // The samples are ASCII: one unit a byte, widened into a new string that replaces the old.
    std::u16string fresh(length, u'\0');
    for (uint32_t k = 0; k < length; ++k)
        fresh[k] = char16_t(uint8_t(utf8[k]));
    s = std::move(fresh);
}
template <class T> void ReadSmall(CachedReader& in, T& value)
{
    in.Read(value);
    in.Align();
}
void ReadNative(CachedReader& in, NativeMixed& n)
{
    in.Read(n.i[0]);
    in.Read(n.f[0]);
    ReadSmall(in, n.b0);
    in.Read(n.i[1]);
    ReadString(in, n.readName);
    in.Read(n.f[1]);
    ReadSmall(in, n.u8);
    in.Read(n.i[2]);
    in.Read(n.position);
    in.Read(n.f[2]);
    ReadSmall(in, n.s16);
    in.Read(n.i[3]);
    in.Read(n.i64);
    ReadString(in, n.readTag);
    in.Read(n.f[3]);
    ReadSmall(in, n.b1);
    in.Read(n.i[4]);
    in.Read(n.velocity);
    in.Read(n.f[4]);
    in.Read(n.i[5]);
    uint32_t count = 0;
    in.Read(count);
    if (!in.CheckReadable(size_t(count) * sizeof(int32_t)))
        count = 0;
    n.samples.resize(count);
    if (count)
        in.Read(n.samples.data(), count * sizeof(int32_t));
}

template <class ReadAll, class Sum>
void RunRead(benchmark::State& state, ReadAll readAll, Sum sum)
{
    const dynamic_array<uint8_t>& bytes = Stream();
    for (auto _ : state)
    {
        MemoryCacheReader source(bytes);
        StreamedBinaryReader reader;
        reader.GetCachedReader().Attach(&source, 0, bytes.size());
        readAll(reader);
        if (reader.GetCachedReader().HasFailed())
            state.SkipWithError("the stream did not read back whole");
        reader.GetCachedReader().Detach();
    }
    state.counters["bytes"] = double(bytes.size());
    state.counters["checksum"] = double(sum() & 0xFFFFFFFFu);
}

void BM_ScriptFieldsRead(benchmark::State& state)
{
    World& w = GetWorld();
    RunRead(
        state,
        [&](StreamedBinaryReader& reader) {
            for (QuarnObject* obj : w.objects)
                TransferScriptingObject(reader, obj, w.mixed, &w.cache);
        },
        [&] {
            uint64_t h = 0;
            for (QuarnObject* obj : w.objects)
            {
                const auto* m = static_cast<const Mixed*>(obj);
                h = h * 31 + uint64_t(m->i5) + uint64_t(m->samples->Data<int32_t>()[kArrayLength - 1]) +
                    uint64_t(m->name->length);
            }
            return h;
        });
}
// target: <= 1.5x
BENCHMARK(BM_ScriptFieldsRead)->Unit(benchmark::kMicrosecond);

void BM_ScriptFieldsRead_Reference(benchmark::State& state)
{
    World& w = GetWorld();
    RunRead(
        state,
        [&](StreamedBinaryReader& reader) {
            for (NativeMixed& n : w.natives)
                ReadNative(reader.GetCachedReader(), n);
        },
        [&] {
            uint64_t h = 0;
            for (const NativeMixed& n : w.natives)
                h = h * 31 + uint64_t(n.i[5]) + uint64_t(n.samples[kArrayLength - 1]) + uint64_t(n.readName.size());
            return h;
        });
}
// reference: the same bytes read by hand into native structs, each string a new UTF-16 string
BENCHMARK(BM_ScriptFieldsRead_Reference)->Unit(benchmark::kMicrosecond);
} // namespace

// Reading a stored clip of 100 float and 30 position curves of 60 keys each with the streamed
// reader, beside a hand-written reader of the same bytes into plain vectors of keys.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"

namespace
{
// Both benchmarks parse bytes built from these counts, so changing one changes the workload of
// both: 100 * 60 float keys and 30 * 60 vector keys.
constexpr int kFloatCurves = 100;
constexpr int kPositionCurves = 30;
constexpr int kKeys = 60;

// Each call produces a separate clip, so the one BM_ClipRead reads into is not the one StoredClip
// filled. The class is registered on the first call only, and the derivation table is built after
// that, before the first clip is produced.
AnimationClip& NewClip()
{
    static bool s_Registered = false;
    if (!s_Registered)
    {
        RegisterClass_AnimationClip();
        Object::BuildDerivationTable();
        s_Registered = true;
    }
    return *static_cast<AnimationClip*>(
        Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
}

// The initialiser runs on the first call and later calls return the same array, so both benchmarks
// parse identical bytes and pay for the writing outside their timed loops.
const dynamic_array<uint8_t>& StoredClip()
{
    static dynamic_array<uint8_t> s_Bytes = [] {
        AnimationClip& clip = NewClip();
        clip.SetName("Bench");
        clip.m_FloatCurves.resize(kFloatCurves);
        for (int c = 0; c < kFloatCurves; ++c)
        {
            clip.m_FloatCurves[c].path = "Root/Body/Arm";
            clip.m_FloatCurves[c].attribute = "material._Color.r";
            clip.m_FloatCurves[c].classID = 23;
            // Key times run from 0 to 59/30, about 1.97 seconds, and values differ per curve:
            // curve 2, key 5 holds 7.
            for (int k = 0; k < kKeys; ++k)
                clip.m_FloatCurves[c].curve.GetKeysForWriting().push_back(KeyframeTpl<float>(k / 30.0f, float(c + k)));
        }
        clip.m_PositionCurves.resize(kPositionCurves);
        for (int c = 0; c < kPositionCurves; ++c)
        {
            clip.m_PositionCurves[c].path = "Root/Body";
            for (int k = 0; k < kKeys; ++k)
                clip.m_PositionCurves[c].curve.GetKeysForWriting().push_back(
                    KeyframeTpl<Vector3f>(k / 30.0f, Vector3f(float(c), float(k), 0)));
        }
        dynamic_array<uint8_t> bytes(kMemDefault);
        MemoryCacheWriter sink(bytes);
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().Attach(&sink);
        clip.Transfer(writer);
        // Finish has to come before the array is returned, since the writer puts its output into
        // bytes through a cache.
        writer.GetCachedWriter().Finish();
        return bytes;
    }();
    return s_Bytes;
}

void BM_ClipRead(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = StoredClip();
    AnimationClip& clip = NewClip();
    for (auto _ : state)
    {
        // The clip is reused, so the curves of the previous pass are dropped first; this clearing
        // is part of the measured time.
        clip.m_FloatCurves.clear();
        clip.m_PositionCurves.clear();
        MemoryCacheReader memory(bytes.data(), bytes.size());
        StreamedBinaryReader reader(0);
        reader.GetCachedReader().Attach(&memory, 0, bytes.size());
        clip.Transfer(reader);
        // The reader lets go of the memory source while both are still alive; both are rebuilt on
        // the next pass.
        reader.GetCachedReader().Detach();
        benchmark::DoNotOptimize(clip.m_FloatCurves.data());
    }
}
// target: <= 1.3x
BENCHMARK(BM_ClipRead)->Unit(benchmark::kMicrosecond);

// The same stream parsed by hand: counts, strings and key blocks copied straight into vectors.
struct Cursor
{
    // The next unread byte. The cursor holds no end, so callers must request fields in exactly the
    // order and sizes in which the stream stores them.
    const uint8_t* p;
    uint32_t U32()
    {
        // Copying through memcpy lets the value be read from any address, whatever its alignment.
        uint32_t v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    std::string Str()
    {
        const uint32_t n = U32();
        std::string s(reinterpret_cast<const char*>(p), n);
        // Strings are padded to a multiple of four: "Root/Body" has 9 characters, so the cursor
        // moves 12 bytes past the length.
        p += (n + 3) & ~3u;
        return s;
    }
    template <class Key>
    void Keys(std::vector<Key>& keys)
    {
        const uint32_t n = U32();
        keys.resize(n);
        // One block copy for all keys works only while Key has the same layout in memory as in the
        // stream.
        std::memcpy(keys.data(), p, n * sizeof(Key));
        p += n * sizeof(Key);
        p += 12; // infinity modes and rotation order
    }
};
struct PlainFloatCurve
{
    std::vector<KeyframeTpl<float>> keys;
    std::string attribute, path;
    int32_t classID;
};
struct PlainVectorCurve
{
    std::vector<KeyframeTpl<Vector3f>> keys;
    std::string path;
};

void BM_ClipRead_Reference(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = StoredClip();
    std::vector<PlainFloatCurve> floats;
    std::vector<PlainVectorCurve> positions;
    std::vector<uint8_t> rest;
    for (auto _ : state)
    {
        // Clearing destroys the curves with their key vectors and strings, so each pass allocates
        // those again.
        floats.clear();
        positions.clear();
        Cursor c{bytes.data()};
        benchmark::DoNotOptimize(c.Str());
        c.p += 4;                      // flags
        // StoredClip fills none of these curve lists, so each is just a count with no elements to
        // step over.
        c.U32(), c.U32(), c.U32();     // rotation, compressed, Euler
        positions.resize(c.U32());
        for (PlainVectorCurve& curve : positions)
        {
            c.Keys(curve.keys);
            curve.path = c.Str();
        }
        c.U32(); // scale
        floats.resize(c.U32());
        for (PlainFloatCurve& curve : floats)
        {
            c.Keys(curve.keys);
            curve.attribute = c.Str();
            curve.path = c.Str();
            curve.classID = int32_t(c.U32());
            // Steps over 12 more bytes that PlainFloatCurve does not keep, to reach the next
            // curve's key count.
            c.p += 12;
        }
        // Whatever follows the float curves is copied unparsed, so the reference still goes
        // through the stream to its last byte.
        const size_t left = size_t(bytes.data() + bytes.size() - c.p);
        rest.resize(left);
        std::memcpy(rest.data(), c.p, left);
        benchmark::DoNotOptimize(floats.data());
    }
}
// reference: a hand-written parse of the same bytes into std::vector keys and std::string names
BENCHMARK(BM_ClipRead_Reference)->Unit(benchmark::kMicrosecond);
} // namespace

// A saved build of 2,000 entries through the class library's binary formatter, beside a
// hand-written writer and reader of the same bytes over a byte vector with memcpy, whose
// build lives in native vectors (names as UTF-8, each distinct name written once). The set-up
// checks that the two writers agree byte for byte.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Managed/Game/Build/BuildRecord.h"
#include "Platform/Quarn/QuarnBinaryFormatter.h"
#include "Tools/OrvexData/BuildRecordFile.h"

namespace
{
// Times the saving and loading of one build in two ways: through the runtime's formatter on a
// managed record, and through NativeWrite and NativeRead on the same data held as a NativeBuild.
// Fixture makes the record, copies it into native vectors, encodes it, and aborts unless the codec
// reproduces those bytes and reads the names back. Shared hands that one fixture to the four
// benchmarks. NativeWrite and NativeRead keep one fixed layout between them, so a change to either
// needs the matching change in the other.
constexpr int32_t kEntries = 2000;

// One build as parallel vectors: index i in names, in each column and in parents is the same
// entry. NativeWrite takes the entry count from parents alone, so the other vectors must be as
// long.
struct NativeBuild
{
    std::vector<std::optional<std::string>> names;
    std::vector<float> columns[6];
    std::vector<int32_t> parents;
};

// ---- The hand-written codec ------------------------------------------------------------------

class NativeWriter
{
public:
    std::vector<uint8_t> out;

    void Byte(uint8_t b) { out.push_back(b); }
    void Int32(int32_t v) { Raw(&v, 4); }
    // The offset is kept as an index because the resize may move the buffer. Bytes are copied as
    // they lie in memory, so Int32 writes in the host's byte order.
    void Raw(const void* p, size_t n)
    {
        const size_t at = out.size();
        out.resize(at + n);
        std::memcpy(out.data() + at, p, n);
    }
    // Writes the length in groups of seven bits, lowest first, with the top bit set while more
    // follow, then the text without a terminator. A length of 300 goes out as 0xAC 0x02; the do
    // loop gives an empty string its single 0 byte.
    void Lps(const std::string& s)
    {
        uint32_t n = static_cast<uint32_t>(s.size());
        do
        {
            const uint8_t low = n & 0x7f;
            n >>= 7;
            Byte(n ? low | 0x80 : low);
        } while (n);
        Raw(s.data(), s.size());
    }
};

std::vector<uint8_t> NativeWrite(const NativeBuild& b)
{
    static const char* const kMembers[] = {"count", "names", "posX", "posY", "posZ", "rotX", "rotY", "rotZ", "parentIndex"};
    NativeWriter w;
    w.out.reserve(64 + b.parents.size() * 40);
    w.Byte(0);
    w.Int32(1);
    w.Int32(-1);
    w.Int32(1);
    w.Int32(0);
    w.Byte(12);
    w.Int32(2);
    w.Lps("Game, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    w.Byte(5);
    w.Int32(1);
    w.Lps("BuildRecord");
    w.Int32(9);
    for (const char* m : kMembers)
        w.Lps(m);
    const uint8_t types[] = {0, 6, 7, 7, 7, 7, 7, 7, 7, 8, 11, 11, 11, 11, 11, 11, 8};
    w.Raw(types, sizeof types);
    w.Int32(2);
    const int32_t count = static_cast<int32_t>(b.parents.size());
    w.Int32(count);
    for (int32_t id = 3; id <= 10; ++id)
    {
        w.Byte(9);
        w.Int32(id);
    }
    w.Byte(17);
    w.Int32(3);
    w.Int32(count);
    std::unordered_map<std::string, int32_t> seen;
    // Ids up to 10 are taken by the records above and the columns below, so names start at 11.
    int32_t nextId = 11, nulls = 0;
    // Writes the nulls gathered so far as one run and clears the count: 1 null gives the byte 10,
    // 5 give 13 and 5, and 300 give 14 and a four-byte count. With none pending it writes nothing.
    // It is called once more after the loop for nulls that end the list.
    auto flushNulls = [&] {
        if (nulls == 1)
            w.Byte(10);
        else if (nulls > 1 && nulls < 256)
        {
            w.Byte(13);
            w.Byte(static_cast<uint8_t>(nulls));
        }
        else if (nulls >= 256)
        {
            w.Byte(14);
            w.Int32(nulls);
        }
        nulls = 0;
    };
    for (const std::optional<std::string>& name : b.names)
    {
        if (!name)
        {
            ++nulls;
            continue;
        }
        flushNulls();
        // try_emplace stores nextId only for a name not met before; otherwise it returns the
        // earlier id. Names A, B, A get ids 11 and 12, and the third entry becomes a reference to
        // 11.
        auto [it, fresh] = seen.try_emplace(*name, nextId);
        if (fresh)
        {
            w.Byte(6);
            w.Int32(nextId++);
            w.Lps(*name);
        }
        else
        {
            w.Byte(9);
            w.Int32(it->second);
        }
    }
    flushNulls();
    for (int c = 0; c < 7; ++c)
    {
        w.Byte(15);
        w.Int32(4 + c);
        w.Int32(count);
        w.Byte(c < 6 ? 11 : 8);
        // The cast gives both branches one pointer type. At c = 6 the branch that indexes columns,
        // which has six elements, is not evaluated.
        w.Raw(c < 6 ? static_cast<const void*>(b.columns[c].data()) : b.parents.data(), size_t(count) * 4);
    }
    w.Byte(11);
    // w.out is a member of a local, so without the move the return would copy the whole vector.
    return std::move(w.out);
}

/// Reads exactly what NativeWrite writes, with the bounds checks a reader of files needs.
bool NativeRead(const std::vector<uint8_t>& bytes, NativeBuild& b)
{
    const uint8_t* p = bytes.data();
    const size_t size = bytes.size();
    size_t at = 0;
    auto i32 = [&](int32_t& v) {
        if (size - at < 4)
            return false;
        std::memcpy(&v, p + at, 4);
        at += 4;
        return true;
    };
    auto lps = [&](std::string_view& s) {
        uint32_t n = 0;
        for (int g = 0; g < 5; ++g)
        {
            if (at >= size)
                return false;
            const uint8_t c = p[at++];
            n |= uint32_t(c & 0x7f) << (7 * g);
            if (!(c & 0x80))
            {
                if (n > size - at)
                    return false;
                s = std::string_view(reinterpret_cast<const char*>(p + at), n);
                at += n;
                return true;
            }
        }
        return false;
    };
    std::string_view text;
    int32_t v;
    at = 17 + 5;
    if (size < at || !lps(text))
        return false;
    at += 1 + 4;
    if (!lps(text) || !i32(v) || v != 9)
        return false;
    for (int m = 0; m < 9; ++m)
        if (!lps(text))
            return false;
    at += 17 + 4;
    int32_t count;
    if (!i32(count) || count < 0)
        return false;
    at += 8 * 5 + 1 + 4;
    // The names array repeats the count, and the two must match. Each entry still has 28 bytes to
    // come in the seven columns, even when its name is null, so a count above the bytes left
    // cannot be met.
    if (!i32(v) || v != count || static_cast<size_t>(count) > size - at)
        return false;
    b.names.assign(size_t(count), std::nullopt);
    // Points into b.names, which is not resized after the assign above, so the addresses hold
    // through the loop.
    std::vector<const std::string*> byId;
    for (int32_t i = 0; i < count;)
    {
        if (at >= size)
            return false;
        const uint8_t type = p[at++];
        int32_t id, n = 1;
        if (type == 6)
        {
            // The writer's highest id is 10 plus the number of distinct names, at most count + 10,
            // so its files pass this limit, which also bounds the size of byId.
            if (!i32(id) || !lps(text) || id < 0 || id > count + 16)
                return false;
            b.names[size_t(i)] = std::string(text);
            if (byId.size() <= size_t(id))
                byId.resize(size_t(id) + 1);
            byId[size_t(id)] = &*b.names[size_t(i)];
            ++i;
            continue;
        }
        if (type == 9)
        {
            // References work only backwards: an id whose slot is still empty is refused.
            if (!i32(id) || id < 0 || size_t(id) >= byId.size() || !byId[size_t(id)])
                return false;
            b.names[size_t(i++)] = *byId[size_t(id)];
            continue;
        }
        // For a single null, type 10, n stays 1. A type 14 whose count was read passes both tests
        // below and goes on to the range check.
        if (type == 13)
        {
            if (at >= size)
                return false;
            n = p[at++];
        }
        else if (type == 14 && !i32(n))
            return false;
        else if (type != 10 && type != 14)
            return false;
        // The entries are nullopt already from the assign, so a run only moves i on. A run of 0 is
        // refused, as is one past the end of the list.
        if (n < 1 || n > count - i)
            return false;
        i += n;
    }
    for (int c = 0; c < 7; ++c)
    {
        at += 1 + 4;
        if (!i32(v) || v != count || size - at < 1 + size_t(count) * 4)
            return false;
        ++at;
        void* to;
        if (c < 6)
        {
            b.columns[c].resize(size_t(count));
            to = b.columns[c].data();
        }
        else
        {
            b.parents.resize(size_t(count));
            to = b.parents.data();
        }
        std::memcpy(to, p + at, size_t(count) * 4);
        at += size_t(count) * 4;
    }
    return at + 1 == size && p[at] == 11;
}

// ---- The shared build -------------------------------------------------------------------------

struct Fixture
{
    BuildRecord* record;
    NativeBuild native;
    std::vector<uint8_t> bytes;

    Fixture()
    {
        StartBuildRecordRuntime();
        record = MakeSampleBuildRecord(kEntries, SampleNames::Parts);
        QuarnArray* const columns[] = {record->posX, record->posY, record->posZ, record->rotX, record->rotY, record->rotZ};
        for (int32_t i = 0; i < kEntries; ++i)
        {
            QuarnString* name = record->names->Data<QuarnString*>()[i];
            if (name)
            {
                char* utf8 = quarn_string_to_utf8(name);
                native.names.emplace_back(utf8);
                quarn_free(utf8);
            }
            else
                native.names.emplace_back(std::nullopt);
            for (int c = 0; c < 6; ++c)
                native.columns[c].push_back(columns[c]->Data<float>()[i]);
            native.parents.push_back(record->parentIndex->Data<int32_t>()[i]);
        }
        // Held by a handle: the benchmarks' loops keep it only in native memory.
        quarn_gc_handle_new(record, false);
        bytes = quarn_binary_formatter_encode(record);
        NativeBuild back;
        if (NativeWrite(native) != bytes || !NativeRead(bytes, back) || back.names != native.names)
        {
            std::fprintf(stderr, "BuildRecordBenchmarks: the hand-written codec and the formatter disagree\n");
            std::abort();
        }
    }
};

// Built on the first call, which each benchmark makes before its timed loop, so the set-up stays
// out of the times.
Fixture& Shared()
{
    static Fixture f;
    return f;
}
} // namespace

void BM_BuildRecordWrite(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(quarn_binary_formatter_encode(f.record).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
// target: <= 1.5x
BENCHMARK(BM_BuildRecordWrite);

void BM_BuildRecordWrite_Reference(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(NativeWrite(f.native).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
// reference: the same bytes from native vectors, written with memcpy into a byte vector
BENCHMARK(BM_BuildRecordWrite_Reference);

void BM_BuildRecordRead(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(quarn_binary_formatter_decode(f.bytes.data(), f.bytes.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
// target: <= 1.5x
BENCHMARK(BM_BuildRecordRead);

void BM_BuildRecordRead_Reference(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
    {
        // A new build each time, so that allocating and releasing its vectors is timed along with
        // the reading.
        NativeBuild b;
        benchmark::DoNotOptimize(NativeRead(f.bytes, b));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
// reference: the same bytes read into native vectors with memcpy, names resolved by id
BENCHMARK(BM_BuildRecordRead_Reference);

// Kinevo blob memory and poses: a local-to-global pass over a 100-node skeleton beside the
// same composition as a plain scalar loop, and a controller's worth of small pieces from the
// chained allocator beside one heap allocation per piece; a controller blob read from its
// stream beside plain records; a four-input value blend beside plain scalar loops; a
// streamed clip played forward beside a key search per curve and sample.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <cstdlib>
#include <vector>

#include "Runtime/Animation/Kinevo/ClipEvaluation.h"
#include "Runtime/Animation/Kinevo/Skeleton.h"
#include "Runtime/Animation/Kinevo/ValueArray.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"
#include "Tools/AnimatorBuilder/ClipBuilder.h"
#include "bench/StreamCursor.h"

using namespace kinevo;

namespace
{
constexpr uint32_t kNodes = 100;

// Fixture shared by both pose benchmarks: the reference copies its locals and parents from here,
// so the two compose the same numbers. The allocator stays a member because the skeleton and both
// poses are allocated from it and must remain valid as long as the fixture does.
struct PoseWorld
{
    memory::ChainedAllocator allocator;
    Skeleton* skeleton;
    SkeletonPose* local;
    SkeletonPose* global;

    PoseWorld()
    {
        // The loop below starts at 1, so node 0 keeps the parent AllocateSkeleton gave it. Limb
        // roots 1, 21, 41, 61 and 81 get parents 0, 2, 4, 6 and 8; any other node hangs off the
        // one before it. Each parent index is therefore smaller than its child's, which the
        // reference loop needs to compose in a single forward pass.
        skeleton = AllocateSkeleton(kNodes, 0, allocator);
        // Five limbs of twenty bones hanging off a spine: deep chains, like a character.
        for (uint32_t i = 1; i < kNodes; ++i)
            skeleton->m_Node[i].m_ParentId = (i % 20 == 1) ? int32_t(i / 20 * 2) : int32_t(i - 1);
        local = AllocateSkeletonPose(*skeleton, allocator);
        global = AllocateSkeletonPose(*skeleton, allocator);
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            // Half the angle goes into the sine and cosine, as a quaternion requires. The axis
            // (0.6, 0, 0.8) has length 1 because 0.36 + 0.64 = 1, so q below is a unit quaternion
            // for every node.
            const float angle = 0.01f * float(i), s = std::sin(angle / 2), c = std::cos(angle / 2);
            // The fourth lanes are 0 for t and 1 for s, so composing poses leaves them at 0 and 1
            // all the way down a chain.
            local->m_X[i].t = {0.1f, 0.2f * float(i % 3), 0.05f, 0};
            local->m_X[i].q = {s * 0.6f, 0, s * 0.8f, c};
            // Scales multiply along a chain. The deepest node, 99, has 27 ancestors, so its global
            // scale is 1.01 to the power 28, about 1.32: far from 1 but in no danger of
            // overflowing.
            local->m_X[i].s = {1.01f, 1.01f, 1.01f, 1};
        }
    }
};

PoseWorld& World()
{
    // Built on the first call and then reused, so repeated runs of a benchmark function don't
    // rebuild it. The callers fetch it before their timed loops, which keeps the set-up out of the
    // measurement.
    static PoseWorld s_World;
    return s_World;
}

void BM_LocalToGlobalPose(benchmark::State& state)
{
    PoseWorld& world = World();
    for (auto _ : state)
    {
        LocalToGlobalPose(*world.skeleton, *world.local, *world.global);
        // Handing out the pointer makes the pose memory visible to the outside, and the
        // ClobberMemory after it makes the compiler assume that memory is read. Without the pair
        // the optimiser could drop stores nobody uses.
        benchmark::DoNotOptimize(world.global->m_X.Get());
        benchmark::ClobberMemory();
    }
}
// reference: the same composition as a plain scalar loop with std::sqrt and a division per normalisation
// target: <= 1.0x
BENCHMARK(BM_LocalToGlobalPose);

// Plain-array counterpart of xform, with lanes in x, y, z, w order; the quaternion's real part is
// lane 3.
struct Scalar
{
    float t[4], q[4], s[4];
};

/// a ∘ b with the textbook operations: cross products, a square root and a division.
void ScalarCompose(const Scalar& a, const Scalar& b, Scalar& out)
{
    // The child's translation is scaled by the parent before it is rotated; swapping the two gives
    // another result as soon as the scale differs between axes.
    const float v[3] = {a.s[0] * b.t[0], a.s[1] * b.t[1], a.s[2] * b.t[2]};
    const float* u = a.q;
    // Rotates v by the unit quaternion u without building a matrix: with c = 2(u × v), the result
    // is v + w c + u × c. For a quarter turn about z, u = (0, 0, 0.707, 0.707) and v = (1, 0, 0)
    // give c = (0, 1.414, 0) and u × c = (-1, 0, 0), so the sum is (0, 1, 0).
    const float c[3] = {2 * (u[1] * v[2] - u[2] * v[1]), 2 * (u[2] * v[0] - u[0] * v[2]), 2 * (u[0] * v[1] - u[1] * v[0])};
    const float uc[3] = {u[1] * c[2] - u[2] * c[1], u[2] * c[0] - u[0] * c[2], u[0] * c[1] - u[1] * c[0]};
    for (int k = 0; k < 3; ++k)
        out.t[k] = a.t[k] + v[k] + u[3] * c[k] + uc[k];
    out.t[3] = a.t[3] + a.s[3] * b.t[3];
    const float* p = a.q;
    const float* r = b.q;
    // Quaternion product a.q times b.q, real part last: the child's rotation acts first, then the
    // parent's. The order of the factors matters, as the product doesn't commute.
    float q[4] = {p[3] * r[0] + p[0] * r[3] + p[1] * r[2] - p[2] * r[1],
                  p[3] * r[1] - p[0] * r[2] + p[1] * r[3] + p[2] * r[0],
                  p[3] * r[2] + p[0] * r[1] - p[1] * r[0] + p[2] * r[3],
                  p[3] * r[3] - p[0] * r[0] - p[1] * r[1] - p[2] * r[2]};
    // Normalising at each node keeps rounding error from building up along a chain, and the
    // rotation formula above relies on a unit parent quaternion. The length must not be zero,
    // which holds for the unit inputs used here.
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int k = 0; k < 4; ++k)
    {
        out.q[k] = q[k] / length;
        out.s[k] = a.s[k] * b.s[k];
    }
}

void BM_LocalToGlobalPose_Reference(benchmark::State& state)
{
    PoseWorld& world = World();
    // Conversion to Scalar records happens before the timed loop, so only the composition itself
    // is measured.
    std::vector<Scalar> local(kNodes), global(kNodes);
    std::vector<int32_t> parents(kNodes);
    for (uint32_t i = 0; i < kNodes; ++i)
    {
        const xform& x = world.local->m_X[i];
        local[i] = {{x.t.x, x.t.y, x.t.z, x.t.w}, {x.q.x, x.q.y, x.q.z, x.q.w}, {x.s.x, x.s.y, x.s.z, x.s.w}};
        parents[i] = world.skeleton->m_Node[i].m_ParentId;
    }
    for (auto _ : state)
    {
        // The root has no parent to compose with, so its global is its local. It must be written
        // first, since later nodes read it, and parents[0] is never used as an index.
        global[0] = local[0];
        for (uint32_t i = 1; i < kNodes; ++i)
            ScalarCompose(global[size_t(parents[i])], local[i], global[i]);
        benchmark::DoNotOptimize(global.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LocalToGlobalPose_Reference);

constexpr int kPieces = 10000;

/// Sizes and alignments of a controller constant's records and arrays, repeated.
struct Piece
{
    // The alignment matters only to the chained allocator; the malloc reference passes just the
    // size.
    uint32_t size, alignment;
};
// One fixed list serves both allocator benchmarks, so they request the same sizes in the same
// order. It is built on the first call, before either timed loop starts.
const std::vector<Piece>& Pieces()
{
    static const std::vector<Piece> s_Pieces = [] {
        // The index (i * 7 + i / 3) % 14 mixes these kinds in a repeatable way: pieces 0 to 4 take
        // kinds 0, 7, 0, 8 and 1, that is sizes 8, 48, 8, 64 and 16. Small and large requests
        // alternate instead of arriving in runs, and an alignment of 16 often follows a smaller
        // one.
        const Piece kinds[] = {{8, 8},  {16, 8},  {40, 8},   {24, 4},  {12, 4}, {4, 4},  {96, 16},
                               {48, 16}, {64, 16}, {200, 4}, {32, 8}, {80, 16}, {136, 8}, {20, 4}};
        std::vector<Piece> pieces;
        for (int i = 0; i < kPieces; ++i)
            pieces.push_back(kinds[(i * 7 + i / 3) % (sizeof(kinds) / sizeof(kinds[0]))]);
        return pieces;
    }();
    return s_Pieces;
}

void BM_ChainedAllocatorPieces(benchmark::State& state)
{
    const std::vector<Piece>& pieces = Pieces();
    for (auto _ : state)
    {
        // Declared inside the loop so that each iteration starts with a fresh allocator, and its
        // construction and destruction count in the time just as the frees count in the reference.
        memory::ChainedAllocator allocator;
        for (const Piece& piece : pieces)
            benchmark::DoNotOptimize(allocator.Allocate(piece.size, piece.alignment));
    }
}
// reference: malloc of the same pieces, then free of every one
// target: <= 0.5x
BENCHMARK(BM_ChainedAllocatorPieces);

void BM_ChainedAllocatorPieces_Reference(benchmark::State& state)
{
    const std::vector<Piece>& pieces = Pieces();
    // Sized once outside the loop, so the timed part holds no allocation other than the pieces
    // themselves.
    std::vector<void*> taken(pieces.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            taken[i] = std::malloc(pieces[i].size);
            benchmark::DoNotOptimize(taken[i]);
        }
        // Freeing starts only after the last piece is taken, so all 10000 are alive together, as
        // they are in the chained allocator. They are released in the order they were allocated.
        for (void* p : taken)
            std::free(p);
    }
}
BENCHMARK(BM_ChainedAllocatorPieces_Reference);
} // namespace

// ---- Controller blobs ----------------------------------------------------------------------
// A builder controller of 4 layers, 40 states, 120 transitions and 4 blend trees read from
// its stream into the blob, beside the same stream read into plain vector-based records
// with one heap allocation per record.
namespace
{
// Holds the serialized controller that both blob benchmarks read. The allocator is local to the
// constructor, so the controller built in it is gone afterwards and only the bytes survive.
struct ControllerStream
{
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    ControllerStream()
    {
        memory::ChainedAllocator allocator;
        // The arguments multiply out to the totals given above: 4 layers of 10 states make 40
        // states, and 3 transitions for each make 120.
        ControllerConstant* controller =
            animatorbuilder::BuildControllerConstant(animatorbuilder::LargeController(4, 10, 3), allocator).constant;
        // Computed before writing because the writer takes the size as an argument. The reference
        // skips a stored size as the first word of the stream.
        const uint32_t size = animatorbuilder::ComputeControllerSize(*controller, allocator);
        bytes = animatorbuilder::WriteControllerStream(controller, size, allocator);
    }
};
const ControllerStream& GetControllerStream()
{
    static const ControllerStream s_Stream;
    return s_Stream;
}
} // namespace

static void BM_ControllerBlobRead(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = GetControllerStream().bytes;
    for (auto _ : state)
    {
        // A new allocator for each iteration means that the blob's memory is obtained and released
        // inside the timing, comparable to the reference building and destroying its records.
        memory::ChainedAllocator allocator;
        MemoryCacheReader source(bytes.data(), bytes.size());
        StreamedBinaryReader reader(0);
        // The allocator is set before the transfer, which starts from a null controller pointer
        // and fills in both the pointer and the size.
        reader.SetBlobAllocator(&allocator);
        reader.GetCachedReader().Attach(&source, 0, bytes.size());
        ControllerConstant* controller = nullptr;
        uint32_t size = 0;
        TransferControllerBlob(controller, "m_Controller", size, "m_ControllerSize", reader);
        // Detached while source is still alive; both are locals of this iteration.
        reader.GetCachedReader().Detach();
        benchmark::DoNotOptimize(controller);
    }
    // Both blob benchmarks report throughput over the same byte count, so their bytes per second
    // compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ControllerBlobRead);

namespace reference
{
using benchstream::Cursor;

// The Read methods in this namespace take fields in stream order, with no tags to resynchronise
// on. Moving, adding or dropping one read shifts everything after it. Here four 4-byte fields make
// the 16 that callers pass to Records.
struct Condition
{
    uint32_t mode, id;
    float threshold, exit;
    void Read(Cursor& c)
    {
        mode = c.U();
        id = c.U();
        threshold = c.F();
        exit = c.F();
    }
};
// The 44 passed to Records for this type matches its stream bytes when there are no conditions: a
// 4-byte count, seven 4-byte fields, two bools padded to 4, the source, and two more padded bools.
// Keep that number in step when a field changes.
struct Transition
{
    std::vector<std::unique_ptr<Condition>> conditions;
    uint32_t destination, fullPath, id, user;
    float duration, offset, exit;
    // Stream order differs from declaration order here: hasExit and fixed come first, then source,
    // and only then ordered and self.
    bool hasExit, fixed, ordered, self;
    int32_t source;
    void Read(Cursor& c)
    {
        c.Records(conditions, 16);
        destination = c.U();
        fullPath = c.U();
        id = c.U();
        user = c.U();
        duration = c.F();
        offset = c.F();
        exit = c.F();
        hasExit = c.B();
        fixed = c.B();
        // Bools take a byte each, so the cursor has to be brought back to a boundary before the
        // next 4-byte field; without this, source would be read from the wrong offset.
        c.Align();
        source = c.I();
        ordered = c.B();
        self = c.B();
        c.Align();
    }
};
// Smallest stream size is 8: the destination plus an empty list's count. Unlike in Transition, the
// destination comes before the conditions.
struct SelectorTransition
{
    uint32_t destination;
    std::vector<std::unique_ptr<Condition>> conditions;
    void Read(Cursor& c)
    {
        destination = c.U();
        c.Records(conditions, 16);
    }
};
struct Selector
{
    std::vector<std::unique_ptr<SelectorTransition>> transitions;
    uint32_t fullPath;
    bool entry;
    void Read(Cursor& c)
    {
        c.Records(transitions, 8);
        fullPath = c.U();
        entry = c.B();
        c.Align();
    }
};
struct Vec2
{
    float x, y;
};
// With every list empty a node takes 64 bytes, the figure BlendTree passes: three leading words,
// eight list counts, the padded normalized flag, three more words and the padded mirror flag.
struct Node
{
    uint32_t type, event, eventY, clip;
    std::vector<uint32_t> children;
    // The nested parts are separate heap objects, created for every node even when their lists
    // turn out empty, so the allocation count doesn't depend on the node's type.
    std::unique_ptr<std::vector<float>> thresholds;
    struct Blend2d
    {
        std::vector<Vec2> positions, pairs;
        std::vector<float> magnitudes, pairMagnitudes;
        std::vector<std::vector<uint32_t>> neighbours;
    };
    std::unique_ptr<Blend2d> blend2d;
    struct Direct
    {
        std::vector<uint32_t> events;
        bool normalized;
    };
    std::unique_ptr<Direct> direct;
    float duration, cycle;
    bool mirror;
    void Read(Cursor& c)
    {
        type = c.U();
        event = c.U();
        eventY = c.U();
        c.List(children, 4, [&] { return c.U(); });
        thresholds = std::make_unique<std::vector<float>>();
        c.List(*thresholds, 4, [&] { return c.F(); });
        blend2d = std::make_unique<Blend2d>();
        // The braces matter: a braced list is evaluated left to right, so x is read before y. As
        // ordinary function arguments the two reads could happen in either order. The pair, Value
        // and float4 readers further down depend on the same rule.
        auto vec2 = [&] { return Vec2{c.F(), c.F()}; };
        c.List(blend2d->positions, 8, vec2);
        c.List(blend2d->magnitudes, 4, [&] { return c.F(); });
        c.List(blend2d->pairs, 8, vec2);
        c.List(blend2d->pairMagnitudes, 4, [&] { return c.F(); });
        // Each neighbour entry is itself a counted list, so the 4 given for the outer list is just
        // the inner count, the least an entry can occupy.
        c.List(blend2d->neighbours, 4, [&] {
            std::vector<uint32_t> list;
            c.List(list, 4, [&] { return c.U(); });
            return list;
        });
        direct = std::make_unique<Direct>();
        c.List(direct->events, 4, [&] { return c.U(); });
        direct->normalized = c.B();
        c.Align();
        clip = c.U();
        duration = c.F();
        cycle = c.F();
        mirror = c.B();
        c.Align();
    }
};
struct BlendTree
{
    std::vector<std::unique_ptr<Node>> nodes;
    void Read(Cursor& c) { c.Records(nodes, 64); }
};
// The 52 passed by StateMachine is three list counts, seven ids, two floats and four one-byte
// flags: 12 + 28 + 8 + 4.
struct State
{
    std::vector<std::unique_ptr<Transition>> transitions;
    std::vector<int32_t> indices;
    std::vector<std::unique_ptr<BlendTree>> trees;
    uint32_t ids[7];
    float speed, cycle;
    bool flags[4];
    void Read(Cursor& c)
    {
        c.Records(transitions, 44);
        c.List(indices, 4, [&] { return c.I(); });
        c.Records(trees, 4);
        for (uint32_t& id : ids)
            id = c.U();
        speed = c.F();
        cycle = c.F();
        for (bool& flag : flags)
            flag = c.B();
        c.Align();
    }
};
struct StateMachine
{
    std::vector<std::unique_ptr<State>> states;
    std::vector<std::unique_ptr<Transition>> any;
    std::vector<std::unique_ptr<Selector>> selectors;
    uint32_t defaultState, sets;
    void Read(Cursor& c)
    {
        c.Records(states, 52);
        c.Records(any, 44);
        c.Records(selectors, 12);
        defaultState = c.U();
        sets = c.U();
    }
};
// The mask sits between body and binding in the stream, although it is declared after both. An
// empty mask leaves 40 bytes, the number Controller passes.
struct Layer
{
    uint32_t machine, set, body[3], binding;
    std::unique_ptr<std::vector<std::pair<uint32_t, float>>> mask;
    int32_t mode;
    float weight;
    bool ik, synced;
    void Read(Cursor& c)
    {
        machine = c.U();
        set = c.U();
        for (uint32_t& word : body)
            word = c.U();
        mask = std::make_unique<std::vector<std::pair<uint32_t, float>>>();
        c.List(*mask, 8, [&] { return std::pair<uint32_t, float>{c.U(), c.F()}; });
        binding = c.U();
        mode = c.I();
        weight = c.F();
        ik = c.B();
        synced = c.B();
        c.Align();
    }
};
struct Values
{
    struct Value
    {
        uint32_t id, typeID, type, index;
    };
    std::vector<Value> constants;
    std::vector<uint8_t> bools;
    std::vector<int32_t> ints;
    std::vector<float> floats;
    std::vector<float4> vectors[3];
};
struct Controller
{
    std::vector<std::unique_ptr<Layer>> layers;
    std::vector<std::unique_ptr<StateMachine>> machines;
    std::unique_ptr<Values> values;
    void Read(Cursor& c)
    {
        c.U(); // the stored size: nothing to reserve here
        c.Records(layers, 40);
        c.Records(machines, 20);
        values = std::make_unique<Values>();
        c.List(values->constants, 16, [&] { return Values::Value{c.U(), c.U(), c.U(), c.U()}; });
        // These are packed one byte apiece, so a single Align follows the whole list instead of
        // one after each element.
        c.List(values->bools, 1, [&] { return uint8_t(c.B()); });
        c.Align();
        c.List(values->ints, 4, [&] { return c.I(); });
        c.List(values->floats, 4, [&] { return c.F(); });
        for (auto& list : values->vectors)
            c.List(list, 16, [&] { return float4{c.F(), c.F(), c.F(), c.F()}; });
    }
};
} // namespace reference

static void BM_ControllerBlobRead_Reference(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = GetControllerStream().bytes;
    for (auto _ : state)
    {
        reference::Cursor cursor{bytes.data(), 0, bytes.size()};
        auto controller = std::make_unique<reference::Controller>();
        controller->Read(cursor);
        // Requiring the cursor to end exactly at the last byte catches a record layout that has
        // drifted from the stream, even when no single read failed. A reference that skipped data
        // would otherwise look faster than it is.
        if (!cursor.ok || cursor.at != bytes.size())
            state.SkipWithError("the reference misread the stream");
        benchmark::DoNotOptimize(controller.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ControllerBlobRead_Reference);

// ---- Value blends --------------------------------------------------------------------------
// A mixer's four inputs over 200 floats, 50 positions, 50 quaternions and 50 scales, their
// weights summing to 0.75 so that the defaults fill the rest: accumulated and finished.
namespace
{
constexpr uint32_t kBlendFloats = 200, kBlendVectors = 50, kBlendInputs = 4;
const float kBlendWeights[kBlendInputs] = {0.1f, 0.2f, 0.3f, 0.15f};

/// The value of input k, kind slot, element i and lane c: varied, quaternions unit length.
float BlendSource(uint32_t k, uint32_t slot, uint32_t i, uint32_t c)
{
    return std::sin(float(k * 131 + slot * 17 + i * 7 + c) * 0.37f);
}

// Inputs, masks, weights and accumulator for the blend, all allocated from one allocator and
// described by one constant. ScalarBlend copies its inputs and defaults from here, so both
// versions work on equal data.
struct BlendWorld
{
    memory::ChainedAllocator allocator;
    ValueArrayConstant* constant;
    ValueArray* inputs[kBlendInputs];
    ValueArrayMask* inputMask;
    ValueArray* defaults;
    ValueArray* accumulator;
    ValueArrayMask* touched;
    ValueArrayWeight* weights;

    BlendWorld()
    {
        // Creates all 350 entries as floats; the loop below then retypes the last 150. That has to
        // be finished before the arrays and masks are created, since they are made from this
        // constant.
        constant = CreateValueArrayConstant(kFloatType, kBlendFloats + 3 * kBlendVectors, allocator);
        for (uint32_t i = 0; i < 3 * kBlendVectors; ++i)
        {
            ValueConstant& entry = constant->m_ValueArray[kBlendFloats + i];
            entry.m_Type = i < kBlendVectors ? kPositionType : i < 2 * kBlendVectors ? kQuaternionType : kScaleType;
            // The index counts within the entry's own kind, not over the whole constant: i = 73 is
            // entry 273, a quaternion with index 23.
            entry.m_Index = i % kBlendVectors;
        }
        for (uint32_t k = 0; k < kBlendInputs; ++k)
        {
            inputs[k] = CreateValueArray(*constant, allocator);
            Fill(*inputs[k], k);
        }
        // Fill isn't called for the defaults, which keep the contents CreateValueArray gave them.
        // The scalar version copies those, so both finish with the same fill.
        defaults = CreateValueArray(*constant, allocator);
        accumulator = CreateValueArray(*constant, allocator);
        inputMask = CreateValueArrayMask(*constant, allocator);
        SetValueArrayMask(*inputMask, true);
        touched = CreateValueArrayMask(*constant, allocator);
        weights = CreateValueArrayWeight(*constant, allocator);
    }

    static void Fill(ValueArray& values, uint32_t k)
    {
        for (uint32_t i = 0; i < kBlendFloats; ++i)
            values.m_FloatValues[i] = BlendSource(k, 0, i, 0);
        float4* slots[3] = {values.m_PositionValues.Get(), values.m_QuaternionValues.Get(), values.m_ScaleValues.Get()};
        for (uint32_t slot = 0; slot < 3; ++slot)
            for (uint32_t i = 0; i < kBlendVectors; ++i)
            {
                float v[4];
                float length = 0;
                for (uint32_t c = 0; c < 4; ++c)
                {
                    // The + 1 skips slot 0, which the floats above already use.
                    v[c] = BlendSource(k, slot + 1, i, c);
                    length += v[c] * v[c];
                }
                // Up to here length holds the squared length, hence the square root. Only slot 1,
                // the quaternions, is scaled to unit length; positions and scales keep their raw
                // values in all four lanes.
                const float scale = slot == 1 ? 1.0f / std::sqrt(length) : 1.0f;
                slots[slot][i] = {v[0] * scale, v[1] * scale, v[2] * scale, v[3] * scale};
            }
    }
};

BlendWorld& GetBlendWorld()
{
    static BlendWorld s_World;
    return s_World;
}

// Reduces a result of 200 floats and 150 vectors to one number, so the labels of a benchmark and
// its reference can be compared to see that they computed the same thing. Vectors are expected as
// positions, quaternions, then scales; summing in double limits the rounding.
double BlendChecksum(const float* floats, const float4* vectors)
{
    double sum = 0;
    for (uint32_t i = 0; i < kBlendFloats; ++i)
        sum += floats[i];
    for (uint32_t i = 0; i < 3 * kBlendVectors; ++i)
        sum += vectors[i].x + vectors[i].y + vectors[i].z + vectors[i].w;
    return sum;
}

void SetSumLabel(benchmark::State& state, double checksum)
{
    char label[64];
    std::snprintf(label, sizeof(label), "sum %.4f", checksum);
    state.SetLabel(label);
}
} // namespace

static void BM_AccumulateValueArray(benchmark::State& state)
{
    BlendWorld& world = GetBlendWorld();
    for (auto _ : state)
    {
        // Has to run on each iteration: the touched mask records which values this blend has
        // already written, and the accumulator itself is not reset here. Run in the scalar version
        // follows the same scheme.
        ClearValueArrayMask(*world.touched);
        for (uint32_t k = 0; k < kBlendInputs; ++k)
            AccumulateValueArray(*world.accumulator, *world.weights, *world.touched, *world.inputs[k],
                                 *world.inputMask, kBlendWeights[k]);
        FinishValueArray(*world.accumulator, *world.touched, *world.weights, world.defaults);
        benchmark::DoNotOptimize(world.accumulator->m_QuaternionValues.Get());
        benchmark::ClobberMemory();
    }
    // Gathered after the timed loop, in the slot order that the scalar version stores its vectors
    // in, so both checksums add the same elements in the same sequence.
    float4 vectors[3 * kBlendVectors];
    for (uint32_t i = 0; i < kBlendVectors; ++i)
    {
        vectors[i] = world.accumulator->m_PositionValues[i];
        vectors[kBlendVectors + i] = world.accumulator->m_QuaternionValues[i];
        vectors[2 * kBlendVectors + i] = world.accumulator->m_ScaleValues[i];
    }
    SetSumLabel(state, BlendChecksum(world.accumulator->m_FloatValues.Get(), vectors));
}
// reference: the same masked weighted sums, default fill and normalisation as plain scalar loops with std::sqrt
// target: <= 1.0x
BENCHMARK(BM_AccumulateValueArray);

namespace
{
struct ScalarValues
{
    float floats[kBlendFloats];
    // Contiguous in slot, element, lane order, 2400 bytes in all. The reference benchmark relies
    // on this when it copies the whole block into 150 float4 values.
    float vectors[3][kBlendVectors][4];
};
// Scalar version of the blend. The constructor leaves accumulator, touched and weights unset; Run
// clears touched first and zeroes a value and its weight on first touch, so nothing stale is read.
struct ScalarBlend
{
    ScalarValues inputs[kBlendInputs], defaults, accumulator;
    bool inputMask[kBlendFloats + 3 * kBlendVectors];
    bool touched[kBlendFloats + 3 * kBlendVectors];
    float weights[kBlendFloats + 3 * kBlendVectors];

    explicit ScalarBlend(const BlendWorld& world)
    {
        auto copy = [](const ValueArray& from, ScalarValues& to) {
            for (uint32_t i = 0; i < kBlendFloats; ++i)
                to.floats[i] = from.m_FloatValues[i];
            const float4* slots[3] = {from.m_PositionValues.Get(), from.m_QuaternionValues.Get(),
                                      from.m_ScaleValues.Get()};
            for (uint32_t slot = 0; slot < 3; ++slot)
                for (uint32_t i = 0; i < kBlendVectors; ++i)
                    std::memcpy(to.vectors[slot][i], &slots[slot][i], 16);
        };
        for (uint32_t k = 0; k < kBlendInputs; ++k)
            copy(*world.inputs[k], inputs[k]);
        copy(*world.defaults, defaults);
        std::fill(std::begin(inputMask), std::end(inputMask), true);
    }

    // Accumulates the four weighted inputs, then fills missing weight from the defaults and
    // normalises the quaternions. It can be called repeatedly, since clearing touched makes every
    // value start over.
    void Run()
    {
        std::fill(std::begin(touched), std::end(touched), false);
        for (uint32_t k = 0; k < kBlendInputs; ++k)
        {
            const float w = kBlendWeights[k];
            for (uint32_t slot = 0; slot < 3; ++slot)
                for (uint32_t i = 0; i < kBlendVectors; ++i)
                {
                    // Same numbering as the value constant: floats first, then 50 entries for each
                    // slot, so slot 1, element 23 is 200 + 50 + 23 = 273.
                    const uint32_t at = kBlendFloats + slot * kBlendVectors + i;
                    if (!inputMask[at])
                        continue;
                    float* a = accumulator.vectors[slot][i];
                    const float* v = inputs[k].vectors[slot][i];
                    if (!touched[at])
                    {
                        touched[at] = true;
                        weights[at] = 0;
                        a[0] = a[1] = a[2] = a[3] = 0;
                    }
                    weights[at] += w;
                    // A quaternion and its negation are the same rotation, so an input pointing
                    // away from the sum so far is flipped; otherwise the two would partly cancel.
                    // On first touch the sum is zero, the dot product isn't negative and the input
                    // keeps its sign. The weight is added unsigned either way.
                    float sign = 1;
                    if (slot == 1 && a[0] * v[0] + a[1] * v[1] + a[2] * v[2] + a[3] * v[3] < 0)
                        sign = -1;
                    for (int c = 0; c < 4; ++c)
                        a[c] += sign * w * v[c];
                }
            for (uint32_t i = 0; i < kBlendFloats; ++i)
            {
                if (!inputMask[i])
                    continue;
                if (!touched[i])
                {
                    touched[i] = true;
                    weights[i] = 0;
                    accumulator.floats[i] = 0;
                }
                weights[i] += w;
                accumulator.floats[i] += w * inputs[k].floats[i];
            }
        }
        for (uint32_t slot = 0; slot < 3; ++slot)
            for (uint32_t i = 0; i < kBlendVectors; ++i)
            {
                const uint32_t at = kBlendFloats + slot * kBlendVectors + i;
                // A value no input wrote keeps its old contents and gets no default.
                if (!touched[at])
                    continue;
                float* a = accumulator.vectors[slot][i];
                const float* d = defaults.vectors[slot][i];
                // With the weights summing to 0.75, the defaults contribute the remaining 0.25. A
                // total of 1 or more adds nothing and isn't scaled back down.
                if (weights[at] < 1)
                {
                    float sign = 1;
                    if (slot == 1 && a[0] * d[0] + a[1] * d[1] + a[2] * d[2] + a[3] * d[3] < 0)
                        sign = -1;
                    for (int c = 0; c < 4; ++c)
                        a[c] += sign * (1 - weights[at]) * d[c];
                }
                // Comes after the default fill, because adding the default changes the length
                // again. A weighted sum of unit quaternions is generally shorter than 1.
                if (slot == 1)
                {
                    const float length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2] + a[3] * a[3]);
                    for (int c = 0; c < 4; ++c)
                        a[c] /= length;
                }
            }
        // Floats need no sign choice or normalisation: a sum of 0.6 at weight 0.75 with a default
        // of 0.4 ends as 0.6 + 0.25 * 0.4 = 0.7.
        for (uint32_t i = 0; i < kBlendFloats; ++i)
            if (touched[i] && weights[i] < 1)
                accumulator.floats[i] += (1 - weights[i]) * defaults.floats[i];
    }
};
} // namespace

static void BM_AccumulateValueArray_Reference(benchmark::State& state)
{
    // Kept on the heap, as the six value sets alone take 19200 bytes. The copying in its
    // constructor happens before timing starts.
    auto blend = std::make_unique<ScalarBlend>(GetBlendWorld());
    for (auto _ : state)
    {
        blend->Run();
        benchmark::DoNotOptimize(blend->accumulator.floats);
        benchmark::ClobberMemory();
    }
    float4 vectors[3 * kBlendVectors];
    std::memcpy(vectors, blend->accumulator.vectors, sizeof(vectors));
    SetSumLabel(state, BlendChecksum(blend->accumulator.floats, vectors));
}
BENCHMARK(BM_AccumulateValueArray_Reference);

// ---- Streamed clips ------------------------------------------------------------------------
// 60 curves keyed at each of 300 frames 1/60 s apart, played through at 60 Hz: every sample
// passes one frame of 60 keys.
namespace
{
constexpr uint32_t kClipCurves = 60, kClipFrames = 300;

// One key of a curve, used by both clip benchmarks so that they play the same data. Coefficients
// run from the cubic term down to the constant and apply to the time since the key, so the curve
// passes through sin(phase) at the key itself.
animatorbuilder::StreamedKey ClipKey(uint32_t curve, uint32_t frame)
{
    animatorbuilder::StreamedKey key;
    key.curve = curve;
    key.time = float(frame) / 60.0f;
    const float phase = 0.05f * float(frame) + 0.3f * float(curve);
    key.coefficients[0] = -0.5f * std::sin(phase);
    key.coefficients[1] = 0.25f;
    key.coefficients[2] = std::cos(phase);
    key.coefficients[3] = std::sin(phase);
    return key;
}

// The half-frame offset puts each sample midway between keys, never on one. Sample 0 falls at
// 1/120 s, after the first key, and sample 299 at about 4.99 s, just past the last key at about
// 4.98 s.
float ClipSampleTime(uint32_t sample)
{
    return (float(sample) + 0.5f) / 60.0f;
}

struct StreamedClipWorld
{
    memory::ChainedAllocator allocator;
    Clip clip;
    StreamedClipWorld()
    {
        // Frames form the outer loop, so the 18000 keys reach the writer in ascending time, with
        // all 60 curves of a frame together.
        std::vector<animatorbuilder::StreamedKey> keys;
        for (uint32_t f = 0; f < kClipFrames; ++f)
            for (uint32_t c = 0; c < kClipCurves; ++c)
                keys.push_back(ClipKey(c, f));
        const std::vector<uint32_t> words = animatorbuilder::WriteStreamedClipData(keys);
        // The clip gets its own storage from the allocator before the copy, so it doesn't depend
        // on the words vector, which ends with this constructor. Each word is 4 bytes.
        ResizeOffsetPtrArray(clip.m_StreamedClip.data, clip.m_StreamedClip.dataCount, uint32_t(words.size()), allocator);
        std::memcpy(clip.m_StreamedClip.data.Get(), words.data(), words.size() * 4);
        clip.m_StreamedClip.curveCount = kClipCurves;
    }
};
} // namespace

static void BM_EvaluateStreamedClip(benchmark::State& state)
{
    static StreamedClipWorld s_World;
    memory::ChainedAllocator allocator;
    // Memory and output are created once and reused by all iterations. Within an iteration time
    // only moves forward, but each new one jumps back from about 4.99 s to 1/120 s with the same
    // ClipMemory.
    ClipMemory* memory = CreateClipMemory(s_World.clip, kClipCurves, allocator);
    ClipOutput* output = CreateClipOutput(s_World.clip, allocator);
    double checksum = 0;
    for (auto _ : state)
    {
        // Reset here so that the label shows the sum of one playthrough, whatever number of
        // iterations the library chooses.
        checksum = 0;
        for (uint32_t sample = 0; sample < kClipFrames; ++sample)
        {
            EvaluateClip(s_World.clip, ClipSampleTime(sample), *memory, *output);
            // Takes one curve per sample in rotation, so 300 samples visit each of the 60 curves
            // five times at little cost. The reference picks the same elements.
            checksum += output->m_Values[sample % kClipCurves];
        }
        benchmark::DoNotOptimize(output->m_Values);
        benchmark::ClobberMemory();
    }
    SetSumLabel(state, checksum);
}
// reference: per curve a std::upper_bound over its key times and a cubic evaluation per sample
// target: <= 1.0x
BENCHMARK(BM_EvaluateStreamedClip);

static void BM_EvaluateStreamedClip_Reference(benchmark::State& state)
{
    // Times are stored apart from the coefficients, so the binary search walks only a compact
    // array of floats; the same index addresses both vectors.
    struct Curve
    {
        std::vector<float> times;
        std::vector<std::array<float, 4>> coefficients;
    };
    std::vector<Curve> curves(kClipCurves);
    for (uint32_t c = 0; c < kClipCurves; ++c)
        for (uint32_t f = 0; f < kClipFrames; ++f)
        {
            const animatorbuilder::StreamedKey key = ClipKey(c, f);
            curves[c].times.push_back(key.time);
            curves[c].coefficients.push_back({key.coefficients[0], key.coefficients[1], key.coefficients[2],
                                              key.coefficients[3]});
        }
    std::vector<float> values(kClipCurves);
    double checksum = 0;
    for (auto _ : state)
    {
        checksum = 0;
        for (uint32_t sample = 0; sample < kClipFrames; ++sample)
        {
            const float time = ClipSampleTime(sample);
            for (uint32_t c = 0; c < kClipCurves; ++c)
            {
                const Curve& curve = curves[c];
                // Finds the first key strictly later than the sample, so at - 1 is the last key at
                // or before it. Sample 2, at 2.5/60 s, has keys 0, 1 and 2 behind it: at is 3 and
                // key 2 is used.
                const size_t at = size_t(std::upper_bound(curve.times.begin(), curve.times.end(), time) -
                                         curve.times.begin());
                // Before the first key there is no segment to evaluate and at - 1 would wrap
                // around, so the value is 0. ClipSampleTime starts after the first key, so these
                // samples don't get here.
                if (at == 0)
                {
                    values[c] = 0;
                    continue;
                }
                const std::array<float, 4>& k = curve.coefficients[at - 1];
                // Time since the chosen key, about 1/120 s for these samples. Past the last key
                // its cubic simply continues.
                const float d = time - curve.times[at - 1];
                values[c] = ((k[0] * d + k[1]) * d + k[2]) * d + k[3];
            }
            checksum += values[sample % kClipCurves];
        }
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    SetSumLabel(state, checksum);
}
BENCHMARK(BM_EvaluateStreamedClip_Reference);

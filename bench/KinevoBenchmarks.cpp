// Kinevo blob memory and poses: a local-to-global pass over a 100-node skeleton beside the
// same composition as a plain scalar loop, and a controller's worth of small pieces from the
// chained allocator beside one heap allocation per piece.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Runtime/Animation/Kinevo/Skeleton.h"

using namespace kinevo;

namespace
{
constexpr uint32_t kNodes = 100;

struct PoseWorld
{
    memory::ChainedAllocator allocator;
    Skeleton* skeleton;
    SkeletonPose* local;
    SkeletonPose* global;

    PoseWorld()
    {
        skeleton = AllocateSkeleton(kNodes, 0, allocator);
        // Five limbs of twenty bones hanging off a spine: deep chains, like a character.
        for (uint32_t i = 1; i < kNodes; ++i)
            skeleton->m_Node[i].m_ParentId = (i % 20 == 1) ? int32_t(i / 20 * 2) : int32_t(i - 1);
        local = AllocateSkeletonPose(*skeleton, allocator);
        global = AllocateSkeletonPose(*skeleton, allocator);
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            const float angle = 0.01f * float(i), s = std::sin(angle / 2), c = std::cos(angle / 2);
            local->m_X[i].t = {0.1f, 0.2f * float(i % 3), 0.05f, 0};
            local->m_X[i].q = {s * 0.6f, 0, s * 0.8f, c};
            local->m_X[i].s = {1.01f, 1.01f, 1.01f, 1};
        }
    }
};

PoseWorld& World()
{
    static PoseWorld s_World;
    return s_World;
}

void BM_LocalToGlobalPose(benchmark::State& state)
{
    PoseWorld& world = World();
    for (auto _ : state)
    {
        LocalToGlobalPose(*world.skeleton, *world.local, *world.global);
        benchmark::DoNotOptimize(world.global->m_X.Get());
        benchmark::ClobberMemory();
    }
}
// reference: the same composition as a plain scalar loop with std::sqrt and a division per normalisation
// target: <= 1.0x
BENCHMARK(BM_LocalToGlobalPose);

struct Scalar
{
    float t[4], q[4], s[4];
};

/// a ∘ b with the textbook operations: cross products, a square root and a division.
void ScalarCompose(const Scalar& a, const Scalar& b, Scalar& out)
{
    const float v[3] = {a.s[0] * b.t[0], a.s[1] * b.t[1], a.s[2] * b.t[2]};
    const float* u = a.q;
    const float c[3] = {2 * (u[1] * v[2] - u[2] * v[1]), 2 * (u[2] * v[0] - u[0] * v[2]), 2 * (u[0] * v[1] - u[1] * v[0])};
    const float uc[3] = {u[1] * c[2] - u[2] * c[1], u[2] * c[0] - u[0] * c[2], u[0] * c[1] - u[1] * c[0]};
    for (int k = 0; k < 3; ++k)
        out.t[k] = a.t[k] + v[k] + u[3] * c[k] + uc[k];
    out.t[3] = a.t[3] + a.s[3] * b.t[3];
    const float* p = a.q;
    const float* r = b.q;
    float q[4] = {p[3] * r[0] + p[0] * r[3] + p[1] * r[2] - p[2] * r[1],
                  p[3] * r[1] - p[0] * r[2] + p[1] * r[3] + p[2] * r[0],
                  p[3] * r[2] + p[0] * r[1] - p[1] * r[0] + p[2] * r[3],
                  p[3] * r[3] - p[0] * r[0] - p[1] * r[1] - p[2] * r[2]};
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
    uint32_t size, alignment;
};
const std::vector<Piece>& Pieces()
{
    static const std::vector<Piece> s_Pieces = [] {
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
    std::vector<void*> taken(pieces.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            taken[i] = std::malloc(pieces[i].size);
            benchmark::DoNotOptimize(taken[i]);
        }
        for (void* p : taken)
            std::free(p);
    }
}
BENCHMARK(BM_ChainedAllocatorPieces_Reference);
} // namespace

// World matrices of a 10k-node hierarchy after its root moved: the Transform's cached
// recompute (each node multiplies its local matrix onto its parent's cached one) against
// a plain recursive recompute of the same matrices into an array. Both print a checksum of
// the translations so that a faster run is also a correct one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Math/Simd/MatrixKernels.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"

namespace
{
constexpr int kNodes = 10000;
constexpr int kBranching = 4;

struct Hierarchy
{
    std::vector<Transform*> nodes; ///< parents before children

    Hierarchy()
    {
        RegisterClass_Transform();
        Object::BuildDerivationTable();
        nodes.reserve(kNodes);
        for (int i = 0; i < kNodes; ++i)
        {
            auto* t = static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
            const float f = float(i);
            t->SetLocalPose(Vector3f(std::sin(f), 1.0f, std::cos(f)),
                            EulerToQuaternion(Vector3f(0.01f * f, 0.02f * f, 0.0f)),
                            i % 5 == 0 ? Vector3f(1.5f, 1.0f, 0.5f) : Vector3f(1.0f, 1.0f, 1.0f));
            if (i > 0)
                t->SetParent(nodes[size_t((i - 1) / kBranching)], kDisableTransformMessage);
            nodes.push_back(t);
        }
    }

    void MoveRoot(int step)
    {
        nodes[0]->SetLocalPosition(Vector3f(float(step % 7), 0.0f, 0.0f));
    }
};

Hierarchy& GetHierarchy()
{
    static Hierarchy s_Hierarchy;
    return s_Hierarchy;
}

double Checksum(const Matrix4x4f* matrices, size_t count, size_t stride)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; i += stride)
        sum += matrices[i][12] + matrices[i][13] + matrices[i][14];
    return sum;
}

void BM_TransformWorldMatrix(benchmark::State& state)
{
    Hierarchy& h = GetHierarchy();
    std::vector<Matrix4x4f> out(h.nodes.size());
    int step = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        h.MoveRoot(++step);
        state.ResumeTiming();
        for (size_t i = 0; i < h.nodes.size(); ++i)
            h.nodes[i]->GetLocalToWorldMatrix(out[i]);
        benchmark::DoNotOptimize(out.data());
    }
    h.MoveRoot(0);
    for (size_t i = 0; i < h.nodes.size(); ++i)
        h.nodes[i]->GetLocalToWorldMatrix(out[i]);
    state.counters["checksum"] = Checksum(out.data(), out.size(), 1);
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}

Matrix4x4f LocalMatrix(const Transform& t)
{
    Matrix4x4f m;
    if (t.GetLocalScaleKind() == kNoScaleTransform)
        m.SetTranslationRotation(t.GetLocalPosition(), t.GetLocalRotation());
    else
        m.SetTRS(t.GetLocalPosition(), t.GetLocalRotation(), t.GetLocalScale());
    return m;
}

void PlainRecompute(Transform& t, const Matrix4x4f* parent, std::vector<Matrix4x4f>& out, size_t& next)
{
    const size_t index = next++;
    const Matrix4x4f local = LocalMatrix(t);
    if (parent)
        MultiplyMatrices4x4(parent, &local, &out[index]);
    else
        out[index] = local;
    for (int i = 0; i < t.GetChildrenCount(); ++i)
        PlainRecompute(t.GetChild(i), &out[index], out, next);
}

void BM_TransformWorldMatrix_Reference(benchmark::State& state)
{
    Hierarchy& h = GetHierarchy();
    std::vector<Matrix4x4f> depthFirst(h.nodes.size());
    int step = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        h.MoveRoot(++step);
        state.ResumeTiming();
        size_t next = 0;
        PlainRecompute(*h.nodes[0], nullptr, depthFirst, next);
        benchmark::DoNotOptimize(depthFirst.data());
    }
    // Same matrices, stored depth first: compare the checksums of whole sets.
    h.MoveRoot(0);
    size_t next = 0;
    PlainRecompute(*h.nodes[0], nullptr, depthFirst, next);
    state.counters["checksum"] = Checksum(depthFirst.data(), depthFirst.size(), 1);
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
} // namespace

BENCHMARK(BM_TransformWorldMatrix);
// reference: a plain recursive recompute into an array
BENCHMARK(BM_TransformWorldMatrix_Reference);

// Internal calls through their binding slots (one resolution, then an acquire load and an
// indirect call with the operands by address), each beside the same work called directly:
// - managed Vector3.Slerp beside the clamp and SlerpDirection, over 4096 pairs;
// - a Transform's position read and written through the engine API's members beside the
//   same natives called with the wrapper, 4096 round trips;
// - a mesh's vertices set from a managed array of 10,000 elements through Mesh.vertices
//   beside Mesh::SetVertices with the same data on the same mesh (null device).
// The checksums of a pair agree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/InternalCalls/CoreObjectBindings.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace M = OrvexEngine;

namespace
{
const int kCount = 4096;

struct Pairs
{
    std::vector<Vector3f> a, b;
    std::vector<float> t;
    Pairs() : a(kCount), b(kCount), t(kCount)
    {
        uint32_t seed = 777;
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
        };
        for (int i = 0; i < kCount; ++i)
        {
            a[i] = Vector3f(next(), next(), next());
            b[i] = Vector3f(next(), next(), next());
            t[i] = next() * 0.75f + 0.5f; // some outside [0, 1], so the clamp works
        }
    }
};

const Pairs& Data()
{
    static const Pairs s_Pairs;
    return s_Pairs;
}

double Checksum(const float* values, size_t count)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += double(values[i]) * double(i % 7 + 1);
    return sum;
}

void RegisterOnce()
{
    static const bool s_Registered = (RunInternalCallRegistrationList(), true);
    (void)s_Registered;
}
} // namespace

static void BM_Vector3SlerpInternalCall(benchmark::State& state)
{
    RegisterOnce();
    const Pairs& d = Data();
    std::vector<M::Vector3> out(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            out[size_t(i)] = M::Vector3_Slerp(M::Vector3{d.a[size_t(i)].x, d.a[size_t(i)].y, d.a[size_t(i)].z},
                                              M::Vector3{d.b[size_t(i)].x, d.b[size_t(i)].y, d.b[size_t(i)].z},
                                              d.t[size_t(i)]);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["checksum"] = Checksum(&out[0].x, size_t(kCount) * 3);
}
BENCHMARK(BM_Vector3SlerpInternalCall);

static void BM_Vector3SlerpInternalCall_Reference(benchmark::State& state)
{
    const Pairs& d = Data();
    std::vector<Vector3f> out(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            out[size_t(i)] = SlerpDirection(d.a[size_t(i)], d.b[size_t(i)], std::clamp(d.t[size_t(i)], 0.0f, 1.0f));
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["checksum"] = Checksum(&out[0].x, size_t(kCount) * 3);
}
// reference: the clamp and SlerpDirection called directly
BENCHMARK(BM_Vector3SlerpInternalCall_Reference);

namespace
{
/// One GameObject with its Transform and the Transform's wrapper, over the real list.
struct TransformWorld
{
    OrvexEngine::Transform* wrapper = nullptr;

    TransformWorld()
    {
        StartScriptComponentClasses([] { RegisterClass_Mesh(); });
        if (!GetGfxDeviceUnchecked())
            SetGfxDevice(new GfxDeviceNull());
        RegisterOnce();
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        SetScriptingAssemblyImages({GetOrvexEngineImage()});
        SetScriptingClassForClassIDFunction(
            [](int32_t classID) -> ScriptingClassPtr
            {
                return classID == ClassID(Transform)    ? QuarnClassOf<M::Transform>
                       : classID == ClassID(GameObject) ? QuarnClassOf<M::GameObject>
                       : classID == ClassID(Mesh)       ? QuarnClassOf<M::Mesh>
                                                        : nullptr;
            });
        GameObject& gameObject = CreateGameObject("Moved", "Transform", nullptr);
        wrapper = reinterpret_cast<M::Transform*>(GetOrCreateScriptingWrapper(&gameObject.GetTransform()));
    }
};

TransformWorld& GetTransformWorld()
{
    static TransformWorld s_World;
    return s_World;
}
} // namespace

static void BM_InternalCallRoundTrip(benchmark::State& state)
{
    M::Transform* transform = GetTransformWorld().wrapper;
    float sum = 0;
    for (auto _ : state)
    {
        sum = 0;
        for (int i = 0; i < kCount; ++i)
        {
            M::Vector3 p = M::Transform_get_position(transform);
            p.x = float(i % 17);
            M::Transform_set_position(transform, p);
            sum += p.x + p.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["checksum"] = sum;
}
BENCHMARK(BM_InternalCallRoundTrip);

static void BM_InternalCallRoundTrip_Reference(benchmark::State& state)
{
    ScriptingObjectPtr transform = reinterpret_cast<ScriptingObjectPtr>(GetTransformWorld().wrapper);
    float sum = 0;
    for (auto _ : state)
    {
        sum = 0;
        for (int i = 0; i < kCount; ++i)
        {
            Vector3f p;
            Transform_CUSTOM_INTERNAL_get_position(transform, &p);
            p.x = float(i % 17);
            Transform_CUSTOM_INTERNAL_set_position(transform, &p);
            sum += p.x + p.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["checksum"] = sum;
}
// reference: the same natives called with the wrapper
BENCHMARK(BM_InternalCallRoundTrip_Reference);

namespace
{
const int kVertexCount = 10000;

/// A script-made mesh and a managed Vector3 array of the positions, with the same positions
/// natively for the reference.
struct VertexWorld
{
    M::Mesh* mesh = nullptr;
    QuarnArray* positions = nullptr;
    ScriptingGCHandle handles[2]; ///< keep both alive for the run
    std::vector<Vector3f> native;

    VertexWorld() : native(size_t(kVertexCount))
    {
        GetTransformWorld();
        mesh = M::Mesh_ctor();
        positions = quarn_array_new(QuarnClassOf<M::Vector3>, kVertexCount);
        handles[0] = NewScriptingGCHandle(mesh);
        handles[1] = NewScriptingGCHandle(positions);
        auto* elements = static_cast<M::Vector3*>(quarn_array_element_address(positions, sizeof(M::Vector3), 0));
        for (int i = 0; i < kVertexCount; ++i)
        {
            native[size_t(i)] = Vector3f(float(i % 100), float(i / 100), float(i % 7));
            elements[i] = M::Vector3{native[size_t(i)].x, native[size_t(i)].y, native[size_t(i)].z};
        }
    }
    Mesh& Native() const { return *static_cast<Mesh*>(GetCachedPtrFromScriptingObject(mesh)); }
};

VertexWorld& GetVertexWorld()
{
    static VertexWorld s_World;
    return s_World;
}

double VertexChecksum(const Mesh& mesh)
{
    std::vector<Vector3f> out(mesh.GetVertexCount());
    mesh.GetVertices(out.data());
    return out.empty() ? 0.0 : Checksum(&out[0].x, out.size() * 3);
}
} // namespace

static void BM_MeshSetVerticesFromScript(benchmark::State& state)
{
    VertexWorld& world = GetVertexWorld();
    for (auto _ : state)
    {
        M::Mesh_set_vertices(world.mesh, world.positions);
        benchmark::ClobberMemory();
    }
    state.counters["checksum"] = VertexChecksum(world.Native());
}
BENCHMARK(BM_MeshSetVerticesFromScript);

static void BM_MeshSetVerticesFromScript_Reference(benchmark::State& state)
{
    VertexWorld& world = GetVertexWorld();
    Mesh& mesh = world.Native();
    for (auto _ : state)
    {
        mesh.SetVertices(world.native.data(), uint32_t(world.native.size()));
        benchmark::ClobberMemory();
    }
    state.counters["checksum"] = VertexChecksum(mesh);
}
// reference: Mesh::SetVertices with the same data
BENCHMARK(BM_MeshSetVerticesFromScript_Reference);

// Material.SetVector by name as a script calls it (the name's ID through Shader.PropertyToID,
// then the vector as a colour by address, each through its binding slot) against the same
// two natives called directly. The natives store: the ID is a hash of the name's characters
// and the colour lands in a slot table, so both sides do the same native work and end with
// the same table.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Testing/DeclaredMetadata.h"

namespace M = OrvexEngine;

namespace
{
M::Color g_Slots[64];

int32_t StorePropertyToID(QuarnString* name)
{
    uint32_t h = 2166136261u;
    for (int32_t i = 0; i < name->length; ++i)
        h = (h ^ name->chars[i]) * 16777619u;
    return int32_t(h & 0x7fffffff);
}
void StoreSetColor(M::Material*, int32_t id, M::Color* c)
{
    g_Slots[id & 63] = *c;
}

struct World
{
    M::Material* material;
    QuarnString* name;
};

World& GetWorld()
{
    static World w = [] {
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        quarn_register_internal_call("OrvexEngine.Shader::PropertyToID(System.String)",
                                     reinterpret_cast<const void*>(&StorePropertyToID));
        quarn_register_internal_call(
            "OrvexEngine.Material::INTERNAL_CALL_SetColor(OrvexEngine.Material,System.Int32,OrvexEngine.Color&)",
            reinterpret_cast<const void*>(&StoreSetColor));
        LoadDeclaredMetadata();
        World r{};
        r.material = static_cast<M::Material*>(quarn_object_new(QuarnClassOf<M::Material>));
        quarn_gc_handle_new(r.material, false);
        r.name = quarn_string_new("_WaveSpeed");
        quarn_gc_handle_new(r.name, false);
        return r;
    }();
    return w;
}

void BM_MaterialSetVectorByName(benchmark::State& state)
{
    World& w = GetWorld();
    float x = 0;
    for (auto _ : state)
    {
        M::Material_SetVector(w.material, w.name, M::Vector4{x, 2, 3, 4});
        x += 1;
        benchmark::DoNotOptimize(g_Slots);
    }
    state.counters["x"] = g_Slots[StorePropertyToID(w.name) & 63].r;
}
BENCHMARK(BM_MaterialSetVectorByName);

void BM_MaterialSetVectorByName_Reference(benchmark::State& state)
{
    World& w = GetWorld();
    // The natives as the binding slots hold them: called through a pointer each.
    int32_t (*volatile propertyToID)(QuarnString*) = &StorePropertyToID;
    void (*volatile setColor)(M::Material*, int32_t, M::Color*) = &StoreSetColor;
    float x = 0;
    for (auto _ : state)
    {
        M::Color c{x, 2, 3, 4};
        setColor(w.material, propertyToID(w.name), &c);
        x += 1;
        benchmark::DoNotOptimize(g_Slots);
    }
    state.counters["x"] = g_Slots[StorePropertyToID(w.name) & 63].r;
}
// reference: the same two natives called directly
BENCHMARK(BM_MaterialSetVectorByName_Reference);
} // namespace

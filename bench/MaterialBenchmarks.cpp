// Pass application of a material with 8 properties and clean hashes on the null device,
// beside the same device calls with the sub-programs and device states chosen beforehand.
// Time per iteration is the time of one pass; the label carries the set-pass calls counted
// per iteration, so both sides are seen to do the same work.
#include <benchmark/benchmark.h>

#include <string>

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/LumericProgram.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"

namespace
{
const char kSource[] = "Shader \"Bench/Eight\" {\n"
                       "Properties { _Color (\"c\", Color) = (1,1,1,1) _Tint (\"t\", Color) = (1,0.5,0,1)\n"
                       "_Src (\"s\", Float) = 1 _Dst (\"d\", Float) = 0 _Cutoff (\"a\", Float) = 0.5\n"
                       "_Glossiness (\"g\", Float) = 0.5 _Metallic (\"m\", Float) = 0\n"
                       "_Offset (\"o\", Vector) = (0,0,0,0) }\n"
                       "SubShader { Pass { Blend [_Src] [_Dst] ZWrite On\n"
                       "Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } } } }";

/// A shader and a built material on the null device, for the length of one benchmark.
struct MaterialScene
{
    MaterialScene()
    {
        static const bool s_Started = [] {
            RegisterClass_Shader();
            RegisterClass_Material();
            Object::BuildDerivationTable();
            return true;
        }();
        (void)s_Started;
        SetGfxDevice(&device);
        Lumeric::EnsureShaderStateInitialized();
        shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetScript(kSource);
        material = Material::CreateMaterial(shader, 0);
        pass = shader->GetActiveSubShaderPass(0);
        material->ApplyPass(*pass, GetSharedPassContext(), shader, 0); // builds and hashes once
    }
    ~MaterialScene()
    {
        DeleteObject(material);
        DeleteObject(shader);
        CleanupClass_Material();
        SetGfxDevice(nullptr);
    }

    GfxDeviceNull device;
    Shader* shader = nullptr;
    Material* material = nullptr;
    Lumeric::Pass* pass = nullptr;
};

void LabelSetPassCalls(benchmark::State& state, const GfxDeviceNull& device, int before)
{
    const int calls = device.GetFrameStats().GetSetPassCalls() - before;
    state.SetLabel(std::to_string(double(calls) / double(state.iterations())) + " set-pass calls per pass");
}
} // namespace

static void BM_MaterialApplyPass(benchmark::State& state)
{
    MaterialScene scene;
    ShaderPassContext& context = GetSharedPassContext();
    const int before = scene.device.GetFrameStats().GetSetPassCalls();
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.material->ApplyPass(*scene.pass, context, scene.shader, 0));
    LabelSetPassCalls(state, scene.device, before);
}
BENCHMARK(BM_MaterialApplyPass);

static void BM_MaterialApplyPass_Reference(benchmark::State& state)
{
    MaterialScene scene;
    ShaderPassContext& context = GetSharedPassContext();
    GfxDevice& device = GetGfxDevice();
    const SharedMaterialData& data = scene.material->GetSharedMaterialData();
    // Chosen beforehand: the variants for the context's keywords and the states of the key.
    GpuProgramStages stages;
    const ShaderChannelBindings* channels = nullptr;
    for (int slot = 0; slot < kShaderTypeCount; ++slot)
        if (Lumeric::Program* program = scene.pass->state.GetProgram(slot))
        {
            ShaderKeywordSet matched;
            int status = 0;
            Lumeric::SubProgram* sub = program->FindSubProgram(scene.shader, scene.pass, context.keywords, matched, status);
            stages.programs[slot] = sub->GetGpuProgram();
            stages.params[slot] = &sub->GetParams();
            if (slot == kShaderVertex)
                channels = &sub->GetChannels();
        }
    const Lumeric::PassDeviceStates& states = scene.pass->state.GetDeviceStateEntries()[0];
    const int before = scene.device.GetFrameStats().GetSetPassCalls();
    for (auto _ : state)
    {
        device.AddSetPassCallStat();
        device.SetShadersMainThread(stages, &data.properties, &context.properties);
        device.SetBlendState(states.blend);
        device.SetDepthState(states.depth);
        device.SetRasterState(states.raster);
        device.SetStencilState(states.stencil, 0);
        benchmark::DoNotOptimize(channels);
    }
    LabelSetPassCalls(state, scene.device, before);
}
// reference: the same device calls with programs and states chosen beforehand
BENCHMARK(BM_MaterialApplyPass_Reference);

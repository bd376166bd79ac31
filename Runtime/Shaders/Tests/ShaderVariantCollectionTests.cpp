/*
 * Warms up a shader variant collection on a null device and checks which draws it causes. The
 * device creates a RecordingVBO, which keeps the last chunk request, the vertex memory and the
 * mask of each DrawChunk call, and it logs frame starts and ends as letters. The helpers build
 * passes and sub-shaders by hand, so the test decides which variants exist and at which level of
 * detail.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/Tests/LumericTestSupport.h"

using namespace Lumeric;

namespace
{
class RecordingVBO : public DynamicVBO
{
public:
    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int topology,
                  DynamicVBOChunkHandle& handle) override
    {
        // Filled with a non-zero pattern, so zeros found later must have been written by the
        // warm-up itself.
        memory.assign(stride * vertexCount, 0xCD);
        request = {stride, vertexCount, indexCount, uint32_t(topology)};
        handle.vertexPointer = memory.data();
        handle.chunkID = 1;
        // Reporting success with valid memory lets the caller go on to fill the vertices and draw.
        return true;
    }
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
    void DrawChunk(const DynamicVBOChunkHandle&, const ShaderChannelBindings&, uint32_t mask, VertexDeclaration*,
                   const DynamicVBODrawRange*) override
    {
        draws.push_back(mask);
    }
    void* AllocateVertices(uint32_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void* AllocateIndices(uint32_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkHandle&, const ShaderChannelBindings&, uint32_t, VertexDeclaration*,
                         const DrawBuffersRange&, uint32_t) override
    {
    }
    void FinishChunkWrites(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

    std::vector<uint8_t> memory;
    std::vector<uint32_t> request;
    std::vector<uint32_t> draws;
};

class WarmUpDevice : public ProgramTestDevice
{
public:
    // This override is what makes the test's cast of GetDynamicVBO() to RecordingVBO valid.
    DynamicVBO* CreateDynamicVBO() override { return ORVEX_NEW(RecordingVBO, kMemGfxDevice)(); }
    void BeginFrame() override
    {
        // One letter per call keeps the order too: "BE" means a single frame, begun and then
        // ended.
        frames += "B";
        GfxDeviceNull::BeginFrame();
    }
    void EndFrame() override
    {
        frames += "E";
        GfxDeviceNull::EndFrame();
    }
    std::string frames;
};

// Gives the vertex and the fragment slot a program each, both with the same list of keyword sets.
Pass* MakeForwardBasePass(std::initializer_list<ShaderKeywordSet> variants)
{
    Pass* pass = ORVEX_NEW(Pass, kMemShader)();
    pass->state.lightMode = kLightModeForwardBase;
    for (int slot : {kShaderVertex, kShaderFragment})
    {
        Program* program = new Program(int(variants.size()), slot);
        for (const ShaderKeywordSet& set : variants)
            program->AddSubProgram(MakeVariant(set));
        pass->state.SetProgram(slot, program);
        // The pass state still uses the program afterwards, so this gives up just the creator's
        // hold on it.
        program->ReleaseAndDelete();
    }
    return pass;
}

SubShader* MakeSubShader(Pass* pass, int lod)
{
    SubShader* sub = ORVEX_NEW(SubShader, kMemShader)();
    sub->passes.push_back(pass);
    // Kept equal to the number of entries in passes.
    sub->passCount = 1;
    sub->lod = lod;
    return sub;
}

TEST(ShaderVariantCollection, DrawsEachListedVariantOnceWithinTheLevelOfDetail)
{
    WarmUpDevice device;
    SetGfxDevice(&device);
    // With a limit of 300 the sub-shader at 500 is passed over and the one at 100 is used. The
    // limit is global, so the end of the test raises it again.
    SetGlobalMaximumShaderLOD(300);
    {
        // The inner block destroys the shader and the collection while the device is still set.
        ParsedShader shader;
        shader.subShaders.push_back(MakeSubShader(MakeForwardBasePass({Keywords({})}), 500));
        Pass* within = MakeForwardBasePass({Keywords({}), Keywords({40})});
        shader.subShaders.push_back(MakeSubShader(within, 100));

        ShaderVariantCollection collection;
        ShaderVariantCollection::ShaderEntry entry;
        entry.shader = &shader;
        // The first variant matches the forward base pass. The second asks for a shadow caster
        // pass, which this shader lacks, so a single draw is expected in total.
        entry.variants = {{Keywords({40}), kLightModeForwardBase}, {Keywords({}), kLightModeShadowCaster}};
        collection.AddShader(entry);

        ShaderPassContext context;
        // A keyword set unlike any listed variant, to show that WarmUp puts the caller's keywords
        // back.
        context.keywords = Keywords({7});
        collection.WarmUp(context);
        RecordingVBO& vbo = static_cast<RecordingVBO&>(device.GetDynamicVBO());
        // Three vertices of 60 bytes without indices make the 180 zero bytes checked next.
        EXPECT_EQ(vbo.request, (std::vector<uint32_t>{60, 3, 0, uint32_t(kPrimitiveTriangles)}));
        EXPECT_EQ(vbo.memory, std::vector<uint8_t>(180, 0));
        EXPECT_EQ(vbo.draws, (std::vector<uint32_t>{0x9F}));
        // The vertex program left on the device must be the variant for keyword 40, not the one
        // without keywords.
        EXPECT_EQ(device.shaders.programs[kShaderVertex],
                  within->state.GetProgram(kShaderVertex)->GetLookupCache().find(Keywords({40}))->second->GetGpuProgram());
        EXPECT_EQ(context.keywords, Keywords({7}));
        EXPECT_EQ(device.frames, "BE");
        EXPECT_TRUE(collection.IsWarmedUp());

        // A second call finds the collection warmed up and adds no draw.
        collection.WarmUp(context);
        EXPECT_EQ(vbo.draws.size(), 1u);

        // An empty collection starts no frame and does not count as warmed up.
        ShaderVariantCollection empty;
        empty.WarmUp(context);
        EXPECT_FALSE(empty.IsWarmedUp());
        EXPECT_EQ(device.frames, "BE");
    }
    SetGlobalMaximumShaderLOD(2147483647);
    SetGfxDevice(nullptr);
}
} // namespace

// A shader asset from a serialized file on the Metal device over our own Metal: its Metal
// variants compile through the family's registered constructor, the ES variants beside them
// are dropped, and applying the pass draws with the compiled functions and the pass's values.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/Tests/metal/MetalTestShell.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"

namespace
{
const char kVertexCode[] = "vertex float4 xlatMtlMain(uint id [[vertex_id]]) { return 0; }\n";
const char kFragmentCode[] = "fragment half4 xlatMtlMain(constant float4& _Color [[buffer(0)]]) { return 1; }\n";
const char kEsCode[] = "#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n";

int g_Constructed = 0;

/// Counts, then makes the program as the device's own constructor does.
GpuProgram* CountingMetalConstructor(int type, const char* source, GpuProgramCreationHolder& holder)
{
    ++g_Constructed;
    return CreateGpuProgramMetal(type, source, holder);
}

class ShaderAssetMetal : public ShaderAssetFile
{
protected:
    void SetUp() override
    {
        ShaderAssetFile::SetUp();
        m_Shell = std::make_unique<MetalTestShell>();
        m_Metal = static_cast<GfxDeviceMetal*>(InitializeGfxDevice(0));
        ASSERT_NE(m_Metal, nullptr);
        // Start-up registered the family's constructor; it is swapped for one that counts.
        SetGpuProgramConstructor(kGpuProgramFamilyMetal, &CountingMetalConstructor);
        g_Constructed = 0;
    }
    void TearDown() override
    {
        // The shader's programs go while their device is still there.
        ShaderAssetFile::TearDown();
        SetGpuProgramConstructor(kGpuProgramFamilyMetal, &CreateGpuProgramMetal);
        m_Shell.reset();
    }

    /// "Stored/MetalUnlit": each program has an ES 2 variant (type 5) and a Metal one (23, 24);
    /// the fragment stage's `_Color` lives at byte 16 of its values block.
    Shader* LoadMetalShaderFromFile()
    {
        ShaderBlobBuilder builder;
        const struct
        {
            uint32_t type;
            const char* code;
        } records[] = {{5, kEsCode}, {23, kVertexCode}, {5, kEsCode}, {24, kFragmentCode}};
        for (const auto& r : records)
        {
            ShaderBlobRecord record;
            record.programType = r.type;
            record.code = r.code;
            record.bindings = {{0, 0}};
            if (r.type == 24)
            {
                ShaderBlobBlock global;
                ShaderBlobBlock values;
                values.name = "FragmentValues";
                values.size = 32;
                values.parameters = {{"_Color", 0, 1, 4, false, 16}};
                record.blocks = {global, values};
                record.resources = {{"FragmentValues", ShaderBlobResource::kConstantBuffer, 0, 0}};
            }
            builder.AddRecord(record);
        }
        StoredShaderAsset stored;
        stored.name = "MetalUnlit";
        stored.script =
            "Shader \"Stored/MetalUnlit\" { SubShader { Pass {\n"
            "Program \"vp\" { SubProgram \"gles \" { GpuProgramIndex 0 } SubProgram \"metal \" { GpuProgramIndex 1 } }\n"
            "Program \"fp\" { SubProgram \"gles \" { GpuProgramIndex 2 } SubProgram \"metal \" { GpuProgramIndex 3 } }\n"
            "} } }";
        EXPECT_TRUE(stored.SetBlob(builder));
        return LoadStoredShaderFromFile(stored, "metal.assets");
    }

    std::unique_ptr<MetalTestShell> m_Shell;
    GfxDeviceMetal* m_Metal = nullptr;
};

TEST_F(ShaderAssetMetal, TheMetalVariantsCompileThroughTheRegisteredConstructorAndDraw)
{
    Shader* shader = LoadMetalShaderFromFile();
    ASSERT_TRUE(shader);
    EXPECT_TRUE(shader->IsSupported());
    Lumeric::Pass* pass = shader->GetActiveSubShaderPass(0);
    ASSERT_TRUE(pass);
    const GpuProgramMetal* programs[2] = {};
    for (int slot : {kShaderVertex, kShaderFragment})
    {
        Lumeric::Program* program = pass->state.GetProgram(slot);
        ASSERT_TRUE(program);
        ASSERT_EQ(program->GetVariantCount(), 1) << "the ES variant is not for this device";
        ShaderKeywordSet matched;
        int status = -1;
        Lumeric::SubProgram* variant = program->FindSubProgram(shader, pass, ShaderKeywordSet(), matched, status);
        ASSERT_EQ(status, Lumeric::Program::kLookupOK) << slot;
        ASSERT_NE(variant, nullptr);
        EXPECT_EQ(variant->GetGpuProgramType(), slot == kShaderVertex ? 23 : 24);
        const auto* metal = dynamic_cast<const GpuProgramMetal*>(variant->GetGpuProgram());
        ASSERT_NE(metal, nullptr) << slot;
        EXPECT_TRUE(metal->IsSupported());
        ASSERT_NE(metal->Function(), nullptr);
        EXPECT_EQ(metal->Function()->Name(), "xlatMtlMain");
        programs[slot == kShaderVertex ? 0 : 1] = metal;
    }
    EXPECT_EQ(g_Constructed, 2) << "both variants came from the registered constructor";

    MetalStartFrame(&m_Shell->displayColor, &m_Shell->displayDepth);
    m_Metal->BeginFrame();
    ShaderPropertySheet properties(kMemTempAlloc);
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    properties.SetVector(FastPropertyName("_Color").index, Vector4f(color.r, color.g, color.b, color.a), 0);
    const ShaderChannelBindings* bindings = pass->ApplyPass(0, &properties, GetSharedPassContext(), shader);
    ASSERT_NE(bindings, nullptr);

    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    GfxBuffer* vertices = m_Metal->CreateVertexBuffer();
    const float positions[9] = {};
    m_Metal->UpdateBuffer(vertices, kGfxBufferModeImmutable, 0, sizeof(positions), positions);
    VertexStreamSource stream{vertices, 12};
    DrawBuffersRange range;
    range.vertexCount = 3;
    m_Metal->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Metal->GetVertexDeclaration(layout), bindings);

    const mtl::RenderPipelineState* pipeline = nullptr;
    int draws = 0;
    for (const mtl::Call& c : MetalCurrentRenderEncoder()->Calls())
    {
        if (std::strcmp(c.selector, "setRenderPipelineState:") == 0)
            pipeline = static_cast<const mtl::RenderPipelineState*>(c.object);
        draws += std::strncmp(c.selector, "drawPrimitives:", 15) == 0;
    }
    EXPECT_EQ(draws, 1);
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->descriptor.vertexFunction, programs[0]->Function());
    EXPECT_EQ(pipeline->descriptor.fragmentFunction, programs[1]->Function());
    EXPECT_EQ(pipeline->label, "Stored/MetalUnlit");

    const uint8_t* block = m_Metal->ConstantRing().StagePointer(kShaderFragment);
    ASSERT_NE(block, nullptr);
    float written[4];
    std::memcpy(written, block + 16, sizeof(written));
    EXPECT_EQ(std::vector<float>(written, written + 4), std::vector<float>({color.r, color.g, color.b, color.a}));
    m_Metal->EndFrame();
    m_Metal->DeleteBuffer(vertices);
}
} // namespace

/*
 * Gives render loop tests a scene they can fill by hand and one ordered text log to compare
 * against. A test makes shaders, materials and a camera, fills a CullResults through AddVisible
 * and hands it to a loop from MakeLoop; what the loop then applies and draws arrives in Log()
 * through RecordingPass and FakeRenderer. The log, the pass context and the hooks outlive a single
 * test, so SetUp and TearDown reset them. Loops and cull results belong to the fixture, while
 * renderers belong to the test and are referenced by address.
 */
#pragma once
// Render loops over the renderer fixture's objects with a recording device: a camera on a
// GameObject, shaders parsed from text whose passes record their application by name, and
// stand-in renderers that record their draws into one log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Renderers/Tests/RendererTestFixture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace renderlooptest
{
// Inline with a function-local static, so the translation units that include this header append to
// the same vector and the order of entries across passes and renderers is kept.
inline std::vector<std::string>& Log()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

/// A pass that records "Apply(<shader>:<pass index>)" and hands back one fixed channel record.
class RecordingPass : public Lumeric::Pass
{
public:
    const ShaderChannelBindings* ApplyPass(uint32_t, const ShaderPropertySheet*, ShaderPassContext&, Shader* shader,
                                           int passIndex) override
    {
        Log().push_back("Apply(" + std::string(shader ? shader->GetShaderName().c_str() : "?") + ":" +
                        std::to_string(passIndex) + ")");
        static ShaderChannelBindings s_Bindings;
        return &s_Bindings;
    }
};

/// A drawable that records "Render(<name>,<subset>)" and "RenderBatch(<name>,<count>)".
class FakeRenderer : public BaseRenderer
{
public:
    FakeRenderer(const char* rendererName, uint8_t kind = 1) : BaseRenderer(kind), name(rendererName) {}
    void Render(int subsetIndex, const ChannelAssigns&) override
    {
        Log().push_back("Render(" + name + "," + std::to_string(subsetIndex) + ")");
    }
    // The names come from the batch description and the number from the count argument, so a
    // mismatch between the two shows in the log. Two renderers a and b drawn together give
    // "RenderBatch(a+b,2)".
    void RenderBatch(const void* batch, int count, const void*) override
    {
        const auto& description = *static_cast<const BatchDescription*>(batch);
        std::string names;
        for (int i = 0; i < description.count; ++i)
            names += (i ? "+" : "") + static_cast<FakeRenderer*>(description.instances[i].renderer)->name;
        Log().push_back("RenderBatch(" + names + "," + std::to_string(count) + ")");
    }
    bool CanBatch() const override { return canBatch; }
    uint32_t RendererLayer() const override { return 0; }
    int32_t MaterialSlotCount() const override { return int32_t(materials.size()); }
    PPtr<Material> MaterialInSlot(int index) const override { return materials[size_t(index)]; }
    int32_t GetMeshSubset(int materialIndex) const override
    {
        // Without a subset list slot n draws subset n; otherwise the list needs an entry for each
        // slot that is asked for, as the index is not range-checked.
        return subsets.empty() ? materialIndex : subsets[size_t(materialIndex)];
    }
    void RefreshCachedTransform() override {}

    std::string name;
    std::vector<PPtr<Material>> materials;
    std::vector<int> subsets;
    bool canBatch = false;
};

class RenderLoopTest : public renderertest::RendererTest
{
protected:
    static void SetUpTestSuite()
    {
        RendererTest::SetUpTestSuite();
        // Suites sharing the process call this again, so the class is registered only while its
        // RTTI is absent.
        if (!Object::GetClassRTTI(ClassID(Camera)))
        {
            RegisterClass_Camera();
            Object::BuildDerivationTable();
            InitializeClass_Camera();
            GetMessageHandler().ResolveCallbacks();
        }
    }
    void SetUp() override
    {
        RendererTest::SetUp();
        SetGfxDevice(&device);
        Lumeric::EnsureShaderStateInitialized();
        InitializeFastPropertyNames();
        InitializeShaderKeywords();
        InitShaderTagIDs();
        Log().clear();
        GetSharedPassContext().keywords.Reset();
    }
    // The loops and results go before the base fixture tears down the objects they were built
    // from, and the hooks return to their defaults so a test's lambdas do not run in the next one.
    void TearDown() override
    {
        for (CullResults* results : m_Results)
            delete results;
        m_Results.clear();
        for (RenderLoop* loop : m_Loops)
            DeleteRenderLoop(loop);
        m_Loops.clear();
        GetRenderLoopCameraHooks() = RenderLoopCameraHooks();
        GetRenderLoopPassHooks() = RenderLoopPassHooks();
        RendererTest::TearDown();
    }

    Camera& MakeCamera(const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject& gameObject = MakeGameObject("Camera", false);
        Camera& camera = Add<Camera>(gameObject);
        gameObject.GetTransform().SetPosition(position);
        return camera;
    }
    RenderLoop& MakeLoop(Camera& camera)
    {
        m_Loops.push_back(CreateRenderLoop(camera));
        return *m_Loops.back();
    }
    CullResults& MakeResults()
    {
        m_Results.push_back(new CullResults());
        return *m_Results.back();
    }

    /// Parsed from `subShaderBody` (passes with their tags; programs are added) after the
    /// properties block's entries, every pass then replaced by a recording one of the same
    /// light mode.
    Shader& MakeShader(const std::string& name, const std::string& subShaderBody, const std::string& properties = "")
    {
        Shader& shader = Track(*static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault)));
        std::string body = subShaderBody;
        const std::string programs =
            " Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } ";
        // "Pass {" is six characters, so the programs land just after the brace. The inserted text
        // does not contain that sequence, so the search moves on to the next pass; a body that
        // spaces it differently gets no programs.
        for (size_t at = body.find("Pass {"); at != std::string::npos; at = body.find("Pass {", at + 1))
            body.insert(at + 6, programs);
        const std::string block = properties.empty() ? "" : "Properties { " + properties + " } ";
        shader.SetScript(("Shader \"" + name + "\" { " + block + "SubShader { " + body + " } }").c_str());
        Lumeric::ParsedShader* parsed = shader.GetParsedShader();
        EXPECT_TRUE(parsed && shader.IsSupported()) << name;
        // EXPECT_TRUE does not stop the function, so this return keeps the loops below from using
        // a null pointer.
        if (!parsed)
            return shader;
        for (Lumeric::SubShader* sub : parsed->subShaders)
            for (Lumeric::Pass*& pass : sub->passes)
            {
                // The light mode, softVegetation and tags are copied before the old pass is
                // released; pass is a reference to the list slot, so the assignment swaps the
                // recorder in place.
                auto* recording = ORVEX_NEW(RecordingPass, kMemShader)();
                recording->state.lightMode = pass->state.lightMode;
                recording->softVegetation = pass->softVegetation;
                recording->tags = pass->tags;
                pass->Release();
                pass = recording;
            }
        // The shader-wide caster pointed at a pass just released.
        shader.SelectSubShaderAndShadowCaster();
        return shader;
    }
    // A customQueue of -1 leaves the shader's own queue in force; 0 and above override it.
    Material& MakeMaterialWith(Shader& shader, int customQueue = -1)
    {
        Material& material = MakeMaterial(shader.GetShaderName().c_str());
        material.SetShader(&shader);
        material.SetCustomRenderQueue(customQueue);
        return material;
    }

    /// A visible node of the renderer with its world bounds centred at `centre`.
    VisibleNode& AddVisible(CullResults& results, FakeRenderer& renderer, const Vector3f& centre, float lodFade = 0)
    {
        VisibleNode& node = results.visibleNodes.emplace_back();
        // The node keeps the address alone, so the renderer has to outlive the use of these
        // results.
        node.renderer = &renderer;
        node.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        node.worldMatrix.SetTranslation(centre);
        node.lodFade = lodFade;
        return node;
    }

    RecordingGfxDevice device;
    std::vector<RenderLoop*> m_Loops;
    std::vector<CullResults*> m_Results;
};
} // namespace renderlooptest

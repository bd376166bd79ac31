// Image filters and blits on the recording device: the lists' component order, the chain
// textures of one stage with an LDR switch, the depth a filter's blit keeps, the copy into
// the final target, and the blit's passes.
#include <algorithm>

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoops/Tests/FilterTestSupport.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderTextureLoopTest.h"
#include "Runtime/GfxDevice/Tests/CpuDynamicVBO.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LogCapture.h"

namespace renderlooptest
{
namespace
{
// Size handed to MakeTarget for the final target that SetUp gives the camera.
constexpr int kSize = 32;

/// What each filter call saw: its source, its destination and the active depth surface.
struct FilterCall
{
    // Built by RecordFilter from the behaviour's position in Named(), so it tells which behaviour
    // ran and not when it ran.
    std::string filter;
    RenderTexture* source;
    RenderTexture* destination;
};
// Filter callbacks are plain functions without user data, so their record has to live in a static.
// It outlives a test, which is why SetUp empties it.
std::vector<FilterCall>& Calls()
{
    static std::vector<FilterCall> s_Calls;
    return s_Calls;
}
// Behaviours in the order Behaviours() added them; a position here is the number in a filter's
// name. It must be cleared together with Calls(), or the next test's names would not start at f0.
std::vector<MonoBehaviour*>& Named()
{
    static std::vector<MonoBehaviour*> s_Named;
    return s_Named;
}
// Stands in for a script's image filter: it draws nothing and notes its arguments, so tests using
// it can check order, formats and targets but not pixels.
void RecordFilter(MonoBehaviour* behaviour, Object* source, Object* destination)
{
    // A behaviour that was never named gives the end position: with three named it is recorded as
    // "f3" and shows up in the order check.
    const auto at = std::find(Named().begin(), Named().end(), behaviour);
    // The static casts are unchecked and rely on the filter chain passing render textures.
    Calls().push_back(FilterCall{"f" + std::to_string(at - Named().begin()), static_cast<RenderTexture*>(source),
                                 static_cast<RenderTexture*>(destination)});
}

/// A script mapper that knows the shader, as the player's built-in resources give it.
class ScopedBlitCopyShader
{
public:
    // The shader is borrowed. The destructor destroys the mapper and the blit material made from
    // the shader, but not the shader.
    explicit ScopedBlitCopyShader(Shader& shader)
    {
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(ClassID(ScriptMapper), 0, kMemBaseObject, kCreateObjectDefault));
        m_Mapper->GetShaders().Add(&shader, shader.GetShaderName());
        SetManagerByIndex(ManagerContext::kScriptMapper, m_Mapper);
    }
    // The manager slot is emptied before the mapper dies, so nothing can look it up afterwards.
    // The null test covers a scope that ends without a blit material.
    ~ScopedBlitCopyShader()
    {
        SetManagerByIndex(ManagerContext::kScriptMapper, nullptr);
        DestroyObjectImmediate(m_Mapper);
        if (Material* material = ImageFilters::GetBlitCopyMaterial())
            DestroyObjectImmediate(material);
        // Must follow the destruction: a pointer left in ImageFilters would hand a dead material
        // to the next test that blits.
        ImageFilters::ForgetBlitCopyMaterial();
    }

private:
    ScriptMapper* m_Mapper;
};

// Fixture with a device of its own, a current camera and a final target. Tests add recording
// filters to a loop's ImageFilters, call Prepare and then Render, and read what the callbacks
// noted in Calls() or what the device counted.
class ImageFiltersTest : public RenderTextureLoopTest
{
protected:
    static void SetUpTestSuite()
    {
        RenderTextureLoopTest::SetUpTestSuite();
        RegisterBehaviourClassForTest();
        // Class registration lasts for the process, so another suite may have done it already. The
        // derivation table is rebuilt after a class was added.
        if (!Object::GetClassRTTI(ClassID(ScriptMapper)))
        {
            RegisterClass_ScriptMapper();
            Object::BuildDerivationTable();
        }
    }
    void SetUp() override
    {
        RenderTextureLoopTest::SetUp();
        // Blits draw their quads in immediate mode, through the dynamic VBO.
        SetGfxDevice(&m_Device);
        // Both lists still hold pointers to objects of the test before.
        Calls().clear();
        Named().clear();
        // The pool sizes the chain by the current camera.
        m_Camera = &MakeCamera();
        m_Target = &MakeTarget("final", kSize);
        m_Camera->SetTargetTexture(m_Target);
        SetCurrentCameraForTest(m_Camera);
    }
    // The active target is released while m_Device is still current. Then the base fixture's
    // device goes back, so that the base tears down on the device it was set up with and not on a
    // member of this class.
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr);
        SetGfxDevice(&device);
        RenderTextureLoopTest::TearDown();
    }

    /// Behaviours on one game object, in component order; filter i is "f<i>".
    std::vector<MonoBehaviour*> Behaviours(int count)
    {
        GameObject& gameObject = MakeGameObject("Filters");
        for (int i = 0; i < count; ++i)
            Named().push_back(AddBehaviourForTest(gameObject));
        // Returns every behaviour named so far in the test, so a second call would also give the
        // first batch, with the numbers running on.
        return Named();
    }
    // With opaque set the filter goes to the after-opaque list instead of the final one; toLDR
    // makes the textures after this filter LDR.
    static void Add(ImageFilters& filters, MonoBehaviour* behaviour, bool toLDR = false, bool opaque = false)
    {
        AddFilterForTest(filters, behaviour, &RecordFilter, toLDR, opaque);
    }
    std::vector<std::string> CallOrder() const
    {
        std::vector<std::string> order;
        for (const FilterCall& call : Calls())
            order.push_back(call.filter);
        return order;
    }

    // Adds up the draws over the chunks of the dynamic VBO. The sum runs on through a test, so a
    // later check compares against the earlier total. Before the VBO exists the answer is 0.
    int QuadCount() const
    {
        int quads = 0;
        if (m_Device.vbo)
            for (const CpuDynamicVBO::Chunk& chunk : m_Device.vbo->chunks)
                quads += chunk.draws;
        return quads;
    }

    CpuMemoryDevice m_Device;
    Camera* m_Camera = nullptr;
    RenderTexture* m_Target = nullptr;
};
} // namespace

TEST_F(ImageFiltersTest, FiltersOfOneObjectRunInComponentOrder)
{
    const std::vector<MonoBehaviour*> b = Behaviours(3);
    ImageFilters& filters = MakeLoop(*m_Camera).GetImageFilters();
    // Added as 2, 0, 1, so the expected f0, f1, f2 cannot come from the order of insertion.
    Add(filters, b[2]);
    Add(filters, b[0]);
    Add(filters, b[1]);
    // The same behaviour and function a second time, now for the after-opaque stage: the final
    // list stays at three.
    Add(filters, b[1], false, true);
    ASSERT_EQ(filters.GetFinalFilters().size(), 3u);
    ASSERT_EQ(filters.GetAfterOpaqueFilters().size(), 1u);
    filters.Prepare(false, false, 1);
    filters.Render(m_Target, false, false, false, false);
    EXPECT_EQ(CallOrder(), (std::vector<std::string>{"f0", "f1", "f2"}));
    // The last filter writes straight into the final target, with no copy after it.
    EXPECT_EQ(Calls().back().destination, m_Target);
    EXPECT_EQ(filters.GetCurrentTarget(), m_Target);
    RemoveFilterForTest(filters, b[1], &RecordFilter);
    EXPECT_EQ(filters.GetFinalFilters().size(), 2u);
    EXPECT_TRUE(filters.GetAfterOpaqueFilters().empty()) << "removed from both lists";
    EXPECT_EQ(GetRenderTexturePool().GetTakenCount(), 0u) << "the stage gave its chain back";
}

TEST_F(ImageFiltersTest, AChainThatTurnsLDRHandsTheLaterFiltersLDRTextures)
{
    const std::vector<MonoBehaviour*> b = Behaviours(3);
    ImageFilters& filters = MakeLoop(*m_Camera).GetImageFilters();
    // Only f0 asks for LDR. It still reads HDR and writes LDR, f1 reads and writes LDR, and f2
    // reads LDR and writes the target.
    Add(filters, b[0], true);
    Add(filters, b[1]);
    Add(filters, b[2]);
    // The second argument asks for an HDR chain, which gives f0 its HDR source.
    filters.Prepare(false, true, 1);
    const int hdr = m_Device.GetDefaultHDRRTFormat(), ldr = m_Device.GetDefaultRTFormat();
    // If both formats were the same, the checks below would pass without any switch.
    ASSERT_NE(hdr, ldr);
    filters.Render(m_Target, false, false, false, true);
    ASSERT_EQ(Calls().size(), 3u);
    EXPECT_EQ(Calls()[0].source->GetColorFormat(), hdr);
    EXPECT_EQ(Calls()[0].destination->GetColorFormat(), ldr);
    EXPECT_EQ(Calls()[1].source->GetColorFormat(), ldr);
    EXPECT_EQ(Calls()[1].destination->GetColorFormat(), ldr);
    EXPECT_EQ(Calls()[2].source->GetColorFormat(), ldr);
    EXPECT_EQ(Calls()[2].destination, m_Target);
    EXPECT_EQ(GetRenderTexturePool().GetTakenCount(), 0u);
}

TEST_F(ImageFiltersTest, AFilterBlittingIntoTheFinalDestinationKeepsTheSceneDepth)
{
    Shader& shader = MakeShader("Copy", "Pass { }");
    Material& material = MakeMaterialWith(shader);
    // The filter below is a lambda without captures, as it must convert to a function pointer. The
    // material and the observed depth therefore pass through statics, set anew on each run.
    static Material* s_Material;
    s_Material = &material;
    static RenderSurfaceBase* s_DepthAfterBlit;
    s_DepthAfterBlit = nullptr;
    const std::vector<MonoBehaviour*> b = Behaviours(1);
    ImageFilters& filters = MakeLoop(*m_Camera).GetImageFilters();
    AddFilterForTest(
        filters, b[0],
        [](MonoBehaviour*, Object* source, Object* destination) {
            ImageFilters::Blit(static_cast<Texture*>(source), static_cast<RenderTexture*>(destination), s_Material, -1,
                               true, -1, Vector2f(1, 1), Vector2f(0, 0));
            // Read inside the callback, before Render can bind anything else.
            s_DepthAfterBlit = GetGfxDevice().GetActiveRenderDepthSurface();
        },
        false, false);
    filters.Prepare(false, false, 1);
    // Fetched before Render, which gives the chain back to the pool.
    RenderTexture* source = filters.GetFirstTemporary();
    ASSERT_NE(source, nullptr);
    // The surfaces have to exist now, so that there is a depth surface to compare with after the
    // render.
    ASSERT_TRUE(source->CreateIfNeeded());
    ASSERT_NE(source->GetDepthSurface(), nullptr);
    filters.Render(m_Target, false, false, false, false);
    EXPECT_EQ(s_DepthAfterBlit, source->GetDepthSurface()) << "the destination took the source's depth";
    EXPECT_EQ(RenderTexture::GetActive(0), m_Target);
}

TEST_F(ImageFiltersTest, ACameraNeedingAnIntermediateWithoutFinalFiltersEndsInItsTarget)
{
    // The name is the one under which the copy finds its shader through the script mapper.
    Shader& copy = MakeShader("Hidden/BlitCopy", "Pass { }");
    ScopedBlitCopyShader use(copy);
    ImageFilters& filters = MakeLoop(*m_Camera).GetImageFilters();
    // The first argument asks for an intermediate although no filter was added, so the final stage
    // has to copy it to the target by itself.
    filters.Prepare(true, false, 1);
    ASSERT_NE(filters.GetFirstTemporary(), nullptr);
    filters.Render(m_Target, true, false, false, false);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Apply(Hidden/BlitCopy:0)"})) << "one copy pass";
    EXPECT_EQ(RenderTexture::GetActive(0), m_Target);
    EXPECT_EQ(filters.GetCurrentTarget(), m_Target);
    EXPECT_EQ(filters.GetFirstTemporary(), nullptr) << "the intermediates go back after the final stage";
}

TEST_F(ImageFiltersTest, BlitDrawsEveryPassForMinusOneAndRefusesAPassOutOfRange)
{
    Shader& shader = MakeShader("Three", "Pass { } Pass { } Pass { }");
    Material& material = MakeMaterialWith(shader);
    material.SetName("Three passes");
    // Pass -1 means all passes: three passes give three applies and three quads.
    ImageFilters::Blit(nullptr, m_Target, &material, -1, true, -1, Vector2f(1, 1), Vector2f(0, 0));
    EXPECT_EQ(Log(), (std::vector<std::string>{"Apply(Three:0)", "Apply(Three:1)", "Apply(Three:2)"}));
    EXPECT_EQ(QuadCount(), 3);
    // The list of applied passes is emptied, but the quad count is not, so it is expected to stay
    // at 3 below.
    Log().clear();
    LogCapture log;
    // The passes are 0 to 2, so 3 is the first index out of range.
    ImageFilters::Blit(nullptr, m_Target, &material, 3, true, -1, Vector2f(1, 1), Vector2f(0, 0));
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(QuadCount(), 3) << "no quad for a pass out of range";
    EXPECT_EQ(log.Get(),
              std::vector<std::string>{"Invalid pass number (3) for Graphics.Blit. Material=Three passes, npasses=3"});
}

TEST_F(ImageFiltersTest, ABlitPassIsCheckedAgainstThePassesOfTheSubShaderInUse)
{
    // The text closes the first sub shader and opens a second one: sub shader 0 has three passes,
    // sub shader 1 has one.
    Shader& shader = MakeShader("Two", "Pass { } Pass { } Pass { } } SubShader { Pass { }");
    ASSERT_EQ(shader.GetParsedShader()->subShaders.size(), 2u);
    shader.GetParsedShader()->activeSubShader = 1;
    Material& material = MakeMaterialWith(shader);
    material.SetName("One in use");
    LogCapture log;
    // Pass 1 exists in the first sub shader but not in the active second one, whose sole pass is
    // 0. The message therefore counts one pass, not three.
    ImageFilters::Blit(nullptr, m_Target, &material, 1, true, -1, Vector2f(1, 1), Vector2f(0, 0));
    EXPECT_EQ(QuadCount(), 0);
    EXPECT_EQ(log.Get(),
              std::vector<std::string>{"Invalid pass number (1) for Graphics.Blit. Material=One in use, npasses=1"});
}
} // namespace renderlooptest

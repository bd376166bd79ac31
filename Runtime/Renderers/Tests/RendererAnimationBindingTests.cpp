// The renderer's two animation bindings driven through a recording animation module: material
// slots by object-reference curves, and material properties written per renderer.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Renderers/RendererAnimationBinding.h"
#include "Runtime/Renderers/Tests/RendererTestFixture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace renderertest
{
namespace
{
// Stands in for the animation module: bindings are kept under their class and type pair, so the
// fixture can fetch them by key and call them directly, and a second registration for the same key
// replaces the first.
struct BindingRecordingAnimation : IAnimation
{
    std::map<std::pair<int, int>, IAnimationBinding*> bindings;
    int unregistered = 0;
    void RegisterBinding(int c, int type, IAnimationBinding* b) override { bindings[{c, type}] = b; }
    void UnregisterBinding(int c, int type) override
    {
        bindings.erase({c, type});
        // Counts calls rather than erased entries, so unregistering a key that was never
        // registered shows up too.
        ++unregistered;
    }
};

struct EmissionRecordingEnlighten : IEnlighten
{
    std::vector<Vector4f> emissions;
    bool UpdateRendererEmission(Renderer&, const Vector4f& color) override
    {
        emissions.push_back(color);
        return true;
    }
    void OnSceneLoaded(int) override {}
    void UpdateScene(const char*) override {}
};

class RendererBindingTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // The class was initialised without an animation module; start again with one.
        CleanupRendererAnimationBindings();
        // The module has to be in place before the bindings are initialised, because initialising
        // without one registers nothing.
        SetIAnimation(&m_Animation);
        InitializeRendererAnimationBindings();
        // Indexing adds a null entry for a key that was never registered, which the assertions
        // below turn into a failure. Type 21 holds the material slots and 22 the material
        // properties.
        m_Slots = m_Animation.bindings[{ClassID(Renderer), 21}];
        m_Properties = m_Animation.bindings[{ClassID(Renderer), 22}];
        ASSERT_NE(m_Slots, nullptr);
        ASSERT_NE(m_Properties, nullptr);
    }
    void TearDown() override
    {
        // Clean-up comes while the module is still set, so the bindings are unregistered through
        // it. The recording modules are members of the fixture, so both globals are cleared before
        // they are destroyed.
        CleanupRendererAnimationBindings();
        SetIAnimation(nullptr);
        SetIEnlighten(nullptr);
        RendererTest::TearDown();
    }

    /// Generates and binds the curve on the renderer; false when the name is refused.
    bool Bind(const IAnimationBinding& binding, const char* name, bool pptr, Renderer& renderer,
              CurveTarget& out, int* valueType = nullptr)
    {
        // Two steps: the name becomes an attribute without needing a renderer, then BindValue
        // resolves that attribute against this renderer. A refused name returns early and leaves
        // the target untouched.
        GenericBinding generic;
        if (!binding.GenerateBinding(name, pptr, generic))
            return false;
        generic.isPPtrCurve = pptr;
        // The address starts null and is filled by BindValue. The const_cast is needed because the
        // target holds a non-const binding pointer.
        out = CurveTarget{nullptr, &binding == m_Slots ? 21 : 22, const_cast<IAnimationBinding*>(&binding),
                          &renderer};
        const int type = binding.BindValue(renderer, generic, out);
        if (valueType)
            *valueType = type;
        return true;
    }
    // The attribute before any renderer is involved, so it still carries the name's hash rather
    // than a property ID.
    uint32_t Attribute(const char* name)
    {
        GenericBinding generic;
        EXPECT_TRUE(m_Properties->GenerateBinding(name, false, generic)) << name;
        return generic.attribute;
    }

    BindingRecordingAnimation m_Animation;
    EmissionRecordingEnlighten m_Enlighten;
    const IAnimationBinding* m_Slots = nullptr;
    const IAnimationBinding* m_Properties = nullptr;
};

TEST_F(RendererBindingTest, MaterialSlotNamesAndOutOfRangeSlots)
{
    // The number is read up to the first character that is not a digit, so "7x" gives 7 and empty
    // brackets give 0. 2147483647 is the largest signed 32-bit value and still passes; one more is
    // refused, as are a minus sign, a missing closing bracket and a misspelt prefix. The slot of a
    // refused case is not compared.
    struct Case
    {
        const char* name;
        bool accepted;
        int32_t slot;
    } cases[] = {
        {"m_Materials.Array.data[2]", true, 2},
        {"m_Materials.Array.data[]", true, 0},
        {"m_Materials.Array.data[7x]", true, 7},
        {"m_Materials.Array.data[2147483647]", true, 2147483647},
        {"m_Materials.Array.data[99999999999]", false, 0},
        {"m_Materials.Array.data[2147483648]", false, 0},
        {"m_Materials.Array.data[-1]", false, 0},
        {"m_Materials.Array.data[-5]", false, 0},
        {"m_Materials.Array.data[3", false, 0},
        {"m_Materials.Array.dat[3]", false, 0},
    };
    for (const Case& c : cases)
    {
        GenericBinding generic;
        EXPECT_EQ(m_Slots->GenerateBinding(c.name, true, generic), c.accepted) << c.name;
        if (c.accepted)
            EXPECT_EQ(int32_t(generic.attribute), c.slot) << c.name;
    }
    GenericBinding generic;
    EXPECT_FALSE(m_Slots->GenerateBinding("m_Materials.Array.data[0]", false, generic))
        << "float curves refused";

    MeshRenderer& renderer = MakeMeshRenderer();
    // With two slots, index 2 is the first one past the end and index 1 the last valid one.
    renderer.SetMaterialCount(2);
    Material& first = MakeMaterial("First");
    renderer.SetMaterial(0, &first);
    CurveTarget past, zero;
    int type = 0;
    // Binding succeeds and reports the Material type even for a slot the renderer lacks. The range
    // matters only on access: the write neither grows the list nor stores anything, and the read
    // gives 0.
    ASSERT_TRUE(Bind(*m_Slots, "m_Materials.Array.data[2]", true, renderer, past, &type));
    EXPECT_EQ(type, int(ClassID(Material)));
    m_Slots->SetPPtrValue(past, first.GetInstanceID());
    EXPECT_EQ(renderer.GetMaterialCount(), 2);
    EXPECT_EQ(m_Slots->GetPPtrValue(past), 0);

    // Despite its name, this target is bound to slot 1.
    ASSERT_TRUE(Bind(*m_Slots, "m_Materials.Array.data[1]", true, renderer, zero));
    m_Slots->SetPPtrValue(zero, first.GetInstanceID());
    EXPECT_EQ(renderer.GetMaterial(1), PPtr<Material>(&first));
    EXPECT_EQ(m_Slots->GetPPtrValue(zero), first.GetInstanceID());
    renderer.SetMaterialCount(1);
    EXPECT_EQ(m_Slots->GetPPtrValue(zero), 0) << "checked again after the list shrank";
    // Slot 1 no longer exists, so this write must be harmless. The float read after it shows that
    // an object-reference binding answers 0 to a float query.
    m_Slots->SetPPtrValue(zero, 5);
    EXPECT_EQ(m_Slots->GetFloatValue(zero), 0.0f);
}

// The component index, 0 to 3, sits at bit 28, bit 30 marks the letters rgba as opposed to xyzw,
// and bit 31 marks a property without a component. So ".a" adds 3 << 28 and 0x40000000, which is
// 0x70000000, while ".w" adds only 0x30000000.
TEST_F(RendererBindingTest, MaterialPropertyNamesAndTheirAttributes)
{
    const uint32_t color = ComputePropertyNameHash("_Color");
    EXPECT_EQ(Attribute("material._Color.a"), color | 3u << 28 | 0x40000000u);
    EXPECT_EQ(Attribute("material._Color.w"), color | 3u << 28);
    EXPECT_EQ(Attribute("material._Color.g"), color | 1u << 28 | 0x40000000u);
    EXPECT_EQ(Attribute("material._Color.z"), color | 2u << 28);
    EXPECT_EQ(Attribute("material._Glossiness"), ComputePropertyNameHash("_Glossiness") | 0x80000000u);
    // Offset 9 skips "material.". Any cut in the 5000 characters on the way to the hash would give
    // a different value.
    const EngineString longName = "material." + EngineString(5000, 'p');
    EXPECT_EQ(Attribute(longName.c_str()), ComputePropertyNameHash(longName.c_str() + 9) | 0x80000000u)
        << "hashed whole";
    EXPECT_GE(FastPropertyName(longName.c_str() + 9).index, 0);

    // In turn: two component letters, a letter outside rgba and xyzw, nothing after the dot, and
    // two wrong prefixes.
    for (const char* refused :
         {"material._Color.rg", "material._Color.q", "material._Color.", "m_Color.r", "materials._Color"})
    {
        GenericBinding generic;
        EXPECT_FALSE(m_Properties->GenerateBinding(refused, false, generic)) << refused;
    }
    GenericBinding generic;
    EXPECT_FALSE(m_Properties->GenerateBinding("material._MainTex", true, generic))
        << "object-reference curve";

    // Bound: the property ID replaces the hash, the type bits stay.
    MeshRenderer& renderer = MakeMeshRenderer();
    CurveTarget bound;
    int type = 0;
    ASSERT_TRUE(Bind(*m_Properties, "material._Color.a", false, renderer, bound, &type));
    EXPECT_EQ(type, kAnimatedFloatValue);
    // The target's address field carries the packed attribute itself and points at nothing, so it
    // must not be dereferenced. The low 28 bits are the property ID; the top four are 7, the
    // colour bit plus component 3.
    const uint32_t attribute = uint32_t(reinterpret_cast<uintptr_t>(bound.targetAddress));
    EXPECT_EQ(attribute & 0x0FFFFFFFu, uint32_t(FastPropertyName("_Color").index));
    EXPECT_EQ(attribute >> 28, 0x4u | 3u);
}

TEST_F(RendererBindingTest, AnimatedPropertiesStayOnTheRendererAndReadBackFromTheMaterials)
{
    const int colorID = FastPropertyName("_Color").index;
    const int glossID = FastPropertyName("_Glossiness").index;
    // Plain sets neither property, so a read has to pass over slot 0, take 0.25 from Shared in
    // slot 1 and never reach the 0.9 of Later.
    Material& plain = MakeMaterial("Plain");
    Material& shared = MakeMaterial("Shared");
    shared.SetColor(colorID, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    shared.SetFloat(glossID, 0.4f);
    Material& later = MakeMaterial("Later");
    later.SetColor(colorID, ColorRGBAf(0.9f, 0.9f, 0.9f, 0.9f));

    MeshRenderer& animated = MakeMeshRenderer();
    animated.SetMaterialCount(3);
    animated.SetMaterial(0, &plain);
    animated.SetMaterial(1, &shared);
    animated.SetMaterial(2, &later);
    MeshRenderer& other = MakeMeshRenderer();
    other.SetMaterial(0, &shared);

    CurveTarget red, green, gloss;
    ASSERT_TRUE(Bind(*m_Properties, "material._Color.r", false, animated, red));
    ASSERT_TRUE(Bind(*m_Properties, "material._Color.g", false, animated, green));
    ASSERT_TRUE(Bind(*m_Properties, "material._Glossiness", false, animated, gloss));
    EXPECT_FLOAT_EQ(m_Properties->GetFloatValue(red), 0.25f) << "the first slot that has it";
    EXPECT_FLOAT_EQ(m_Properties->GetFloatValue(gloss), 0.4f);

    // The first write creates the whole vector in the renderer's own sheet. From then on green is
    // read from there as 0, no longer as the material's 0.5.
    m_Properties->SetFloatValue(red, 0.6f);
    EXPECT_FLOAT_EQ(m_Properties->GetFloatValue(red), 0.6f);
    EXPECT_FLOAT_EQ(m_Properties->GetFloatValue(green), 0.0f) << "a new vector starts at zero";
    EXPECT_FLOAT_EQ(m_Properties->GetFloatValue(gloss), 0.4f) << "absent from the sheet: from the materials";
    EXPECT_FLOAT_EQ(shared.GetColor(colorID).r, 0.25f) << "the shared material is untouched";
    // The other renderer draws with the same material, yet it gets no sheet and its red still
    // reads 0.25.
    EXPECT_EQ(other.GetCustomProperties(), nullptr);
    CurveTarget otherRed;
    ASSERT_TRUE(Bind(*m_Properties, "material._Color.r", false, other, otherRed));
    EXPECT_FLOAT_EQ(m_Properties->GetFloatValue(otherRed), 0.25f);

    ShaderPropertySheet* sheet = animated.GetCustomProperties();
    ASSERT_NE(sheet, nullptr);
    // Taken after the red write, so only the gloss write below can account for a different hash.
    const int32_t hashBefore = sheet->GetHash();
    m_Properties->SetFloatValue(gloss, 0.8f);
    EXPECT_NE(animated.GetCustomProperties()->GetHash(), hashBefore) << "the hash follows the values";
    EXPECT_FLOAT_EQ(m_Properties->GetFloatValue(gloss), 0.8f);
}

TEST_F(RendererBindingTest, EmissionReachesRealtimeGIOnlyWithADynamicLightmap)
{
    SetIEnlighten(&m_Enlighten);
    MeshRenderer& renderer = MakeMeshRenderer();
    CurveTarget blue, red;
    ASSERT_TRUE(Bind(*m_Properties, "material._EmissionColor.b", false, renderer, blue));
    ASSERT_TRUE(Bind(*m_Properties, "material._EmissionColor.r", false, renderer, red));

    // Neither 0xFFFF nor 0xFFFE counts as a dynamic lightmap index, so nothing is forwarded for
    // them, whereas index 3 below is.
    renderer.m_RealtimeLightmapIndex = 0xFFFF;
    m_Properties->SetFloatValue(blue, 0.5f);
    renderer.m_RealtimeLightmapIndex = 0xFFFE;
    m_Properties->SetFloatValue(blue, 0.5f);
    EXPECT_TRUE(m_Enlighten.emissions.empty());

    renderer.m_RealtimeLightmapIndex = 3;
    // Red is stored without an update; the next blue write sends the whole stored vector. The
    // second emission is therefore (0.25, 0, 1, 0), with green and the fourth component never
    // written.
    m_Properties->SetFloatValue(red, 0.25f);
    EXPECT_TRUE(m_Enlighten.emissions.empty()) << "only the blue component updates";
    m_Properties->SetFloatValue(blue, 0.75f);
    m_Properties->SetFloatValue(blue, 1.0f);
    ASSERT_EQ(m_Enlighten.emissions.size(), 2u) << "once per set";
    EXPECT_EQ(m_Enlighten.emissions[1], Vector4f(0.25f, 0.0f, 1.0f, 0.0f));

    SetIEnlighten(nullptr);
    m_Properties->SetFloatValue(blue, 0.2f);
    EXPECT_FLOAT_EQ(m_Properties->GetFloatValue(blue), 0.2f) << "set without a GI module too";
}

TEST_F(RendererBindingTest, RegisteredOnlyWithAnAnimationModuleAndUnregisteredBeforeFreeing)
{
    EXPECT_EQ(m_Animation.bindings.size(), 2u);
    CleanupRendererAnimationBindings();
    EXPECT_TRUE(m_Animation.bindings.empty());
    // Both calls come from the clean-up just above, since the one in SetUp ran before this module
    // was set.
    EXPECT_EQ(m_Animation.unregistered, 2);

    SetIAnimation(nullptr);
    InitializeRendererAnimationBindings();
    // The module returns before the clean-up so that a stray unregister call would be recorded.
    SetIAnimation(&m_Animation);
    CleanupRendererAnimationBindings();
    EXPECT_TRUE(m_Animation.bindings.empty()) << "nothing registered without a module";
    EXPECT_EQ(m_Animation.unregistered, 2) << "and clean-up frees nothing";
    // Registers again with the module set, leaving TearDown the state that SetUp made.
    InitializeRendererAnimationBindings();
}
} // namespace
} // namespace renderertest

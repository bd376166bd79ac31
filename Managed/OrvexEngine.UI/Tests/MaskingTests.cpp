// Stencil masks and rect masks over game objects made in code: the stencil values per
// depth read from the material copies, what counts towards the depth, the shared cache of
// copies, and rect clipping and culling through the canvas update.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Graphics/Mask.h"
#include "Managed/OrvexEngine.UI/Graphics/MaskAwareGraphic.h"
#include "Managed/OrvexEngine.UI/Graphics/MaskSearch.h"
#include "Managed/OrvexEngine.UI/Graphics/RectMask2D.h"
#include "Managed/OrvexEngine.UI/Graphics/StencilMaterialCache.h"
#include "Managed/OrvexEngine.UI/OrvexEngineUIAssembly.h"
#include "Managed/OrvexEngine.UI/Tests/UIWorld.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Events/ListenerCall.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Platform/Quarn/QuarnReflection.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

namespace
{
typedef std::vector<std::string> Lines;

/// A graphic that fills its rect; each SetClipRect is recorded as "clip <x> <y> <w> <h>" or
/// "clip off" before the real one runs.
struct MaskedQuad : UI::MaskAwareGraphic
{
};
void MaskedQuad_ctor(MaskedQuad* self)
{
    UI::MaskAwareGraphic_ctor(self);
}
// The record is made first, so its line stands before whatever the real body goes on to cause; an
// invalid rectangle is recorded without its numbers.
void MaskedQuad_SetClipRect(MaskedQuad* self, M::Rect r, bool valid)
{
    char text[96];
    if (valid)
        std::snprintf(text, sizeof text, "clip %g %g %g %g", r.m_XMin, r.m_YMin, r.m_Width, r.m_Height);
    else
        std::snprintf(text, sizeof text, "clip off");
    ReceiverCalls().push_back(text);
    UI::MaskAwareGraphic_SetClipRect(self, r, valid);
}
/// A graphic with every clip-target body built in.
struct PlainQuad : UI::MaskAwareGraphic
{
};
void PlainQuad_ctor(PlainQuad* self)
{
    UI::MaskAwareGraphic_ctor(self);
}
/// A graphic with a Cull of its own, recorded as "cull" before the real one runs.
struct CullingQuad : UI::MaskAwareGraphic
{
};
void CullingQuad_ctor(CullingQuad* self)
{
    UI::MaskAwareGraphic_ctor(self);
}
void CullingQuad_Cull(CullingQuad* self, M::Rect r, bool valid)
{
    ReceiverCalls().push_back("cull");
    UI::MaskAwareGraphic_Cull(self, r, valid);
}
/// Renderers that WitnessCulling describes when it hears a change: clipping of the first, cull of the second.
::CanvasRenderer* s_Witnesses[2] = {nullptr, nullptr};
// Acts as a listener that looks at its neighbours: the line shows how far the clipping pass had
// got when the event ran. Both entries of s_Witnesses must be set before this listener can hear an
// event, and the test that uses it sets them back to null at its end.
void WitnessCulling(bool culled)
{
    const Rectf& r = s_Witnesses[0]->GetClipRect();
    char text[128];
    std::snprintf(text, sizeof text, "%s: clip %s %g %g %g %g, cull %d", culled ? "culled" : "shown",
                  s_Witnesses[0]->GetRectClippingEnabled() ? "on" : "off", r.x, r.y, r.width, r.height,
                  int(s_Witnesses[1]->GetCull()));
    ReceiverCalls().push_back(text);
}
void HeardCulling(bool culled)
{
    ReceiverCalls().push_back(culled ? "culled" : "shown");
}

/// The canvas that MoveCanvasOnShow moves when a graphic comes into view.
M::RectTransform* s_CanvasToMove = nullptr;
// The move happens inside the event, in the middle of the clipping pass. While s_CanvasToMove is
// null the listener just records, so it can be attached before the first Frame.
void MoveCanvasOnShow(bool culled)
{
    ReceiverCalls().push_back(culled ? "culled" : "shown");
    if (!culled && s_CanvasToMove)
        M::Transform_set_position(s_CanvasToMove, M::Vector3{1000, 0, 0});
}

QuarnString* Str(const char* text)
{
    return quarn_string_new(text);
}
float FloatOf(M::Material* m, const char* property)
{
    return M::Material_GetFloat(m, Str(property));
}
/// Reference, read mask, write mask, operation, comparison, colour mask.
std::vector<int> StencilOf(M::Material* m)
{
    // A missing copy gives an empty list, so comparing it with six expected values fails instead
    // of reading through null.
    if (!m)
        return {};
    std::vector<int> v;
    // MaskValues, UnmaskValues and InsideValues list their numbers in this order; a change here
    // has to be made there too.
    for (const char* p :
         {UI::kStencilRefProperty, UI::kStencilReadMaskProperty, UI::kStencilWriteMaskProperty,
          UI::kStencilOpProperty, UI::kStencilCompProperty, UI::kColorMaskProperty})
        v.push_back(int(FloatOf(m, p)));
    return v;
}
::Material* Native(M::Material* m)
{
    return static_cast<::Material*>(Object::IDToPointer(M::Object_GetInstanceID(m)));
}
int CacheCount()
{
    return UI::StencilMaterialCache_Statics()->m_List->size;
}

// Fixture that makes canvases, masks and graphics in code and drives them through the canvas
// manager. It keeps what it creates by instance ID, so a test is free to destroy an object itself,
// and it empties the stencil cache before and after each test, because that cache is static and
// its counts are compared exactly.
class MaskingTest : public UIWorldTest
{
protected:
    void SetUp() override
    {
        UIWorldTest::SetUp();
        // The device in use is remembered and a null device put in its place, so that the tests
        // run without real graphics.
        m_PreviousDevice = GetGfxDeviceUnchecked();
        SetGfxDevice(&m_Device);
        InitializeFastPropertyNames();
        InitializeClass_RectTransform();
        InitializeClass_Canvas();
        InitializeClass_CanvasRenderer();
        InitializeClass_CanvasGroup();
        // Resolving consumes the registrations: the scripts' handler goes in again, so that
        // hierarchy messages reach the toolkit components.
        InitializeClass_MonoBehaviour();
        GetMessageHandler().ResolveCallbacks();
        M::Canvas_SendWillRenderCanvases();
        UI::StencilMaterialCache_ClearAll();
        ReceiverCalls().clear();
    }
    void TearDown() override
    {
        // Newest first, so that children go before the parents they were made under. An ID whose
        // object is gone, destroyed by the test or along with its parent, gives null and is
        // skipped.
        for (auto it = m_Owned.rbegin(); it != m_Owned.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectImmediate(o);
        m_Owned.clear();
        UI::StencilMaterialCache_ClearAll();
        // Runs the destroys that emptying the cache has put off, while the classes and the device
        // are still up.
        FlushDestroys();
        M::Canvas_SendWillRenderCanvases();
        UIWorldTest::TearDown();
        CleanupClass_Canvas();
        // The null device is a member of the fixture, so the engine must let go of it before the
        // fixture is destroyed.
        SetGfxDevice(m_PreviousDevice);
    }

    /// An object with a rect transform of the size at the position and a canvas renderer.
    GameObject& MakeUIObject(const char* name, float width, float height, GameObject* parent = nullptr,
                             M::Vector2 position = {0, 0})
    {
        GameObject& go =
            CreateGameObjectWithHideFlags(name, true, 0, "RectTransform", "CanvasRenderer", nullptr);
        m_Owned.push_back(go.GetInstanceID());
        if (parent)
            go.GetTransform().SetParent(&parent->GetTransform());
        M::RectTransform* rect = RectOf(go);
        M::RectTransform_set_sizeDelta(rect, M::Vector2{width, height});
        M::RectTransform_set_anchoredPosition(rect, position);
        return go;
    }
    GameObject& MakeCanvas(GameObject* parent = nullptr)
    {
        GameObject& go = MakeUIObject("Canvas", 640, 480, parent);
        AddComponentByName(go, "Canvas", nullptr);
        return go;
    }
    // The cast needs a rect transform on the object, which MakeUIObject gives it.
    static M::RectTransform* RectOf(GameObject& go)
    {
        return static_cast<M::RectTransform*>(M::GameObject_get_transform(Wrapper<M::GameObject>(go)));
    }
    static M::Transform* TransformOf(GameObject& go)
    {
        return M::GameObject_get_transform(Wrapper<M::GameObject>(go));
    }
    // The class name picks which bodies are overridden: MaskedQuad records rectangles, CullingQuad
    // records culls, and PlainQuad leaves both to the built-in code. Without a material the
    // graphic keeps the one it starts with.
    UI::MaskAwareGraphic* AddQuad(GameObject& go, M::Material* material = nullptr, bool enabled = true,
                                  const char* className = "MaskedQuad")
    {
        auto* g = Wrapper<UI::MaskAwareGraphic>(AddToolkitComponent(go, TestClass(className), enabled));
        if (material)
            UI::Graphic_set_material(g, material);
        return g;
    }
    UI::Mask* AddMask(GameObject& go)
    {
        return Wrapper<UI::Mask>(AddToolkitComponent(go, QuarnClassOf<UI::Mask>));
    }
    UI::RectMask2D* AddRectMask(GameObject& go)
    {
        return Wrapper<UI::RectMask2D>(AddToolkitComponent(go, QuarnClassOf<UI::RectMask2D>));
    }
    /// A material over the sample UI shader, whose properties the stencil copies set, named.
    M::Material* StencilBase(const char* name)
    {
        // The shader is read once per test, on first use. It joins m_Owned before the materials
        // over it, so the reverse order of TearDown destroys them first.
        if (!m_UIShader)
        {
            std::ifstream file(std::string(ORVEX_SAMPLE_SHADERS) + "/UI-Default.shader", std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            m_UIShader = static_cast<Shader*>(
                Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault));
            EXPECT_TRUE(m_UIShader->SetScript(text.c_str()));
            m_Owned.push_back(m_UIShader->GetInstanceID());
        }
        ::Material* material = ::Material::CreateMaterial(m_UIShader, 0);
        material->SetName(name);
        m_Owned.push_back(material->GetInstanceID());
        return static_cast<M::Material*>(ManagedWrapperOf(*material));
    }
    /// A material whose stencil properties are set on it but declared by no shader, so that
    /// copies lack those not set on them; without "_StencilComp" when asked.
    M::Material* UndeclaredBase(const char* name, bool withStencilComp = true)
    {
        M::Material* m = M::Material_ctor(static_cast<M::Material*>(M::Canvas_GetDefaultCanvasMaterial()));
        M::Object_set_name(m, Str(name));
        const std::pair<const char*, float> defaults[] = {
            {UI::kStencilRefProperty, 0},         {UI::kStencilOpProperty, 0},
            {UI::kStencilCompProperty, 8},        {UI::kStencilReadMaskProperty, 255},
            {UI::kStencilWriteMaskProperty, 255}, {UI::kColorMaskProperty, 15}};
        // Without the comparison property the cache refuses the material, which is what the caller
        // asks for by passing false.
        for (const auto& [property, value] : defaults)
            if (withStencilComp || std::string(property) != UI::kStencilCompProperty)
                M::Material_SetFloat(m, Str(property), value);
        m_Owned.push_back(M::Object_GetInstanceID(m));
        return m;
    }
    static ::CanvasRenderer& NativeRenderer(GameObject& go)
    {
        return *static_cast<::CanvasRenderer*>(go.FindComponentDerivedFrom(ClassID(CanvasRenderer)));
    }
    /// One canvas update, then the renderers' changes synced (which clears their moved state).
    static void Frame() { GetCanvasManager().WillRenderCanvases(); }
    // Material copies are destroyed by a delayed call. A test runs this before it checks that a
    // copy is gone or still there, since either check would prove nothing earlier.
    static void FlushDestroys() { GetDelayedCallManager()->Update(kRunDynamicFrameRate | kEndOfFrame); }
    // The plain function pointer is wrapped in a runtime delegate, and the cast hides its type, so
    // the listener must take exactly one bool, true for culled.
    static void ListenToCulling(UI::MaskAwareGraphic* g, void (*listener)(bool) = &HeardCulling)
    {
        auto* action = static_cast<M::Events::EventAction<bool>*>(quarn_delegate_new_native(
            M::Events::EventActionClass<bool>(), reinterpret_cast<QuarnMethodPointer>(listener)));
        M::Events::SerializableEvent_AddListener<bool>(UI::MaskAwareGraphic_get_onCullingChanged(g), action);
    }

private:
    std::vector<int> m_Owned;
    GfxDeviceNull m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    Shader* m_UIShader = nullptr;
};

// ---- stencil depth --------------------------------------------------------------------

std::vector<int> MaskValues(int depth, int colorMask)
{
    // Each depth has one bit of its own. At depth 2 the bit is 4: reference 7, read mask 3 and
    // write mask 7, so the mask tests the two outer bits and writes its own beside them. The
    // outermost mask has no outer bits to test and gets a row of its own.
    const int bit = 1 << depth;
    if (depth == 0)
        return {1, 255, 255, 2, 8, colorMask};
    return {2 * bit - 1, bit - 1, 2 * bit - 1, 2, 3, colorMask};
}
// Undoes the mask of the same depth. At depth 2 the reference is 3 under write mask 7, which
// leaves out the mask's bit 4 and keeps the two below it; colour mask 0 draws nothing.
std::vector<int> UnmaskValues(int depth)
{
    const int bit = 1 << depth;
    if (depth == 0)
        return {1, 255, 255, 1, 8, 0};
    return {bit - 1, bit - 1, 2 * bit - 1, 2, 3, 0};
}
// For a graphic drawn under that many masks: with 3 the reference and read mask are both 7, so all
// three bits are tested, and the write mask 0 leaves the stencil as it is.
std::vector<int> InsideValues(int stencil)
{
    const int m = (1 << stencil) - 1;
    return {m, m, 0, 0, 3, 15};
}

// The masks form a chain, each the parent of the next, with one plain graphic at the bottom. Every
// round builds its own canvas and base material. The round of 8 uses every level there is, depths
// 0 to 7.
TEST_F(MaskingTest, EachNestingDepthGetsItsStencilValues)
{
    for (int levels : {1, 2, 3, 8})
    {
        SCOPED_TRACE(std::to_string(levels) + " nested masks");
        M::Material* base = StencilBase("Base");
        GameObject& canvas = MakeCanvas();
        std::vector<UI::Mask*> masks;
        std::vector<GameObject*> objects;
        std::vector<UI::MaskAwareGraphic*> maskGraphics;
        GameObject* parent = &canvas;
        for (int k = 0; k < levels; ++k)
        {
            GameObject& go = MakeUIObject("Mask", 100, 100, parent);
            maskGraphics.push_back(AddQuad(go, base));
            masks.push_back(AddMask(go));
            objects.push_back(&go);
            parent = &go;
        }
        UI::MaskAwareGraphic* inside = AddQuad(MakeUIObject("Inside", 10, 10, parent), base);
        Frame();
        for (int k = 0; k < levels; ++k)
        {
            SCOPED_TRACE("depth " + std::to_string(k));
            EXPECT_EQ(StencilOf(masks[k]->m_MaskMaterial), MaskValues(k, 15));
            EXPECT_EQ(StencilOf(masks[k]->m_UnmaskMaterial), UnmaskValues(k));
            ::CanvasRenderer& renderer = NativeRenderer(*objects[k]);
            // Each mask must have its bit taken out again after its children are drawn, with one
            // material for that step; otherwise its stencil would still be there for what is drawn
            // later.
            EXPECT_TRUE(renderer.GetHasPopInstruction());
            EXPECT_EQ(renderer.GetPopMaterialCount(), 1);
        }
        EXPECT_EQ(inside->m_StencilValue, levels);
        EXPECT_EQ(StencilOf(inside->m_MaskMaterial), InsideValues(levels));
        for (UI::MaskAwareGraphic* g : maskGraphics)
            EXPECT_EQ(g->m_MaskMaterial, nullptr)
                << "a graphic with its own mask leaves the stencil to the mask";
        // One copy per distinct key: a mask and an unmask per depth, and the inside graphic's.
        EXPECT_EQ(CacheCount(), 2 * levels + 1);
        // Destroying the canvas takes the whole chain with it; the cache is then emptied so that
        // the next round's count starts at 0.
        DestroyObjectImmediate(&canvas);
        UI::StencilMaterialCache_ClearAll();
    }
}

// Nine masks stand at depths 0 to 8. Depth 8 would need a ninth bit, so that mask keeps its base
// material and logs one error, while the eighth, at depth 7, is unaffected. The depth count itself
// goes on: the graphic below gets 9, for which InsideValues gives 511.
TEST_F(MaskingTest, ANinthMaskIsDrawnWithoutStencilAndItsChildrenStillCount)
{
    M::Material* base = StencilBase("Base");
    GameObject* parent = &MakeCanvas();
    std::vector<UI::Mask*> masks;
    for (int k = 0; k < 9; ++k)
    {
        GameObject& go = MakeUIObject("Mask", 100, 100, parent);
        AddQuad(go, base);
        masks.push_back(AddMask(go));
        parent = &go;
    }
    UI::MaskAwareGraphic* inside = AddQuad(MakeUIObject("Inside", 10, 10, parent), base);
    LogCapture log;
    Frame();
    int errors = 0;
    // Each message adds 1 when it holds the text, so a repeated error would show and unrelated
    // lines don't count.
    for (const std::string& m : log.Get())
        errors += m.find("Mask nesting is limited to 8 levels; this mask is drawn without stencil") !=
                  std::string::npos;
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(masks[8]->m_MaskMaterial, nullptr) << "the ninth keeps its base material";
    EXPECT_EQ(StencilOf(masks[7]->m_MaskMaterial), MaskValues(7, 15));
    EXPECT_EQ(inside->m_StencilValue, 9);
    EXPECT_EQ(StencilOf(inside->m_MaskMaterial), InsideValues(9));
}

// Three graphics stand below one outer mask: one under an idle mask, one under a canvas with its
// own sorting, and one that opts out. Only the first ends up testing the stencil, at depth 1 from
// the outer mask.
TEST_F(MaskingTest, WhatCountsTowardsTheDepth)
{
    M::Material* base = StencilBase("Base");
    GameObject& canvas = MakeCanvas();
    // A hidden mask graphic writes stencil only.
    GameObject& outer = MakeUIObject("Outer", 300, 300, &canvas);
    AddQuad(outer, base);
    UI::Mask* outerMask = AddMask(outer);
    UI::Mask_set_showMaskGraphic(outerMask, false);
    // A mask whose graphic is disabled writes nothing, so it does not count.
    GameObject& idle = MakeUIObject("Idle", 200, 200, &outer);
    AddQuad(idle, base, false);
    AddMask(idle);
    UI::MaskAwareGraphic* underIdle = AddQuad(MakeUIObject("UnderIdle", 10, 10, &idle), base);
    // A canvas that overrides sorting starts the count again.
    GameObject& sorted = MakeCanvas(&outer);
    M::Canvas_set_overrideSorting(M::Component_GetComponent<M::Canvas>(TransformOf(sorted)), true);
    UI::MaskAwareGraphic* underSorted = AddQuad(MakeUIObject("UnderSorted", 10, 10, &sorted), base);
    // A graphic that opts out tests nothing.
    UI::MaskAwareGraphic* optedOut = AddQuad(MakeUIObject("OptedOut", 10, 10, &outer), base);
    UI::MaskAwareGraphic_set_maskable(optedOut, false);
    Frame();

    // Hiding the mask graphic changes just the colour mask, from 15 to 0; the other five values
    // are those of a visible mask at depth 0.
    EXPECT_EQ(StencilOf(outerMask->m_MaskMaterial), MaskValues(0, 0));
    EXPECT_EQ(underIdle->m_StencilValue, 1);
    EXPECT_EQ(StencilOf(underIdle->m_MaskMaterial), InsideValues(1));
    EXPECT_EQ(underSorted->m_StencilValue, 0);
    EXPECT_EQ(underSorted->m_MaskMaterial, nullptr);
    EXPECT_EQ(optedOut->m_MaskMaterial, nullptr);

    // Turning the outer mask off refreshes the graphics below it: they release their copies.
    Behaviour* outerNative = static_cast<Behaviour*>(Object::IDToPointer(M::Object_GetInstanceID(outerMask)));
    outerNative->SetEnabled(false);
    Frame();
    EXPECT_EQ(underIdle->m_StencilValue, 0);
    EXPECT_EQ(underIdle->m_MaskMaterial, nullptr);
    EXPECT_EQ(outerMask->m_MaskMaterial, nullptr);
    // Every copy is released by now: the outer mask's pair and the one of the graphic under the
    // idle mask.
    EXPECT_EQ(CacheCount(), 0);
}

// ---- the cache ------------------------------------------------------------------------

TEST_F(MaskingTest, EqualRequestsShareOneCopyUntilTheLastRelease)
{
    // A and B sit at the same depth with the same base, so they ask for the same key. The list
    // then holds three entries: the mask's pair and, at index 2, the one that A and B share, with
    // a count of 2.
    M::Material* base = StencilBase("Shared");
    GameObject& canvas = MakeCanvas();
    GameObject& maskObject = MakeUIObject("Mask", 100, 100, &canvas);
    AddQuad(maskObject, base);
    AddMask(maskObject);
    UI::MaskAwareGraphic* a = AddQuad(MakeUIObject("A", 10, 10, &maskObject), base);
    UI::MaskAwareGraphic* b = AddQuad(MakeUIObject("B", 10, 10, &maskObject), base);
    Frame();
    ASSERT_NE(a->m_MaskMaterial, nullptr);
    EXPECT_EQ(a->m_MaskMaterial, b->m_MaskMaterial);
    M::Material* copy = a->m_MaskMaterial;
    EXPECT_EQ(CacheCount(), 3);
    auto* entry = QuarnListGet<UI::StencilMaterialCacheEntry*>(UI::StencilMaterialCache_Statics()->m_List, 2);
    EXPECT_EQ(entry->customMat, copy);
    EXPECT_EQ(entry->count, 2);
    EXPECT_EQ(M::Object_get_hideFlags(copy), 61);
    // The name spells out the key and the base material's name: reference 1 and read mask 1 for
    // one mask above, write mask 0 as the graphic writes no stencil.
    EXPECT_EQ(TextOf(M::Object_get_name(copy)),
              "Stencil Ref:1 Op:0 Comp:3 WriteMask:0 ReadMask:1 ColorMask:15 AlphaClip:False (Shared)");

    // The test releases the copy itself, in place of A and B. The entry is held in a local
    // variable, so it can still be looked at after it has left the list.
    UI::StencilMaterialCache_Remove(copy);
    FlushDestroys();
    EXPECT_EQ(entry->count, 1);
    EXPECT_TRUE(M::Object_op_Implicit(copy)) << "the copy survives the first release";
    UI::StencilMaterialCache_Remove(copy);
    FlushDestroys();
    EXPECT_FALSE(M::Object_op_Implicit(copy)) << "and is destroyed with the last";
    EXPECT_EQ(entry->baseMat, nullptr);
    EXPECT_EQ(CacheCount(), 2);
    // Unknown materials and none change nothing.
    UI::StencilMaterialCache_Remove(copy);
    UI::StencilMaterialCache_Remove(base);
    UI::StencilMaterialCache_Remove(nullptr);
    EXPECT_EQ(CacheCount(), 2);
    a->m_MaskMaterial = b->m_MaskMaterial = nullptr; // released above
}

TEST_F(MaskingTest, RequestsThatNeedNoCopyReturnTheBase)
{
    M::Material* base = StencilBase("Plain");
    // Reference 0 with Keep, Always and colour mask 15 asks for nothing that the base doesn't do
    // already, so the base itself comes back; a null base comes back as null.
    EXPECT_EQ(UI::StencilMaterialCache_Add(base, 0, UI::StencilOp::Keep, UI::StencilCompare::Always, 15),
              base);
    EXPECT_EQ(UI::StencilMaterialCache_Add(nullptr, 1, UI::StencilOp::Keep, UI::StencilCompare::Equal, 15),
              nullptr);
    EXPECT_EQ(CacheCount(), 0);

    M::Material* lacking = UndeclaredBase("NoComparison", false);
    // The second call gives the same warning and the base again, so a refused material isn't
    // remembered; each round has a log of its own to show it.
    for (int call = 1; call <= 2; ++call)
    {
        LogCapture log;
        EXPECT_EQ(
            UI::StencilMaterialCache_Add(lacking, 1, UI::StencilOp::Replace, UI::StencilCompare::Always, 15),
            lacking);
        EXPECT_EQ(log.Get(),
                  (Lines{"StencilMaterialCache: material NoComparison has no _StencilComp property, "
                         "stencil masking disabled"}))
            << "one warning per call";
    }
    EXPECT_EQ(CacheCount(), 0);
}

TEST_F(MaskingTest, TheAlphaClipFlagFollowsTheOperationAndWriteMask)
{
    M::Material* base = StencilBase("Clipped");
    struct Case
    {
        UI::StencilOp op;
        int writeMask;
        bool clip;
    };
    // The clip is on only when the copy writes stencil: the operation is something other than Keep
    // and the write mask isn't 0. The last two rows fail one condition each.
    for (const Case& c : {Case{UI::StencilOp::Replace, 255, true}, Case{UI::StencilOp::Zero, 1, true},
                          Case{UI::StencilOp::Replace, 0, false}, Case{UI::StencilOp::Keep, 255, false}})
    {
        M::Material* copy =
            UI::StencilMaterialCache_Add(base, 3, c.op, UI::StencilCompare::Equal, 15, 3, c.writeMask);
        ASSERT_NE(copy, base);
        EXPECT_EQ(FloatOf(copy, UI::kAlphaClipProperty), c.clip ? 1.0f : 0.0f);
        const std::string keywords = Native(copy)->GetShaderKeywords().c_str();
        EXPECT_EQ(keywords.find(UI::kAlphaClipKeyword) != std::string::npos, c.clip) << keywords;
    }
    // Without the property on the base only the keyword is set.
    M::Material* plain = UI::StencilMaterialCache_Add(UndeclaredBase("NoClipProperty"), 1,
                                                      UI::StencilOp::Replace, UI::StencilCompare::Always, 15);
    EXPECT_FALSE(M::Material_HasProperty(plain, Str(UI::kAlphaClipProperty)));

    // The copies are listed before ClearAll, because the entries that point to them leave the list
    // with it. There are five: one per row above and the one whose base lacks the property.
    std::vector<M::Material*> copies;
    for (int i = 0; i < CacheCount(); ++i)
        copies.push_back(
            QuarnListGet<UI::StencilMaterialCacheEntry*>(UI::StencilMaterialCache_Statics()->m_List, i)
                ->customMat);
    UI::StencilMaterialCache_ClearAll();
    FlushDestroys();
    EXPECT_EQ(CacheCount(), 0);
    for (M::Material* copy : copies)
        EXPECT_FALSE(M::Object_op_Implicit(copy)) << "ClearAll destroys every copy";
}

// ---- rect masks -----------------------------------------------------------------------

TEST_F(MaskingTest, NestedRectMasksClipToTheirOverlap)
{
    GameObject& canvas = MakeCanvas();
    GameObject& outer = MakeUIObject("Outer", 200, 100, &canvas);
    UI::RectMask2D* outerMask = AddRectMask(outer);
    GameObject& inner = MakeUIObject("Inner", 100, 100, &outer, {75, 25});
    AddRectMask(inner);
    AddQuad(MakeUIObject("Quad", 50, 50, &inner));
    // The quad is clipped to where both masks overlap: x 25 to 100 and y -25 to 50, a rectangle of
    // 75 by 75 at 25, -25.
    Frame();
    // Outer spans x -100..100, y -50..50; inner x 25..125, y -25..75.
    EXPECT_EQ(ReceiverCalls(), (Lines{"clip off", "clip 25 -25 75 75"}));
    EXPECT_EQ(outerMask->m_ClipTargets->size, 0) << "the quad belongs to the nearest mask only";
}

// The inner mask spans x -25 to 75 and the outer one -50 to 50, so the first rectangle starts at
// -25 and is 75 wide. Moved to 300, the inner mask spans 250 to 350 and shares nothing with the
// outer: the rectangle becomes invalid, clipping goes off and each quad is culled as a whole.
TEST_F(MaskingTest, DisjointRectMasksCullEveryTargetOnce)
{
    GameObject& canvas = MakeCanvas();
    GameObject& outer = MakeUIObject("Outer", 100, 100, &canvas);
    AddRectMask(outer);
    GameObject& inner = MakeUIObject("Inner", 100, 100, &outer, {25, 0});
    AddRectMask(inner);
    std::vector<UI::MaskAwareGraphic*> quads;
    for (int i = 0; i < 3; ++i)
    {
        quads.push_back(AddQuad(MakeUIObject("Quad", 10, 10, &inner)));
        ListenToCulling(quads.back());
    }
    Frame();
    EXPECT_EQ(ReceiverCalls(),
              (Lines{"clip off", "clip off", "clip off", "clip -25 -50 75 100", "clip -25 -50 75 100",
                     "clip -25 -50 75 100", "shown", "shown", "shown"}))
        << "registered before the first pass, they start culled";
    ReceiverCalls().clear();
    M::RectTransform_set_anchoredPosition(RectOf(inner), M::Vector2{300, 0});
    Frame();
    EXPECT_EQ(ReceiverCalls(), (Lines{"clip off", "clip off", "clip off", "culled", "culled", "culled"}));
    ReceiverCalls().clear();
    // One unit further still leaves no overlap. The quads have moved, but their state is the same,
    // so neither a clip call nor an event may come.
    M::RectTransform_set_anchoredPosition(RectOf(inner), M::Vector2{301, 0});
    Frame();
    EXPECT_TRUE(ReceiverCalls().empty()) << "still disjoint: no change, no event";
    for (UI::MaskAwareGraphic* q : quads)
        EXPECT_TRUE(M::CanvasRenderer_get_cull(UI::Graphic_get_canvasRenderer(q)));
}

TEST_F(MaskingTest, CullingFollowsTheRectangleOnlyForRenderersThatMoved)
{
    GameObject& canvas = MakeCanvas();
    GameObject& outer = MakeUIObject("Outer", 100, 100, &canvas);
    AddRectMask(outer);
    // x -50..-30; the quads at x 15..25 lie inside the outer mask only.
    GameObject& middle = MakeUIObject("Middle", 20, 100, &outer, {-40, 0});
    GameObject& still = MakeUIObject("Still", 10, 10, &middle, {60, 0});
    GameObject& moving = MakeUIObject("Moving", 10, 10, &middle, {60, 0});
    AddQuad(still);
    ListenToCulling(AddQuad(moving));
    Frame();
    EXPECT_FALSE(NativeRenderer(still).GetCull());
    EXPECT_FALSE(NativeRenderer(moving).GetCull());
    // A new mask on the middle object narrows the rectangle without moving anything; then
    // only one quad moves.
    AddRectMask(middle);
    // The new rectangle ends at x -30 and goes to both quads, but the cull is worked out again
    // just for a renderer that moved. Moving now spans 16 to 26 and is culled; Still, at 15 to 25,
    // lies just as far outside and keeps its shown state.
    M::RectTransform_set_anchoredPosition(RectOf(moving), M::Vector2{61, 0});
    ReceiverCalls().clear();
    Frame();
    EXPECT_FALSE(NativeRenderer(still).GetCull()) << "not moved: the cull state stays";
    EXPECT_TRUE(NativeRenderer(moving).GetCull());
    EXPECT_EQ(ReceiverCalls(), (Lines{"clip -50 -50 20 100", "clip -50 -50 20 100", "culled"}));
}

TEST_F(MaskingTest, ACanvasMovedByAListenerDuringThePassIsSeenByTheTargetsAfterIt)
{
    GameObject& canvas = MakeCanvas();
    GameObject& maskObject = MakeUIObject("Mask", 100, 100, &canvas);
    AddRectMask(maskObject);
    GameObject& first = MakeUIObject("First", 10, 10, &maskObject, {200, 0});
    GameObject& second = MakeUIObject("Second", 10, 10, &maskObject, {0, 0});
    UI::MaskAwareGraphic* firstQuad = AddQuad(first);
    AddQuad(second);
    auto* action = static_cast<M::Events::EventAction<bool>*>(quarn_delegate_new_native(
        M::Events::EventActionClass<bool>(), reinterpret_cast<QuarnMethodPointer>(&MoveCanvasOnShow)));
    M::Events::SerializableEvent_AddListener<bool>(UI::MaskAwareGraphic_get_onCullingChanged(firstQuad),
                                                   action);
    Frame();
    // The first target spans x 195 to 205, outside the mask's -50 to 50, so it starts culled and
    // its event will fire when it comes back; the second starts shown.
    ASSERT_TRUE(NativeRenderer(first).GetCull());
    ASSERT_FALSE(NativeRenderer(second).GetCull());
    // Both move; the first comes into view, and its listener moves the whole canvas before the
    // second is culled: the second, still inside the mask in canvas space, stays shown.
    M::RectTransform_set_anchoredPosition(RectOf(first), M::Vector2{0, 0});
    M::RectTransform_set_anchoredPosition(RectOf(second), M::Vector2{1, 0});
    // Set only now, so that no event of the first Frame could move the canvas. If the pass went on
    // with a world-to-canvas mapping taken before the move, the second target would seem to lie
    // about 1000 to the right and be culled.
    s_CanvasToMove = RectOf(canvas);
    ReceiverCalls().clear();
    Frame();
    // The pointer is static and would otherwise outlive the canvas.
    s_CanvasToMove = nullptr;
    EXPECT_EQ(ReceiverCalls(), (Lines{"shown"}));
    EXPECT_FALSE(NativeRenderer(first).GetCull());
    EXPECT_FALSE(NativeRenderer(second).GetCull());
}

TEST_F(MaskingTest, EveryTargetHasItsRectangleBeforeTheFirstCullEventRuns)
{
    GameObject& canvas = MakeCanvas();
    GameObject& maskObject = MakeUIObject("Mask", 100, 100, &canvas);
    AddRectMask(maskObject);
    // Built-in targets, which take rectangle and cull in one call each.
    GameObject& a = MakeUIObject("A", 10, 10, &maskObject, {-40, 0});
    GameObject& b = MakeUIObject("B", 10, 10, &maskObject, {-30, 0});
    GameObject& c = MakeUIObject("C", 10, 10, &maskObject, {40, 0});
    ListenToCulling(AddQuad(a, nullptr, true, "PlainQuad"), &WitnessCulling);
    ListenToCulling(AddQuad(b, nullptr, true, "PlainQuad"));
    AddQuad(c, nullptr, true, "PlainQuad");
    // A's listener looks at the last target's rectangle and at B's cull, the two things that tell
    // whether all rectangles went out before the first event.
    s_Witnesses[0] = &NativeRenderer(c);
    s_Witnesses[1] = &NativeRenderer(b);
    Frame();
    ASSERT_FALSE(NativeRenderer(a).GetCull());
    // The mask moves right by 60 and takes every target along; A and B move back to where they
    // were in the canvas, now left of the mask.
    M::RectTransform_set_anchoredPosition(RectOf(maskObject), M::Vector2{60, 0});
    // The mask now spans x 10 to 110. A stands at 60 - 100 = -40 and B at 60 - 90 = -30, both left
    // of it; C at 60 + 40 = 100 is still inside.
    M::RectTransform_set_anchoredPosition(RectOf(a), M::Vector2{-100, 0});
    M::RectTransform_set_anchoredPosition(RectOf(b), M::Vector2{-90, 0});
    ReceiverCalls().clear();
    Frame();
    EXPECT_EQ(ReceiverCalls(), (Lines{"culled: clip on 10 -50 100 100, cull 0", "culled"}))
        << "A's listener sees C's new rectangle and B not yet culled";
    EXPECT_TRUE(NativeRenderer(b).GetCull());
    EXPECT_FALSE(NativeRenderer(c).GetCull());
    for (GameObject* go : {&a, &b, &c})
        EXPECT_EQ(NativeRenderer(*go).GetClipRect(), Rectf(10, -50, 100, 100));
    // The renderers go away with this test, so the static pointers must not keep them.
    s_Witnesses[0] = s_Witnesses[1] = nullptr;
}

TEST_F(MaskingTest, TargetsWithBodiesOfTheirOwnAreCalledInTheWrittenOrder)
{
    GameObject& canvas = MakeCanvas();
    GameObject& maskObject = MakeUIObject("Mask", 100, 100, &canvas);
    AddRectMask(maskObject);
    std::vector<GameObject*> targets;
    // The classes are mixed so that list order and call order differ: CullingQuad stands before
    // MaskedQuad, yet its cull has to be recorded after the other's rectangle. The targets stand
    // at x -30, -10, 10 and 30.
    for (const char* className : {"PlainQuad", "CullingQuad", "MaskedQuad", "PlainQuad"})
    {
        targets.push_back(
            &MakeUIObject(className, 10, 10, &maskObject, {float(targets.size()) * 20 - 30, 0}));
        AddQuad(*targets.back(), nullptr, true, className);
    }
    Frame();
    // A wider mask: a new rectangle for all, and the last target moves out of it.
    M::RectTransform_set_sizeDelta(RectOf(maskObject), M::Vector2{50, 100});
    // The last target moves to x 55 to 65, outside the mask's new span of -25 to 25. The first, at
    // -35 to -25, now only touches the edge, but it hasn't moved in the canvas, so it keeps its
    // shown state.
    M::RectTransform_set_anchoredPosition(RectOf(*targets.back()), M::Vector2{60, 0});
    ReceiverCalls().clear();
    Frame();
    EXPECT_EQ(ReceiverCalls(), (Lines{"clip -25 -50 50 100", "cull"}))
        << "every rectangle, the other class's included, before the other class's cull";
    for (GameObject* go : targets)
    {
        EXPECT_TRUE(NativeRenderer(*go).GetRectClippingEnabled());
        EXPECT_EQ(NativeRenderer(*go).GetClipRect(), Rectf(-25, -50, 50, 100));
    }
    EXPECT_TRUE(NativeRenderer(*targets.back()).GetCull());
    EXPECT_FALSE(NativeRenderer(*targets.front()).GetCull());
}

TEST_F(MaskingTest, TheCullMatchesTheRectangleWorkedOutFromTheMatrices)
{
    // The mask spans -50..50 on both axes of the canvas; each target of 10 x 10 stands near its
    // right edge, turned and scaled. Canvas-space rectangles run from corner 0 to corner 2, so
    // a turned one may have a negative or zero width.
    struct Case
    {
        float x;
        float turn;
        float scale;
        bool culled;
    };
    // The edge at x 50 decides: a target at 55 spans 50 to 60 and only touches, which counts as
    // outside, while 54.999 reaches in by 0.001. Scale 2 makes it 20 wide, so 60 touches and 59.5
    // reaches in. The last row is mirrored and reaches across the left edge at -50 by the same
    // 0.001.
    const Case cases[] = {
        {55, 0, 1, true},                           // touching the edge from outside
        {54.999f, 0, 1, false},                     // just across
        {56, 90, 1, true},                          // turned: x 51..61 after ordering
        {54, 90, 1, false},     {60, 0, 2, true},   // scaled to 20: touching
        {59.5f, 0, 2, false},   {55, 180, 1, true}, // turned half round: negative width and height
        {45, 45, 1, false}, // corners 0 and 2 on one vertical line: a zero width inside
        {58, 45, 1, true},      {-54.999f, 0, -1, false}, // mirrored
    };
    GameObject& canvas = MakeCanvas();
    GameObject& maskObject = MakeUIObject("Mask", 100, 100, &canvas);
    AddRectMask(maskObject);
    std::vector<GameObject*> targets;
    for (const Case& c : cases)
    {
        targets.push_back(&MakeUIObject("Target", 10, 10, &maskObject, {c.x, 0}));
        M::Transform* t = TransformOf(*targets.back());
        M::Transform_set_localRotation(t, M::Quaternion_Euler(0, 0, c.turn));
        M::Transform_set_localScale(t, M::Vector3{c.scale, c.scale, 1});
        AddQuad(*targets.back(), nullptr, true, "PlainQuad");
    }
    Frame();
    // The expected answer is worked out here a second time with script-level calls, so the table,
    // these sums and the engine must all agree.
    const M::Matrix4x4 toCanvas = M::Transform_get_worldToLocalMatrix(TransformOf(canvas));
    M::Rect clip{-50, -50, 100, 100};
    for (size_t i = 0; i < targets.size(); ++i)
    {
        // The rectangle as the script-level sums give it.
        M::RectTransform* rect = RectOf(*targets[i]);
        const M::Rect r = M::RectTransform_get_rect(rect);
        M::Matrix4x4 m = M::Matrix4x4_op_Multiply(toCanvas, M::Transform_get_localToWorldMatrix(rect));
        const M::Vector3 min = M::Matrix4x4_MultiplyPointAffine(&m, M::Vector3{r.m_XMin, r.m_YMin, 0});
        const M::Vector3 max =
            M::Matrix4x4_MultiplyPointAffine(&m, M::Vector3{r.m_XMin + r.m_Width, r.m_YMin + r.m_Height, 0});
        // The last argument lets Rect_Overlaps take rectangles of negative width or height, as
        // turned and mirrored targets give.
        const bool fresh =
            !M::Rect_Overlaps(&clip, M::Rect{min.x, min.y, max.x - min.x, max.y - min.y}, true);
        EXPECT_EQ(fresh, cases[i].culled) << "case " << i;
        EXPECT_EQ(NativeRenderer(*targets[i]).GetCull(), cases[i].culled) << "case " << i;
    }
}

/// The registered run of clip rectangles and culls, as the clipping pass calls it.
using ClipRunFunction = int32_t (*)(QuarnArray*, int32_t, const M::Matrix4x4*, const M::Rect*, bool,
                                    int32_t*);
// The run is looked up by its registered name. The cast is unchecked, so ClipRunFunction has to
// match the registered function's parameters exactly.
ClipRunFunction ResolveClipRun()
{
    return reinterpret_cast<ClipRunFunction>(const_cast<void*>(
        quarn_resolve_internal_call("OrvexEngine.UI.MaskAwareGraphic::INTERNAL_CALL_SetClipRectsAndCull")));
}

TEST_F(MaskingTest, TheRunOfCullsMatchesTheScriptLevelSumsToTheLastBit)
{
    // Targets turned and scaled under a canvas that is itself turned, scaled and moved, culled
    // through the registered run against clip rectangles whose edge sits exactly on an edge of
    // the target's canvas-space rectangle as the script-level sums give it, and one step of
    // the float grid either side: any corner the engine works out a bit apart flips a cull.
    const ClipRunFunction run = ResolveClipRun();
    ASSERT_NE(run, nullptr);
    GameObject& canvas = MakeCanvas();
    static_cast<::Canvas*>(canvas.FindComponentDerivedFrom(ClassID(Canvas)))->SetRenderMode(kCanvasWorld);
    M::Transform* pose = TransformOf(canvas);
    M::Transform_set_localPosition(pose, M::Vector3{3.3f, -7.1f, 0.25f});
    M::Transform_set_localRotation(pose, M::Quaternion_Euler(10, -20, 33.3f));
    M::Transform_set_localScale(pose, M::Vector3{1.7f, 0.9f, 1.3f});
    struct Case
    {
        M::Vector2 at;
        M::Vector2 size;
        float turn;
        float scale;
    };
    // Uneven numbers make the products round, so that sums done in another order would show up as
    // a different last bit; simple numbers might hide it.
    const Case cases[] = {
        {{0.1f, 0.2f}, {10, 6}, 0, 1},
        {{17.3f, -4.9f}, {10.37f, 6.21f}, 29, 1.1f},
        {{-31.7f, 12.5f}, {3.3f, 7.7f}, 180, 0.7f},
        {{5.5f, 44.4f}, {0.13f, 91.9f}, -61, -1.3f},
        {{-0.37f, 77.1f}, {12.9f, 0.71f}, 7.5f, 3.1f},
        {{123.4f, -56.7f}, {33.3f, 1.9f}, -135, 0.45f},
    };
    std::vector<GameObject*> targets;
    for (const Case& c : cases)
    {
        targets.push_back(&MakeUIObject("Target", c.size.x, c.size.y, &canvas, c.at));
        M::Transform* t = TransformOf(*targets.back());
        M::Transform_set_localRotation(t, M::Quaternion_Euler(0, 0, c.turn));
        M::Transform_set_localScale(t, M::Vector3{c.scale, c.scale, 1});
        AddQuad(*targets.back(), nullptr, true, "PlainQuad");
    }
    Frame();
    const M::Matrix4x4 toCanvas = M::Transform_get_worldToLocalMatrix(pose);
    // One target takes two entries, its renderer and then its rect transform; the array is used
    // again for every target.
    QuarnArray* pairs = quarn_array_new(QuarnClassOf<M::Object>, 2);
    // With no matrix given the rectangle stands in world space.
    for (const M::Matrix4x4* space : {&toCanvas, static_cast<const M::Matrix4x4*>(nullptr)})
        for (size_t i = 0; i < targets.size(); ++i)
        {
            M::RectTransform* rect = RectOf(*targets[i]);
            const M::Rect r = M::RectTransform_get_rect(rect);
            M::Matrix4x4 m = space
                                 ? M::Matrix4x4_op_Multiply(*space, M::Transform_get_localToWorldMatrix(rect))
                                 : M::Transform_get_localToWorldMatrix(rect);
            const M::Vector3 min = M::Matrix4x4_MultiplyPointAffine(&m, M::Vector3{r.m_XMin, r.m_YMin, 0});
            const M::Vector3 max = M::Matrix4x4_MultiplyPointAffine(
                &m, M::Vector3{r.m_XMin + r.m_Width, r.m_YMin + r.m_Height, 0});
            // The corners are put in order first, so that edges 0 and 1 are really the least and
            // greatest x, and 2 and 3 the same for y, even for a target turned half round.
            const M::Rect box = M::Rect_OrderMinMax(M::Rect{min.x, min.y, max.x - min.x, max.y - min.y});
            const float edges[4] = {box.m_XMin, box.m_XMin + box.m_Width, box.m_YMin,
                                    box.m_YMin + box.m_Height};
            pairs->Data<M::Object*>()[0] = Wrapper<M::Object>(NativeRenderer(*targets[i]));
            pairs->Data<M::Object*>()[1] = rect;
            for (int edge = 0; edge < 4; ++edge)
                for (const float toward : {-INFINITY, 0.0f, INFINITY})
                {
                    // A wide band beyond the edge: one of its sides on the edge, or a step off it.
                    const float at = toward == 0.0f ? edges[edge] : std::nextafter(edges[edge], toward);
                    // Odd edges are the greater ones and get a band of 1000 beyond them, even ones
                    // a band of 1000 before them. If the greatest x were 50, the band would run
                    // from 50 to 1050 and just touch; one float step towards minus infinity makes
                    // it overlap.
                    const bool beyondMax = edge % 2 == 1, horizontal = edge < 2;
                    const float from = beyondMax ? at : at - 1000.0f, to = beyondMax ? at + 1000.0f : at;
                    M::Rect clip = horizontal ? M::Rect{from, -1000, to - from, 2000}
                                              : M::Rect{-1000, from, 2000, to - from};
                    // Marked as moved, so that the cull is worked out afresh.
                    NativeRenderer(*targets[i]).SetCull(false);
                    NativeRenderer(*targets[i]).MarkDirty(kRendererMatrix);
                    int32_t change = 0;
                    // Both sides of the comparison use this one clip rectangle, so the rounding in
                    // to - from falls on both alike. The six targets give 6 * 4 * 3 = 72 checks in
                    // the canvas's space and as many in world space.
                    run(pairs, 1, space, &clip, true, &change);
                    EXPECT_EQ(NativeRenderer(*targets[i]).GetCull(), !M::Rect_Overlaps(&clip, box, true))
                        << "target " << i << ", edge " << edge << ", step " << toward << ", canvas "
                        << bool(space);
                }
        }
    pairs->Data<M::Object*>()[0] = pairs->Data<M::Object*>()[1] = nullptr;
}

TEST_F(MaskingTest, EachTargetIsCulledInItsOwnCanvasSpaceAlongALongList)
{
    // More targets than a pass first makes room for, with one in their midst 200 to the right
    // carrying a canvas of its own: its rectangle stands in that canvas's space, so it is shown
    // though it lies outside the mask in the outer canvas, and the targets after it are mapped
    // in the outer canvas's space again.
    GameObject& canvas = MakeCanvas();
    GameObject& maskObject = MakeUIObject("Mask", 100, 100, &canvas);
    UI::RectMask2D* mask = AddRectMask(maskObject);
    std::vector<GameObject*> targets;
    for (int i = 0; i < 40; ++i)
    {
        targets.push_back(
            &MakeUIObject("Target", 10, 10, &maskObject, {i == 20 ? 200.0f : float(i * 5 - 100), 0}));
        if (i == 20)
            AddComponentByName(*targets.back(), "Canvas", nullptr);
        AddQuad(*targets.back(), nullptr, true, "PlainQuad");
    }
    Frame();
    // Apart from number 20 the targets stand 5 apart from x -100 to 95. Those from -50 to 50 are
    // shown; the one at -55 spans -60 to -50 and just touches the mask's edge, so it is culled.
    ASSERT_EQ(mask->m_ClipTargets->size, 40);
    // Moved together by one, no cull changes: one run takes every target.
    M::RectTransform_set_anchoredPosition(RectOf(maskObject), M::Vector2{1, 0});
    Frame();
    M::Rect clip{-49, -50, 100, 100};
    for (size_t i = 0; i < targets.size(); ++i)
    {
        M::RectTransform* rect = RectOf(*targets[i]);
        // Number 20 is mapped by its own transform, which puts its rectangle around its own
        // origin, -5 to 5, and so inside the clip; in the outer canvas's space it would lie around
        // 201.
        M::Transform* space = i == 20 ? M::Component_get_transform(rect) : TransformOf(canvas);
        const M::Rect r = M::RectTransform_get_rect(rect);
        M::Matrix4x4 m = M::Matrix4x4_op_Multiply(M::Transform_get_worldToLocalMatrix(space),
                                                  M::Transform_get_localToWorldMatrix(rect));
        const M::Vector3 min = M::Matrix4x4_MultiplyPointAffine(&m, M::Vector3{r.m_XMin, r.m_YMin, 0});
        const M::Vector3 max =
            M::Matrix4x4_MultiplyPointAffine(&m, M::Vector3{r.m_XMin + r.m_Width, r.m_YMin + r.m_Height, 0});
        const bool culled =
            !M::Rect_Overlaps(&clip, M::Rect{min.x, min.y, max.x - min.x, max.y - min.y}, true);
        if (i == 20)
            EXPECT_FALSE(culled);
        EXPECT_EQ(NativeRenderer(*targets[i]).GetCull(), culled) << "target " << i;
    }
}

// With two entries per target, an array of four has room for two. A count of 0 is legal: it
// returns 0 and still writes the change, from -1 to 0. A count of 3 would need six entries and -1
// is no count at all, so both must raise.
TEST_F(MaskingTest, TheRunOfCullsTakesNoMorePairsThanItIsGiven)
{
    const ClipRunFunction run = ResolveClipRun();
    ASSERT_NE(run, nullptr);
    QuarnArray* pairs = quarn_array_new(QuarnClassOf<M::Object>, 4); // room for two targets
    M::Rect clip{0, 0, 10, 10};
    int32_t change = -1;
    EXPECT_EQ(run(pairs, 0, nullptr, &clip, true, &change), 0);
    EXPECT_EQ(change, 0);
    for (int32_t count : {3, -1})
    {
        const char* raised = "";
        try
        {
            run(pairs, count, nullptr, &clip, true, &change);
        }
        catch (const QuarnExceptionWrapper& e)
        {
            raised = quarn_class_name(quarn_object_class(e.GetException()));
        }
        EXPECT_STREQ(raised, "ArgumentOutOfRangeException") << count;
    }
}

TEST_F(MaskingTest, AGraphicLeavingTheMaskOrOptingOutIsNoLongerClipped)
{
    GameObject& canvas = MakeCanvas();
    GameObject& maskObject = MakeUIObject("Mask", 100, 100, &canvas);
    UI::RectMask2D* mask = AddRectMask(maskObject);
    GameObject& leaving = MakeUIObject("Leaving", 10, 10, &maskObject);
    UI::MaskAwareGraphic* leaver = AddQuad(leaving);
    UI::MaskAwareGraphic* optOut = AddQuad(MakeUIObject("OptOut", 10, 10, &maskObject));
    Frame();
    EXPECT_EQ(mask->m_ClipTargets->size, 2);
    ReceiverCalls().clear();
    // Taking a new parent is enough: the graphic drops its mask and has its clipping turned off at
    // once, without a Frame in between.
    leaving.GetTransform().SetParent(&canvas.GetTransform());
    EXPECT_EQ(ReceiverCalls(), (Lines{"clip off"}));
    EXPECT_EQ(leaver->m_ParentMask, nullptr);
    ReceiverCalls().clear();
    UI::MaskAwareGraphic_set_maskable(optOut, false);
    // The opt-out reaches the clipping when the graphic looks up its mask again, which is called
    // here directly. It then leaves the target list, which is empty because the other quad left
    // before.
    UI::MaskAwareGraphic_RefreshClipParent(optOut);
    EXPECT_EQ(ReceiverCalls(), (Lines{"clip off"}));
    EXPECT_EQ(mask->m_ClipTargets->size, 0);
}

TEST_F(MaskingTest, ARectMaskUnderNoCanvasDisablesClippingWithoutAnError)
{
    GameObject& loose = MakeUIObject("Loose", 100, 100);
    UI::RectMask2D* mask = AddRectMask(loose);
    GameObject& quad = MakeUIObject("Quad", 10, 10, &loose);
    AddQuad(quad);
    LogCapture log;
    // What the setup recorded is dropped, and the quad is then moved so that its renderer counts
    // as moved and its cull is worked out in this update.
    ReceiverCalls().clear();
    M::RectTransform_set_anchoredPosition(RectOf(quad), M::Vector2{1, 0});
    M::Canvas_SendWillRenderCanvases();
    EXPECT_EQ(log.Count(), 0u);
    // Without a canvas there is no space to give a rectangle in, so it is invalid. It also equals
    // the zero one the mask began with, hence no clip call, while the quad is culled all the same.
    EXPECT_FALSE(mask->m_LastClipRectValid);
    EXPECT_TRUE(ReceiverCalls().empty()) << "the rectangle stays the zero one";
    EXPECT_TRUE(NativeRenderer(quad).GetCull());
}

// ---- declared surface -------------------------------------------------------------------

TEST_F(MaskingTest, MenuPathsAndRetiredMembers)
{
    for (auto [klass, path] : {std::pair{QuarnClassOf<UI::Mask>, "UI/Mask"},
                               std::pair{QuarnClassOf<UI::RectMask2D>, "UI/2D Rect Mask"}})
    {
        // The attributes are read without the inherited ones, so each class must carry its menu
        // path itself.
        QuarnArray* menus =
            quarn_class_get_custom_attributes(klass, QuarnClassOf<M::AddComponentMenu>, false);
        ASSERT_EQ(menus->length, 1);
        EXPECT_EQ(TextOf(menus->Data<M::AddComponentMenu*>()[0]->m_AddComponentMenu), path);
    }
    struct Retired
    {
        QuarnClass* klass;
        const char* name;
        int params;
        const char* note;
    };
    for (const Retired& r :
         {Retired{QuarnClassOf<UI::Mask>, "MaskEnabled", 0, "use Mask.enabled instead"},
          Retired{QuarnClassOf<UI::Mask>, "OnSiblingGraphicEnabledDisabled", 0, "Not used anymore."},
          Retired{QuarnClassOf<UI::MaskAwareGraphic>, "OnParentMaskChanged", 0, "Not used anymore."}})
    {
        // A retired member must still be found by name and parameter count, and carry exactly one
        // obsolete note.
        const QuarnMethod* method = quarn_class_method_from_name(r.klass, r.name, r.params);
        ASSERT_NE(method, nullptr) << r.name;
        QuarnArray* notes =
            quarn_method_get_custom_attributes(method, quarn_corlib().obsoleteAttributeClass, false);
        ASSERT_EQ(notes->length, 1) << r.name;
        EXPECT_EQ(TextOf(notes->Data<QuarnObsoleteAttribute*>()[0]->message), r.note);
    }
    GameObject& go = MakeUIObject("Retired", 10, 10);
    UI::Mask* mask = AddMask(go);
    std::string raised;
    try
    {
        // Called through the method's pointer with the mask as its first argument, as an instance
        // method takes its object; the cast must match the method's true signature.
        reinterpret_cast<bool (*)(UI::Mask*)>(
            quarn_class_method_from_name(QuarnClassOf<UI::Mask>, "MaskEnabled", 0)->methodPointer)(mask);
    }
    catch (const QuarnExceptionWrapper& e)
    {
        // Class name and message are joined, so one comparison checks both; if nothing is raised
        // the string stays empty and the comparison fails.
        raised = std::string(quarn_class_name(quarn_object_class(e.GetException()))) + ": " +
                 TextOf(quarn_exception_message(e.GetException()));
    }
    EXPECT_EQ(raised, "NotSupportedException: use Mask.enabled instead");

    QuarnClass* cache =
        quarn_class_from_name(GetOrvexEngineUIImage(), "OrvexEngine.UI", "StencilMaterialCache");
    const QuarnMethod* oldAdd = quarn_class_method_from_name(cache, "Add", 2);
    ASSERT_NE(oldAdd, nullptr);
    QuarnArray* notes =
        quarn_method_get_custom_attributes(oldAdd, quarn_corlib().obsoleteAttributeClass, false);
    ASSERT_EQ(notes->length, 1);
    EXPECT_EQ(TextOf(notes->Data<QuarnObsoleteAttribute*>()[0]->message), "Use Material.Add instead.");
    // The old Add with two parameters still runs but returns null, even for a usable base, and
    // must leave the cache untouched. Being static, it takes no object before its arguments.
    EXPECT_EQ(reinterpret_cast<M::Material* (*)(M::Material*, int32_t)>(oldAdd->methodPointer)(
                  StencilBase("Old"), 1),
              nullptr);
    EXPECT_EQ(CacheCount(), 0);
}
} // namespace

// Registers the three classes that AddQuad finds by name, and stands outside the unnamed namespace
// so that other files can call it. The virtual entries decide which calls are seen: PlainQuad
// overrides nothing, CullingQuad replaces Cull and MaskedQuad replaces SetClipRect. The parent
// must be the real graphic, whose bodies the replacements go on to call.
void DeclareMaskingProbes(QuarnImage* tests)
{
    QuarnDeclareClass<PlainQuad>(tests, "Tests", "PlainQuad")
        .Parent(QuarnClassOf<UI::MaskAwareGraphic>)
        .Method(".ctor", &PlainQuad_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName);
    QuarnDeclareClass<CullingQuad>(tests, "Tests", "CullingQuad")
        .Parent(QuarnClassOf<UI::MaskAwareGraphic>)
        .Method(".ctor", &CullingQuad_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Virtual("Cull", &CullingQuad_Cull);
    QuarnDeclareClass<MaskedQuad>(tests, "Tests", "MaskedQuad")
        .Parent(QuarnClassOf<UI::MaskAwareGraphic>)
        .Method(".ctor", &MaskedQuad_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
        .Virtual("SetClipRect", &MaskedQuad_SetClipRect);
}

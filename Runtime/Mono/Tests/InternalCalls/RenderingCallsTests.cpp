// Renderers, materials and shaders, Resources.Load, rect offsets, asynchronous operations,
// textures and sprites, the quality and render settings and skyboxes, through the engine API's members.
#include <cmath>

#include "Managed/OrvexEngine/AsyncOperation.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/QualitySettings.h"
#include "Managed/OrvexEngine/RectOffset.h"
#include "Managed/OrvexEngine/RenderSettings.h"
#include "Managed/OrvexEngine/RenderTexture.h"
#include "Managed/OrvexEngine/Renderer.h"
#include "Managed/OrvexEngine/Resources.h"
#include "Managed/OrvexEngine/Skybox.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/Skybox.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Shaders/Material.h"

namespace M = OrvexEngine;

namespace
{
// Fixture for tests that make native objects of their own. GameObjects are recorded in one list
// and other objects, by instance ID, in another; TearDown works off both before the base fixture
// goes. An object made by a call under test has to be handed to Track, or it outlives the test.
class RenderingCallsTest : public InternalCallTest
{
protected:
    // GameObjects go first, so a renderer is gone before the materials it refers to are deleted.
    void TearDown() override
    {
        for (GameObject* g : m_GameObjects)
            DestroyObjectImmediate(g);
        // An ID may be stale by now: the fog and skybox test deletes its "Gone" material itself,
        // and the lookup then gives null and skips it.
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DeleteObject(object);
        InternalCallTest::TearDown();
    }
    /// An inactive GameObject holding a MeshRenderer with one material slot.
    MeshRenderer& MakeRenderer()
    {
        GameObject& g = CreateGameObjectWithHideFlags("Renderer", false, 0, "Transform", "MeshRenderer", nullptr);
        m_GameObjects.push_back(&g);
        auto& renderer = *static_cast<MeshRenderer*>(g.FindComponentOfExactClass(ClassID(MeshRenderer)));
        return renderer;
    }
    Material& MakeMaterial(const char* name)
    {
        auto* material =
            static_cast<Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault));
        material->Reset();
        material->SetName(name);
        Track(material);
        return *material;
    }
    void Track(Object* object) { m_Objects.push_back(object->GetInstanceID()); }
    static QuarnString* Text(const char* utf8) { return quarn_string_new(utf8); }

    // Held as raw pointers, so a test must not destroy one of these itself; TearDown would use a
    // dangling pointer.
    std::vector<GameObject*> m_GameObjects;
    std::vector<int> m_Objects;
};

TEST_F(RenderingCallsTest, TheRenderersMaterialIsItsOwnCopyMadeOnce)
{
    MeshRenderer& renderer = MakeRenderer();
    auto* wrapper = Wrap<M::Renderer>(renderer);
    renderer.SetMaterialCount(0);
    EXPECT_EQ(M::Renderer_get_sharedMaterial(wrapper), nullptr) << "no slots: nothing made";
    EXPECT_EQ(renderer.GetMaterialCount(), 0);

    Material& shared = MakeMaterial("Shared");
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, &shared);
    // The first read copies the slot's material, adds " (Instance)" to the copy's name and puts
    // the copy into the slot, leaving "Shared" as it was.
    M::Material* first = M::Renderer_get_material(wrapper);
    ASSERT_NE(first, nullptr);
    auto* copy = static_cast<Material*>(GetCachedPtrFromScriptingObject(first));
    Track(copy);
    EXPECT_NE(copy, &shared);
    EXPECT_STREQ(copy->GetName(), "Shared (Instance)");
    EXPECT_EQ(M::Renderer_get_material(wrapper), first) << "the second call gives the same copy";
    // The slot now holds the copy, so the shared getter returns it as well and no longer the
    // material set above.
    EXPECT_EQ(M::Renderer_get_sharedMaterial(wrapper), first);

    renderer.SetSortingOrder(-1);
    EXPECT_EQ(M::Renderer_get_sortingOrder(wrapper), -1);
    EXPECT_FALSE(M::Renderer_get_enabled(wrapper) == false) << "enabled by default";
    EXPECT_EQ(RaisedBy([&] { M::Renderer_get_material(nullptr); }), "NullReferenceException: ");
}

TEST_F(RenderingCallsTest, MaterialPropertiesAndTagsGoByID)
{
    M::Material* material = Wrap<M::Material>(MakeMaterial("Plain"));
    EXPECT_EQ(M::Shader_PropertyToID(nullptr), -1);
    // Two separate managed strings with equal text must give one ID; the ID goes by content, not
    // by the string object.
    EXPECT_EQ(M::Shader_PropertyToID(Text("_Color")), M::Shader_PropertyToID(Text("_Color")));
    M::Material_SetColor(material, Text("_Color"), M::Color{0, 1, 0, 1});
    const M::Color green = M::Material_GetColor(material, Text("_Color"));
    EXPECT_EQ(green.g, 1.0f);
    EXPECT_EQ(green.r, 0.0f);
    M::Material_SetFloat(material, Text("_Cutoff"), 0.25f);
    EXPECT_EQ(M::Material_GetFloat(material, Text("_Cutoff")), 0.25f);
    EXPECT_EQ(ScriptingStringToUTF8(M::Material_GetTag(material, Text("Missing"), true, Text("fallback"))),
              "fallback");
    EXPECT_EQ(ScriptingStringToUTF8(M::Material_GetTag(material, Text("Missing"), false, nullptr)), "")
        << "a null default gives empty text";

    M::Material* copy = M::Material_ctor(material);
    Track(GetCachedPtrFromScriptingObject(copy));
    // A copy made by the constructor keeps the name as it is, unlike the renderer's copy with its
    // " (Instance)".
    EXPECT_STREQ(GetCachedPtrFromScriptingObject(copy)->GetName(), "Plain");
    EXPECT_EQ(RaisedBy([&] { M::Material_ctor(nullptr); }), "NullReferenceException: ");
}

TEST_F(RenderingCallsTest, ResourcesLoadFindsByPathAndComponentType)
{
    auto* resources = static_cast<ResourceManager*>(
        Object::Produce(ClassID(ResourceManager), 0, kMemBaseObject, kCreateObjectDefault));
    // Resources.Load finds its paths through this manager slot, so it is filled before the first
    // load.
    SetManagerByIndex(ManagerContext::kResourceManager, resources);
    GameObject& g = CreateGameObjectWithHideFlags("Quad Template", false, 0, "Transform", "MeshRenderer", nullptr);
    m_GameObjects.push_back(&g);
    resources->AddResource("templates/quad template", PPtr<Object>(&g));

    // The path was registered in lower case with a forward slash; this one differs in both and
    // must still match. The entry is the GameObject, but the type asked for is MeshRenderer, so
    // the component on it is returned.
    M::Object* byType =
        M::Resources_Load(Text("Templates\\Quad Template"), M::Object_TypeOf(QuarnClassOf<M::MeshRenderer>));
    EXPECT_EQ(GetCachedPtrFromScriptingObject(byType), g.FindComponentOfExactClass(ClassID(MeshRenderer)))
        << "the component, found through the backslash path";
    EXPECT_EQ(GetCachedPtrFromScriptingObject(M::Resources_Load(Text("templates/quad template"))), &g);
    EXPECT_EQ(M::Resources_Load(Text("templates/missing")), nullptr);
    // Passing null as the type is an error with its own message, "(null)", whereas leaving the
    // argument out as above loads the object.
    EXPECT_EQ(RaisedBy([&] { M::Resources_Load(Text("templates/quad template"), nullptr); }),
              "NullReferenceException: (null)");
    // The slot is emptied before the manager is deleted, so it does not point at freed memory in
    // between.
    SetManagerByIndex(ManagerContext::kResourceManager, nullptr);
    DeleteObject(resources);
}

TEST_F(RenderingCallsTest, ARectOffsetAfterCleanupRaisesInsteadOfTouchingFreedMemory)
{
    M::RectOffset* offset = M::RectOffset_new();
    M::RectOffset_set_left(offset, 3);
    M::RectOffset_set_right(offset, -1);
    M::RectOffset_set_top(offset, 5);
    // Horizontal is left plus right, 3 + (-1) = 2; vertical is top plus bottom, 5 + 0, as bottom
    // is not set.
    EXPECT_EQ(M::RectOffset_get_horizontal(offset), 2);
    EXPECT_EQ(M::RectOffset_get_vertical(offset), 5);
    M::RectOffset_Cleanup(offset);
    // Cleanup sets the native pointer to null. That is how later getters know to raise and how a
    // second Cleanup knows there is nothing to free.
    EXPECT_EQ(offset->m_Ptr.value, nullptr);
    EXPECT_EQ(RaisedBy([&] { M::RectOffset_get_left(offset); }), "NullReferenceException: GetRef");
    EXPECT_EQ(RaisedBy([&] { M::RectOffset_Cleanup(offset); }), "") << "a second clean-up frees nothing";
}

TEST_F(RenderingCallsTest, ANegativePriorityIsLoggedBeforeAReleasedOperationRaises)
{
    // No native operation is attached, which puts it in the same state as a released one.
    auto* operation = static_cast<M::AsyncOperation*>(quarn_object_new(QuarnClassOf<M::AsyncOperation>));
    EXPECT_EQ(RaisedBy([&] { M::AsyncOperation_set_priority(operation, -5); }), "NullReferenceException: GetRef");
    EXPECT_EQ(Logged(), std::vector<std::string>{"Priority can't be set to negative value"});
    EXPECT_EQ(RaisedBy([&] { M::AsyncOperation_get_allowSceneActivation(operation); }),
              "NullReferenceException: GetRef");
}

TEST_F(RenderingCallsTest, AnOversizedScriptTextureIsLoggedRefusedAndLeavesNothing)
{
    const int before = int(GetLoadedObjectCount());
    // 16385 is 2 to the 14th plus 1. A height of 4 is accepted further down, so the width is what
    // is refused.
    EXPECT_EQ(RaisedBy([&] { M::Texture2D_ctor(16385, 4); }),
              "OrvexException: Failed to create texture because of invalid parameters.");
    EXPECT_EQ(Logged(), std::vector<std::string>{"Texture has out of range width / height"});
    EXPECT_EQ(int(GetLoadedObjectCount()), before) << "no texture left behind";

    M::Texture2D* texture = M::Texture2D_ctor(8, 4);
    Track(GetCachedPtrFromScriptingObject(texture));
    EXPECT_EQ(M::Texture_get_width(texture), 8);
    // A rectangle that is not finite reads from 0, never from an undefined position.
    GfxDevice* previous = GetGfxDeviceUnchecked();
    // Lives on the stack, so the previous device has to be put back before this scope ends.
    GfxDeviceNull device;
    SetGfxDevice(&device);
    EXPECT_EQ(RaisedBy([&] { M::Texture2D_ReadPixels(texture, M::Rect{NAN, 0, INFINITY, 1}, 0, 0, false); }), "");
    SetGfxDevice(previous);
}

TEST_F(RenderingCallsTest, ASpriteRectOnePixelPastTheEdgeIsRefused)
{
    M::Texture2D* texture = M::Texture2D_ctor(64, 32);
    Track(GetCachedPtrFromScriptingObject(texture));
    const M::Vector2 pivot{0.5f, 0.5f};
    M::Sprite* sprite = nullptr;
    // Starts at 0 and is 64 wide, so it ends exactly at the texture's edge, 0 + 64 = 64. Moved by
    // one pixel below, it would end at 65 and is refused.
    EXPECT_EQ(RaisedBy([&] { sprite = M::Sprite_Create(texture, M::Rect{0, 0, 64, 32}, pivot); }), "");
    ASSERT_NE(sprite, nullptr);
    Track(GetCachedPtrFromScriptingObject(sprite));
    EXPECT_EQ(M::Sprite_get_rect(sprite).m_Width, 64.0f);
    EXPECT_EQ(M::Sprite_get_texture(sprite), texture);
    EXPECT_EQ(M::Sprites::DataUtility_GetOuterUV(sprite).z, 1.0f);
    EXPECT_EQ(RaisedBy([&] { M::Sprite_Create(texture, M::Rect{1, 0, 64, 32}, pivot); }),
              "ArgumentException: Could not create sprite (1.000000, 0.000000, 64.000000, 32.000000) from a 64x32 "
              "texture.");
    // NaN compares false with any number, so a plain check for too large would let it through; it
    // must be refused as well. The 48 characters compared end right after "(nan,".
    EXPECT_EQ(RaisedBy([&] { M::Sprite_Create(texture, M::Rect{NAN, 0, 4, 4}, pivot); }).substr(0, 48),
              "ArgumentException: Could not create sprite (nan,");
    EXPECT_EQ(M::Sprite_Create(nullptr, M::Rect{0, 0, 4, 4}, pivot), nullptr) << "no texture: no sprite";
}

TEST_F(RenderingCallsTest, FogAndSkyboxReachTheLevelsSettingsAndTheSkyboxComponent)
{
    Material& sky = MakeMaterial("Sky");
    auto* skyWrapper = Wrap<M::Material>(sky);
    // Pairs a label with a setter that is stored and not run, because the same three are run
    // twice: once with no settings loaded and once with them.
    struct Call
    {
        const char* what;
        std::function<void()> call;
    };
    // The colour has parts above 1 and below 0, so a setter that clamped would be caught by the
    // later comparison.
    const Call setters[] = {
        {"fog", [] { M::RenderSettings_set_fog(true); }},
        {"fog colour", [] { M::RenderSettings_set_fogColor(M::Color{2.0f, -1.0f, 0.5f, 0.25f}); }},
        {"fog density", [] { M::RenderSettings_set_fogDensity(0.125f); }},
    };
    // No level's settings loaded: neutral answers, and the setters change nothing.
    ASSERT_EQ(GetManagerByIndex(ManagerContext::kRenderSettings), nullptr);
    // After each setter the getters are read again, so a value kept anywhere without settings
    // would show at once.
    for (const Call& setter : setters)
    {
        EXPECT_EQ(RaisedBy(setter.call), "") << setter.what;
        EXPECT_FALSE(M::RenderSettings_get_fog()) << setter.what;
        const M::Color color = M::RenderSettings_get_fogColor();
        EXPECT_TRUE(color.r == 0 && color.g == 0 && color.b == 0 && color.a == 0) << setter.what;
        EXPECT_EQ(M::RenderSettings_get_fogDensity(), 0.0f) << setter.what;
        EXPECT_EQ(M::RenderSettings_get_skybox(), nullptr) << setter.what;
    }

    auto* settings = static_cast<RenderSettings*>(
        Object::Produce(ClassID(RenderSettings), 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    Track(settings);
    SetManagerByIndex(ManagerContext::kRenderSettings, settings);
    GfxDevice* previous = GetGfxDeviceUnchecked();
    GfxDeviceNull device;
    SetGfxDevice(&device);
    // Reads a shader value from the device at the time of the call, so it can be compared again
    // after a change.
    const auto deviceValue = [&](int index) { return device.GetBuiltinParamValues().GetVectorParam(index); };
    for (const Call& setter : setters)
        setter.call();
    EXPECT_TRUE(M::RenderSettings_get_fog());
    const M::Color color = M::RenderSettings_get_fogColor();
    EXPECT_TRUE(color.r == 2.0f && color.g == -1.0f && color.b == 0.5f && color.a == 0.25f) << "stored unclamped";
    EXPECT_EQ(M::RenderSettings_get_fogDensity(), 0.125f);
    // The density fills all four parts of the vector. Fog was switched on first and the density
    // set last, so this is the state after the third setter.
    EXPECT_EQ(deviceValue(kShaderVecFogDensity), Vector4f(0.125f, 0.125f, 0.125f, 0.125f)) << "re-applied at once";
    M::RenderSettings_set_fog(false);
    EXPECT_FALSE(M::RenderSettings_get_fog());
    EXPECT_EQ(deviceValue(kShaderVecFogDensity), Vector4f(0, 0, 0, 0)) << "fog off reaches the device too";
    EXPECT_EQ(M::RenderSettings_get_skybox(), nullptr);
    settings->SetSkyboxMaterial(&sky);
    EXPECT_EQ(M::RenderSettings_get_skybox(), skyWrapper);
    // Both globals are reset while their targets still exist: the device is a local, and the
    // settings are deleted in TearDown.
    SetGfxDevice(previous);
    SetManagerByIndex(ManagerContext::kRenderSettings, nullptr);

    // A camera's own sky: set, cleared by null or by a material that is gone, never raising.
    GameObject& camera = CreateGameObjectWithHideFlags("Sky camera", false, 0, "Transform", "Skybox", nullptr);
    m_GameObjects.push_back(&camera);
    auto* skybox = Wrap<M::Skybox>(*camera.FindComponentOfExactClass(ClassID(Skybox)));
    EXPECT_EQ(M::Skybox_get_material(skybox), nullptr);
    M::Skybox_set_material(skybox, skyWrapper);
    EXPECT_EQ(M::Skybox_get_material(skybox), skyWrapper);
    EXPECT_EQ(RaisedBy([&] { M::Skybox_set_material(skybox, nullptr); }), "");
    EXPECT_EQ(M::Skybox_get_material(skybox), nullptr);
    auto* gone = Wrap<M::Material>(MakeMaterial("Gone"));
    DeleteObject(GetCachedPtrFromScriptingObject(gone));
    // The sky is set again first; otherwise the null expected below could be left over from the
    // earlier clearing.
    M::Skybox_set_material(skybox, skyWrapper);
    EXPECT_EQ(RaisedBy([&] { M::Skybox_set_material(skybox, gone); }), "");
    EXPECT_EQ(M::Skybox_get_material(skybox), nullptr);
    EXPECT_EQ(RaisedBy([&] { M::Skybox_get_material(nullptr); }), "NullReferenceException: ");
}

TEST_F(RenderingCallsTest, ThePixelLightCountIsTheCurrentLevels)
{
    auto* quality = static_cast<QualitySettings*>(
        Object::Produce(ClassID(QualitySettings), 0, kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    SetManagerByIndex(ManagerContext::kQualitySettings, quality);
    // The test switches to another level, so there must be at least two.
    ASSERT_GT(quality->GetLevels().size(), 1u);
    M::QualitySettings_set_pixelLightCount(-3);
    EXPECT_EQ(M::QualitySettings_get_pixelLightCount(), -3) << "stored unchanged";
    const int current = quality->GetCurrentIndex();
    // Picks a level other than the current one: 1 if the current is 0, else 0. The getter follows
    // the index, so it now reads a level the -3 was not written to.
    quality->m_CurrentQuality = current == 0 ? 1 : 0;
    EXPECT_NE(M::QualitySettings_get_pixelLightCount(), -3) << "the other level keeps its own";
    SetManagerByIndex(ManagerContext::kQualitySettings, nullptr);
    DeleteObject(quality);
}
} // namespace

namespace
{
TEST_F(RenderingCallsTest, NamedMaterialMembersShareSlotsAndFillInTheirDefaults)
{
    M::Material* material = Wrap<M::Material>(MakeMaterial("Named"));
    M::Material_SetInt(material, Text("_Stencil"), 3);
    EXPECT_EQ(M::Material_GetFloat(material, Text("_Stencil")), 3.0f) << "integers are stored as floats";
    M::Material_SetVector(material, Text("_Wave"), M::Vector4{1, 2, 3, 4});
    // Written as a vector and read as a colour: x, y, z, w come back as r, g, b, a, so both kinds
    // use one slot.
    const M::Color wave = M::Material_GetColor(material, Text("_Wave"));
    EXPECT_EQ(std::vector<float>({wave.r, wave.g, wave.b, wave.a}), std::vector<float>({1, 2, 3, 4}));
    const M::Vector4 back = M::Material_GetVector(material, Text("_Wave"));
    EXPECT_EQ(std::vector<float>({back.x, back.y, back.z, back.w}), std::vector<float>({1, 2, 3, 4}));
    EXPECT_EQ(ScriptingStringToUTF8(M::Material_GetTag(material, Text("Missing"), true)), "");
    // Compares the overload by name with the overload by ID and leaves open which answer is right;
    // "_NeverSet" covers a name that nothing has stored.
    for (const char* name : {"_Stencil", "_Wave", "_NeverSet"})
        EXPECT_EQ(M::Material_HasProperty(material, Text(name)),
                  M::Material_HasProperty(material, M::Shader_PropertyToID(Text(name))))
            << name;

    // The fixed-name members address the built-in shaders' main colour and texture (a
    // material without a shader keeps textures only in the slots it has saved).
    Material& native = *static_cast<Material*>(GetCachedPtrFromScriptingObject(material));
    // The index operator adds an empty entry for the main texture as a side effect. Without this
    // saved slot the texture set below would have nowhere to go.
    native.GetSavedProperties().m_TexEnvs[M::Shader_PropertyToID(Text(M::kMainTexturePropertyName))];
    M::Material_set_color(material, M::Color{0.25f, 0.5f, 0.75f, 1});
    EXPECT_EQ(M::Material_GetColor(material, Text(M::kMainColorPropertyName)).b, 0.75f);
    M::Texture2D* texture = M::Texture2D_ctor(4, 4);
    Track(GetCachedPtrFromScriptingObject(texture));
    M::Material_set_mainTexture(material, texture);
    EXPECT_EQ(M::Material_GetTexture(material, Text(M::kMainTexturePropertyName)), texture);
    EXPECT_EQ(M::Material_get_mainTexture(material), texture);
}

TEST_F(RenderingCallsTest, AScriptRenderTextureAndTexturesFixedSize)
{
    // The colour-space rule reads the project's settings.
    auto* player = static_cast<PlayerSettings*>(
        Object::Produce(ClassID(PlayerSettings), 0, kMemBaseObject, kCreateObjectDefault));
    player->Reset();
    Track(player);
    SetManagerByIndex(ManagerContext::kPlayerSettings, player);
    // Clears the manager slot when the test leaves this scope, also when an ASSERT returns early.
    // That happens before TearDown deletes the tracked settings, so the slot does not outlive
    // them.
    struct Unset
    {
        ~Unset() { SetManagerByIndex(ManagerContext::kPlayerSettings, nullptr); }
    } unset;
    M::RenderTexture* wrapper = M::RenderTexture_ctor(256, 256, 16);
    auto* texture = static_cast<RenderTexture*>(GetCachedPtrFromScriptingObject(wrapper));
    ASSERT_NE(texture, nullptr);
    Track(texture);
    EXPECT_EQ(M::RenderTexture_get_width(wrapper), 256);
    EXPECT_EQ(M::RenderTexture_get_height(wrapper), 256);
    EXPECT_EQ(texture->GetColorFormat(), 7);
    // The sRGB flag must be on exactly when the active colour space is linear, so the test holds
    // under either project setting.
    EXPECT_EQ(texture->GetSRGBReadWrite(), M::QualitySettings_get_activeColorSpace() == M::kColorSpaceLinear);

    M::Texture2D* plain = M::Texture2D_ctor(8, 8);
    Track(GetCachedPtrFromScriptingObject(plain));
    // The slot is looked up once on Texture and then used on two objects, so the class of the
    // object decides: the plain texture runs the refusing setter, the render texture its own.
    const int32_t slot = quarn_virtual_slot(QuarnClassOf<M::Texture>, "set_width", 1);
    EXPECT_EQ(RaisedBy([&] { quarn_call_virtual<void>(slot, plain, int32_t(4)); }),
              "OrvexException: Not allowed to set the width or height of a texture.");
    EXPECT_EQ(M::Texture_get_width(plain), 8);
    EXPECT_EQ(RaisedBy([&] { quarn_call_virtual<void>(slot, wrapper, int32_t(128)); }), "");
    EXPECT_EQ(M::RenderTexture_get_width(wrapper), 128) << "a render texture's width can be set";

    M::Sprite* sprite = M::Sprite_Create(plain, M::Rect{0, 0, 8, 8}, M::Vector2{0.5f, 0.5f});
    ASSERT_NE(sprite, nullptr);
    Track(GetCachedPtrFromScriptingObject(sprite));
    // No scale or border was passed, so these are the defaults: 100 pixels per unit and no border.
    EXPECT_EQ(M::Sprite_get_pixelsPerUnit(sprite), 100.0f);
    const M::Vector4 border = M::Sprite_get_border(sprite);
    EXPECT_EQ(std::vector<float>({border.x, border.y, border.z, border.w}), std::vector<float>({0, 0, 0, 0}));
}
} // namespace

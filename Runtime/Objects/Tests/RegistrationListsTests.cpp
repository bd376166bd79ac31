// Self-checks of the three generated registration lists: each class row as the class table
// gives it, the module list's hooks, and every internal call the converted code asks for
// bound by the internal-call list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/Tests/ObjectTestFixtures.h"
#include "Runtime/Renderers/LineRendererBindings.h"
#include "Runtime/Resources/AssetBundles/AssetBundleBindings.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace
{
struct ClassRow
{
    int id;
    const char* name;
    int base;
    bool isAbstract;
    const char* columns; ///< which of initialise, post-initialise and clean-up the entry has
};

// The rows of the class table for every class the list enters so far.
const ClassRow kClassRows[] = {
    {1, "GameObject", 18, false, "IC"},     {2, "Component", 18, false, ""},
    {3, "LevelGameManager", 9, true, ""},   {4, "Transform", 2, false, ""},
    {5, "TimeManager", 6, false, ""},       {6, "GlobalGameManager", 9, true, ""},
    {11, "AudioManager", 6, false, ""},
    {271, "SampleClip", 130, false, ""},    {83, "AudioClip", 271, false, ""},
    {180, "AudioBehaviour", 8, true, ""},   {82, "AudioSource", 180, false, ""},
    {81, "AudioListener", 180, false, "IC"},
    {8, "Behaviour", 2, true, "IC"},        {9, "GameManager", 0, true, ""},
    {13, "InputManager", 6, false, "IC"},   {18, "EditorExtension", 0, false, ""},
    {20, "Camera", 8, false, "IC"},         {108, "Light", 8, false, "IC"},
    {104, "RenderSettings", 3, false, "IPC"}, {45, "Skybox", 8, false, ""},
    {258, "LightProbes", 130, false, ""},   {157, "LightmapSettings", 3, false, ""},
    {30, "GraphicsSettings", 6, false, "IC"}, {47, "QualitySettings", 6, false, "IC"},
    {27, "Texture", 130, true, "IC"},       {28, "Texture2D", 27, false, ""},
    {186, "ProceduralTexture", 27, false, ""}, {84, "RenderTexture", 27, false, "IC"},
    {89, "Cubemap", 28, false, ""},           {117, "Texture3D", 27, false, ""},
    {213, "Sprite", 130, false, "IC"},      {128, "Font", 130, false, "IC"},
    {43, "Mesh", 130, false, ""},           {48, "Shader", 49, false, ""},
    {94, "ScriptMapper", 6, false, ""},     {54, "Rigidbody", 2, false, "IC"},
    {55, "PhysicsManager", 6, false, "IC"},  {56, "Collider", 2, true, "IC"},
    {19, "Physics2DSettings", 6, false, "IC"}, {53, "Collider2D", 8, true, "I"},
    {65, "BoxCollider", 56, false, ""},     {135, "SphereCollider", 56, false, ""},
    {136, "CapsuleCollider", 56, false, ""}, {57, "Joint", 2, true, ""}, {59, "HingeJoint", 57, false, ""},
    {143, "CharacterController", 56, false, "I"}, {153, "ConfigurableJoint", 57, false, "IC"},           {49, "TextAsset", 130, false, ""},
    {78, "TagManager", 6, false, ""},       {126, "NavMeshAreas", 6, false, ""},
    {238, "NavMeshData", 130, false, ""},   {196, "NavMeshSettings", 3, false, "IC"},
    {195, "NavMeshAgent", 8, false, "I"},
    {98, "DelayedCallManager", 6, false, ""}, {114, "MonoBehaviour", 8, false, "IC"},
    {115, "MonoScript", 49, false, ""},     {116, "MonoManager", 6, false, ""},
    {129, "PlayerSettings", 6, false, "IPC"}, {130, "NamedObject", 18, true, ""},
    {141, "BuildSettings", 6, false, ""},   {147, "ResourceManager", 6, false, ""},
    {150, "PreloadData", 130, false, ""},   {142, "AssetBundle", 130, false, ""},   {224, "RectTransform", 4, false, "IC"},
    {300, "RuntimeInitializeOnLoadManager", 6, false, "IC"}, {320, "DirectorPlayer", 8, true, ""},
    {95, "Animator", 320, false, "IC"},
    {21, "Material", 130, false, "C"},
    {25, "Renderer", 2, true, "IPC"},       {33, "MeshFilter", 2, false, "IC"},
    {23, "MeshRenderer", 25, false, "IC"},
    {137, "SkinnedMeshRenderer", 25, false, "IC"},
    {120, "LineRenderer", 25, false, "IC"}, {212, "SpriteRenderer", 25, false, "IC"},
    {64, "MeshCollider", 56, false, "I"},
    {88, "ParticleEmitter", 2, true, "IC"}, {15, "EllipsoidParticleEmitter", 88, false, "IC"},
    {12, "ParticleAnimator", 2, false, "IC"}, {26, "ParticleRenderer", 25, false, ""},
    {124, "FlareLayer", 8, false, ""},      {133, "GUIElement", 8, true, ""},
    {92, "GUILayer", 8, false, "IC"},       {132, "GUIText", 133, false, ""},
    {222, "CanvasRenderer", 2, false, "IC"}, {223, "Canvas", 8, false, "IC"},
    {225, "CanvasGroup", 8, false, "IC"},
    {207, "Motion", 130, true, ""},         {74, "AnimationClip", 207, false, "IC"},
    {111, "Animation", 8, false, "IC"},     {90, "Avatar", 130, false, "I"},
    {93, "RuntimeAnimatorController", 130, true, ""}, {91, "AnimatorController", 93, false, "IC"},
};

class RegistrationListsTest : public FreshObjectRegistryTest
{
protected:
    void SetUp() override
    {
        FreshObjectRegistryTest::SetUp();
        CleanupAllClasses(); // only the real list's entries below
    }
    void TearDown() override
    {
        CleanupAllClasses();
        FreshObjectRegistryTest::TearDown();
    }
};

TEST_F(RegistrationListsTest, EveryClassRowIsAsTheClassTableGivesIt)
{
    RunClassRegistrationList();
    RegisterAllClasses();
    EXPECT_EQ(GetRegisteredClassCallbackCount(), int(std::size(kClassRows))) << "a class without a row";
    for (const ClassRow& row : kClassRows)
    {
        SCOPED_TRACE(row.name);
        const Object::RTTI* rtti = Object::GetClassRTTI(row.id);
        ASSERT_NE(rtti, nullptr);
        EXPECT_STREQ(rtti->className, row.name);
        ASSERT_NE(rtti->base, nullptr);
        EXPECT_EQ(rtti->base->classID, row.base);
        EXPECT_EQ(rtti->isAbstract, row.isAbstract);
        EXPECT_EQ(GetClassCallbackColumns(row.id), row.columns);
    }
}

TEST_F(RegistrationListsTest, OnlyTheModulesThatExistAreListed)
{
    // Of the listed modules (navigation, animation, audio, particles, physics, 2D physics,
    // text, UI canvas, immediate-mode GUI) navigation, animation, audio, particles, physics, 2D
    // physics, text and the immediate-mode GUI are built: one hook each in each list, animation,
    // text and the GUI none in the graphics start-up.
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    const uint32_t before[] = {callbacks.moduleInitialize.GetCount(), callbacks.moduleInitializeGraphics.GetCount(),
                               callbacks.moduleCleanup.GetCount()};
    RunModuleRegistrationList();
    EXPECT_EQ(callbacks.moduleInitialize.GetCount(), before[0] + 8);
    EXPECT_EQ(callbacks.moduleInitializeGraphics.GetCount(), before[1] + 5);
    EXPECT_EQ(callbacks.moduleCleanup.GetCount(), before[2] + 8);
}

/// Every name the converted code binds an internal-call slot to, read from its sources.
std::set<std::string> InternalCallsAskedFor()
{
    std::set<std::string> names;
    // A slot's Get("name"), or an entry X(slot, "name", signature) of a class's list (the
    // name may begin on the entry's next line).
    const std::regex slot(R"re((?:\.Get\(|\bX\(\w+,[\s\\]*)"([A-Za-z0-9_.]+::[A-Za-z0-9_]+)[("])re");
    for (const char* folder : {"Managed", "samples/Scripts"})
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(std::string(ORVEX_SOURCE_ROOT) + "/" + folder))
        {
            if (entry.path().extension() != ".cpp" || entry.path().string().find("/Tests/") != std::string::npos)
                continue;
            std::ifstream file(entry.path());
            const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            for (std::sregex_iterator it(text.begin(), text.end(), slot), end; it != end; ++it)
                names.insert((*it)[1].str());
        }
    return names;
}

TEST_F(RegistrationListsTest, EveryInternalCallTheConvertedCodeMakesIsBound)
{
    RunInternalCallRegistrationList();
    const std::set<std::string> names = InternalCallsAskedFor();
    EXPECT_GT(names.size(), 100u) << "the sources were not found";
    // Managed classes whose native bindings are not in this player yet: their calls raise
    // the missing-method exception. Each must still miss at least one call, so a class
    // leaves this list as soon as its bindings land.
    const std::set<std::string> awaitingBindings = {
        "OrvexEngine.BitStream", "OrvexEngine.NetworkMessageInfo",
        "OrvexEngine.NetworkPlayer", "OrvexEngine.NetworkView", "OrvexEngine.NetworkViewID"};
    std::set<std::string> stillAwaiting;
    for (const std::string& name : names)
    {
        const std::string klass = name.substr(0, name.find("::"));
        const bool bound = quarn_resolve_internal_call(name.c_str()) != nullptr;
        if (awaitingBindings.count(klass))
        {
            if (!bound)
                stillAwaiting.insert(klass);
            continue;
        }
        EXPECT_TRUE(bound) << name << " is not in the list";
    }
    EXPECT_EQ(stillAwaiting, awaitingBindings) << "a class whose bindings are all in the list leaves awaitingBindings";
}

// Bound ahead of the managed LineRenderer that will call them.
TEST_F(RegistrationListsTest, TheLineRenderersCallsAreBoundToItsNatives)
{
    RunInternalCallRegistrationList();
    EXPECT_EQ(quarn_resolve_internal_call("OrvexEngine.LineRenderer::INTERNAL_CALL_SetVertexCount"),
              (const void*)&LineRenderer_CUSTOM_INTERNAL_CALL_SetVertexCount);
    EXPECT_EQ(quarn_resolve_internal_call("OrvexEngine.LineRenderer::INTERNAL_CALL_SetPosition"),
              (const void*)&LineRenderer_CUSTOM_INTERNAL_CALL_SetPosition);
}

TEST_F(RegistrationListsTest, TheAssetBundleCallsAreBoundToTheirNatives)
{
    RunInternalCallRegistrationList();
    const struct
    {
        const char* name;
        const void* native;
    } rows[] = {
        {"OrvexEngine.AssetBundleCreateRequest::get_assetBundle()",
         (const void*)&AssetBundleCreateRequest_Get_Custom_PropAssetBundle},
        {"OrvexEngine.AssetBundleCreateRequest::DisableCompatibilityChecks()",
         (const void*)&AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks},
        {"OrvexEngine.AssetBundle::LoadAsset_Internal(System.String,System.Type)",
         (const void*)&AssetBundle_CUSTOM_LoadAsset_Internal},
        {"OrvexEngine.AssetBundle::LoadAssetWithSubAssets_Internal(System.String,System.Type)",
         (const void*)&AssetBundle_CUSTOM_LoadAssetWithSubAssets_Internal},
    };
    for (const auto& row : rows)
        EXPECT_EQ(quarn_resolve_internal_call(row.name), row.native) << row.name;
}
} // namespace

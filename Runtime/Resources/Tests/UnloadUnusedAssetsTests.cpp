/*
 * Tests which objects UnloadUnusedAssets keeps and which it deletes, along with the console report
 * it prints. Each test builds a small world of textures, materials, components and scripts, runs
 * one unload and then asks Object::IDToPointer whether an instance ID still resolves. IDs are
 * stored before the unload for objects expected to die, because their pointers are invalid
 * afterwards. The scripting hooks and the marking hook are global, so they are taken out again
 * when a test ends.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Resources/Tests/LoadingTestSupport.h"
#include "Runtime/Resources/UnloadUnusedAssets.h"
#include "Runtime/Testing/ConsoleCapture.h"

using namespace loadtest;

namespace
{
std::vector<int> s_WillUnload;

class TestBundle : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TestBundle, NamedObject, ClassID(AssetBundle), false)
    TestBundle(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    template <class T>
    void Transfer(T& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Asset, "m_Asset");
    }
    ORVEX_DECLARE_SERIALIZE_WITH()
    PPtr<Object> m_Asset;
};
ORVEX_IMPLEMENT_SERIALIZE_WITH(TestBundle)

class UnloadUnusedAssetsTest : public LoadingWorldTest
{
protected:
    void SetUp() override
    {
        LoadingWorldTest::SetUp();
        s_WillUnload.clear();
        // The one hook set here. With no way to query managed classes, no liveness session starts,
        // and script objects are scanned through their serialized fields even when managed
        // references are asked for.
        m_Hooks.willUnloadScript = [](Object& behaviour) { s_WillUnload.push_back(behaviour.GetInstanceID()); };
        SetUnusedAssetScriptingHooks(&m_Hooks);
    }
    void TearDown() override
    {
        SetUnusedAssetScriptingHooks(nullptr);
        LoadingWorldTest::TearDown();
    }
    static bool Alive(int id) { return Object::IDToPointer(id) != nullptr; }

    UnusedAssetScriptingHooks m_Hooks;
};
} // namespace

TEST_F(UnloadUnusedAssetsTest, KeepsWhatRootsReachAndDeletesTheRest)
{
    // A scene renderer keeps its material and the material's texture.
    GameObject& renderer = CreateGameObject("Renderer", "Transform", "LevelListener", nullptr);
    auto* material = Make<TestMaterial>("Material");
    auto* usedTexture = Make<TestTexture>("Used");
    // The chain to follow: the listener on the scene object is a root, it marks the material, and
    // scanning the material marks this texture.
    material->m_Texture = usedTexture;
    static_cast<LevelListener&>(renderer.GetComponentAtIndex(1)).m_Material = material;
    const int unusedTexture = Make<TestTexture>("Unused")->GetInstanceID();
    auto* pinned = Make<TestTexture>("Pinned");
    pinned->SetHideFlags(32);
    // A script object on no GameObject is not a root; one on a GameObject is.
    auto* loose = Make<TestBehaviour>();
    const int looseTexture = Make<TestTexture>("LooseRef")->GetInstanceID();
    loose->m_Reference = PPtr<Object>::FromInstanceID(looseTexture);
    GameObject& holder = CreateGameObject("Holder", "Transform", nullptr);
    auto* attached = Make<TestBehaviour>();
    // Attaching the script is what makes it a root; loose has the same kind of reference but no
    // GameObject, so it and its texture go.
    holder.AddComponentInternal(attached);
    const int attachedTexture = Make<TestTexture>("AttachedRef")->GetInstanceID();
    attached->m_Reference = PPtr<Object>::FromInstanceID(attachedTexture);
    // A global manager is a root; the classes it never scans keep nothing.
    Object* tags = Object::Produce(ClassID(TagManager), 0, kMemBaseObject, kCreateObjectDefault);
    // The slot alone keeps this object: it is no component and has no hide flag.
    SetManagerByIndex(ManagerContext::kTagManager, tags);
    const int looseID = loose->GetInstanceID();

    ConsoleCapture console;
    UnloadUnusedAssets(true);

    EXPECT_TRUE(Alive(material->GetInstanceID()));
    EXPECT_TRUE(Alive(usedTexture->GetInstanceID()));
    EXPECT_TRUE(Alive(pinned->GetInstanceID())) << "hide flag 32: never unloaded";
    EXPECT_TRUE(Alive(attachedTexture));
    EXPECT_TRUE(Alive(tags->GetInstanceID()));
    EXPECT_TRUE(Alive(renderer.GetInstanceID()));
    EXPECT_FALSE(Alive(unusedTexture));
    EXPECT_FALSE(Alive(looseID));
    EXPECT_FALSE(Alive(looseTexture));
    EXPECT_EQ(s_WillUnload, std::vector<int>{looseID}) << "scripts are told before they go";
    // The three are the unused texture, the loose script and the texture it refers to. The loaded
    // count is read after the unload, so it matches what the report printed.
    const std::string expected = "\nUnloading 3 unused Assets to reduce memory usage. Loaded Objects now: " +
                                 std::to_string(GetLoadedObjectCount()) + ".\n";
    EXPECT_TRUE(console.Contains(expected)) << console.GetText();
    EXPECT_TRUE(console.Contains(" ms CreateObjectMapping: ")) << console.GetText();
    const std::string text = console.GetText();
    const size_t total = text.find("Total: ");
    // The remaining parts are searched from here on, so they have to belong to the Total line.
    ASSERT_NE(total, std::string::npos);
    EXPECT_NE(text.find(" ms (FindLiveObjects: ", total), std::string::npos);
    EXPECT_NE(text.find(" ms MarkObjects: ", total), std::string::npos);
    EXPECT_NE(text.find(" ms  DeleteObjects: ", total), std::string::npos);
    EXPECT_NE(text.find(" ms)\n\n", total), std::string::npos);
    // The slot must not keep pointing at the object when the fixture tears the world down.
    SetManagerByIndex(ManagerContext::kTagManager, nullptr);
}

TEST_F(UnloadUnusedAssetsTest, AssetBundlesAreNeverCollected)
{
    // A stand-in under the bundle's class ID; it refers to a texture that nothing else keeps.
    Object::RegisterClass(ClassID(AssetBundle), ClassID(NamedObject), "AssetBundle", int(sizeof(TestBundle)),
                          &ProduceObjectOfClass<TestBundle>, false);
    // Rebuilt after the late registration, so that derivation checks know the new class.
    Object::BuildDerivationTable();
    auto* bundle = Make<TestBundle>("bundle");
    const int texture = Make<TestTexture>("InBundle")->GetInstanceID();
    bundle->m_Asset = PPtr<Object>::FromInstanceID(texture);
    ConsoleCapture console;
    // The bundle is taken out of the candidates altogether. It is therefore neither deleted nor
    // scanned, and its reference does not save the texture.
    UnloadUnusedAssets(false);
    EXPECT_TRUE(Alive(bundle->GetInstanceID()));
    EXPECT_FALSE(Alive(texture)) << "a bundle is no root either";
}

TEST_F(UnloadUnusedAssetsTest, EmptyGameUnloadsNothing)
{
    ConsoleCapture console;
    UnloadUnusedAssets(false);
    EXPECT_TRUE(console.Contains("\nUnloading 0 unused Assets to reduce memory usage. Loaded Objects now: 0.\n"))
        << console.GetText();
}

TEST_F(UnloadUnusedAssetsTest, MarkingHooksKeepWhatTheyMark)
{
    static int s_Kept;
    // Assigned apart from the declaration, since a static initializer would run once and leave a
    // stale ID if the test were repeated in one process.
    s_Kept = Make<TestTexture>("HookKept")->GetInstanceID();
    // Reads a static instead of capturing, so the lambda converts to a plain function and the same
    // one can be registered and unregistered.
    auto hook = [](GenericSlowGarbageCollector& collector) { collector.MarkInstanceIDReachable(s_Kept); };
    GetRuntimeHooks().markUnusedAssets.Register(hook);
    ConsoleCapture console;
    UnloadUnusedAssets(false);
    GetRuntimeHooks().markUnusedAssets.Unregister(hook);
    EXPECT_TRUE(Alive(s_Kept));
}

/*
 * Tests finding assets by path and class through ResourceManager, and by name and class through
 * BuiltinResourceManager. The first fixture puts its manager into the global slot that
 * LoadResourceOfClass works from. Tests that need real loading write objects to a serialized file,
 * then reach them again through instance IDs or through the built-in table with its path remapped
 * to that file. Names, awake order and captured log text then show what was loaded and in which
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Resources/Tests/LoadingTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace loadtest;

namespace
{
class ResourceManagerTest : public LoadingWorldTest
{
protected:
    void SetUp() override
    {
        LoadingWorldTest::SetUp();
        m_Resources = Make<ResourceManager>();
        SetManagerByIndex(ManagerContext::kResourceManager, m_Resources);
    }
    void TearDown() override
    {
        // Emptied before the base fixture takes its objects down, so the global slot is not left
        // pointing at a deleted manager.
        SetManagerByIndex(ManagerContext::kResourceManager, nullptr);
        LoadingWorldTest::TearDown();
    }

    ResourceManager* m_Resources = nullptr;
};
} // namespace

TEST_F(ResourceManagerTest, LookupIgnoresCaseAndBackslashesOfTheQueryOnly)
{
    auto* texture = Make<TestTexture>("wood");
    m_Resources->AddResource("textures/wood", texture);
    // This key keeps its capitals, while a query is turned into textures/stored before the
    // comparison, so the entry cannot be found.
    m_Resources->AddResource("Textures/Stored", texture);
    EXPECT_EQ(LoadResourceOfClass("Textures\\Wood", ClassID(Texture2D)), texture);
    // Asking for the base class Texture also accepts the Texture2D stored under the path.
    EXPECT_EQ(LoadResourceOfClass("TEXTURES/WOOD", ClassID(Texture)), texture);
    EXPECT_EQ(LoadResourceOfClass("Textures/Stored", ClassID(Texture2D)), nullptr) << "keys are compared as stored";
    EXPECT_EQ(LoadResourceOfClass("textures/none", ClassID(Texture2D)), nullptr);
    // The result is a pair of iterators around the matching entries, here a range of one.
    EXPECT_EQ(m_Resources->FindResource("Textures/Wood").second - m_Resources->FindResource("Textures/Wood").first, 1);
}

TEST_F(ResourceManagerTest, OnePathManyObjectsTheRequestedClassWins)
{
    auto* texture = Make<TestTexture>("icon");
    auto* material = Make<TestMaterial>("icon");
    GameObject& prefab = CreateGameObject("icon", "Transform", "LevelListener", nullptr);
    m_Resources->AddResource("ui/icon", texture);
    m_Resources->AddResource("ui/icon", material);
    m_Resources->AddResource("ui/icon", &prefab);
    EXPECT_EQ(LoadResourceOfClass("ui/icon", ClassID(Texture2D)), texture);
    EXPECT_EQ(LoadResourceOfClass("ui/icon", ClassID(Material)), material);
    // Index 0 of the prefab is its Transform and index 1 the LevelListener. Class 310 matches none
    // of the three entries directly, so the search goes on into the GameObject's components.
    EXPECT_EQ(LoadResourceOfClass("ui/icon", 310), &prefab.GetComponentAtIndex(1)) << "a component of a GameObject";
    EXPECT_EQ(LoadResourceOfClass("ui/icon", ClassID(MonoScript)), nullptr);
}

TEST_F(ResourceManagerTest, DependenciesLoadScriptsFirstAndCyclesEnd)
{
    // resource → [scriptA, texture]; texture → [scriptB, resource]: both scripts before the texture.
    {
        persisttest::KeepPersistentHooks keep;
        SerializedFileWriter writer;
        const char* names[] = {"resource", "scriptA", "texture", "scriptB"};
        Object* made[] = {Make<TestMaterial>(names[0]), Make<TestScript>(names[1]), Make<TestTexture>(names[2]),
                          Make<TestScript>(names[3])};
        // Local IDs start at 1, so further down id[1] is resource, id[2] scriptA, id[3] texture
        // and id[4] scriptB.
        for (int i = 0; i < 4; ++i)
            writer.AddObject(*made[i], i + 1);
        ASSERT_TRUE(writer.WriteFile(Path("resources.assets").c_str()));
        // With the originals gone, the preload has to read from the file, and the awake order
        // reveals the load order.
        for (Object* object : made)
            DeleteObject(object);
    }
    int id[5];
    for (int i = 1; i <= 4; ++i)
        id[i] = m_Manager->PathAndLocalIDToInstanceID(Path("resources.assets"), i);
    auto ref = [](int instanceID) { return PPtr<Object>::FromInstanceID(instanceID); };
    // Dependencies are registered by instance ID, so nothing is loaded before the preload itself.
    m_Resources->AddDependencies(ref(id[3]), {ref(id[4]), ref(id[1])});
    m_Resources->AddDependencies(ref(id[1]), {ref(id[2]), ref(id[3])});
    // The walk collects scriptA and texture from resource, then scriptB from texture, where the
    // link back to resource ends it. Scripts of the whole graph are loaded ahead of the texture,
    // and resource itself is not among the loaded names.
    m_Resources->PreloadDependencies(id[1]);
    EXPECT_EQ(AwokenNames(), (std::vector<std::string>{"scriptA", "scriptB", "texture"}));
}

TEST_F(ResourceManagerTest, ContainerAndDependenciesSurviveAFileAndComeBackSorted)
{
    auto* a = Make<TestTexture>("a");
    auto* b = Make<TestTexture>("b");
    {
        persisttest::KeepPersistentHooks keep;
        ResourceManager* stored = Make<ResourceManager>();
        // Added out of order on purpose: zeta has to move behind alpha, while the two alpha
        // entries must keep b before a, which a sort that reorders equal paths would break.
        stored->AddResource("zeta", a);
        stored->AddResource("alpha", b);
        stored->AddResource("alpha", a);
        stored->AddDependencies(b, {a});
        stored->AddDependencies(a, {b});
        SerializedFileWriter writer;
        // Gives both textures their local IDs, so the references inside stored can be written as 2
        // and 3.
        writer.MapInstanceID(a->GetInstanceID(), 0, 2);
        writer.MapInstanceID(b->GetInstanceID(), 0, 3);
        writer.AddObject(*stored, 1);
        writer.AddObject(*a, 2);
        writer.AddObject(*b, 3);
        ASSERT_TRUE(writer.WriteFile(Path("globalgamemanagers").c_str()));
        DeleteObject(stored);
    }
    const int id = m_Manager->PathAndLocalIDToInstanceID(Path("globalgamemanagers"), 1);
    // Converting the PPtr to a pointer is what brings the object in from the file.
    auto* loaded = static_cast<ResourceManager*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(id)));
    ASSERT_NE(loaded, nullptr);
    const ResourceManager::Container& container = loaded->GetContainer();
    ASSERT_EQ(container.size(), 3u);
    EXPECT_EQ(container[0].first, "alpha");
    EXPECT_STREQ(static_cast<Object*>(container[0].second)->GetName(), "b") << "one path keeps its read order";
    EXPECT_STREQ(static_cast<Object*>(container[1].second)->GetName(), "a");
    EXPECT_EQ(container[2].first, "zeta");
}

// ---- built-in resources ----

class BuiltinResourceTest : public LoadingWorldTest
{
};

TEST_F(BuiltinResourceTest, BeforeTheTableIsFilledOnlyTheEarlyNamesAreLookedUp)
{
    BuiltinResourceManager builtin;
    LogCapture log;
    // Before registration Cube.fbx is not a known name, so it fails without a message. The halo
    // shader is one of the early names, so its failed load is reported.
    EXPECT_EQ(builtin.GetResource(ClassID(Mesh), "Cube.fbx"), nullptr);
    EXPECT_EQ(log.Count(), 0u) << "names outside the six are null silently";
    EXPECT_EQ(builtin.GetResource(ClassID(Shader), "Internal-Halo.shader"), nullptr);
    EXPECT_TRUE(log.Contains("The resource Internal-Halo.shader could not be loaded from the resource file!"));
}

TEST_F(BuiltinResourceTest, NameAndClassTogetherPickTheEntry)
{
    {
        persisttest::KeepPersistentHooks keep;
        SerializedFileWriter writer;
        Object* font = Make<TestFont>("Arial");
        Object* material = Make<TestMaterial>("Font Material");
        // Font and material are both requested as Arial.ttf below, so the class has to tell them
        // apart.
        writer.AddObject(*font, 10102);
        writer.AddObject(*material, 10100);
        ASSERT_TRUE(writer.WriteFile(Path("orvex default resources").c_str()));
        DeleteObject(font);
        DeleteObject(material);
    }
    // Points the fixed built-in path at the file just written, which holds two objects; other
    // table entries have nothing behind them.
    m_Manager->SetPathRemap(BuiltinResourceManager::kResourceFilePath, Path("orvex default resources"));
    BuiltinResourceManager builtin;
    builtin.RegisterBuiltinResources();
    const auto& entries = builtin.GetEntries();
    EXPECT_EQ(entries.size(), 67u);
    // Ordered by name, then by class ID, which gives entries sharing a name, such as Arial.ttf, a
    // definite place.
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const int order = std::strcmp(a.name, b.name);
        return order != 0 ? order < 0 : a.classID < b.classID;
    }));
    EXPECT_EQ(builtin.GetResourceInstanceID(ClassID(Font), "Nope.ttf"), 0);

    Object* font = builtin.GetResource(ClassID(Font), "Arial.ttf");
    Object* material = builtin.GetResource(ClassID(Material), "Arial.ttf");
    ASSERT_NE(font, nullptr);
    ASSERT_NE(material, nullptr);
    EXPECT_NE(font, material);
    EXPECT_STREQ(font->GetName(), "Arial");
    LogCapture log;
    // Now that the table is filled, the request that was silent in the previous test reports an
    // object missing from the file.
    EXPECT_EQ(builtin.GetResource(ClassID(Mesh), "Cube.fbx"), nullptr);
    EXPECT_TRUE(log.Contains("The resource Cube.fbx could not be loaded from the resource file!"));
    EXPECT_EQ(builtin.GetResource(ClassID(Texture2D), "Arial.ttf"), nullptr) << "not in the file";

    // Read while the font still exists; the pointer is dangling after DestroyAllResources.
    const int fontID = font->GetInstanceID();
    builtin.DestroyAllResources();
    EXPECT_EQ(Object::IDToPointer(fontID), nullptr);
    EXPECT_TRUE(builtin.GetEntries().empty());
}

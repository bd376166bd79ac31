/*
 * Writes small serialized files of probe objects, loads the global game managers from them and
 * checks the manager slots, the returned text and the instance IDs. An empty result means success;
 * otherwise the text says which step stopped the load. Manager slots are reached through global
 * functions and outlive a test body, so each test notes the IDs it loaded in m_Loaded, and
 * TearDown empties the slots before it deletes those objects.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/GameManagerLoading.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/Tests/PersistenceTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace persisttest;

namespace
{
// Stand-ins registered under the class IDs and names of the preloaded managers.
struct ManagerClass
{
    int index;
    ClassIDType classID;
    const char* name;
};
// The order matters: it is the order of preloading, and the i in an error text is the position in
// this list, not the slot index. BuildSettings has slot 10 but stands third, so its failure reads
// "#10   i=2".
const ManagerClass kPreloaded[] = {
    {0, 129, "PlayerSettings"},   {1, 13, "InputManager"},    {10, 141, "BuildSettings"},
    {6, 30, "GraphicsSettings"},  {11, 47, "QualitySettings"}, {19, 300, "RuntimeInitializeOnLoadManager"},
};

class GameManagerLoadingTest : public FreshRegistryTest
{
protected:
    void SetUp() override
    {
        FreshRegistryTest::SetUp();
        RegisterClass_Object();
        RegisterAbstract(9, 0, "GameManager");
        RegisterAbstract(6, 9, "GlobalGameManager");
        RegisterProbe<129>(6, "PlayerSettings");
        RegisterProbe<13>(6, "InputManager");
        RegisterProbe<141>(6, "BuildSettings");
        RegisterProbe<30>(6, "GraphicsSettings");
        RegisterProbe<47>(6, "QualitySettings");
        RegisterProbe<300>(6, "RuntimeInitializeOnLoadManager");
        RegisterProbe<150>(0, "PreloadData");
        RegisterProbe<49>(0, "TextAsset");
        // The derivation table is built once all classes are registered, and the manager context
        // looks up its class IDs after that.
        Object::BuildDerivationTable();
        GetManagerContext().InitializeClassIDs();

        char folder[] = "/tmp/orvex_gm_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        m_OwnsFileSystem = StartPathNamePersistence(m_Manager);
    }
    void TearDown() override
    {
        // The slots hold plain pointers, so they are cleared before the objects behind them are
        // deleted.
        for (int i = 0; i < ManagerContext::kManagerCount; i++)
            SetManagerByIndex(i, nullptr);
        // Removes the function a test may have installed, so that it does not carry over into the
        // next test.
        SetPreloadDataAssetListFunction(nullptr);
        StopPathNamePersistence(m_Loaded, m_OwnsFileSystem);
        (void)std::system(("rm -rf " + m_Folder).c_str());
        FreshRegistryTest::TearDown();
    }

    /// Each manager at local ID index + 1; classOf lets a test put another class there
    /// (0 leaves the slot out).
    template <class ClassOf>
    void WriteManagers(ClassOf classOf)
    {
        // Declared before the writer so that it is destroyed after it: the hooks are put back once
        // the writer is completely done.
        KeepPersistentHooks keep;
        SerializedFileWriter writer;
        for (const ManagerClass& m : kPreloaded)
            if (const ClassIDType classID = classOf(m))
            {
                // The object is only a source for the writer and is deleted right after being
                // added; what the tests load later is a new object made from the file.
                Object* object = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
                writer.AddObject(*object, m.index + 1);
                DeleteObject(object);
            }
        ASSERT_TRUE(writer.WriteFile(Path("globalgamemanagers").c_str()));
    }
    // Notes the objects now in the slots for deletion in TearDown. Empty slots are skipped, and
    // calling it repeatedly is harmless: an ID listed twice no longer finds an object the second
    // time.
    void RememberLoaded()
    {
        for (const ManagerClass& m : kPreloaded)
            if (Object* object = GetManagerByIndex(m.index))
                m_Loaded.push_back(object->GetInstanceID());
    }
    std::string Path(const char* name) const { return m_Folder + "/" + name; }

    bool m_OwnsFileSystem = false;
    std::string m_Folder;
    PathNamePersistentManager* m_Manager = nullptr;
    std::vector<int> m_Loaded;
};
} // namespace

TEST_F(GameManagerLoadingTest, PreloadFillsTheSixSlotsFromTheirLocalIDs)
{
    WriteManagers([](const ManagerClass& m) { return m.classID; });
    EXPECT_EQ(PreloadGlobalGameManagers(Path("globalgamemanagers")), "");
    RememberLoaded();
    for (const ManagerClass& m : kPreloaded)
    {
        SCOPED_TRACE(m.name);
        Object* object = GetManagerByIndex(m.index);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetClassID(), m.classID);
        // Goes back from the loaded object to its place in the file, so slot 19 must come from
        // local ID 20.
        SerializedObjectIdentifier identifier;
        ASSERT_TRUE(m_Manager->InstanceIDToSerializedObjectIdentifier(object->GetInstanceID(), identifier));
        EXPECT_EQ(identifier.localIdentifierInFile, m.index + 1);
        EXPECT_EQ(Object::IDToPointer(object->GetInstanceID()), object) << "integrated";
    }
    EXPECT_EQ(GetManagerByIndex(ManagerContext::kTagManager), nullptr) << "only the six are preloaded";
}

TEST_F(GameManagerLoadingTest, PreloadStopsAtTheFirstMissingOrWrongManager)
{
    struct Case
    {
        const char* what;
        int brokenIndex;       ///< the slot that is left out or holds another class
        ClassIDType stored;    ///< 0: left out
        const char* expected;
    };
    // The broken slots come in preload order. Since a load stops at the broken one, no earlier
    // case has filled the slot that a later case expects to be null. In the third case, for
    // example, slots 0, 1 and 10 load and slot 6 fails at i=3.
    const Case cases[] = {
        {"missing first", 0, 0, "Could..... not preload global game manager #0   i=0"},
        {"missing third", 10, 0, "Could..... not preload global game manager #10   i=2"},
        {"wrong class", 6, 49, "Could..... not preload global game manager #6   i=3"},
        {"a manager of another slot", 19, 47, "Could..... not preload global game manager #19   i=5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteManagers([&](const ManagerClass& m) { return m.index == c.brokenIndex ? c.stored : m.classID; });
        // Each case reads a file of its own name: the manager keeps the first file open.
        const std::string path = Path(c.what);
        // WriteManagers uses one fixed file name, so the file is moved to the name of the case
        // before it is loaded.
        ASSERT_EQ(std::rename(Path("globalgamemanagers").c_str(), path.c_str()), 0);
        EXPECT_EQ(PreloadGlobalGameManagers(path), c.expected);
        EXPECT_EQ(GetManagerByIndex(c.brokenIndex), nullptr) << "no object of another class in the slot";
        RememberLoaded();
        // An object of the wrong class may have been loaded without reaching a slot, where
        // RememberLoaded would not see it. Its ID is therefore found through the file path and
        // local ID; if nothing was loaded there, TearDown skips it.
        m_Loaded.push_back(m_Manager->PathAndLocalIDToInstanceID(path, c.brokenIndex + 1));
    }
    // A file that does not exist gives the same text as one whose first manager is missing.
    EXPECT_EQ(PreloadGlobalGameManagers(Path("absent")), "Could..... not preload global game manager #0   i=0");
}

TEST_F(GameManagerLoadingTest, ManagerAssetsNeedPreloadDataAndMoveIDsPastTheLowRange)
{
    WriteManagers([](const ManagerClass& m) { return m.classID; });
    // The assets file was never written, so there is no PreloadData to find.
    EXPECT_EQ(LoadGameManagerAssets(Path("globalgamemanagers"), Path("globalgamemanagers.assets"), ~0u),
              "PreloadData is missing. It should always be there.");
    RememberLoaded();
    EXPECT_NE(GetManagerByIndex(ManagerContext::kQualitySettings), nullptr) << "managers load before the check";

    {
        KeepPersistentHooks keep;
        SerializedFileWriter writer;
        Object* preload = Object::Produce(150, 0, kMemBaseObject, kCreateObjectDefault);
        Object* asset = Object::Produce(49, 0, kMemBaseObject, kCreateObjectDefault);
        writer.AddObject(*preload, 1);
        writer.AddObject(*asset, 2);
        ASSERT_TRUE(writer.WriteFile(Path("other.assets").c_str()));
        DeleteObject(preload);
        DeleteObject(asset);
    }
    // Static storage lets the lambda below use the ID without a capture.
    static int s_Asset;
    s_Asset = m_Manager->PathAndLocalIDToInstanceID(Path("other.assets"), 2);
    SetPreloadDataAssetListFunction([](Object&, std::vector<int>& ids) { ids.push_back(s_Asset); });
    EXPECT_EQ(LoadGameManagerAssets(Path("globalgamemanagers"), Path("other.assets"), 0), "");
    ASSERT_NE(Object::IDToPointer(s_Asset), nullptr) << "the listed asset is loaded and integrated";
    m_Loaded.push_back(s_Asset);
    // The PreloadData object at local ID 1 is not in a manager slot either, so it is listed for
    // deletion by hand.
    m_Loaded.push_back(m_Manager->PathAndLocalIDToInstanceID(Path("other.assets"), 1));
    EXPECT_GE(m_Manager->GetRemapper().GetIDCounter(), 10000);
}

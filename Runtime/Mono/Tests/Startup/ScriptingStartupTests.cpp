// The runtime's start over the real script assemblies, then the player's path through
// them: a "globalgamemanagers" whose MonoManager names the sample scripts assembly opens
// it, and a MonoScript read from a level file resolves to its managed class. One process
// for the whole run: the runtime starts once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/Tests/PersistenceTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"
#include "samples/Scripts/SampleScriptsAssembly.h"

namespace
{
const QuarnAssemblyRegistration kPlayerAssemblies[] = {&RegisterOrvexEngineAssembly, &RegisterSampleScriptsAssembly};

/// A Data folder of its own, with an empty "Managed" folder.
struct DataFolder
{
    DataFolder()
    {
        char folder[] = "/tmp/orvex_startup_XXXXXX";
        EXPECT_NE(mkdtemp(folder), nullptr);
        root = folder;
        managed = root + "/Managed";
        EXPECT_EQ(std::system(("mkdir -p " + managed).c_str()), 0);
    }
    ~DataFolder() { (void)std::system(("rm -rf " + root).c_str()); }

    std::string root;
    std::string managed;
};

DataFolder& Data()
{
    static DataFolder s_Folder;
    return s_Folder;
}

/// What the player does at launch, once: a failed start the first time (the metadata file
/// is written only then, as the build would have), the real start after it.
bool StartRuntime()
{
    static const bool s_Started = [] {
        const char* const argv[] = {""};
        const char* dir = Data().managed.c_str();
        ScriptingLogCapture log;
        EXPECT_FALSE(InitializeScriptingRuntime(dir, dir, 1, argv, kPlayerAssemblies, 2))
            << "no metadata file yet";
        EXPECT_EQ(ReportScriptingRuntimeFailure(), 1);
        EXPECT_NE(log.ConsoleText().find("Quarn intialization failed"), std::string::npos);

        // The same functions the metadata tool calls, over the declarations just made.
        EXPECT_TRUE(quarn_metadata_write_file((Data().managed + "/" + kQuarnMetadataFileName).c_str(),
                                              quarn_metadata_build_all()));
        return InitializeScriptingRuntime(dir, dir, 1, argv, kPlayerAssemblies, 2);
    }();
    return s_Started;
}
} // namespace

TEST(ScriptingRuntimeStartTest, FailedStartIsReportedAndTheRetryStarts)
{
    ASSERT_TRUE(StartRuntime());
    EXPECT_TRUE(quarn_is_initialized());
    EXPECT_TRUE(quarn_metadata_is_loaded());
    EXPECT_STREQ(quarn_domain_name(quarn_domain_current()), "Quarn Root Domain");
    EXPECT_EQ(std::string(quarn_get_data_dir()), Data().managed);
    EXPECT_EQ(std::string(quarn_get_config_dir()), Data().managed);
    EXPECT_NE(GetSampleScriptsImage(), nullptr) << "declared by the first try";
}

class ScriptingEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartRuntime());
        CleanupObjectStatics();
        InitializeObjectStatics();
        if (GetRegisteredClassCallbackCount() == 0)
            RunClassRegistrationList();
        RegisterAllClasses();
        GetManagerContext().InitializeClassIDs();
        m_OwnsFileSystem = !FileSystemExists();
        if (m_OwnsFileSystem)
            CreateFileSystem();
        CreateAsyncReadManager();
        m_Manager = CreatePathNamePersistentManager(0, 2);
    }
    void TearDown() override
    {
        for (int id : m_Loaded)
            if (Object* object = Object::IDToPointer(id))
                DeleteObject(object);
        DeletePersistentManager();
        if (m_OwnsFileSystem)
            DestroyFileSystem();
        CleanupObjectStatics();
        InitializeObjectStatics();
    }
    Object* Load(const std::string& path, int64_t localID)
    {
        Object* object = PPtr<Object>::FromInstanceID(m_Manager->PathAndLocalIDToInstanceID(path, localID));
        if (object)
            m_Loaded.push_back(object->GetInstanceID());
        return object;
    }

    bool m_OwnsFileSystem = false;
    PathNamePersistentManager* m_Manager = nullptr;
    std::vector<int> m_Loaded;
};

TEST_F(ScriptingEndToEndTest, GlobalManagersOpenTheSampleAssemblyAndTheirLevelScriptFindsItsClass)
{
    const std::string managersPath = Data().root + "/globalgamemanagers";
    const std::string levelPath = Data().root + "/level0";
    {
        persisttest::KeepPersistentHooks keep;
        auto* manager = static_cast<MonoManager*>(
            Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
        manager->SetAssemblyNames({kOrvexEngineAssemblyName, kSampleScriptsAssemblyName});

        // Made while the manager exists, the script joins its registry, and so its stored set.
        auto* script =
            static_cast<MonoScript*>(Object::Produce(ClassID(MonoScript), 0, kMemBaseObject, kCreateObjectDefault));
        script->SetName("SampleLogger");
        script->Init("", "SampleLogger", "", kSampleScriptsAssemblyName, false);
        script->SetExecutionOrder(-100);
        ASSERT_EQ(manager->GetScriptRegistry().GetScriptIDs().size(), 1u);

        SerializedFileWriter level;
        level.AddObject(*script, 1);
        ASSERT_TRUE(level.WriteFile(levelPath.c_str()));
        SerializedFileWriter managers;
        managers.AddExternal(levelPath);
        managers.MapInstanceID(script->GetInstanceID(), 1, 1);
        managers.AddObject(*manager, ManagerContext::kMonoManager + 1);
        ASSERT_TRUE(managers.WriteFile(managersPath.c_str()));
        DeleteObject(script);
        DeleteObject(manager);
        ASSERT_EQ(GetMonoManager(), nullptr);
    }

    Object* loaded = Load(managersPath, ManagerContext::kMonoManager + 1);
    ASSERT_NE(loaded, nullptr);
    MonoManager* manager = GetMonoManager();
    ASSERT_EQ(manager, loaded);
    EXPECT_EQ(manager->GetAssemblyImage(0), GetOrvexEngineImage());
    EXPECT_EQ(manager->GetAssemblyImage(1), GetSampleScriptsImage());

    // The class tables over the real engine API assembly.
    ScriptingClassPtr managedObject = FindScriptingClass("OrvexEngine.dll", "OrvexEngine", "Object");
    ScriptingClassPtr managedTextAsset = FindScriptingClass("OrvexEngine.dll", "OrvexEngine", "TextAsset");
    ASSERT_NE(managedObject, nullptr);
    EXPECT_EQ(manager->ClassIDToScriptingClass(ClassID(Object)), managedObject);
    EXPECT_EQ(manager->ClassIDToScriptingClass(ClassID(TextAsset)), managedTextAsset);
    EXPECT_EQ(manager->ScriptingClassToClassID(quarn_corlib().int32Class), kPseudoClassIDInt32);
    EXPECT_EQ(manager->ScriptingClassToClassID(quarn_corlib().booleanClass), kPseudoClassIDBoolean);
    EXPECT_EQ(manager->ScriptingClassToClassID(quarn_corlib().singleClass), kPseudoClassIDSingle);

    // The stored set names the level's script: the registry loads it when searched.
    ASSERT_EQ(manager->GetScriptRegistry().GetScriptIDs().size(), 1u);
    MonoScript* script = manager->GetScriptRegistry().FindByName("SampleLogger");
    ASSERT_NE(script, nullptr);
    m_Loaded.push_back(script->GetInstanceID());
    EXPECT_EQ(script, DirectReferenceCast<MonoScript>(Load(levelPath, 1)));
    ScriptingClassPtr sampleLogger = FindScriptingClass(kSampleScriptsAssemblyName, "", "SampleLogger");
    ASSERT_NE(sampleLogger, nullptr);
    EXPECT_EQ(GetScriptingClassImage(sampleLogger), GetSampleScriptsImage());
    EXPECT_EQ(script->GetClass(), sampleLogger);
    EXPECT_EQ(manager->GetScriptRegistry().FindByClass(sampleLogger), script);
    EXPECT_EQ(script->GetScriptType(), kScriptTypeMonoBehaviourDerived);
    EXPECT_EQ(script->GetExecutionOrder(), -100);
    EXPECT_EQ(script->GetScriptFullClassName(), "SampleLogger");
}

// Last: the runtime does not start again in this process.
TEST(ScriptingRuntimeStopTest, CleanupShutsTheRuntimeDown)
{
    ASSERT_TRUE(StartRuntime());
    SetLogPreprocessHook(&ExtractManagedStackTrace);
    CleanupScriptingRuntime();
    EXPECT_FALSE(quarn_is_initialized());
    EXPECT_EQ(quarn_domain_current(), nullptr);
}

// The runtime's start over the real script assemblies, then the player's path through
// them: a "globalgamemanagers" whose MonoManager names the sample scripts assembly opens
// it, and a MonoScript read from a level file resolves to its managed class. One process
// for the whole run: the runtime starts once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/Tests/PersistenceTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"
#include "samples/Scripts/AllFieldKinds.h"
#include "samples/Scripts/PrebuiltProbe.h"
#include "samples/Scripts/RectPlacement.h"
#include "samples/Scripts/SampleScriptsAssembly.h"

namespace
{
// Both calls in StartRuntime pass this table with a hand-written count of 2, so a new entry needs
// that count changed in both places.
const QuarnAssemblyRegistration kPlayerAssemblies[] = {&RegisterOrvexEngineAssembly, &RegisterSampleScriptsAssembly};

/// A Data folder of its own, with an empty "Managed" folder.
struct DataFolder
{
    // mkdtemp replaces the six X's in place, so the name must sit in a writable array and is
    // copied to root only afterwards. The checks are EXPECT because a constructor cannot use
    // GoogleTest's ASSERT macros, which return from the function.
    DataFolder()
    {
        char folder[] = "/tmp/orvex_startup_XXXXXX";
        EXPECT_NE(mkdtemp(folder), nullptr);
        root = folder;
        managed = root + "/Managed";
        EXPECT_EQ(std::system(("mkdir -p " + managed).c_str()), 0);
    }
    // The only DataFolder is a static, so this runs at process exit and takes every file the tests
    // wrote under root with it.
    ~DataFolder() { (void)std::system(("rm -rf " + root).c_str()); }

    std::string root;
    std::string managed;
};

// The folder is made on first use and shared by the whole process: the runtime keeps managed as
// its data and config directory, and files one test leaves are still there for the next.
DataFolder& Data()
{
    static DataFolder s_Folder;
    return s_Folder;
}

/// What the player does at launch, once: a failed start the first time (the metadata file
/// is written only then, as the build would have), the real start after it.
bool StartRuntime()
{
    // The static runs the lambda on the first call only; later calls return the stored result, so
    // a failed start is not tried again. Each test calls this first, which lets any one of them
    // run alone under a filter.
    static const bool s_Started = [] {
        const char* const argv[] = {""};
        const char* dir = Data().managed.c_str();
        // Capture begins before the failing call, so the console text checked below is caught
        // whichever of the next two calls writes it.
        ScriptingLogCapture log;
        // This call must fail, yet it is needed: it declares the assemblies, and
        // quarn_metadata_build_all below builds the file from those declarations. Writing the file
        // before this call would leave the sample classes out of it.
        EXPECT_FALSE(InitializeScriptingRuntime(dir, dir, 1, argv, kPlayerAssemblies, 2))
            << "no metadata file yet";
        EXPECT_EQ(ReportScriptingRuntimeFailure(), 1);
        EXPECT_NE(log.ConsoleText().find("Quarn intialization failed"), std::string::npos);

        // The same functions the metadata tool calls, over the declarations just made.
        EXPECT_TRUE(quarn_metadata_write_file((Data().managed + "/" + kQuarnMetadataFileName).c_str(),
                                              quarn_metadata_build_all()));
        // Only this second attempt decides the result; the checks above are EXPECTs, which record
        // a failure and let the start go on.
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
    // The image is there because the registration functions ran during the start, not because a
    // MonoManager opened the assembly; no manager exists in this test.
    EXPECT_NE(GetSampleScriptsImage(), nullptr) << "declared by the first try";
}

class ScriptingEndToEndTest : public ::testing::Test
{
protected:
    // The managed runtime lasts for the whole process, but the native object tables are rebuilt
    // for each test. The order matters: object statics first, then the classes, then the manager
    // context's class IDs, which need registered classes, and persistence last.
    void SetUp() override
    {
        ASSERT_TRUE(StartRuntime());
        CleanupObjectStatics();
        InitializeObjectStatics();
        // The callback list is filled only when it is empty, so a second test does not add the
        // same callbacks again. RegisterAllClasses runs every time, because the statics were just
        // reset.
        if (GetRegisteredClassCallbackCount() == 0)
            RunClassRegistrationList();
        RegisterAllClasses();
        GetManagerContext().InitializeClassIDs();
        m_OwnsFileSystem = persisttest::StartPathNamePersistence(m_Manager);
    }
    void TearDown() override
    {
        // The loaded objects go first, while the object tables they live in still exist. The
        // tables are then set up again, so a test without this fixture, such as the shutdown test
        // below, also finds them initialised.
        persisttest::StopPathNamePersistence(m_Loaded, m_OwnsFileSystem);
        CleanupObjectStatics();
        InitializeObjectStatics();
    }
    // Maps the file and local ID to an instance ID, then follows a PPtr to it, which reads the
    // object if it is not in memory yet. A loaded object is noted for TearDown; a failed load
    // returns null and notes nothing.
    Object* Load(const std::string& path, int64_t localID)
    {
        Object* object = PPtr<Object>::FromInstanceID(m_Manager->PathAndLocalIDToInstanceID(path, localID));
        if (object)
            m_Loaded.push_back(object->GetInstanceID());
        return object;
    }
    /// Writes a MonoManager naming the engine and sample assemblies to path and loads it.
    bool LoadSampleMonoManager(const std::string& path)
    {
        {
            // The guard covers making, writing and deleting the temporary manager; the inner block
            // ends it before the Load below.
            persisttest::KeepPersistentHooks keep;
            auto* manager = static_cast<MonoManager*>(
                Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
            manager->SetAssemblyNames({kOrvexEngineAssemblyName, kSampleScriptsAssemblyName});
            SerializedFileWriter managers;
            // The local ID is the manager's index plus one, and the Load below must ask for the
            // same number.
            managers.AddObject(*manager, ManagerContext::kMonoManager + 1);
            const bool written = managers.WriteFile(path.c_str());
            // Deleted before the result is looked at, so the temporary manager is gone on both
            // paths and the one loaded below is the only MonoManager.
            DeleteObject(manager);
            if (!written)
                return false;
        }
        return Load(path, ManagerContext::kMonoManager + 1) != nullptr;
    }

    /// A behaviour bound to a new script of the sample class; both go to made (script first).
    static MonoBehaviour* MakeSampleBehaviour(const char* className, std::vector<Object*>& made)
    {
        auto* script =
            static_cast<MonoScript*>(Object::Produce(ClassID(MonoScript), 0, kMemBaseObject, kCreateObjectDefault));
        script->Init("", className, "", kSampleScriptsAssemblyName, false);
        // Resolves the managed class from the names given to Init. It comes before SetScript, so
        // the behaviour is bound to a script whose class is already known and GetInstance can give
        // the callers an object of that class.
        script->RebuildCache();
        auto* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetScript(script->GetInstanceID());
        // Callers count on this order. After two calls made holds script, behaviour, script,
        // behaviour, so made[0] and made[2] are the scripts, and made[size - 2] is the newest
        // script. Deleting from the back removes each behaviour before the script it is bound to.
        made.push_back(script);
        made.push_back(behaviour);
        return behaviour;
    }

    bool m_OwnsFileSystem = false;
    PathNamePersistentManager* m_Manager = nullptr;
    std::vector<int> m_Loaded;
};

// The first block builds a manager and a script in memory, writes them to two files and deletes
// both. The rest loads only the managers file and reaches the script through the manager's
// registry, so what is checked afterwards comes from disk.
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
        // The execution order is set to -100 so that the check at the end can tell a stored value
        // from a default one.
        script->SetExecutionOrder(-100);
        ASSERT_EQ(manager->GetScriptRegistry().GetScriptIDs().size(), 1u);

        SerializedFileWriter level;
        level.AddObject(*script, 1);
        ASSERT_TRUE(level.WriteFile(levelPath.c_str()));
        SerializedFileWriter managers;
        // External files are counted from 1, with 0 meaning the file being written. The level
        // therefore becomes file 1, and the next line says that the script's instance ID means
        // local ID 1 in it. Both come before AddObject, so the mapping is known when the manager's
        // script set is written.
        managers.AddExternal(levelPath);
        managers.MapInstanceID(script->GetInstanceID(), 1, 1);
        managers.AddObject(*manager, ManagerContext::kMonoManager + 1);
        ASSERT_TRUE(managers.WriteFile(managersPath.c_str()));
        DeleteObject(script);
        DeleteObject(manager);
        // With no manager left in memory, the one found after the load can only be the stored one.
        ASSERT_EQ(GetMonoManager(), nullptr);
    }

    Object* loaded = Load(managersPath, ManagerContext::kMonoManager + 1);
    ASSERT_NE(loaded, nullptr);
    MonoManager* manager = GetMonoManager();
    ASSERT_EQ(manager, loaded);
    // Image indices follow the order given to SetAssemblyNames: 0 is the engine assembly, 1 the
    // sample scripts.
    EXPECT_EQ(manager->GetAssemblyImage(0), GetOrvexEngineImage());
    EXPECT_EQ(manager->GetAssemblyImage(1), GetSampleScriptsImage());

    // The class tables over the real engine API assembly.
    ScriptingClassPtr managedObject = FindScriptingClass("OrvexEngine.dll", "OrvexEngine", "Object");
    ScriptingClassPtr managedTextAsset = FindScriptingClass("OrvexEngine.dll", "OrvexEngine", "TextAsset");
    ASSERT_NE(managedObject, nullptr);
    EXPECT_EQ(manager->ClassIDToScriptingClass(ClassID(Object)), managedObject);
    EXPECT_EQ(manager->ClassIDToScriptingClass(ClassID(TextAsset)), managedTextAsset);
    // Managed primitives have no engine class, so the lookup answers with pseudo class IDs for
    // them.
    EXPECT_EQ(manager->ScriptingClassToClassID(quarn_corlib().int32Class), kPseudoClassIDInt32);
    EXPECT_EQ(manager->ScriptingClassToClassID(quarn_corlib().booleanClass), kPseudoClassIDBoolean);
    EXPECT_EQ(manager->ScriptingClassToClassID(quarn_corlib().singleClass), kPseudoClassIDSingle);

    // The stored set names the level's script: the registry loads it when searched.
    ASSERT_EQ(manager->GetScriptRegistry().GetScriptIDs().size(), 1u);
    MonoScript* script = manager->GetScriptRegistry().FindByName("SampleLogger");
    ASSERT_NE(script, nullptr);
    // The registry loaded this script without going through Load, so it is noted for TearDown by
    // hand.
    m_Loaded.push_back(script->GetInstanceID());
    // Asking for the same file and local ID must give the object already in memory, not a second
    // copy.
    EXPECT_EQ(script, DirectReferenceCast<MonoScript>(Load(levelPath, 1)));
    // The class is looked up by assembly and name, independently of the script, so the comparisons
    // below show that the stored names led to the right class in both directions: script to class
    // and class to script.
    ScriptingClassPtr sampleLogger = FindScriptingClass(kSampleScriptsAssemblyName, "", "SampleLogger");
    ASSERT_NE(sampleLogger, nullptr);
    EXPECT_EQ(GetScriptingClassImage(sampleLogger), GetSampleScriptsImage());
    EXPECT_EQ(script->GetClass(), sampleLogger);
    EXPECT_EQ(manager->GetScriptRegistry().FindByClass(sampleLogger), script);
    EXPECT_EQ(script->GetScriptType(), kScriptTypeMonoBehaviourDerived);
    EXPECT_EQ(script->GetExecutionOrder(), -100);
    EXPECT_EQ(script->GetScriptFullClassName(), "SampleLogger");
}

// One behaviour is filled with known values and written to two files. The first is read object by
// object and compared field by field; the second is read in a single pass and checked more
// briefly.
TEST_F(ScriptingEndToEndTest, ALevelBehaviourBindsItsScriptAndReadsEveryFieldKindBack)
{
    const std::string managersPath = Data().root + "/globalgamemanagers2";
    const std::string levelPath = Data().root + "/level1";
    const std::string wholePath = Data().root + "/level2";
    samples::AllFieldKinds expected{};
    // The empty middle entry checks that a zero-length string keeps its place in the array and
    // does not shift "third" forward.
    std::vector<std::string> names = {"first", "", "third"};
    // The manager first: engine objects get their wrappers' classes from its tables.
    ASSERT_TRUE(LoadSampleMonoManager(managersPath));
    ScriptingClassPtr klass = FindScriptingClass(kSampleScriptsAssemblyName, "", "AllFieldKinds");
    ASSERT_NE(klass, nullptr);
    {
        persisttest::KeepPersistentHooks keep;
        auto* script =
            static_cast<MonoScript*>(Object::Produce(ClassID(MonoScript), 0, kMemBaseObject, kCreateObjectDefault));
        script->Init("", "AllFieldKinds", "", kSampleScriptsAssemblyName, false);
        script->RebuildCache();
        ASSERT_EQ(script->GetClass(), klass);
        auto* target =
            static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
        target->SetName("target");
        auto* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetScript(script->GetInstanceID());
        // The managed instance has the native layout of AllFieldKinds, so the assignments below
        // write straight into the object that the serializer will read.
        auto* fields = static_cast<samples::AllFieldKinds*>(behaviour->GetInstance());
        ASSERT_NE(fields, nullptr);
        fields->enabledFlag = true;
        fields->letter = u'Z';
        fields->tiny = -3;
        fields->octet = 200;
        // The numbers are chosen to need their type's full range. 60000 is above the signed 16-bit
        // limit of 32767, and 4000000000 is above the signed 32-bit limit of 2147483647. The two
        // 64-bit values, -2^40 and 2^63, both have a low half of zero, so a copy cut to 32 bits
        // would come back as 0.
        fields->shortValue = -300;
        fields->ushortValue = 60000;
        fields->intValue = -70000;
        fields->uintValue = 4000000000u;
        fields->longValue = -(int64_t(1) << 40);
        fields->ulongValue = uint64_t(1) << 63;
        fields->floatValue = 1.25f;
        fields->doubleValue = -2.5;
        // Five characters in six UTF-8 bytes: the accented letter takes two bytes here but one
        // UTF-16 unit in the managed string, so a mix-up of byte and character counts would show.
        fields->text = quarn_string_new("h\xC3\xA9llo");
        fields->vector3 = {1, 2, 3};
        fields->rect = {4, 5, 6, 7};
        // Writes all sixteen floats through the address of m00, which relies on the matrix members
        // lying one after another with m00 first. Each element holds its own index, so two swapped
        // elements would be noticed.
        for (int i = 0; i < 16; ++i)
            (&fields->matrix.m00)[i] = float(i);
        fields->bounds = {{1, 1, 1}, {2, 2, 2}};
        fields->color32 = {1, 2, 3, 4};
        fields->layers.m_Mask = 0x55;
        fields->team = samples::TeamColor::Blue;
        fields->difficulty = samples::Difficulty::Hard;
        // The field holds the managed wrapper, not the native GameObject, and the file stores it
        // as a reference to the object with local ID 2.
        fields->target = static_cast<OrvexEngine::GameObject*>(GetOrCreateScriptingWrapper(target));
        ASSERT_NE(fields->target, nullptr);
        fields->stats = {9, 0.5f};
        fields->scores = quarn_array_new(quarn_corlib().int32Class, 3);
        // Fills in 0, 11 and 22; the last one is checked after the load.
        for (int i = 0; i < 3; ++i)
            fields->scores->Data<int32_t>()[i] = i * 11;
        fields->names = quarn_array_new(quarn_corlib().stringClass, 3);
        for (int i = 0; i < 3; ++i)
            fields->names->Data<QuarnString*>()[i] = quarn_string_new(names[size_t(i)].c_str());
        // Both fields are private, but only the first is serialized: 77 must survive, and 88 must
        // come back as 0.
        fields->hiddenKept = 77;
        fields->hiddenSkipped = 88;
        // A plain copy of the struct, taken before the instance is given up. Its string, array and
        // object fields are only copied pointers, so the comparison below uses this copy for value
        // fields and checks the others against literals or the loaded objects.
        expected = *fields;

        SerializedFileWriter level;
        level.AddObject(*script, 1);
        level.AddObject(*target, 2);
        level.AddObject(*behaviour, 3);
        ASSERT_TRUE(level.WriteFile(levelPath.c_str()));
        // The same three objects go into a second file, because those of the first are already in
        // memory when the single-pass load is tested.
        SerializedFileWriter whole;
        whole.AddObject(*script, 1);
        whole.AddObject(*target, 2);
        whole.AddObject(*behaviour, 3);
        ASSERT_TRUE(whole.WriteFile(wholePath.c_str()));
        DeleteObject(behaviour);
        DeleteObject(target);
        DeleteObject(script);
    }

    // Scripts are in memory before the behaviours that use them: reads load nothing else.
    ASSERT_NE(Load(levelPath, 1), nullptr);
    auto* behaviour = DirectReferenceCast<MonoBehaviour>(Load(levelPath, 3));
    ASSERT_NE(behaviour, nullptr);
    ASSERT_NE(behaviour->GetScriptInstanceID(), 0);
    EXPECT_EQ(behaviour->GetClass(), klass) << "the stored script is bound";
    auto* back = static_cast<samples::AllFieldKinds*>(behaviour->GetInstance());
    ASSERT_NE(back, nullptr);
// Compares raw bytes, so one macro serves scalars, enums and math structs without needing an
// equality operator. Fields left unset above, such as vector2 and color, are compared with the
// values their instance had when expected was copied.
#define EXPECT_SAME(field) EXPECT_EQ(std::memcmp(&back->field, &expected.field, sizeof back->field), 0) << #field
    EXPECT_SAME(enabledFlag);
    EXPECT_SAME(letter);
    EXPECT_SAME(tiny);
    EXPECT_SAME(octet);
    EXPECT_SAME(shortValue);
    EXPECT_SAME(ushortValue);
    EXPECT_SAME(intValue);
    EXPECT_SAME(uintValue);
    EXPECT_SAME(longValue);
    EXPECT_SAME(ulongValue);
    EXPECT_SAME(floatValue);
    EXPECT_SAME(doubleValue);
    EXPECT_SAME(vector2);
    EXPECT_SAME(vector3);
    EXPECT_SAME(vector4);
    EXPECT_SAME(rect);
    EXPECT_SAME(rotation);
    EXPECT_SAME(matrix);
    EXPECT_SAME(bounds);
    EXPECT_SAME(color);
    EXPECT_SAME(color32);
    EXPECT_SAME(layers);
    EXPECT_SAME(team);
    EXPECT_SAME(difficulty);
    EXPECT_SAME(stats);
    EXPECT_SAME(hiddenKept);
#undef EXPECT_SAME
    EXPECT_EQ(back->hiddenSkipped, 0) << "private without SerializeField";
    EXPECT_EQ(ScriptingStringToUTF8(back->text), "h\xC3\xA9llo");
    ASSERT_EQ(quarn_array_length(back->scores), 3);
    EXPECT_EQ(back->scores->Data<int32_t>()[2], 22);
    ASSERT_EQ(quarn_array_length(back->names), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ScriptingStringToUTF8(back->names->Data<QuarnString*>()[i]), names[size_t(i)]);
    // Null class values come back made: nested items, wrappers, arrays and lists.
    EXPECT_NE(back->item, nullptr);
    EXPECT_NE(back->curve, nullptr);
    EXPECT_NE(back->padding, nullptr);
    EXPECT_NE(back->weights, nullptr);
    EXPECT_NE(back->inventory, nullptr);
    EXPECT_EQ(back->grid, nullptr) << "multi-dimensional arrays are not read";
    // The reference to the level's GameObject resolves to the loaded object's wrapper.
    ASSERT_NE(back->target, nullptr);
    // Goes from the managed wrapper back to the native object, which shows that the wrapper is
    // tied to a live GameObject.
    Object* target = GetCachedPtrFromScriptingObject(reinterpret_cast<ScriptingObjectPtr>(back->target));
    ASSERT_NE(target, nullptr);
    // The target came in through the behaviour's reference and not through Load, so it has to be
    // noted here.
    m_Loaded.push_back(target->GetInstanceID());
    EXPECT_EQ(target->GetInstanceID(), m_Manager->PathAndLocalIDToInstanceID(levelPath, 2));
    EXPECT_STREQ(static_cast<GameObject*>(target)->GetName(), "target");

    // A whole-level load reads the script and the behaviour in one pass, awaking them after.
    EXPECT_FALSE(m_Manager->LoadFileCompletelyAndAwake(wholePath));
    // The IDs are added in file order, so the last entry of m_Loaded is local ID 3, the behaviour.
    for (int64_t localID : {1, 2, 3})
        m_Loaded.push_back(m_Manager->PathAndLocalIDToInstanceID(wholePath, localID));
    behaviour = DirectReferenceCast<MonoBehaviour>(Object::IDToPointer(m_Loaded.back()));
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->GetClass(), klass);
    back = static_cast<samples::AllFieldKinds*>(behaviour->GetInstance());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->intValue, expected.intValue);
    // The reference must lead to the GameObject of this second file, not to the one of the same
    // name and local ID loaded from the first.
    EXPECT_EQ(GetCachedPtrFromScriptingObject(reinterpret_cast<ScriptingObjectPtr>(back->target)),
              Object::IDToPointer(m_Manager->PathAndLocalIDToInstanceID(wholePath, 2)));
}

// Behaviours of two scripts in one file: each is read back through its own layout, not
// through the first one's.
TEST_F(ScriptingEndToEndTest, BehavioursOfDifferentScriptsInOneFileReadBackTheirOwnFields)
{
    const std::string managersPath = Data().root + "/globalgamemanagers3";
    const std::string levelPath = Data().root + "/level3";
    ASSERT_TRUE(LoadSampleMonoManager(managersPath));
    {
        persisttest::KeepPersistentHooks keep;
        SerializedFileWriter level;
        std::vector<Object*> made;
        int64_t localID = 1;
        // Makes a behaviour with its script and adds only the script to the level, under the next
        // ID: 1 for RectPlacement, 2 for AllFieldKinds. The behaviours follow as 10 and 11 once
        // their fields are set.
        auto addBehaviour = [&](const char* className) {
            MonoBehaviour* behaviour = MakeSampleBehaviour(className, made);
            level.AddObject(*made[made.size() - 2], localID++);
            return behaviour;
        };
        MonoBehaviour* placement = addBehaviour("RectPlacement");
        static_cast<samples::RectPlacement*>(placement->GetInstance())->size = {200, 100};
        MonoBehaviour* kinds = addBehaviour("AllFieldKinds");
        static_cast<samples::AllFieldKinds*>(kinds->GetInstance())->intValue = -70000;
        static_cast<samples::AllFieldKinds*>(kinds->GetInstance())->text = quarn_string_new("kept");
        level.AddObject(*placement, 10);
        level.AddObject(*kinds, 11);
        ASSERT_TRUE(level.WriteFile(levelPath.c_str()));
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            DeleteObject(*it);
    }
    ASSERT_NE(Load(levelPath, 1), nullptr);
    ASSERT_NE(Load(levelPath, 2), nullptr);
    // Capture starts after the scripts are loaded and before the behaviours are read, so the loop
    // at the end sees the messages of both reads.
    ScriptingLogCapture log;
    auto* placement = DirectReferenceCast<MonoBehaviour>(Load(levelPath, 10));
    auto* kinds = DirectReferenceCast<MonoBehaviour>(Load(levelPath, 11));
    ASSERT_TRUE(placement && kinds && placement->GetInstance() && kinds->GetInstance());
    const auto* size = &static_cast<samples::RectPlacement*>(placement->GetInstance())->size;
    EXPECT_EQ((std::vector<float>{size->x, size->y}), (std::vector<float>{200, 100}));
    const auto* fields = static_cast<samples::AllFieldKinds*>(kinds->GetInstance());
    EXPECT_EQ(fields->intValue, -70000);
    // The converted text is allocated by the call and must be released with quarn_free.
    // EXPECT_STREQ does not leave the function on a mismatch, so the release is always reached.
    char* text = quarn_string_to_utf8(fields->text);
    EXPECT_STREQ(text, "kept");
    quarn_free(text);
    // A clean read of the values is not enough: no message may say that a behaviour was read with
    // a layout other than its own.
    for (const CapturedLogEntry& e : log.Get())
        EXPECT_EQ(e.message.find("different serialization layout"), std::string::npos) << e.message;
}

// A script field naming a script component stored after it: the reference is kept when the
// whole file is read in one pass, though the target has no instance when the field is read.
TEST_F(ScriptingEndToEndTest, AFieldNamingABehaviourStoredLaterKeepsItAfterAWholeFileLoad)
{
    const std::string managersPath = Data().root + "/globalgamemanagers4";
    const std::string levelPath = Data().root + "/level4";
    ASSERT_TRUE(LoadSampleMonoManager(managersPath));
    {
        persisttest::KeepPersistentHooks keep;
        std::vector<Object*> made;
        MonoBehaviour* watcher = MakeSampleBehaviour("PrebuiltProbe", made);
        MonoBehaviour* watched = MakeSampleBehaviour("CommandRelay", made);
        auto* fields = static_cast<PrebuiltProbe*>(watcher->GetInstance());
        // The field is given the other behaviour's managed instance, just as a script would hold
        // it.
        fields->part = static_cast<OrvexEngine::MonoBehaviour*>(watched->GetInstance());
        fields->lastFrame = 7;
        SerializedFileWriter level;
        // The watcher is written before the object it names, so the writer is told beforehand that
        // this instance ID means local ID 11 in the same file, file 0. The GameObject in the
        // field-kinds test needs no such line, since it is added before the behaviour that refers
        // to it.
        level.MapInstanceID(watched->GetInstanceID(), 0, 11);
        level.AddObject(*made[0], 1);
        level.AddObject(*made[2], 2);
        level.AddObject(*watcher, 10);
        level.AddObject(*watched, 11);
        ASSERT_TRUE(level.WriteFile(levelPath.c_str()));
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            DeleteObject(*it);
    }
    EXPECT_FALSE(m_Manager->LoadFileCompletelyAndAwake(levelPath));
    for (int64_t localID : {1, 2, 10, 11})
        m_Loaded.push_back(m_Manager->PathAndLocalIDToInstanceID(levelPath, localID));
    // The loop above added local IDs 1, 2, 10 and 11, so the last two entries are the watcher and
    // the watched behaviour.
    auto* watcher = DirectReferenceCast<MonoBehaviour>(Object::IDToPointer(m_Loaded.end()[-2]));
    auto* watched = DirectReferenceCast<MonoBehaviour>(Object::IDToPointer(m_Loaded.end()[-1]));
    ASSERT_TRUE(watcher && watched && watcher->GetInstance() && watched->GetInstance());
    const auto* fields = static_cast<PrebuiltProbe*>(watcher->GetInstance());
    EXPECT_EQ(fields->lastFrame, 7);
    // Compares identity, not content: the field must hold the very instance of the loaded
    // behaviour. The two pointers have different static types, so both are cast to their common
    // base.
    EXPECT_EQ(static_cast<QuarnObject*>(fields->part), static_cast<QuarnObject*>(watched->GetInstance()));
}

// The runtime's start installs the bridge's script-component answers: a script class added
// at run time gets a script made for it and is bound to it; an abstract one is refused.
TEST_F(ScriptingEndToEndTest, TheStartedRuntimeBindsScriptClassesAddedAtRunTime)
{
    const std::string managersPath = Data().root + "/globalgamemanagers3";
    ASSERT_TRUE(LoadSampleMonoManager(managersPath));
    ScriptingClassPtr klass = FindScriptingClass(kSampleScriptsAssemblyName, "", "SampleLogger");
    ScriptingClassPtr abstractClass = FindScriptingClass(kSampleScriptsAssemblyName, "", "AbstractSpawner");
    ASSERT_NE(klass, nullptr);
    ASSERT_NE(abstractClass, nullptr);

    persisttest::KeepPersistentHooks keep;
    GameObject& target = CreateGameObject("target", "Transform", nullptr);
    m_Loaded.push_back(target.GetInstanceID());
    // The abstract class gets a script as well, so the refusal below is due to its being abstract
    // and not to a missing script.
    ASSERT_NE(CreateMonoScriptForClass(abstractClass), nullptr);
    EngineString error;
    EXPECT_EQ(AddComponentWithRequirements(target, ClassID(MonoBehaviour), abstractClass, &error), nullptr);
    EXPECT_EQ(error, "Can't add script behaviour AbstractSpawner. The script class can't be abstract!");

    ASSERT_NE(CreateMonoScriptForClass(klass), nullptr);
    auto* behaviour = static_cast<MonoBehaviour*>(
        AddComponentWithRequirements(target, ClassID(MonoBehaviour), klass, &error));
    ASSERT_NE(behaviour, nullptr) << error;
    EXPECT_EQ(behaviour->GetClass(), klass);
    EXPECT_NE(behaviour->GetInstance(), nullptr);
    // The registry finds the script by its class, and the behaviour must hold that script's
    // instance ID and not one of its own.
    MonoScript* script = GetMonoManager()->GetScriptRegistry().FindByClass(klass);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(behaviour->GetScriptInstanceID(), script->GetInstanceID());
}

// Last: the runtime does not start again in this process.
TEST(ScriptingRuntimeStopTest, CleanupShutsTheRuntimeDown)
{
    // Starts the runtime if this test runs alone. The stored result stays true after the cleanup
    // below, so a test placed after this one, or a shuffled order, would pass its StartRuntime
    // check with no runtime behind it.
    ASSERT_TRUE(StartRuntime());
    SetLogPreprocessHook(&ExtractManagedStackTrace);
    CleanupScriptingRuntime();
    EXPECT_FALSE(quarn_is_initialized());
    // The start installed the script-component hooks, so the shutdown has to clear them; otherwise
    // native code could still call into a stopped runtime.
    EXPECT_EQ(GetScriptComponentHooks().setScript, nullptr);
    EXPECT_EQ(quarn_domain_current(), nullptr);
}

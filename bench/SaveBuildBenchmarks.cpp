// SaveBuild of a 300-transform build (the root with three connectors and 74 parts of four
// transforms each: the part, a rotor, its solid and a connector) into a record file, beside
// the same columns gathered by a plain native walk of the hierarchy with the same first-index
// parent search, written with orvex-data's writer. Both label the entries and the bytes written.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Managed/Game/Build/BuildController.h"
#include "Managed/Game/Build/BuildRecord.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Host/HostSandbox.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectUtilities.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Testing/DeclaredMetadata.h"
#include "Runtime/Testing/PhysicsWorldSetup.h"
#include "Tools/OrvexData/BuildRecordFile.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace
{
namespace M = OrvexEngine;
// Times one call that saves a whole build against a hand-written equivalent. Each benchmark
// function constructs its own SaveWorld before its timing loop, so scene setup and teardown stay
// out of the measurement. SaveWorld starts the process-wide runtime once, then installs hooks, a
// sandbox folder and managers that its destructor takes down again. The reference flattens the
// same hierarchy with Walk, fills a record's column arrays through Element and writes the file,
// and both finish in Label, which reads the file's size from disk.
constexpr int kParts = 74;

void StartGameRuntimeOnce()
{
    // The benchmark library may call a benchmark function several times while it settles on an
    // iteration count, and each call makes a new SaveWorld. The static initializer keeps the
    // domain and assembly registration to one run per process.
    static const bool s_Started = [] {
        RunInternalCallRegistrationList();
        quarn_init("Quarn Root Domain");
        RegisterGameAssembly();
        quarn_check_declarations();
        LoadDeclaredMetadata();
        SetScriptingAssemblyImages({GetOrvexEngineImage(), GetGameImage()});
        return true;
    }();
    (void)s_Started;
}

void RegisterMoreClasses()
{
    RegisterClass_MonoBehaviour();
    RegisterClass_MonoManager();
    RegisterClass_RectTransform();
}

// The cast is unchecked, so the caller must name the T that matches the object's scripting class.
template <class T> T* WrapperOf(Object& object)
{
    return reinterpret_cast<T*>(GetOrCreateScriptingWrapper(&object));
}

/// The build, the panels SaveBuild switches and a controller object over them, saving into
/// a Documents folder of the benchmark's own.
struct SaveWorld
{
    SaveWorld()
    {
        StartGameRuntimeOnce();
        managers = physicsworld::Start(0, &RegisterMoreClasses, &InitializeClass_MonoBehaviour);
        InitializeClass_Behaviour();
        InstallScriptingObjectHooks();
        // Kept so that the destructor can put back the folders that were in force before this
        // world.
        saved = GetHostSandbox();
        // The process id keeps two benchmark processes running at once out of each other's files,
        // which matters because the destructor removes the whole folder.
        documents = std::filesystem::temp_directory_path() / ("orvex-save-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(documents / "Builds");
        HostSandboxFolders folders = saved;
        folders.documents = documents.string().c_str();
        SetHostSandbox(folders);
        mono = static_cast<MonoManager*>(Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
        LoadCoreScriptingClasses(mono->GetCoreScriptingClasses());
        mono->RebuildClassIDToScriptingClass();
        // Installed before the first WrapperOf call below, since making a wrapper needs the
        // scripting class for the object's class id.
        SetScriptingClassForClassIDFunction(&GetScriptingClassForClassID);

        root = &physicsworld::MakeGameObject(made, GameLiterals::kNameRoot, Vector3f(0, 1, 0), nullptr);
        for (int i = 0; i < 3; ++i)
            physicsworld::MakeGameObject(made, GameLiterals::kNameConnector, Vector3f(float(i) - 1, 1, -0.5f),
                                         &root->GetTransform());
        Transform* parent = &root->GetTransform();
        for (int i = 0; i < kParts; ++i)
        {
            // Spreads the parts over a grid: part 17 gets (7, 2, -4), from 17 % 10, 1 + 17 / 10 in
            // whole numbers, and -1 - 17 % 7.
            const Vector3f at(float(i % 10), 1.0f + float(i / 10), -1.0f - float(i % 7));
            GameObject& part = physicsworld::MakeGameObject(made, "Wheel", at, parent);
            part.GetTransform().SetRotation(EulerToQuaternion(Vector3f(0.1f * float(i), 0.2f, 0.3f)));
            GameObject& rotor = physicsworld::MakeGameObject(made, GameLiterals::kNameRotor, at, &part.GetTransform());
            physicsworld::MakeGameObject(made, GameLiterals::kNameSolid, at, &rotor.GetTransform());
            physicsworld::MakeGameObject(made, GameLiterals::kNameConnector, at, &rotor.GetTransform());
            // Every fifth part starts a new branch on the last rotor.
            if (i % 5 == 4)
                parent = &rotor.GetTransform();
        }
        for (const char* name : {"SavePanel", "EditPanel"})
        {
            GameObject& panel = CreateGameObjectWithHideFlags(name, true, 0, "RectTransform", nullptr);
            // Listed with the build's objects so that the destructor destroys the panels too.
            made.push_back(&panel);
            panels.push_back(WrapperOf<M::RectTransform>(panel.GetTransform()));
        }
        GameObject& toolbar = physicsworld::MakeGameObject(made, "Toolbar", Vector3f(0, 0, 0), nullptr);
        GameObject& rig = physicsworld::MakeGameObject(made, "Camera Rig", Vector3f(0, 0, 0), nullptr);
        controller = static_cast<Game::BuildController*>(
            quarn_object_new(FindScriptingClass(kGameAssemblyName, "", "BuildController")));
        // The controller is held here only by a native pointer, so the handle is what keeps the
        // collector from freeing it until the destructor releases it.
        handle = quarn_gc_handle_new(controller, false);
        controller->buildRoot = WrapperOf<M::GameObject>(*root);
        // The indices follow the order of the name list above: SavePanel first, then EditPanel.
        controller->savePanel = panels[0];
        controller->editorPanel = panels[1];
        controller->toolbar = WrapperOf<M::GameObject>(toolbar);
        controller->cameraRig = WrapperOf<M::GameObject>(rig);
        // Must agree with the bench.build path that BM_SaveBuild passes to Label.
        controller->fileName = quarn_string_new("bench");
    }
    // The game objects go while the scripting hooks and managers are still up. The class lookup is
    // cleared before the MonoManager is deleted, and the hooks come off only after the managers
    // have stopped.
    ~SaveWorld()
    {
        quarn_gc_handle_free(handle);
        physicsworld::DestroyGameObjects(made);
        SetScriptingClassForClassIDFunction(nullptr);
        DeleteObject(mono);
        SetHostSandbox(saved);
        std::filesystem::remove_all(documents);
        physicsworld::Stop(managers);
        SetObjectScriptingHooks(nullptr);
        CleanupClass_Behaviour();
        CleanupClass_MonoBehaviour();
    }
    std::string Path(const char* name) const { return (documents / "Builds" / name).string(); }

    physicsworld::Managers managers;
    HostSandboxFolders saved;
    std::filesystem::path documents;
    MonoManager* mono = nullptr;
    GameObject* root = nullptr;
    // Holds children as well as top-level objects; root points to one of its entries and is not
    // destroyed separately.
    std::vector<GameObject*> made;
    std::vector<M::RectTransform*> panels;
    Game::BuildController* controller = nullptr;
    uint32_t handle = 0;
};

void Label(benchmark::State& state, int32_t entries, const std::string& path)
{
    // This file_size overload throws when the file does not exist, so a save that wrote nothing
    // ends the run instead of reporting a size.
    state.SetLabel("entries " + std::to_string(entries) + ", bytes " +
                   std::to_string(std::filesystem::file_size(path)));
}

void BM_SaveBuild(benchmark::State& state)
{
    SaveWorld world;
    for (auto _ : state)
        Game::BuildController_SaveBuild(world.controller);
    Label(state, world.controller->recordCount, world.Path("bench.build"));
}

/// The hierarchy's active transforms, the object itself first, then each child's subtree.
void Walk(Transform& t, std::vector<Transform*>& out)
{
    // An inactive object drops its whole subtree: an inactive rotor would take its solid and
    // connector out of the list too.
    if (!t.GetGameObject().IsActive())
        return;
    // Pushing before descending puts a parent at a lower index than its children, which the parent
    // search in the reference relies on to stop early.
    out.push_back(&t);
    for (int i = 0; i < t.GetChildrenCount(); ++i)
        Walk(t.GetChild(i), out);
}

// T must be the array's real element type, because sizeof(T) is the stride used to find the
// element.
template <class T> T& Element(QuarnArray* array, int index)
{
    return *static_cast<T*>(quarn_array_element_address(array, sizeof(T), index));
}

void BM_SaveBuild_Reference(benchmark::State& state)
{
    SaveWorld world;
    const std::string path = world.Path("reference.build");
    // Declared outside the loop so that clear() keeps the capacity and later iterations do not
    // allocate for the walk.
    std::vector<Transform*> list;
    int32_t entries = 0;
    for (auto _ : state)
    {
        list.clear();
        Walk(world.root->GetTransform(), list);
        const int32_t count = int32_t(list.size());
        BuildRecord* record = NewBuildRecord(count);
        for (int32_t i = 0; i < count; ++i)
        {
            Transform& t = *list[size_t(i)];
            // A connector still takes up its index, and its row keeps what NewBuildRecord put
            // there. Compacting the rows would shift the indices stored in parentIndex.
            if (t.GetGameObject().GetName() == std::string(GameLiterals::kNameConnector))
                continue;
            Element<QuarnString*>(record->names, i) = quarn_string_new(t.GetGameObject().GetName());
            const Vector3f p = t.GetPosition();
            // Turns radians into degrees: 0.2 becomes about 11.46.
            const Vector3f e = QuaternionToEuler(t.GetRotation()) * (180.0f / 3.14159265f);
            Element<float>(record->posX, i) = p.x;
            Element<float>(record->posY, i) = p.y;
            Element<float>(record->posZ, i) = p.z;
            Element<float>(record->rotX, i) = e.x;
            Element<float>(record->rotY, i) = e.y;
            Element<float>(record->rotZ, i) = e.z;
            // The root has no parent, so its parentIndex is left as created. With children in
            // creation order, the root is 0, its connectors 1 to 3, part 0 is 4 and its rotor 5,
            // so the rotor stores 4 after five comparisons.
            if (Transform* parent = t.GetParent())
                for (int32_t j = 0; j < count; ++j)
                    if (list[size_t(j)] == parent)
                    {
                        Element<int32_t>(record->parentIndex, i) = j;
                        break;
                    }
        }
        WriteBuildRecordFile(record, path.c_str(), stderr);
        // Counts the skipped connectors as well, since the record is sized for the whole list.
        entries = count;
    }
    Label(state, entries, path);
}
} // namespace

// target: <= 2x
BENCHMARK(BM_SaveBuild);
// reference: the same columns from a native walk with the same parent search, written with orvex-data's writer
BENCHMARK(BM_SaveBuild_Reference);

/*
 * Builds the world the internal call tests run in. The scripting runtime is started once per
 * process and its test classes stay declared, while the engine classes, the managers and the log
 * capture are set up anew by SetUp and taken down by TearDown for each test. Objects handed out by
 * Make are remembered by instance ID, so teardown can destroy whatever a test left alive. Teardown
 * runs roughly in the reverse order of setup: the log capture goes first and the engine classes
 * last, since destroying objects and managers still needs those classes.
 */
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"

#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Mono/ScriptComponentBinding.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/Skybox.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Testing/DeclaredMetadata.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"
#include "samples/Scripts/SampleScriptsAssembly.h"
#include "Runtime/Testing/ManagedExceptionText.h"

/// The director tests' playable script classes (DirectorCallsTests.cpp).
void DeclareDirectorTestClasses(QuarnImage* image);
/// The GUI element of the GUILayer call tests.
void RegisterClass_HitTestElement();
void RegisterClass_Font();
void RegisterClass_GUIText();

namespace
{
// Adds no fields to MonoBehaviour. It is the C++ type that QuarnClassOf is keyed on, and
// StartRuntimeOnce declares it under the managed name Tests.Script.
struct TestScript : OrvexEngine::MonoBehaviour
{
};
void TestScript_Tick(TestScript*) {}
void TestScript_Count(TestScript*, int32_t n)
{
    TestScriptCalls().push_back("Count(" + std::to_string(n) + ")");
}

void StartRuntimeOnce()
{
    // The initialiser of a function-local static runs once, so the first test to get here starts
    // the runtime and later SetUp calls pass straight through.
    static const bool s_Started = []
    {
        RunInternalCallRegistrationList();
        quarn_init("Quarn Root Domain");
        RegisterSampleScriptsAssembly();
        QuarnImage* tests = quarn_assembly_image(quarn_register_assembly("InternalCallTests.dll"));
        QuarnDeclareClass<TestScript>(tests, "Tests", "Script")
            .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
            .Method("Tick", &TestScript_Tick)
            .Method("Count", &TestScript_Count);
        DeclareDirectorTestClasses(tests);
        // Checked after the sample, script and director classes have been declared, so a mistake
        // in one of them shows up in the first test that runs.
        EXPECT_EQ(quarn_check_declarations(), 0);
        EXPECT_TRUE(LoadDeclaredMetadata());
        SetScriptingAssemblyImages({GetOrvexEngineImage(), GetSampleScriptsImage(), tests});
        return true;
    }();
    (void)s_Started;
}

void RegisterManagerClasses()
{
    RegisterClass_TagManager();
    RegisterClass_MonoManager();
    RegisterClass_InputManager();
    RegisterClass_TimeManager();
    RegisterClass_Texture2D();
    RegisterClass_RenderTexture();
    RegisterClass_Sprite();
    RegisterClass_RectTransform();
    RegisterClass_ParticleEmitter();
    RegisterClass_EllipsoidParticleEmitter();
    RegisterClass_Mesh();
    RegisterClass_MeshFilter();
    RegisterClass_Renderer();
    RegisterClass_MeshRenderer();
    RegisterClass_Shader();
    RegisterClass_Material();
    RegisterClass_ResourceManager();
    RegisterClass_QualitySettings();
    RegisterClass_PlayerSettings();
    RegisterClass_Camera();
    RegisterClass_RenderSettings();
    RegisterClass_Skybox();
    RegisterClass_GUILayer();
    RegisterClass_HitTestElement();
    RegisterClass_Canvas();
    RegisterClass_CanvasRenderer();
    RegisterClass_CanvasGroup();
    RegisterClass_Font();
    RegisterClass_GUIText();
    RegisterClass_NavMeshAgent();
}

// Produces a manager with instance ID 0, resets it to its defaults and only then puts it in its
// slot. The static_cast is unchecked, so T must be the class that classID names.
template <class T> T* MakeManager(ClassIDType classID, int slot)
{
    auto* manager = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    SetManagerByIndex(slot, manager);
    return manager;
}
} // namespace

std::string RaisedBy(const std::function<void()>& call)
{
    return ManagedExceptionRaisedBy(call);
}

std::vector<std::string>& TestScriptCalls()
{
    // The list lives as long as the process and SetUp does not clear it, so a test that compares
    // its contents has to clear it first.
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

ScriptingClassPtr TestScriptClass()
{
    return QuarnClassOf<TestScript>;
}

void InternalCallTest::SetUp()
{
    StartRuntimeOnce();
    // The object returned here must be kept, because TearDown hands it back to
    // StopScriptComponentClasses.
    m_DelayedCalls = StartScriptComponentClasses(&RegisterManagerClasses);
    InitializeClass_InputManager();
    InstallTimeManagerDelayedCallClock();
    m_Tags = MakeManager<TagManager>(ClassID(TagManager), ManagerContext::kTagManager);
    m_Input = MakeManager<InputManager>(ClassID(InputManager), ManagerContext::kInputManager);
    m_Time = MakeManager<TimeManager>(ClassID(TimeManager), ManagerContext::kTimeManager);
    m_Mono = static_cast<MonoManager*>(
        Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
    // The map is rebuilt before GetScriptingClassForClassID is installed on the next line, so that
    // lookups through it find the classes.
    m_Mono->RebuildClassIDToScriptingClass();
    SetScriptingClassForClassIDFunction(&GetScriptingClassForClassID);
    InstallScriptComponentHooks();
    // Created last, so messages logged by the setup steps above do not appear in Logged().
    m_Log = new ScriptingLogCapture;
}

void InternalCallTest::TearDown()
{
    delete m_Log;
    RemoveScriptComponentHooks();
    // Going through IDs rather than pointers matters here: a test may already have destroyed its
    // object, as DeadGameObject does, and IDToPointer then gives null and the entry is skipped.
    for (int id : m_Made)
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectImmediate(object);
    SetScriptingClassForClassIDFunction(nullptr);
    for (int slot :
         {ManagerContext::kTagManager, ManagerContext::kInputManager, ManagerContext::kTimeManager})
    {
        // The slot is read to find the manager, so it can be cleared only after the delete.
        DeleteObject(GetManagerByIndex(slot));
        SetManagerByIndex(slot, nullptr);
    }
    DeleteObject(m_Mono);
    CleanupClass_InputManager();
    StopScriptComponentClasses(m_DelayedCalls);
}

GameObject& InternalCallTest::Make(const char* name, bool active, const char* transformClass)
{
    GameObject& g = CreateGameObjectWithHideFlags(name, active, 0, transformClass, nullptr);
    // Recorded at once, so the object is cleaned up even if the test stops at a failed assertion.
    m_Made.push_back(g.GetInstanceID());
    return g;
}

OrvexEngine::GameObject* InternalCallTest::DeadGameObject()
{
    GameObject& g = Make("dead");
    // The wrapper has to be made while the object is alive. Destroying the object afterwards
    // leaves the caller with a managed wrapper that has nothing behind it.
    auto* wrapper = Wrap<OrvexEngine::GameObject>(g);
    DestroyObjectImmediate(&g);
    return wrapper;
}

OrvexEngine::Transform* InternalCallTest::DeadTransform()
{
    GameObject& g = Make("dead");
    auto* wrapper = Wrap<OrvexEngine::Transform>(g.GetTransform());
    DestroyObjectImmediate(&g);
    return wrapper;
}

std::vector<std::string> InternalCallTest::Logged() const
{
    std::vector<std::string> messages;
    for (const CapturedLogEntry& entry : m_Log->Get())
        messages.push_back(entry.message);
    return messages;
}

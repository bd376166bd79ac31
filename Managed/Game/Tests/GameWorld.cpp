/*
 * Runs the game's scripts outside the player, on a runtime started once per process and an object
 * world rebuilt for each test. StartGameRuntimeOnce declares a small test assembly whose recorder
 * scripts append a line to ReceiverCalls for each message they get, so a test can compare what was
 * sent and in which order. SetUp registers the native classes, creates the tag and script managers
 * and starts collecting the log; TearDown takes these down again. The call list and the log are
 * process-wide, and SetUp empties both so that one test does not see another's lines.
 */
#include "Managed/Game/Tests/GameWorld.h"

#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptComponentBinding.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/DeclaredMetadata.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace
{
// The recorder types have no fields of their own. Their methods are the free functions below,
// which take the script object first and are bound to message names in StartGameRuntimeOnce.
struct PartTypeRecorder : OrvexEngine::MonoBehaviour
{
};
void PartTypeRecorder_SelectPartType(PartTypeRecorder*, int32_t index)
{
    ReceiverCalls().push_back("SelectPartType " + std::to_string(index));
}
void PartTypeRecorder_SkipIntro(PartTypeRecorder*)
{
    ReceiverCalls().push_back("SkipIntro");
}

/// Records the character scripts' jump messages, by name.
struct JumpRecorder : OrvexEngine::MonoBehaviour
{
};
// A handler is not told which message invoked it, so the name is a template argument and each
// message gets its own instantiation. The same constant is used when binding, which keeps the
// recorded text equal to the message name.
template <const char* Name> void RecordJump(JumpRecorder*)
{
    ReceiverCalls().push_back(Name);
}

/// Records the enemy handlers and the damage the weapons send, each as "<object> <message>".
struct HitRecorder : OrvexEngine::MonoBehaviour
{
};
// Gives "null" for a missing object or name, so a handler called with a null argument still leaves
// a readable line. The text is copied into the string before the runtime's buffer is freed.
std::string ObjectName(OrvexEngine::Object* object)
{
    char* name = object ? quarn_string_to_utf8(OrvexEngine::Object_get_name(object)) : nullptr;
    std::string text = name ? name : "null";
    quarn_free(name);
    return text;
}
template <const char* Name> void RecordHit(HitRecorder* self)
{
    ReceiverCalls().push_back(ObjectName(self) + " " + Name);
}
// The line has three parts: the receiver's name, the message and the name of the object passed, or
// "null" when none was.
void RecordShrink(HitRecorder* self, OrvexEngine::GameObject* by)
{
    ReceiverCalls().push_back(ObjectName(self) + " " + GameLiterals::kMessageShrink + " " + ObjectName(by));
}
void RecordDamage(HitRecorder* self, int32_t amount)
{
    ReceiverCalls().push_back(ObjectName(self) + " " + GameLiterals::kMessageApplyDamage + " " + std::to_string(amount));
}

// Null until StartGameRuntimeOnce has run; GameTestClass and AddScript look up the recorder
// classes in it.
QuarnImage* s_Tests = nullptr;
std::vector<GameLoggedMessage> s_Log;

// Keeps just the text and the type of a message; a null text is stored as an empty string.
void Listen(const char* message, const char*, LogType type, bool)
{
    s_Log.push_back({message ? message : "", int(type)});
}

/// Records the commands and relays a part passes on, with the pressed flag.
struct CommandRecorder : OrvexEngine::MonoBehaviour
{
};
// N is a zero-based index into names: Record<3> called with true writes "RelayCommand4 true". A
// name added here needs its own Method line in StartGameRuntimeOnce.
template <int N> void Record(CommandRecorder*, bool pressed)
{
    static const char* const names[] = {"RelayCommand1", "RelayCommand2", "RelayCommand3", "RelayCommand4", "OnRunStart"};
    ReceiverCalls().push_back(std::string(names[N]) + (pressed ? " true" : " false"));
}
// Unlike in Record, N is the command's own number: RecordCommand<8> called with false writes
// "Command8 false".
template <int N> void RecordCommand(CommandRecorder*, bool pressed)
{
    ReceiverCalls().push_back("Command" + std::to_string(N) + (pressed ? " true" : " false"));
}
// A cleared target is recorded as "SetTarget null", which tells it apart from no call at all.
void RecordTarget(CommandRecorder*, OrvexEngine::Transform* target)
{
    char* name = target ? quarn_string_to_utf8(OrvexEngine::Object_get_name(target)) : nullptr;
    ReceiverCalls().push_back(std::string("SetTarget ") + (name ? name : "null"));
    quarn_free(name);
}
void RecordRunStart(CommandRecorder*)
{
    ReceiverCalls().push_back("OnRunStart");
}
} // namespace

void StartGameRuntimeOnce()
{
    // The initializer of a function-local static runs once, so later calls return at once. The
    // lambda uses EXPECT, since ASSERT cannot be used in a function that returns a value; a
    // failure is therefore reported in the test that first starts the runtime and the start is not
    // repeated.
    static const bool s_Started = [] {
        RunInternalCallRegistrationList();
        quarn_init("Quarn Root Domain");
        RegisterGameAssembly();
        // The test assembly is registered after quarn_init and before the declaration check, so
        // its recorders are checked and loaded along with the game's classes.
        s_Tests = quarn_assembly_image(quarn_register_assembly("GameTests.dll"));
        QuarnDeclareClass<PartTypeRecorder>(s_Tests, "Tests", "PartTypeRecorder")
            .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
            .Method("SelectPartType", &PartTypeRecorder_SelectPartType)
            .Method(GameLiterals::kMessageSkipIntro, &PartTypeRecorder_SkipIntro);
        QuarnDeclareClass<CommandRecorder>(s_Tests, "Tests", "CommandRecorder")
            .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
            .Method("RelayCommand1", &Record<0>)
            .Method("RelayCommand2", &Record<1>)
            .Method("RelayCommand3", &Record<2>)
            .Method("RelayCommand4", &Record<3>)
            .Method("Command1", &RecordCommand<1>)
            .Method("Command2", &RecordCommand<2>)
            .Method("Command3", &RecordCommand<3>)
            .Method("Command4", &RecordCommand<4>)
            .Method("Command5", &RecordCommand<5>)
            .Method("Command6", &RecordCommand<6>)
            .Method("Command7", &RecordCommand<7>)
            .Method("Command8", &RecordCommand<8>)
            .Method("SetTarget", &RecordTarget)
            .Method("OnRunStart", &RecordRunStart);
        QuarnDeclareClass<JumpRecorder>(s_Tests, "Tests", "JumpRecorder")
            .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
            .Method(GameLiterals::kMessageJumpApex, &RecordJump<GameLiterals::kMessageJumpApex>)
            .Method(GameLiterals::kMessageJumpLanded, &RecordJump<GameLiterals::kMessageJumpLanded>)
            .Method(GameLiterals::kMessageJump, &RecordJump<GameLiterals::kMessageJump>)
            .Method(GameLiterals::kMessageLand, &RecordJump<GameLiterals::kMessageLand>);
        {
            namespace L = GameLiterals;
            QuarnDeclareClass<HitRecorder>(s_Tests, "Tests", "HitRecorder")
                .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
                .Method(L::kMessageDieWithCorpse, &RecordHit<L::kMessageDieWithCorpse>)
                .Method(L::kMessageDieWithEffectC, &RecordHit<L::kMessageDieWithEffectC>)
                .Method(L::kMessageDieWithEffectD, &RecordHit<L::kMessageDieWithEffectD>)
                .Method(L::kMessageDieWithEffectE, &RecordHit<L::kMessageDieWithEffectE>)
                .Method(L::kMessageWound, &RecordHit<L::kMessageWound>)
                .Method(L::kMessageTouched, &RecordHit<L::kMessageTouched>)
                .Method(L::kMessageShrink, &RecordShrink)
                .Method(L::kMessageApplyDamage, &RecordDamage);
        }
        // Placed after the last declaration: a class declared below this point would miss both the
        // check and the metadata load.
        EXPECT_EQ(quarn_check_declarations(), 0);
        EXPECT_TRUE(LoadDeclaredMetadata());
        SetScriptingAssemblyImages({GetOrvexEngineImage(), GetGameImage(), s_Tests});
        return true;
    }();
    (void)s_Started;
}

QuarnClass* GameTestClass(const char* name)
{
    return quarn_class_from_name(s_Tests, "Tests", name);
}

void ListenToGameLog()
{
    // Cleared before listening starts, so TakeGameLog returns nothing from an earlier listener's
    // time.
    s_Log.clear();
    RegisterLogListener(&Listen);
}

void StopListeningToGameLog()
{
    // Messages already collected stay in s_Log and can still be taken afterwards.
    UnregisterLogListener(&Listen);
}

namespace
{
// Handed to StartScriptComponentClasses as a callback. A native class that a test creates by name,
// or that a fixture produces, needs its registration here.
void RegisterWorldClasses()
{
    RegisterClass_TagManager();
    RegisterClass_MonoManager();
    RegisterClass_Texture2D();
    RegisterClass_Mesh();
    RegisterClass_MeshFilter();
    RegisterClass_Renderer();
    RegisterClass_MeshRenderer();
    RegisterClass_Shader();
    RegisterClass_Material();
    // The camera rig's and the timed scripts' scene: time, input, physics, the label's and
    // the music's components.
    RegisterClass_TimeManager();
    RegisterClass_InputManager();
    RegisterClass_PhysicsManager();
    RegisterClass_Rigidbody();
    RegisterClass_BoxCollider();
    RegisterClass_RectTransform();
    RegisterClass_CanvasRenderer();
    RegisterClass_AudioClip();
    RegisterClass_AudioSource();
    // The character scripts' capsules, cameras and legacy animation.
    RegisterClass_CharacterController();
    RegisterClass_Camera();
    RegisterClass_Animation();
    // The browser's thumbnails; the underwater fog's settings.
    RegisterClass_Sprite();
    RegisterClass_RenderSettings();
}
} // namespace

std::vector<std::string>& ReceiverCalls()
{
    // Returned by reference, so the recorders and the tests work on the same list; a test may also
    // clear it between two steps.
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

void GameWorldTest::SetUp()
{
    StartGameRuntimeOnce();
    // The returned object is kept because StopScriptComponentClasses needs it back in TearDown.
    m_DelayedCalls = StartScriptComponentClasses(&RegisterWorldClasses);
    m_Tags = static_cast<TagManager*>(Object::Produce(ClassID(TagManager), 0, kMemBaseObject, kCreateObjectDefault));
    m_Tags->Reset();
    SetManagerByIndex(ManagerContext::kTagManager, m_Tags);
    // Tags get consecutive numbers in list order: the first is kFirstUserTag, the third
    // kFirstUserTag + 2 and the eighth kFirstUserTag + 7.
    int tag = TagManager::kFirstUserTag;
    for (const char* name : {GameLiterals::kTagBuildRoot, GameLiterals::kTagController, GameLiterals::kTagEdit,
                             GameLiterals::kTagLanguage, GameLiterals::kTagInterface, GameLiterals::kTagCameraRig,
                             GameLiterals::kTagTutorial, GameLiterals::kTagWater})
        m_Tags->RegisterTag(tag++, name);
    m_Mono = static_cast<MonoManager*>(Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
    m_Mono->RebuildClassIDToScriptingClass();
    SetScriptingClassForClassIDFunction(&GetScriptingClassForClassID);
    InstallScriptComponentHooks();
    ReceiverCalls().clear();
    // Emptied and hooked up last, so messages logged during the setup above do not count against a
    // test that expects an empty log.
    s_Log.clear();
    RegisterLogListener(&Listen);
}

void GameWorldTest::TearDown()
{
    // Detached first, so messages logged while objects are being destroyed are not collected.
    UnregisterLogListener(&Listen);
    RemoveScriptComponentHooks();
    // Newest objects go first. Instance IDs are kept instead of pointers because a test may
    // already have destroyed an object; its ID then yields null and is skipped.
    for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        if (Object* object = Object::IDToPointer(*it))
            DestroyObjectImmediate(object);
    m_Made.clear();
    SetScriptingClassForClassIDFunction(nullptr);
    DeleteObject(m_Tags);
    SetManagerByIndex(ManagerContext::kTagManager, nullptr);
    DeleteObject(m_Mono);
    StopScriptComponentClasses(m_DelayedCalls);
}

GameObject& GameWorldTest::MakeObject(const char* name, const char* componentClass)
{
    // The class names form a list ended by a null pointer. Without a componentClass the list ends
    // right after "Transform", and the last argument is simply not reached.
    GameObject& gameObject = CreateGameObjectWithHideFlags(name, true, 0, "Transform", componentClass, nullptr);
    m_Made.push_back(gameObject.GetInstanceID());
    return gameObject;
}

MonoBehaviour& GameWorldTest::AddScript(GameObject& gameObject, const char* className, bool test)
{
    // The game's scripts are looked up with an empty namespace, the recorders in "Tests".
    QuarnClass* klass = test ? quarn_class_from_name(s_Tests, "Tests", className)
                             : FindScriptingClass(kGameAssemblyName, "", className);
    EXPECT_NE(klass, nullptr) << className;
    return AddScriptComponent(gameObject, klass);
}

void* GameWorldTest::ManagedWrapperOf(Object& object)
{
    return GetOrCreateScriptingWrapper(&object);
}

void GameWorldTest::Tag(GameObject& gameObject, const char* tag)
{
    // The tag has to be known to the TagManager, so a new game tag must first be added to the list
    // in SetUp.
    gameObject.SetTag(uint16_t(GetTagManager()->StringToTag(tag)));
}

void GameWorldTest::Frame()
{
    // Moves no time by itself; GameSceneTest::Frame advances the clock and updates the time
    // manager before calling this.
    GetBehaviourManager().Update();
    // Scripts without an Update start from a delayed call.
    GetDelayedCallManager()->Update(kRunDynamicFrameRate);
}

std::vector<GameLoggedMessage> GameWorldTest::TakeLog()
{
    return TakeGameLog();
}

std::vector<GameLoggedMessage> TakeGameLog()
{
    std::vector<GameLoggedMessage> taken;
    // Swapping with an empty vector hands over the messages and empties the log in one step, so a
    // second call straight after returns nothing.
    taken.swap(s_Log);
    return taken;
}

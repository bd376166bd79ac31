// BuildController.OpenBrowser over a save folder of 50 builds, each with a 640 x 480 JPEG
// thumbnail as the game saves them (quality 75, a picture with smooth areas and noise): the
// folder listed, 50 list items instantiated with their labels, each thumbnail read, loaded
// into a texture and made a sprite. The controller is the whole one, brought up as level0
// brings it up (language table, interface panels by name, palette, Start's routines, the
// intro skipped). The reference reads the same 50 files and decodes each with the image
// decoder straight into a texture of the same format with its mip chain, which it rebuilds
// and uploads as LoadImage does. Both label the entries and a hash of the decoded pixels.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Managed/Game/Build/BuildController.h"
#include "Managed/Game/Build/BuildListItem.h"
#include "Managed/Game/Build/BuildRecord.h"
#include "Managed/Game/Build/PartInfo.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/World/LanguageTable.h"
#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Host/HostClock.h"
#include "Platform/Host/HostSandbox.h"
#include "Platform/Host/HostView.h"
#include "Platform/Quarn/QuarnBinaryFormatter.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/ImageEncoding.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptComponentBinding.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Platform/iOS/Tests/NoMouseTouchServices.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Testing/DeclaredMetadata.h"
#include "Runtime/Testing/PhysicsWorldSetup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"
#include "bench/BenchBuildWorld.h"

namespace
{
namespace M = OrvexEngine;
namespace L = GameLiterals;
// The file names carry two digits, so they keep their order when sorted by name up to 100 builds.
constexpr int kBuilds = 50;
constexpr int kWidth = 640, kHeight = 480;
constexpr float kScreenWidth = 640, kScreenHeight = 480;

// Reports the same size as the touch view below, so that screen and touch coordinates agree.
class BenchScreen : public ScreenManager
{
public:
    int GetWidth() const override { return int(kScreenWidth); }
    int GetHeight() const override { return int(kScreenHeight); }
};

class BenchTouchServices : public NoMouseTouchServices
{
public:
    BenchTouchServices() : NoMouseTouchServices(kScreenWidth, kScreenHeight) {}
    // Hands out the address of a member, so this object must not move or go away while touch input
    // uses it.
    HostView* GetMainView() override { return &view; }
    HostView view{MakeHostRect(0, 0, kScreenWidth, kScreenHeight)};
};

void RegisterBrowserClasses()
{
    RegisterClass_TagManager();
    RegisterClass_MonoManager();
    RegisterClass_Texture2D();
    RegisterClass_Sprite();
    RegisterClass_TimeManager();
    RegisterClass_InputManager();
    RegisterClass_PhysicsManager();
    RegisterClass_Rigidbody();
    RegisterClass_BoxCollider();
    RegisterClass_RectTransform();
    RegisterClass_CanvasRenderer();
    RegisterClass_AudioClip();
    RegisterClass_AudioSource();
    RegisterClass_Camera();
}

// Nothing checks the cast: T must be the managed type that belongs to the object's class.
template <class T> T* Wrapper(Object& object)
{
    return reinterpret_cast<T*>(GetOrCreateScriptingWrapper(&object));
}
// The size of T is the distance between elements, so T has to be the array's element type, which
// for arrays of objects is a pointer.
template <class T> T& Element(QuarnArray* array, int index)
{
    return *static_cast<T*>(quarn_array_element_address(array, sizeof(T), index));
}

// Strings(28, "text ") gives "text 0" to "text 27".
QuarnArray* Strings(int count, const char* prefix)
{
    QuarnArray* array = quarn_array_new(quarn_corlib().stringClass, count);
    for (int i = 0; i < count; ++i)
        Element<QuarnString*>(array, i) = quarn_string_new((prefix + std::to_string(i)).c_str());
    return array;
}

/// A screen capture's stand-in: smooth areas with some noise, different for each build.
std::vector<uint8_t> Thumbnail(int seedOffset)
{
    ImageBuffer image(kWidth, kHeight, kTexFormatRGB24);
    // Each build starts the generator one higher, 12345 for build 0 and 12346 for build 1, so a
    // thumbnail's noise differs from the others' but is the same on every run.
    uint32_t seed = 12345u + uint32_t(seedOffset);
    for (int y = 0; y < kHeight; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        for (int x = 0; x < kWidth * 3; ++x)
        {
            // Unsigned arithmetic wraps at 32 bits, which the generator counts on. The noise below
            // is taken from bits 28 and 29, a value from 0 to 3.
            seed = seed * 1664525u + 1013904223u;
            // x counts bytes, so x / 3 is the pixel column and x % 3 the channel. In build 0,
            // column 80, row 8, channel 0 gives (80 * 1 + 8 * 3) / 8 = 13 plus the noise. Large
            // sums wrap in the cast: in build 49 the last column and row give 2739 / 8 = 342 in
            // channel 2, stored as 86 before noise.
            row[x] = uint8_t(((x / 3) * (x % 3 + 1) + y * (3 - x % 3) + seedOffset * 7) / 8 + ((seed >> 28) & 3));
        }
    }
    dynamic_array<uint8_t> out;
    EncodeImageToJPG(image, out, 75);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Samples one byte in 4099 to keep hashing cheap: 921600 bytes, a 640 x 480 image at three bytes a
// pixel, need 225 steps. 4099 is not a multiple of 3, so the samples move through the channels. A
// difference between two samples does not change the result.
uint64_t Mix(uint64_t h, const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; i += 4099)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

/// The level's editor as the build editor's tests lay it out, with its own Documents folder
/// holding the 50 builds.
struct BrowserWorld
{
    BrowserWorld()
    {
        CreateJobSystem(0);
        StartBenchGameRuntimeOnce();
        // The factory is set before CreateScreenManager, so that the manager it makes is the
        // fixed-size BenchScreen.
        SetScreenManagerFactory([]() -> ScreenManager* { return new BenchScreen(); });
        CreateScreenManager();
        StartScriptComponentClasses(&RegisterBrowserClasses);
        InitializeClass_Collider();
        InitializeClass_Rigidbody();
        GetMessageHandler().ResolveCallbacks();
        InitializePhysics();
        SetGfxDevice(&device);
        StartManagers();
        // Comes before MakeScene, so that the save folder is in place when the controller wakes
        // and starts.
        StartDocuments();
        MakeScene();
        // Awake ran as the controller was added; Start and its waits (0.1 s, 0.2 s) follow.
        for (int i = 0; i < 12; ++i)
            Frame();
        // Twelve frames of 1/30 s make 0.4 s, which is longer than the 0.3 s of waits together, so
        // the controller should have reached the intro by now.
        started = Text(controller->mode) == L::kModeIntro;
        Game::BuildController_SkipIntro(controller);
        // Written once the controller has started, which would otherwise load it.
        Write(documents / "Builds" / (std::string("autosave") + L::kBuildExtension),
              quarn_binary_formatter_encode(NewBuildRecord(1)));
        // Both modes must have been seen in turn. Otherwise BM_OpenBrowser reports an error rather
        // than timing a controller that is only partly started.
        started = started && Text(controller->mode) == L::kModeEdit;
    }

    void StartManagers()
    {
        auto* tags = static_cast<TagManager*>(Object::Produce(ClassID(TagManager), 0, kMemBaseObject, kCreateObjectDefault));
        tags->Reset();
        SetManagerByIndex(ManagerContext::kTagManager, tags);
        // The tags take consecutive numbers from here in the order of the list. Tag() finds them
        // by name, so the order itself does not matter to the scene.
        int tag = TagManager::kFirstUserTag;
        for (const char* name : {L::kTagBuildRoot, L::kTagController, L::kTagEdit, L::kTagLanguage, L::kTagInterface,
                                 L::kTagCameraRig, L::kTagTutorial, L::kTagWater})
            tags->RegisterTag(tag++, name);
        auto* mono = static_cast<MonoManager*>(Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
        LoadCoreScriptingClasses(mono->GetCoreScriptingClasses());
        mono->RebuildClassIDToScriptingClass();
        SetScriptingClassForClassIDFunction(&GetScriptingClassForClassID);
        // Installed before MakeScene adds the first script component.
        InstallScriptComponentHooks();
        auto* physics =
            static_cast<PhysicsManager*>(Object::Produce(ClassID(PhysicsManager), 0, kMemBaseObject, kCreateObjectDefault));
        physics->Reset();
        physics->AwakeAfterLoad(0);
        SetManagerByIndex(ManagerContext::kPhysicsManager, physics);
        input = static_cast<InputManager*>(Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerByIndex(ManagerContext::kInputManager, input);
        input->Reset();
        time = static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerByIndex(ManagerContext::kTimeManager, time);
        // The virtual clock is in place before ResetTime, so time starts from it and moves on only
        // when the clock is advanced, whatever the speed of the machine.
        SetTimeManagerClock(&clock);
        time->ResetTime(false);
        // 1/32 s is exact in binary and comes to 31250000 ns, so these first steps carry no
        // rounding.
        for (int i = 0; i < 2; ++i)
        {
            clock.AdvanceBy(HostSecondsToNanoseconds(1.0 / 32.0));
            time->Update();
        }
        // The services are set first, so that InitTouchInput finds this world's view and not
        // another.
        SetTouchInputServices(&touches);
        InitTouchInput();
    }

    /// The builds "build 00" .. "build 49", each a record with its thumbnail.
    void StartDocuments()
    {
        // The process number keeps two runs at the same time apart. The removal that follows
        // clears what an earlier process with the same number may have left.
        documents = std::filesystem::temp_directory_path() / ("orvex-browser-bench-" + std::to_string(getpid()));
        std::filesystem::remove_all(documents);
        const std::filesystem::path builds = documents / "Builds";
        std::filesystem::create_directories(builds);
        HostSandboxFolders folders = GetHostSandbox();
        folders.documents = documents.string().c_str();
        SetHostSandbox(folders);
        // Encoded once and written for each build, so the builds differ in name and picture but
        // not in content.
        const std::vector<uint8_t> record = quarn_binary_formatter_encode(NewBuildRecord(1));
        for (int i = 0; i < kBuilds; ++i)
        {
            char name[16];
            // Gives "build 00", "build 01" and so on; eight characters and the terminator fit the
            // 16 bytes.
            std::snprintf(name, sizeof name, "build %02d", i);
            const std::string base = name;
            Write(builds / (base + L::kBuildExtension), record);
            const std::filesystem::path thumbnail = builds / (base + L::kThumbnailExtension);
            Write(thumbnail, Thumbnail(i));
            // Kept for the reference benchmark, which reads these files directly without going
            // through the controller.
            thumbnails.push_back(thumbnail.string());
        }
    }
    static void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
    {
        // The stream is a temporary, so the file is flushed and closed by the time Write returns.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The list of component names ends at a null, so leaving out component gives an object with
    // just a Transform.
    GameObject& MakeObject(const char* name, const char* component = nullptr)
    {
        return CreateGameObjectWithHideFlags(name, true, 0, "Transform", component, nullptr);
    }
    GameObject& MakeUi(const char* name, GameObject* parent)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "RectTransform", nullptr);
        if (parent)
            go.GetTransform().SetParent(&parent->GetTransform(), false);
        return go;
    }
    // Finds the script class from T itself, for toolkit components, while AddScript below finds
    // one of the game's classes by name.
    template <class T> T* AddUi(GameObject& go) { return Wrapper<T>(AddScriptComponent(go, QuarnClassOf<T>)); }
    MonoBehaviour& AddScript(GameObject& go, const char* className)
    {
        return AddScriptComponent(go, FindScriptingClass(kGameAssemblyName, "", className));
    }
    // As with Wrapper, the cast is unchecked: T must match the class name given to AddScript.
    template <class T> static T* Script(MonoBehaviour& behaviour) { return reinterpret_cast<T*>(behaviour.GetInstance()); }
    static void Tag(GameObject& go, const char* tag) { go.SetTag(uint16_t(GetTagManager()->StringToTag(tag))); }
    // Connectors and ghosts pass trigger, solid parts do not. The box is returned so that the
    // caller can shift its centre.
    static BoxCollider& Box(GameObject& go, const Vector3f& size, bool trigger = false)
    {
        auto& box = physicsworld::AddComponent<BoxCollider>(go);
        box.SetSize(size);
        box.SetIsTrigger(trigger);
        return box;
    }
    GameObject& Child(const char* name, GameObject& parent, const Vector3f& local)
    {
        GameObject& go = MakeObject(name);
        go.GetTransform().SetParent(&parent.GetTransform(), false);
        // Set after the parent, so the position counts from the parent and not from the world's
        // origin.
        go.GetTransform().SetLocalPosition(local);
        return go;
    }
    GameObject& Prefab(const char* name, int nameIndex)
    {
        GameObject& p = MakeObject(name);
        // Templates are parked far below the scene and 100 units apart, so their colliders meet
        // neither the build nor each other. Block stands at x 0, Wheel at 100, and the two ghosts,
        // which share the counter, at 200 and 300.
        p.GetTransform().SetPosition(Vector3f(100.0f * float(templates++), -1000, 0));
        Script<Game::PartInfo>(AddScript(p, "PartInfo"))->nameIndex = nameIndex;
        return p;
    }
    // Keeps the order of the list. MakeScene passes Block first and Wheel second both for the
    // parts and for their ghosts, so an index means the same part in either array.
    QuarnArray* Objects(std::initializer_list<GameObject*> list)
    {
        QuarnArray* array = quarn_array_new(QuarnClassOf<M::GameObject>, int32_t(list.size()));
        int i = 0;
        for (GameObject* go : list)
            Element<M::GameObject*>(array, i++) = Wrapper<M::GameObject>(*go);
        return array;
    }

    // The controller is added after the language table, the tagged objects and the interface,
    // because its Awake runs at that moment and what it looks up must exist by then.
    void MakeScene()
    {
        GameObject& root = MakeObject(L::kNameRoot);
        Tag(root, L::kTagBuildRoot);
        root.GetTransform().SetPosition(Vector3f(0, 1, 0));
        Box(root, Vector3f(1, 1, 1));
        physicsworld::AddComponent<Rigidbody>(root).SetIsKinematic(true);
        // The root's box is one unit wide, so these four connectors sit at the centres of its side
        // faces; top and bottom have none.
        for (const Vector3f& at : {Vector3f(-0.5f, 0, 0), Vector3f(0.5f, 0, 0), Vector3f(0, 0, 0.5f), Vector3f(0, 0, -0.5f)})
            Box(Child(L::kNameConnector, root, at), Vector3f(0.2f, 0.2f, 0.2f), true);
        GameObject& block = Prefab("Block", 0);
        // Centred at z 0.5, the box reaches from z 0 to 1. The block's origin therefore lies on
        // one face and its connector on the opposite one.
        Box(block, Vector3f(1, 1, 1)).SetCenter(Vector3f(0, 0, 0.5f));
        Box(Child(L::kNameConnector, block, Vector3f(0, 0, 1)), Vector3f(0.2f, 0.2f, 0.2f), true);
        GameObject& wheel = Prefab("Wheel", 1);
        // The solid is 0.3 thick around the rotor's origin, so it covers z 0.15 to 0.45 in the
        // wheel. The connector at 0.3 + 0.15 = 0.45 sits on its outer face.
        GameObject& rotor = Child(L::kNameRotor, wheel, Vector3f(0, 0, 0.3f));
        Box(Child(L::kNameSolid, rotor, Vector3f(0, 0, 0)), Vector3f(1, 1, 0.3f));
        Box(Child(L::kNameConnector, rotor, Vector3f(0, 0, 0.15f)), Vector3f(0.2f, 0.2f, 0.2f), true);

        GameObject& language = MakeObject("Language");
        Tag(language, L::kTagLanguage);
        auto* table = Script<Game::LanguageTable>(AddScript(language, "LanguageTable"));
        table->defaultTexts = Strings(28, "text ");
        table->defaultPartNames = Strings(8, "part ");
        // Both languages share the same arrays, so the texts do not depend on which language is
        // chosen.
        table->russianTexts = table->defaultTexts;
        table->russianPartNames = table->defaultPartNames;
        Tag(MakeObject("Camera Rig"), L::kTagCameraRig);
        Tag(MakeObject("Player"), "Player");
        Tag(MakeObject("Tutorial Arrow"), L::kTagTutorial);

        // The interface, by its children's names.
        GameObject& ui = MakeUi("Interface", nullptr);
        Tag(ui, L::kTagInterface);
        GameObject& editor = MakeUi(L::kPanelEditor, &ui);
        Tag(editor, L::kTagEdit);
        AddScript(editor, "PressFlag");
        AddUi<M::UI::Text>(MakeUi(L::kNameCaptionA, &editor));
        AddUi<M::UI::Text>(MakeUi(L::kNameCaptionB, &editor));
        AddUi<M::UI::Image>(MakeUi(L::kNamePartIcon, &editor));
        GameObject& scroll = MakeUi(L::kNamePaletteScroll, &editor);
        AddUi<M::UI::ScrollRect>(scroll);
        MakeUi(L::kNamePaletteContent, &scroll);
        GameObject& toolbar = MakeUi(L::kPanelToolbar, &ui);
        AddUi<M::UI::Text>(MakeUi(L::kNameLookCaption, &toolbar));
        // These are looked up by name but need no graphic here, so they are bare rects.
        for (const char* name : {L::kNameLookMode, L::kPanelIntro, L::kPanelRun, L::kPanelMessage, L::kPanelSave,
                                 L::kNameTutorial1, L::kNameTutorial2, L::kNameTutorial3, L::kNameTutorial4,
                                 L::kNameTutorialHint})
            MakeUi(name, &ui);
        // The inner call makes the browser panel under the interface, and the list content then
        // goes inside that panel. The entries counted by BM_OpenBrowser are children of this
        // content.
        MakeUi(L::kNameListContent, &MakeUi(L::kPanelBrowser, &ui));

        // Without a parent, the button stays outside the interface and serves purely as a
        // template, as does the list item further down.
        GameObject& button = MakeUi("Palette Button", nullptr);
        AddUi<M::UI::Image>(MakeUi(L::kNamePaletteIcon, &button));
        AddUi<M::UI::Text>(MakeUi(L::kNamePaletteLabel, &button));
        AddScript(button, "TaggedValueSender");

        GameObject& camera = MakeObject("Editor Camera", "Camera");
        Tag(camera, L::kTagController);
        camera.GetTransform().SetPosition(Vector3f(0, 1, -6));
        // Awake runs inside this call, before the prefab fields below are filled. They have to be
        // set before the first Frame(), in which Start runs.
        controller = Script<Game::BuildController>(AddScript(camera, "BuildController"));
        // The handle is never released, which keeps the controller alive for the rest of the
        // process. The world itself holds no more than a plain pointer to it.
        quarn_gc_handle_new(controller, false);
        controller->partPrefabs = Objects({&block, &wheel});
        controller->paletteButtonPrefab = Wrapper<M::GameObject>(button);
        GameObject& item = MakeUi("List Item", nullptr);
        AddUi<M::UI::Text>(MakeUi(L::kNameListLabel, &item));
        AddUi<M::UI::Image>(MakeUi(L::kNameListThumbnail, &item));
        AddScript(item, "BuildListItem");
        controller->listItemPrefab = Wrapper<M::GameObject>(item);
        std::vector<GameObject*> ghosts;
        for (const char* name : {"Block Ghost", "Wheel Ghost"})
        {
            GameObject& ghost = MakeObject(name);
            ghost.GetTransform().SetPosition(Vector3f(100.0f * float(templates++), -1000, 0));
            // Rays cast with the default layers pass through the ghosts.
            ghost.SetLayer(L::kIgnoreRaycastLayer);
            // A little smaller than the block's box, reaching from z 0.01 to 0.99 instead of 0 to
            // 1, so a ghost placed flush against a part does not overlap it merely by touching.
            Box(ghost, Vector3f(0.98f, 0.98f, 0.98f), true).SetCenter(Vector3f(0, 0, 0.5f));
            physicsworld::AddComponent<Rigidbody>(ghost).SetIsKinematic(true);
            AddScript(ghost, "GhostOverlapCheck");
            ghosts.push_back(&ghost);
        }
        controller->ghostPrefabs = Objects({ghosts[0], ghosts[1]});
    }

    /// One player frame: time, input, the script passes, the end of the frame (where the
    /// destroyed entries go).
    void Frame()
    {
        // The clock moves before time->Update(), which measures the step from it. Input is
        // processed before the scripts so that they see this frame's state, and is reset once they
        // are done.
        clock.AdvanceBy(HostSecondsToNanoseconds(1.0 / 30.0));
        ProcessTouchFrame();
        time->Update();
        input->ProcessInput(1.0f / 30.0f);
        GetBehaviourManager().Update();
        // Calls tied to the frame run after the scripts' Update, and those waiting for the end of
        // the frame follow in a pass of their own.
        GetDelayedCallManager()->Update(kRunDynamicFrameRate);
        GetDelayedCallManager()->Update(kEndOfFrame);
        input->ResetInputFrame();
    }

    // A null string gives a readable marker, so a mode that was never set can still be compared.
    // The UTF-8 buffer is copied and then given back with quarn_free.
    static std::string Text(QuarnString* s)
    {
        if (!s)
            return "<null>";
        char* text = quarn_string_to_utf8(s);
        std::string out = text;
        quarn_free(text);
        return out;
    }

    // The engine keeps the addresses of the device, the clock and the touch services, so the world
    // must outlive their use. TheWorld never deletes it.
    GfxDeviceNull device;
    HostVirtualClock clock;
    BenchTouchServices touches;
    InputManager* input = nullptr;
    TimeManager* time = nullptr;
    std::filesystem::path documents;
    std::vector<std::string> thumbnails;
    Game::BuildController* controller = nullptr;
    // Counts the parked templates, ghosts included, to give each its own x position.
    int templates = 0;
    bool started = false;
};

/// The engine's objects outlive main; the save folder goes with the program.
struct FolderRemoval
{
    std::filesystem::path path;
    ~FolderRemoval()
    {
        // The overload with an error code does not throw for file errors; an exception leaving
        // this destructor at exit would end the program abnormally.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

BrowserWorld& TheWorld()
{
    // Built on the first call and shared by both benchmarks. They call this before their loops, so
    // the set-up is not timed. The removal object is made second, since it copies the folder's
    // path from the finished world.
    static BrowserWorld* s_World = new BrowserWorld();
    static FolderRemoval s_Removal{s_World->documents};
    return *s_World;
}

void Label(benchmark::State& state, int entries, uint64_t hash)
{
    // The remainder keeps the label short. Matching labels on the two benchmarks indicate the same
    // number of pictures and the same sampled pixels.
    state.SetLabel("entries " + std::to_string(entries) + ", pixels " + std::to_string(hash % 1000003));
}

/// The thumbnails of one opening: their pixels hashed for the label, then freed.
struct TextureRound
{
    std::vector<Texture2D*> textures;
    std::vector<Object*> sprites;
    void Free()
    {
        // Sprites go before the textures they show. Clearing the lists afterwards lets the round
        // be used again, and freeing an empty round does nothing.
        for (Object* sprite : sprites)
            DestroyObjectImmediate(sprite);
        for (Texture2D* t : textures)
            DestroyObjectImmediate(t);
        sprites.clear();
        textures.clear();
    }
    uint64_t Hash() const
    {
        uint64_t h = 14695981039346656037ull;
        for (Texture2D* t : textures)
        {
            ImageView view;
            // Reads the image as one block starting at row 0, row bytes times height long. A
            // texture that gives no view leaves the hash as it was.
            if (t->GetWriteImageReference(view, 0, 0))
                h = Mix(h, view.GetRowPtr(0), size_t(view.GetRowBytes()) * size_t(view.GetHeight()));
        }
        return h;
    }
};

void BM_OpenBrowser(benchmark::State& state)
{
    BrowserWorld& world = TheWorld();
    if (!world.started)
    {
        state.SkipWithError("the controller did not reach edit mode");
        return;
    }
    // round collects the pictures of the current opening, while previous holds those of the
    // opening before, which must stay alive until the entries showing them are gone.
    TextureRound round, previous;
    int entries = 0;
    for (auto _ : state)
    {
        // The one timed call; everything down to ResumeTiming is upkeep between openings.
        Game::BuildController_OpenBrowser(world.controller);
        state.PauseTiming();
        // The entries start, the last opening's entries go; then the browser closes as a user
        // leaves it, and the last opening's pictures are freed.
        world.Frame();
        Game::BuildController_CloseBrowser(world.controller);
        // Read after Frame(), when the last opening's destroyed entries have left the list.
        // Earlier, a second opening could count both sets, 100 instead of 50.
        M::Transform* list = world.controller->listContent;
        entries = M::Transform_get_childCount(list);
        // By now the entries that showed these pictures are gone. On the first pass the round is
        // empty.
        previous.Free();
        for (int i = 0; i < entries; ++i)
        {
            M::Transform* thumbnail =
                M::Transform_Find(M::Transform_GetChild(list, i), quarn_string_new(L::kNameListThumbnail));
            M::Sprite* sprite = M::UI::Image_get_sprite(M::Component_GetComponent<M::UI::Image>(thumbnail));
            // Such an entry still counts in the label but adds nothing to the hash.
            if (!sprite)
                continue;
            // The native objects are stored instead of the script wrappers, because Free and Hash
            // work on the engine's side.
            round.sprites.push_back(GetCachedPtrFromScriptingObject(reinterpret_cast<ScriptingObjectPtr>(sprite)));
            round.textures.push_back(
                static_cast<Texture2D*>(GetCachedPtrFromScriptingObject(reinterpret_cast<ScriptingObjectPtr>(M::Sprite_get_texture(sprite)))));
        }
        // The new pictures become the ones to free next time, and round takes over the lists just
        // emptied.
        std::swap(round, previous);
        state.ResumeTiming();
    }
    // After the last swap, previous holds the pictures of the final opening, which have not been
    // freed yet.
    Label(state, entries, previous.Hash());
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        std::fseek(f, 0, SEEK_END);
        bytes.resize(size_t(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        // Shrinks the buffer to what was really read, so a short read leaves no zero bytes at the
        // end. A file that does not open gives an empty vector.
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    return bytes;
}

// Needs the thumbnail files but not the controller, so it does not look at started.
void BM_OpenBrowser_Reference(benchmark::State& state)
{
    BrowserWorld& world = TheWorld();
    TextureRound round;
    int entries = 0;
    uint64_t hash = 0;
    for (auto _ : state)
    {
        for (const std::string& path : world.thumbnails)
        {
            const std::vector<uint8_t> bytes = ReadAll(path);
            auto* texture =
                static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
            JpegDecoder decoder;
            ImageView view;
            // The order matters: opening the data makes the width and height known, these size the
            // texture, and its memory is then the target of the decoding, with no copy in between.
            // The first step to fail ends the benchmark with an error.
            if (!decoder.OpenMemory(bytes.data(), bytes.size()) ||
                !texture->InitTexture(decoder.GetWidth(), decoder.GetHeight(), kTexFormatRGB24,
                                      Texture2D::kMipMapFlag | Texture2D::kUninitializedFlag, 1, -1) ||
                !texture->GetWriteImageReference(view, 0, 0) || !decoder.DecodeInto(view, 1))
            {
                state.SkipWithError("decode failed");
                return;
            }
            // Has to follow the decoding, since the mip chain is rebuilt from the pixels just
            // written.
            texture->UpdateImageData();
            round.textures.push_back(texture);
        }
        state.PauseTiming();
        entries = int(round.textures.size());
        // Hashed before Free destroys the textures. Both happen while timing is paused, as in
        // BM_OpenBrowser, so neither benchmark pays for them.
        hash = round.Hash();
        round.Free();
        state.ResumeTiming();
    }
    Label(state, entries, hash);
}
} // namespace

// target: <= 1.3x
BENCHMARK(BM_OpenBrowser)->Unit(benchmark::kMillisecond);
// reference: the same 50 thumbnails read and decoded with the image decoder straight into mipmapped textures, rebuilt and uploaded
BENCHMARK(BM_OpenBrowser_Reference)->Unit(benchmark::kMillisecond);

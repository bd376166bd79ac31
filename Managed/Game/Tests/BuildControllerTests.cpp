// The build editor over real touches, keys, time and Bullet, in a scene laid out as level0:
// the editor camera with its BuildController, the build root with its four connectors, the
// interface's panels by name, the language table, and block and wheel prefabs with their
// ghosts. Saves go to a sandbox of the test's own; records are written and read with the
// class library's binary formatter.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Managed/Game/Build/BuildController.h"
#include "Managed/Game/Build/BuildListItem.h"
#include "Managed/Game/Build/BuildRecord.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Tests/GameScene.h"
#include "Managed/Game/World/LanguageTable.h"
#include "Managed/Game/World/PressFlag.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Host/HostSandbox.h"
#include "Platform/Quarn/QuarnBinaryFormatter.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyNames.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Testing/PhysicsWorldSetup.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Managed/Game/Build/PartInfo.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"

namespace
{
namespace M = OrvexEngine;
namespace L = GameLiterals;
using Game::BuildController;

std::string Text(QuarnString* s)
{
    if (!s)
        return "<null>";
    char* text = quarn_string_to_utf8(s);
    std::string out = text;
    quarn_free(text);
    return out;
}

QuarnArray* Strings(int count, const char* prefix)
{
    QuarnArray* array = quarn_array_new(quarn_corlib().stringClass, count);
    for (int i = 0; i < count; ++i)
        *static_cast<QuarnString**>(quarn_array_element_address(array, sizeof(QuarnString*), i)) =
            quarn_string_new((prefix + std::to_string(i)).c_str());
    return array;
}

template <class T> T& Element(QuarnArray* array, int index)
{
    return *static_cast<T*>(quarn_array_element_address(array, sizeof(T), index));
}

/// The application's Documents folder moved to a fresh folder of the test's own.
class ScratchDocuments
{
public:
    ScratchDocuments() : m_Saved(GetHostSandbox())
    {
        m_Path = std::filesystem::temp_directory_path() / ("orvex-build-editor-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_Path);
        HostSandboxFolders folders = m_Saved;
        folders.documents = m_Path.string().c_str();
        SetHostSandbox(folders);
    }
    ~ScratchDocuments()
    {
        SetHostSandbox(m_Saved);
        std::filesystem::remove_all(m_Path);
    }
    std::string Builds() const { return (m_Path / "Builds").string(); }

private:
    HostSandboxFolders m_Saved;
    std::filesystem::path m_Path;
};

/// The fixture's screen, which the camera's rays and the thumbnails measure.
class SceneScreen : public ScreenManager
{
public:
    int GetWidth() const override { return int(GameSceneTest::kScreenWidth); }
    int GetHeight() const override { return int(GameSceneTest::kScreenHeight); }
};

class BuildControllerTest : public GameSceneTest
{
protected:
    void SetUp() override
    {
        // The physics steps run the kit's tasks on the job queue.
        CreateJobSystem(1);
        SetScreenManagerFactory([]() -> ScreenManager* { return new SceneScreen(); });
        CreateScreenManager();
        GameSceneTest::SetUp();
        InitializeClass_MonoBehaviour();
        InitializeClass_Collider();
        InitializeClass_Rigidbody();
        GetMessageHandler().ResolveCallbacks();
        m_Input->Reset();
        MakeScene();
        // Awake ran as the controller was added; Start and its waits (0.1 s, 0.2 s) follow.
        Frames(12);
        ASSERT_EQ(Text(m_Editor->mode), L::kModeIntro);
        // The ghost templates' own first verdict has arrived by now.
        m_Editor->placementAllowed = false;
        TakeLog();
    }
    void TearDown() override
    {
        for (auto it = m_Ui.rbegin(); it != m_Ui.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectImmediate(o);
        GameSceneTest::TearDown();
        ReleaseScreenManager();
        SetScreenManagerFactory(nullptr);
        DestroyJobSystem();
    }

    GameObject& MakeUi(const char* name, GameObject* parent)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "RectTransform", nullptr);
        if (parent)
            go.GetTransform().SetParent(&parent->GetTransform(), false);
        m_Ui.push_back(go.GetInstanceID());
        return go;
    }
    template <class T> T* AddUi(GameObject& go)
    {
        return Wrapper<T>(AddScriptComponent(go, QuarnClassOf<T>));
    }
    static BoxCollider& Box(GameObject& go, const Vector3f& size, bool trigger = false)
    {
        auto& box = physicsworld::AddComponent<BoxCollider>(go);
        box.SetSize(size);
        box.SetIsTrigger(trigger);
        return box;
    }
    GameObject& Child(const char* name, GameObject& parent, const Vector3f& local, float yaw = 0)
    {
        GameObject& go = MakeObject(name);
        go.GetTransform().SetParent(&parent.GetTransform(), false);
        go.GetTransform().SetLocalPosition(local);
        go.GetTransform().SetLocalRotation(EulerToQuaternion(Vector3f(0, yaw, 0) * kDegrees));
        return go;
    }
    GameObject& Connector(GameObject& parent, const Vector3f& local, float yaw = 0)
    {
        GameObject& c = Child(L::kNameConnector, parent, local, yaw);
        Box(c, Vector3f(0.2f, 0.2f, 0.2f), true);
        return c;
    }
    /// A template far below the scene and apart from the others: the scene's objects stand
    /// in for the prefab assets of the level, so their scripts run and their colliders exist.
    GameObject& Template(const char* name)
    {
        GameObject& p = MakeObject(name);
        p.GetTransform().SetPosition(Vector3f(100.0f * float(m_Templates++), -1000, 0));
        return p;
    }
    GameObject& Prefab(const char* name, int nameIndex)
    {
        GameObject& p = Template(name);
        Script<Game::PartInfo>(AddScript(p, "PartInfo"))->nameIndex = nameIndex;
        return p;
    }

    void MakeScene()
    {
        GameObject& root = MakeObject(L::kNameRoot);
        Tag(root, L::kTagBuildRoot);
        root.GetTransform().SetPosition(Vector3f(0, 1, 0));
        Box(root, Vector3f(1, 1, 1));
        physicsworld::AddComponent<Rigidbody>(root).SetIsKinematic(true);
        m_Root = &root;
        Connector(root, Vector3f(-0.5f, 0, 0), -90);
        Connector(root, Vector3f(0.5f, 0, 0), 90);
        Connector(root, Vector3f(0, 0, 0.5f));
        m_Back = &Connector(root, Vector3f(0, 0, -0.5f), 180);

        // Parts stand out of their pivot along their z. The block: a unit box with a connector
        // on its far side; the wheel: a rotor whose solid is a 1 x 1 x 0.3 box 0.3 out, with a
        // connector at the rotor's end.
        GameObject& block = Prefab("Block", 0);
        Box(block, Vector3f(1, 1, 1)).SetCenter(Vector3f(0, 0, 0.5f));
        Connector(block, Vector3f(0, 0, 1));
        GameObject& wheel = Prefab("Wheel", 1);
        GameObject& rotor = Child(L::kNameRotor, wheel, Vector3f(0, 0, 0.3f));
        Box(Child(L::kNameSolid, rotor, Vector3f(0, 0, 0)), Vector3f(1, 1, 0.3f));
        Connector(rotor, Vector3f(0, 0, 0.15f));
        m_Parts = {&block, &wheel};
        GameObject& language = MakeObject("Language");
        Tag(language, L::kTagLanguage);
        auto* table = Script<Game::LanguageTable>(AddScript(language, "LanguageTable"));
        table->defaultTexts = Strings(28, "text ");
        table->defaultPartNames = Strings(8, "part ");
        table->russianTexts = table->defaultTexts;
        table->russianPartNames = table->defaultPartNames;
        m_Rig = &MakeObject("Camera Rig");
        Tag(*m_Rig, L::kTagCameraRig);
        Tag(MakeObject("Player"), "Player");
        Tag(MakeObject("Tutorial Arrow"), L::kTagTutorial);

        // The interface, by its children's names.
        GameObject& ui = MakeUi("Interface", nullptr);
        Tag(ui, L::kTagInterface);
        GameObject& editor = MakeUi(L::kPanelEditor, &ui);
        Tag(editor, L::kTagEdit);
        m_Flag = Script<Game::PressFlag>(AddScript(editor, "PressFlag"));
        m_CaptionA = AddUi<M::UI::Text>(MakeUi(L::kNameCaptionA, &editor));
        m_CaptionB = AddUi<M::UI::Text>(MakeUi(L::kNameCaptionB, &editor));
        AddUi<M::UI::Image>(MakeUi(L::kNamePartIcon, &editor));
        GameObject& scroll = MakeUi(L::kNamePaletteScroll, &editor);
        AddUi<M::UI::ScrollRect>(scroll);
        MakeUi(L::kNamePaletteContent, &scroll);
        GameObject& toolbar = MakeUi(L::kPanelToolbar, &ui);
        AddUi<M::UI::Text>(MakeUi(L::kNameLookCaption, &toolbar));
        for (const char* name : {L::kNameLookMode, L::kPanelIntro, L::kPanelRun, L::kPanelMessage, L::kPanelSave,
                                 L::kNameTutorial1, L::kNameTutorial2, L::kNameTutorial3, L::kNameTutorial4,
                                 L::kNameTutorialHint})
            MakeUi(name, &ui);
        MakeUi(L::kNameListContent, &MakeUi(L::kPanelBrowser, &ui));

        GameObject& button = MakeUi("Palette Button", nullptr);
        AddUi<M::UI::Image>(MakeUi(L::kNamePaletteIcon, &button));
        AddUi<M::UI::Text>(MakeUi(L::kNamePaletteLabel, &button));
        AddScript(button, "TaggedValueSender");

        GameObject& camera = MakeObject("Editor Camera", "Camera");
        Tag(camera, L::kTagController);
        camera.GetTransform().SetPosition(Vector3f(0, 1, -6));
        m_CameraComponent = static_cast<Camera*>(camera.FindComponentOfExactClass(ClassID(Camera)));
        // The inspector's fields, set before the controller starts.
        m_Editor = Script<BuildController>(AddScript(camera, "BuildController"));
        m_Editor->partPrefabs = Objects({&block, &wheel});
        m_Editor->paletteButtonPrefab = Wrapper<M::GameObject>(button);
        GameObject& item = MakeUi("List Item", nullptr);
        AddUi<M::UI::Text>(MakeUi(L::kNameListLabel, &item));
        AddUi<M::UI::Image>(MakeUi(L::kNameListThumbnail, &item));
        AddScript(item, "BuildListItem");
        m_Editor->listItemPrefab = Wrapper<M::GameObject>(item);
        m_Button = &button;
        // The ghosts find the controller as they wake.
        for (const char* name : {"Block Ghost", "Wheel Ghost"})
        {
            GameObject& ghost = Template(name);
            ghost.SetLayer(L::kIgnoreRaycastLayer);
            Box(ghost, Vector3f(0.98f, 0.98f, 0.98f), true).SetCenter(Vector3f(0, 0, 0.5f));
            physicsworld::AddComponent<Rigidbody>(ghost).SetIsKinematic(true);
            AddScript(ghost, "GhostOverlapCheck");
            m_Ghosts.push_back(&ghost);
        }

        m_Editor->ghostPrefabs = Objects({m_Ghosts[0], m_Ghosts[1]});
    }
    QuarnArray* Objects(std::initializer_list<GameObject*> list)
    {
        QuarnArray* array = quarn_array_new(QuarnClassOf<M::GameObject>, int32_t(list.size()));
        int i = 0;
        for (GameObject* go : list)
            Element<M::GameObject*>(array, i++) = Wrapper<M::GameObject>(*go);
        return array;
    }

    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Tick();
    }
    /// One frame: a physics step (trigger stays), the player's frame, then its end, where
    /// routines waiting for the end of the frame go on.
    void Tick()
    {
        GetPhysicsManager().FixedUpdate();
        Frame(1.0 / 30.0);
        GetDelayedCallManager()->Update(kEndOfFrame);
    }
    Vector2f ScreenAt(const Vector3f& world) const
    {
        const Vector3f p = m_CameraComponent->WorldToScreenPoint(world);
        return Vector2f(p.x, p.y);
    }
    Vector2f ScreenOf(GameObject& go) const { return ScreenAt(go.GetTransform().GetPosition()); }
    /// A tap: down and up one frame apart at the screen point (window points run downward).
    void Tap(const Vector2f& at)
    {
        Touch(0, kHostTouchBegan, at.x, kScreenHeight - at.y);
        Tick();
        Touch(0, kHostTouchEnded, at.x, kScreenHeight - at.y);
        Tick();
    }
    /// Waits out the ghost's settle delay and gives its verdict time to arrive.
    void Settle() { Frames(6); }
    /// The children of the transform with their names, in order.
    static std::vector<std::string> ChildNames(M::Transform* t)
    {
        std::vector<std::string> names;
        for (int i = 0; i < M::Transform_get_childCount(t); ++i)
            names.push_back(Text(M::Object_get_name(M::Transform_GetChild(t, i))));
        return names;
    }
    M::Transform* RootTransform() { return Wrapper<M::Transform>(m_Root->GetTransform()); }
    void Key(const char* name, bool down) { m_Input->SetKeyState(StringToKeyCode(name), down); }
    static void Show(M::Component* c, bool shown) { M::GameObject_SetActive(M::Component_get_gameObject(c), shown); }

    static constexpr float kDegrees = 3.14159265f / 180.0f;
    ScratchDocuments m_Documents;
    BuildController* m_Editor = nullptr;
    Camera* m_CameraComponent = nullptr;
    GameObject* m_Root = nullptr;
    GameObject* m_Back = nullptr;
    std::vector<GameObject*> m_Parts, m_Ghosts;
    std::vector<int> m_Ui;
    int m_Templates = 0;
    Game::PressFlag* m_Flag = nullptr;
    M::UI::Text* m_CaptionA = nullptr;
    M::UI::Text* m_CaptionB = nullptr;
    GameObject* m_Button = nullptr;
    GameObject* m_Rig = nullptr;
};
} // namespace

namespace
{
/// The record file of the name, decoded.
BuildRecord* ReadRecord(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return CastToBuildRecord(quarn_binary_formatter_decode(bytes.data(), bytes.size()));
}

void WriteRecord(const std::string& path, BuildRecord* record)
{
    const std::vector<uint8_t> bytes = quarn_binary_formatter_encode(record);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

int Errors(const std::vector<GameLoggedMessage>& log)
{
    int n = 0;
    for (const GameLoggedMessage& entry : log)
        n += entry.type != int(kLogTypeLog) && entry.type != int(kLogTypeWarning);
    return n;
}

// Start shows the intro with the palette filled from the prefabs (label from the part name
// index, index sent to each button); skipping the intro selects the first part; an index
// outside the palette raises the index error and keeps the selection.
TEST_F(BuildControllerTest, StartFillsThePaletteAndSkipIntroSelectsTheFirstPart)
{
    EXPECT_EQ(m_Editor->captionIndex1, 3);
    EXPECT_EQ(m_Editor->captionIndex7, 27);
    EXPECT_EQ(Text(m_Editor->caption1), "text 3");
    EXPECT_EQ(Text(m_Editor->caption7), "text 27");
    ASSERT_NE(m_Editor->paletteContent, nullptr);
    ASSERT_EQ(M::Transform_get_childCount(m_Editor->paletteContent), 2);
    M::Transform* second = M::Transform_GetChild(m_Editor->paletteContent, 1);
    EXPECT_EQ(Text(M::UI::Text_get_text(M::Component_GetComponent<M::UI::Text>(
                  M::Transform_Find(second, quarn_string_new(L::kNamePaletteLabel))))),
              "part 1");
    EXPECT_TRUE(std::filesystem::is_directory(m_Documents.Builds()));

    Game::BuildController_SkipIntro(m_Editor);
    EXPECT_EQ(Text(m_Editor->mode), L::kModeEdit);
    EXPECT_EQ(m_Editor->selectedPartPrefab, Wrapper<M::GameObject>(*m_Parts[0]));
    bool raised = false;
    try
    {
        Game::BuildController_SelectPartType(m_Editor, 2);
    }
    catch (const QuarnExceptionWrapper&)
    {
        raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(m_Editor->selectedPartPrefab, Wrapper<M::GameObject>(*m_Parts[0]));
    EXPECT_EQ(m_Editor->selectedGhostPrefab, Wrapper<M::GameObject>(*m_Ghosts[0]));
}

// Two taps on a connector move one ghost; the ghost's verdict arrives after the settle; a
// turned ghost gives the part its turned rotation, under the connector's owner; every move
// needs a fresh verdict.
TEST_F(BuildControllerTest, TapsMoveOneGhostAndConfirmUsesTheTurnedRotation)
{
    Game::BuildController_SkipIntro(m_Editor);
    Tap(ScreenOf(*m_Back));
    M::GameObject* ghost = m_Editor->ghost;
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(m_Editor->selectedConnector, Wrapper<M::GameObject>(*m_Back));
    Tap(ScreenOf(*m_Back));
    EXPECT_EQ(m_Editor->ghost, ghost) << "moved, not duplicated";
    Game::BuildController_ConfirmAction(m_Editor);
    EXPECT_EQ(m_Editor->ghost, ghost) << "no verdict yet";

    Settle();
    ASSERT_TRUE(m_Editor->placementAllowed);
    Game::BuildController_RotateGhost90(m_Editor);
    const M::Quaternion turned = M::Transform_get_rotation(M::GameObject_get_transform(ghost));
    Game::BuildController_ConfirmAction(m_Editor);
    EXPECT_FALSE(m_Editor->placementAllowed);
    EXPECT_EQ(m_Editor->ghost, nullptr);
    Tick();
    const std::vector<std::string> children = ChildNames(RootTransform());
    ASSERT_EQ(children.size(), 5u);
    EXPECT_EQ(children[4], "Block");
    M::Transform* part = M::Transform_GetChild(RootTransform(), 4);
    const M::Quaternion q = M::Transform_get_rotation(part);
    EXPECT_GT(std::fabs(M::Quaternion_Dot(q, turned)), 0.99999f);
    const M::Vector3 at = M::Transform_get_position(part);
    EXPECT_NEAR(at.z, -0.5f, 1e-5f);
}

// A two-finger gesture never picks, however its fingers lift; a touch that dragged more
// than 0.8 in a frame picks nothing where it ends; a held press flag suppresses the pick.
TEST_F(BuildControllerTest, TwoFingersDragsAndThePressFlagNeverPick)
{
    Game::BuildController_SkipIntro(m_Editor);
    const Vector2f c = ScreenOf(*m_Back);
    const float y = kScreenHeight - c.y;
    // Both fingers land in one frame over the connector and lift one after the other.
    Touch(0, kHostTouchBegan, c.x, y);
    Touch(1, kHostTouchBegan, c.x + 50, y);
    Tick();
    Touch(1, kHostTouchEnded, c.x + 50, y);
    Tick();
    Touch(0, kHostTouchEnded, c.x, y);
    Tick();
    EXPECT_EQ(m_Editor->ghost, nullptr) << "two fingers";

    Touch(0, kHostTouchBegan, c.x - 200, y); // over nothing
    Tick();
    Touch(0, kHostTouchMoved, c.x, y);
    Tick();
    Touch(0, kHostTouchEnded, c.x, y);
    Tick();
    EXPECT_EQ(m_Editor->ghost, nullptr) << "a drag";

    m_Flag->pressed = true;
    Tap(c);
    EXPECT_EQ(m_Editor->ghost, nullptr) << "the press flag";
    m_Flag->pressed = false;
    Tap(c);
    EXPECT_NE(m_Editor->ghost, nullptr);
}

// In delete mode a tap on the rotor's solid selects the motor part and paints it red; the
// root and its own connectors select nothing; confirming deletes the selection.
TEST_F(BuildControllerTest, DeleteModeSelectsTheMotorPartOfARotorAndNeverTheRoot)
{
    // The wheel on the root's left side, its rotor's face turned to the camera.
    GameObject& wheel = *m_Parts[1];
    wheel.GetTransform().SetParent(&m_Root->GetTransform());
    wheel.GetTransform().SetPosition(Vector3f(-0.5f, 1, 0));
    wheel.GetTransform().SetRotation(EulerToQuaternion(Vector3f(0, -90, 0) * kDegrees));
    Game::BuildController_SkipIntro(m_Editor);
    Game::BuildController_ToggleDeleteMode(m_Editor);
    EXPECT_EQ(Text(m_Editor->mode), L::kModeDelete);
    EXPECT_EQ(Text(M::UI::Text_get_text(m_CaptionB)), "text 24");

    Tap(ScreenAt(Vector3f(0.3f, 1.3f, -0.5f)));
    EXPECT_EQ(m_Editor->ghost, nullptr) << "the root";
    Tap(ScreenOf(*m_Back));
    EXPECT_EQ(m_Editor->ghost, nullptr) << "the root's connector";
    Tap(ScreenAt(Vector3f(-0.8f, 1, -0.5f)));
    EXPECT_EQ(m_Editor->ghost, Wrapper<M::GameObject>(wheel));
    Game::BuildController_ConfirmAction(m_Editor);
    Tick();
    EXPECT_EQ(ChildNames(RootTransform()).size(), 4u);
    Game::BuildController_ToggleDeleteMode(m_Editor);
    EXPECT_EQ(Text(m_Editor->mode), L::kModeEdit);
}

// Space starts a run from edit mode: the autosave holds the build, the root's body is
// dynamic and OnRunStart reached the build; command keys act only in run mode, and a key
// that went down before the run sends false when it comes up.
TEST_F(BuildControllerTest, SpaceStartsARunAndCommandKeysActOnlyInRunMode)
{
    AddScript(*m_Root, "CommandRecorder", true);
    Game::BuildController_SkipIntro(m_Editor);
    Key("up", true);
    Tick();
    EXPECT_TRUE(ReceiverCalls().empty()) << "not in run mode";
    Key("space", true);
    Tick();
    Key("space", false);
    EXPECT_EQ(Text(m_Editor->mode), L::kModeRun);
    auto* body = static_cast<Rigidbody*>(m_Root->FindComponentOfExactClass(ClassID(Rigidbody)));
    EXPECT_FALSE(body->GetIsKinematic());
    BuildRecord* autosave = ReadRecord(m_Documents.Builds() + "/autosave.build");
    EXPECT_EQ(autosave->count, 5);
    Key("up", false);
    Key("x", true);
    Tick();
    Key("x", false);
    Tick();
    const std::vector<std::string> expected = {"OnRunStart", "Command3 false", "Command2 true", "Command2 false"};
    EXPECT_EQ(ReceiverCalls(), expected);
    Game::BuildController_OnCommand(m_Editor, 8, true);
    EXPECT_EQ(ReceiverCalls().back(), "Command8 true");
}

// An empty build saves the root and its connectors and loads nothing; saving again replaces
// the record; a wheel with a block on its rotor loads with the rotor entry skipped and the
// block under the rotor again, in its pose.
TEST_F(BuildControllerTest, SavesAndLoadsTheBuildTree)
{
    Game::BuildController_SkipIntro(m_Editor);
    m_Editor->fileName = quarn_string_new("Boat");
    Game::BuildController_SaveBuild(m_Editor);
    const std::string path = m_Documents.Builds() + "/Boat.build";
    BuildRecord* empty = ReadRecord(path);
    ASSERT_EQ(empty->count, 5);
    EXPECT_EQ(Text(Element<QuarnString*>(empty->names, 0)), "Root");
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(Element<QuarnString*>(empty->names, i), nullptr) << i;

    GameObject& wheel = *m_Parts[1];
    wheel.GetTransform().SetParent(&m_Root->GetTransform());
    wheel.GetTransform().SetPosition(Vector3f(0, 1, -0.5f));
    GameObject& block = *m_Parts[0];
    Transform& rotor = *wheel.GetTransform().FindDescendantByPath(L::kNameRotor, false);
    block.GetTransform().SetParent(&rotor);
    block.GetTransform().SetPosition(Vector3f(0, 1, -0.95f));
    Game::BuildController_SaveBuild(m_Editor);
    BuildRecord* full = ReadRecord(path);
    // Root, 4 connectors, Wheel, Rotor, Solid, Connector, Block, Connector.
    ASSERT_EQ(full->count, 11);
    EXPECT_EQ(Text(Element<QuarnString*>(full->names, 9)), "Block");
    EXPECT_EQ(Element<int32_t>(full->parentIndex, 9), 6);
    EXPECT_EQ(Element<int32_t>(full->parentIndex, 6), 5);

    // The prefabs themselves leave the build before it loads.
    wheel.GetTransform().SetParent(nullptr);
    block.GetTransform().SetParent(nullptr);
    M::MonoBehaviour_StartCoroutine(m_Editor, Game::BuildController_LoadBuild(m_Editor, quarn_string_new("Boat")));
    Frames(4);
    EXPECT_EQ(Text(m_Editor->mode), L::kModeEdit);
    std::vector<std::string> children = ChildNames(RootTransform());
    ASSERT_EQ(children.size(), 5u);
    EXPECT_EQ(children[4], "Wheel");
    M::Transform* loadedRotor = M::Transform_Find(M::Transform_GetChild(RootTransform(), 4), quarn_string_new(L::kNameRotor));
    ASSERT_NE(loadedRotor, nullptr);
    const std::vector<std::string> onRotor = ChildNames(loadedRotor);
    ASSERT_EQ(onRotor.size(), 3u);
    EXPECT_EQ(onRotor[2], "Block");
    const M::Vector3 at = M::Transform_get_position(M::Transform_GetChild(loadedRotor, 2));
    EXPECT_NEAR(at.z, -0.95f, 1e-5f);

    M::MonoBehaviour_StartCoroutine(m_Editor, Game::BuildController_LoadBuild(m_Editor, quarn_string_new("Nothing")));
    Frames(2);
    EXPECT_EQ(ChildNames(RootTransform()).size(), 4u) << "a missing record leaves the build cleared";
    EXPECT_EQ(Errors(TakeLog()), 0);
}

// Names typed with folder parts keep their last component; ".", ".." and "" give the default.
TEST_F(BuildControllerTest, SaveNamesStayInsideTheSaveFolder)
{
    const struct
    {
        const char* typed;
        const char* saved;
    } cases[] = {{"../x", "x"}, {"a/b", "b"}, {".", "My build"}, {"", "My build"}, {"..", "My build"},
                 {"a/..", "My build"}, {"Boat 1", "Boat 1"}};
    for (const auto& c : cases)
        EXPECT_EQ(Text(Game::BuildController_SaveName(quarn_string_new(c.typed))), c.saved) << c.typed;
    EXPECT_EQ(Text(Game::BuildController_SaveName(nullptr)), "My build");
}

// A record write that fails half-way keeps the previous record readable and logs one error.
TEST_F(BuildControllerTest, AFailedWriteKeepsThePreviousRecord)
{
    Game::BuildController_SkipIntro(m_Editor);
    m_Editor->fileName = quarn_string_new("Boat");
    Game::BuildController_SaveBuild(m_Editor);
    std::filesystem::create_directory(m_Documents.Builds() + "/Boat.build.tmp");
    m_Parts[0]->GetTransform().SetParent(&m_Root->GetTransform());
    TakeLog();
    Game::BuildController_SaveBuild(m_Editor);
    EXPECT_EQ(Errors(TakeLog()), 1);
    EXPECT_EQ(ReadRecord(m_Documents.Builds() + "/Boat.build")->count, 5) << "the old record";
    EXPECT_EQ(Text(m_Editor->mode), L::kModeEdit);
}

// Records whose columns differ from the count or whose parent index is outside the list, a
// file holding another object and a cut-off file stop the load: the build stays cleared, the
// message shows, the mode is edit, one error.
TEST_F(BuildControllerTest, DamagedRecordsStopTheLoadCleanly)
{
    Game::BuildController_SkipIntro(m_Editor);
    std::filesystem::create_directories(m_Documents.Builds());
    auto record = [](int count, int parent) {
        BuildRecord* r = NewBuildRecord(count);
        Element<QuarnString*>(r->names, 0) = quarn_string_new("Root");
        Element<QuarnString*>(r->names, count - 1) = quarn_string_new("Block");
        Element<int32_t>(r->parentIndex, count - 1) = parent;
        return r;
    };
    BuildRecord* shortZ = record(3, 0);
    shortZ->posZ = quarn_array_new(quarn_corlib().singleClass, 2);
    const struct
    {
        const char* name;
        BuildRecord* record;
    } cases[] = {{"short", shortZ}, {"parent7", record(3, 7)}, {"parentMinus1", record(3, -1)},
                 {"notARecord", nullptr}, {"truncated", nullptr}};
    for (const auto& c : cases)
    {
        const std::string path = m_Documents.Builds() + "/" + c.name + ".build";
        if (c.record)
            WriteRecord(path, c.record);
        else if (std::string(c.name) == "notARecord")
        {
            // A string array is an object the formatter reads, but no BuildRecord.
            const std::vector<uint8_t> bytes = quarn_binary_formatter_encode(Strings(2, "x"));
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        else
        {
            const std::vector<uint8_t> bytes = quarn_binary_formatter_encode(record(3, 0));
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size() / 2));
        }
        Show(m_Editor->messagePanel, false);
        M::MonoBehaviour_StartCoroutine(m_Editor, Game::BuildController_LoadBuild(m_Editor, quarn_string_new(c.name)));
        Frames(3);
        EXPECT_EQ(ChildNames(RootTransform()).size(), 4u) << c.name;
        EXPECT_TRUE(M::GameObject_get_activeSelf(M::Component_get_gameObject(m_Editor->messagePanel))) << c.name;
        EXPECT_EQ(Text(m_Editor->mode), L::kModeEdit) << c.name;
        EXPECT_EQ(Errors(TakeLog()), 1) << c.name;
    }
}

// A ghost moved into a box is refused and painted red after the settle; moved clear it is
// allowed again.
TEST_F(BuildControllerTest, GhostOverlapCheckRefusesAGhostInsideSomething)
{
    Game::BuildController_SkipIntro(m_Editor);
    MakeBox("Wall", Vector3f(0.8f, 1, -1)); // beside the pick ray, across the ghost
    Tap(ScreenOf(*m_Back));
    Settle();
    EXPECT_FALSE(m_Editor->placementAllowed) << "inside the wall";
    Game::BuildController_ConfirmAction(m_Editor);
    EXPECT_NE(m_Editor->ghost, nullptr) << "a refused ghost stays";
    M::Transform_set_position(M::GameObject_get_transform(m_Editor->ghost), M::Vector3{0, 3, -5});
    Settle();
    EXPECT_TRUE(m_Editor->placementAllowed);
}
} // namespace

namespace
{
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Saving under a name replaces both files; a save whose record cannot be written after its
// picture was taken keeps the previous pair and leaves no temporary file; an empty build
// loads nothing.
TEST_F(BuildControllerTest, SavingReplacesThePairOrKeepsTheOldOne)
{
    // The screen is read back from the null device, inside its frame.
    GfxDeviceNull device;
    SetGfxDevice(&device);
    device.BeginFrame();
    struct Restore
    {
        GfxDeviceNull& device;
        ~Restore()
        {
            device.EndFrame();
            SetGfxDevice(nullptr);
        }
    } restore{device};
    Game::BuildController_SkipIntro(m_Editor);
    const std::string builds = m_Documents.Builds();
    std::filesystem::create_directories(builds);
    std::ofstream(builds + "/Boat.jpg") << "old picture";
    WriteRecord(builds + "/Boat.build", NewBuildRecord(1));
    m_Editor->fileName = quarn_string_new("Boat");
    M::MonoBehaviour_StartCoroutine(m_Editor, Game::BuildController_CaptureThumbnailAndSave(m_Editor));
    Frames(2);
    EXPECT_EQ(ReadRecord(builds + "/Boat.build")->count, 5);
    const std::string picture = FileBytes(builds + "/Boat.jpg");
    ASSERT_GT(picture.size(), 2u);
    EXPECT_EQ(picture.substr(0, 2), "\xff\xd8") << "a JPEG replaced the old picture";

    std::filesystem::create_directory(builds + "/Boat.build.tmp");
    m_Parts[0]->GetTransform().SetParent(&m_Root->GetTransform());
    TakeLog();
    M::MonoBehaviour_StartCoroutine(m_Editor, Game::BuildController_CaptureThumbnailAndSave(m_Editor));
    Frames(2);
    EXPECT_EQ(Errors(TakeLog()), 1);
    EXPECT_EQ(ReadRecord(builds + "/Boat.build")->count, 5);
    EXPECT_EQ(FileBytes(builds + "/Boat.jpg"), picture) << "the picture of the kept record";
    EXPECT_FALSE(std::filesystem::exists(builds + "/Boat.jpg.tmp"));
    std::filesystem::remove(builds + "/Boat.build.tmp");

    m_Parts[0]->GetTransform().SetParent(nullptr);
    M::MonoBehaviour_StartCoroutine(m_Editor, Game::BuildController_LoadBuild(m_Editor, quarn_string_new("Boat")));
    Frames(2);
    EXPECT_EQ(ChildNames(RootTransform()).size(), 4u) << "the empty build loads nothing";
    EXPECT_EQ(Text(m_Editor->mode), L::kModeEdit);
}
} // namespace

namespace
{
// Look mode swaps the panels and the caption; a tap on the build sends the camera rig the hit
// piece, a connector's owner in its place; a tap beside the build sends nothing.
TEST_F(BuildControllerTest, LookModeSendsTheCameraRigTheTappedPiece)
{
    AddScript(*m_Rig, "CommandRecorder", true);
    Game::BuildController_SkipIntro(m_Editor);
    Game::BuildController_ToggleLookMode(m_Editor);
    EXPECT_EQ(Text(m_Editor->mode), L::kModeLook);
    EXPECT_EQ(Text(M::UI::Text_get_text(m_Editor->lookCaption)), "text 27");
    EXPECT_FALSE(M::GameObject_get_activeSelf(M::Component_get_gameObject(m_Editor->editorPanel)));
    EXPECT_TRUE(M::GameObject_get_activeSelf(m_Editor->lookModeObject));
    Tap(ScreenOf(*m_Back));
    Tap(ScreenAt(Vector3f(0.3f, 1.3f, -0.5f)));
    Tap(ScreenAt(Vector3f(3, 1, -0.5f)));
    const std::vector<std::string> expected = {"SetTarget Root", "SetTarget Root"};
    EXPECT_EQ(ReceiverCalls(), expected);
    Game::BuildController_ToggleLookMode(m_Editor);
    EXPECT_EQ(Text(m_Editor->mode), L::kModeEdit);
    EXPECT_EQ(Text(M::UI::Text_get_text(m_Editor->lookCaption)), "text 26");
    EXPECT_TRUE(M::GameObject_get_activeSelf(M::Component_get_gameObject(m_Editor->editorPanel)));
}
} // namespace

namespace
{
/// A JPEG of the size, encoded by the engine.
std::string Jpeg(int width, int height)
{
    M::Texture2D* texture = M::Texture2D_ctor(width, height);
    QuarnArray* bytes = M::Texture2D_EncodeToJPG(texture);
    return std::string(static_cast<const char*>(quarn_array_element_address(bytes, 1, 0)), quarn_array_length(bytes));
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

/// The JPEG with the frame header's dimensions replaced.
std::string DeclaringSize(std::string jpeg, int width, int height)
{
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (uint8_t(jpeg[i]) == 0xFF && uint8_t(jpeg[i + 1]) == 0xC0)
        {
            jpeg[i + 5] = char(height >> 8), jpeg[i + 6] = char(height);
            jpeg[i + 7] = char(width >> 8), jpeg[i + 8] = char(width);
            return jpeg;
        }
    ADD_FAILURE() << "no baseline frame header";
    return jpeg;
}

/// The engine allocators' peaks, summed: a decode that allocated its declared image would
/// raise it by the image's bytes.
size_t PeakHeap()
{
    MemoryManager& memory = GetMemoryManager();
    size_t peak = memory.GetFallbackAllocator() ? memory.GetFallbackAllocator()->GetPeakUsedBytes() : 0;
    for (int i = 0; i < memory.GetRegisteredAllocatorCount(); ++i)
        peak += memory.GetRegisteredAllocator(i)->GetPeakUsedBytes();
    return peak;
}

class BuildBrowserTest : public BuildControllerTest
{
protected:
    void SetUp() override
    {
        BuildControllerTest::SetUp();
        SetGfxDevice(&m_Device);
        Game::BuildController_SkipIntro(m_Editor);
        std::filesystem::create_directories(Builds());
    }
    void TearDown() override
    {
        BuildControllerTest::TearDown();
        SetGfxDevice(nullptr);
    }
    std::string Builds() const { return m_Documents.Builds(); }
    void Record(const std::string& name) { WriteRecord(Builds() + "/" + name + ".build", NewBuildRecord(1)); }
    /// Opens the browser and lets the entries start.
    void Open()
    {
        Game::BuildController_OpenBrowser(m_Editor);
        Tick();
    }
    std::vector<Game::BuildListItem*> Entries()
    {
        std::vector<Game::BuildListItem*> entries;
        for (int i = 0; i < M::Transform_get_childCount(m_Editor->listContent); ++i)
            entries.push_back(M::Component_GetComponent<Game::BuildListItem>(M::Transform_GetChild(m_Editor->listContent, i)));
        return entries;
    }
    static std::string Label(Game::BuildListItem* entry)
    {
        M::Transform* t = M::Transform_Find(M::Component_get_transform(entry), quarn_string_new(L::kNameListLabel));
        return Text(M::UI::Text_get_text(M::Component_GetComponent<M::UI::Text>(t)));
    }
    static M::UI::Image* ThumbnailImage(Game::BuildListItem* entry)
    {
        M::Transform* t = M::Transform_Find(M::Component_get_transform(entry), quarn_string_new(L::kNameListThumbnail));
        return M::Component_GetComponent<M::UI::Image>(t);
    }
    static M::Sprite* Thumbnail(Game::BuildListItem* entry) { return M::UI::Image_get_sprite(ThumbnailImage(entry)); }
    static bool Active(M::Component* c) { return M::GameObject_get_activeSelf(M::Component_get_gameObject(c)); }

    GfxDeviceNull m_Device;
};

// Records list by name with their labels and thumbnails, the autosave never; a record without
// a thumbnail is listed without an image; opening again lists afresh.
TEST_F(BuildBrowserTest, ListsTheRecordsInNameOrderWithTheirThumbnails)
{
    for (const char* name : {"b", "a", "c", "autosave"})
        Record(name);
    WriteFile(Builds() + "/a.jpg", Jpeg(640, 480));
    WriteFile(Builds() + "/notes.txt", "x");
    Open();
    EXPECT_EQ(Text(m_Editor->mode), L::kModeBrowse);
    EXPECT_TRUE(Active(m_Editor->browserPanel));
    EXPECT_FALSE(Active(m_Editor->editorPanel));
    EXPECT_FALSE(M::GameObject_get_activeSelf(m_Editor->toolbar));
    std::vector<Game::BuildListItem*> entries = Entries();
    ASSERT_EQ(entries.size(), 3u);
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Label(entries[i]), names[i]);
        EXPECT_EQ(Text(entries[i]->buildName), names[i]);
    }
    M::Sprite* sprite = Thumbnail(entries[0]);
    ASSERT_NE(sprite, nullptr);
    const M::Rect rect = M::Sprite_get_rect(sprite);
    EXPECT_EQ(rect.m_Width, 640);
    EXPECT_EQ(rect.m_Height, 480);
    EXPECT_EQ(M::Sprite_get_pixelsPerUnit(sprite), 100);
    EXPECT_EQ(Thumbnail(entries[1]), nullptr);
    EXPECT_FALSE(M::Behaviour_get_enabled(ThumbnailImage(entries[1]))) << "no blank image";
    EXPECT_TRUE(M::Behaviour_get_enabled(ThumbnailImage(entries[0])));

    Game::BuildController_CloseBrowser(m_Editor);
    EXPECT_EQ(Text(m_Editor->mode), L::kModeEdit);
    EXPECT_TRUE(Active(m_Editor->editorPanel));
    EXPECT_FALSE(Active(m_Editor->browserPanel));
    EXPECT_TRUE(M::GameObject_get_activeSelf(m_Editor->toolbar));
    Open();
    EXPECT_EQ(Entries().size(), 3u) << "the old entries went";
    EXPECT_EQ(Errors(TakeLog()), 0);
}

// Only the autosave (or nothing) shows the message; a lone record without a thumbnail is
// listed; closing the message returns to edit with the toolbar.
TEST_F(BuildBrowserTest, TheMessageShowsWhenNothingIsListed)
{
    Record("autosave");
    WriteFile(Builds() + "/autosave.jpg", Jpeg(8, 8));
    Open();
    EXPECT_EQ(Text(m_Editor->mode), L::kModeMessage);
    EXPECT_TRUE(Active(m_Editor->messagePanel));
    EXPECT_FALSE(Active(m_Editor->browserPanel));
    EXPECT_TRUE(Active(m_Editor->editorPanel));
    EXPECT_TRUE(Entries().empty());
    Game::BuildController_CloseMessage(m_Editor);
    EXPECT_EQ(Text(m_Editor->mode), L::kModeEdit);
    EXPECT_FALSE(Active(m_Editor->messagePanel));
    EXPECT_TRUE(M::GameObject_get_activeSelf(m_Editor->toolbar));

    std::filesystem::remove_all(Builds());
    std::filesystem::create_directories(Builds());
    Record("a");
    Open();
    EXPECT_EQ(Text(m_Editor->mode), L::kModeBrowse);
    EXPECT_EQ(Entries().size(), 1u);
}

// The entry's buttons: delete removes both files and the entry, the others stay; load goes
// through the controller's message as a routine and rebuilds the saved tree.
TEST_F(BuildBrowserTest, EntriesDeleteAndLoadThroughTheController)
{
    m_Editor->fileName = quarn_string_new("Boat");
    m_Parts[0]->GetTransform().SetParent(&m_Root->GetTransform());
    Game::BuildController_SaveBuild(m_Editor);
    m_Parts[0]->GetTransform().SetParent(nullptr);
    WriteFile(Builds() + "/Boat.jpg", Jpeg(16, 16));
    Record("Raft");
    WriteFile(Builds() + "/Raft.jpg", Jpeg(16, 16));
    Open();
    std::vector<Game::BuildListItem*> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    Game::BuildListItem_RequestDelete(entries[1]);
    Tick();
    EXPECT_FALSE(std::filesystem::exists(Builds() + "/Raft.build"));
    EXPECT_FALSE(std::filesystem::exists(Builds() + "/Raft.jpg"));
    EXPECT_TRUE(std::filesystem::exists(Builds() + "/Boat.jpg"));
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Label(Entries()[0]), "Boat");

    Game::BuildListItem_RequestLoad(Entries()[0]);
    Frames(4);
    EXPECT_EQ(Text(m_Editor->mode), L::kModeEdit);
    EXPECT_FALSE(Active(m_Editor->browserPanel));
    EXPECT_TRUE(Active(m_Editor->editorPanel));
    const std::vector<std::string> children = ChildNames(RootTransform());
    ASSERT_EQ(children.size(), 5u);
    EXPECT_EQ(children[4], "Block");
    EXPECT_EQ(Entries().size(), 1u) << "the entries stay until the browser opens again";
    bool named = false;
    for (const Logged& line : TakeLog())
        named |= line.message == "Boat";
    EXPECT_TRUE(named) << "SetBuildName logs the name";
}

// A thumbnail that is cut off, empty or declares more than the decoder takes leaves the image
// empty without allocating the declared image; a record that is no record fails on load only.
TEST_F(BuildBrowserTest, BadThumbnailsLeaveTheImageEmpty)
{
    const std::string good = Jpeg(64, 48);
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {{"cut", good.substr(0, good.size() / 2)},
                 {"empty", ""},
                 {"huge", DeclaringSize(good, 20000, 20000)},
                 {"text", "not a picture"}};
    for (const auto& c : cases)
    {
        Record(c.name);
        WriteFile(Builds() + "/" + c.name + ".jpg", c.bytes);
    }
    WriteFile(Builds() + "/junk.build", "not a record");
    const size_t peak = PeakHeap();
    Open();
    EXPECT_LT(PeakHeap() - peak, size_t(64) << 20) << "20000 x 20000 would take 1.6 GB";
    std::vector<Game::BuildListItem*> entries = Entries();
    ASSERT_EQ(entries.size(), 5u);
    for (Game::BuildListItem* entry : entries)
        EXPECT_EQ(Thumbnail(entry), nullptr) << Label(entry);
    TakeLog();

    Game::BuildListItem_RequestLoad(entries[3]); // junk
    Frames(2);
    EXPECT_EQ(Errors(TakeLog()), 1);
    EXPECT_EQ(Text(m_Editor->mode), L::kModeEdit);
    Game::BuildListItem_RequestDelete(entries[2]); // huge
    Tick();
    EXPECT_FALSE(std::filesystem::exists(Builds() + "/huge.jpg"));
}
} // namespace

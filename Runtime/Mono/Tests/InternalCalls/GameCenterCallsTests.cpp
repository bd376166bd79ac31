// OrvexEngine.SocialPlatforms.GameCenter: authentication and the local user, the callback
// queue, friends and users, over the host's game services. GameCenterPlatform's static
// methods record their calls here: each notes its arguments, whether it ran on the main
// thread and whether it ran inside a completion on the services' worker.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"
#include "Platform/Host/HostGameKit.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostURL.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/VersionNumber.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageEncoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenter.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenterBindings.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenterPlayers.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/PlayerState.h"

namespace GC = OrvexEngine::SocialPlatforms::GameCenter;

namespace
{
// ---- the recording statics ----
struct RecordedCall
{
    std::string text;
    bool mainThread;
    bool onWorker;
};
std::mutex g_CallMutex;
std::vector<RecordedCall> g_Calls;
/// Runs inside every recorded call, after it is noted.
std::function<void(const std::string&)> g_DuringCall;
HostGameKit* g_Kit = nullptr;

std::string TextureSize(QuarnObject* wrapper)
{
    auto* texture = dynamic_cast<Texture2D*>(GetCachedPtrFromScriptingObject(wrapper));
    return texture ? std::to_string(texture->GetDataWidth()) + "x" + std::to_string(texture->GetDataHeight())
                   : "no texture";
}

std::string Text(QuarnString* s)
{
    return s ? ScriptingStringToUTF8(s) : "null";
}

QuarnObject* Note(const QuarnMethod* m, const std::string& arguments)
{
    const std::string text = quarn_method_name(m) + ("(" + arguments + ")");
    {
        std::lock_guard<std::mutex> lock(g_CallMutex);
        g_Calls.push_back({text, CurrentThreadIsMainThread(), g_Kit && g_Kit->IsWorkerThread()});
    }
    if (g_DuringCall)
        g_DuringCall(text);
    return nullptr;
}
QuarnObject* RecordNone(QuarnMethodPointer, const QuarnMethod* m, void*, void**)
{
    return Note(m, "");
}
QuarnObject* RecordInt(QuarnMethodPointer, const QuarnMethod* m, void*, void** args)
{
    return Note(m, std::to_string(*static_cast<int32_t*>(args[0])));
}
QuarnObject* RecordProfileInt(QuarnMethodPointer, const QuarnMethod* m, void*, void** args)
{
    const auto* data = static_cast<const GC::GcUserProfileData*>(args[0]);
    return Note(m, Text(data->userName) + ", " + Text(data->userID) + ", " + std::to_string(data->isFriend) + ", " +
                       TextureSize(data->image) + ", " + std::to_string(*static_cast<int32_t*>(args[1])));
}
QuarnObject* RecordTextureInt(QuarnMethodPointer, const QuarnMethod* m, void*, void** args)
{
    return Note(m, TextureSize(static_cast<QuarnObject*>(args[0])) + ", " +
                       std::to_string(*static_cast<int32_t*>(args[1])));
}
void NoBody(int32_t) {}

/// The Part's names and argument lists, in place of the engine API's bodies.
void InstallRecordingStatics()
{
    static const bool s_Installed = [] {
        QuarnClass* klass = QuarnClassOf<GC::GameCenterPlatform>;
        const struct
        {
            const char* name;
            QuarnInvoker invoker;
            int parameters;
        } rows[] = {
            {"AuthenticateCallbackWrapper", &RecordInt, 1},  {"FriendsCallbackWrapper", &RecordInt, 1},
            {"ClearFriends", &RecordInt, 1},                 {"ClearUsers", &RecordInt, 1},
            {"SetFriends", &RecordProfileInt, 2},            {"SetUser", &RecordProfileInt, 2},
            {"SetFriendImage", &RecordTextureInt, 2},        {"SetUserImage", &RecordTextureInt, 2},
            {"TriggerFriendsCallbackWrapper", &RecordInt, 1}, {"TriggerUsersCallbackWrapper", &RecordNone, 0},
            {"Probe", &RecordInt, 1},                        {"ProbeNone", &RecordNone, 0},
        };
        for (const auto& row : rows)
        {
            if (!quarn_class_method_from_name(klass, row.name, -1))
                QuarnClassBuilder(klass).StaticMethod(row.name, &NoBody);
            auto* method = const_cast<QuarnMethod*>(quarn_class_method_from_name(klass, row.name, -1));
            method->invoker = row.invoker;
            method->params.resize(size_t(row.parameters), QuarnTypeRefOf<int32_t>());
        }
        return true;
    }();
    (void)s_Installed;
}

std::vector<std::string> TakeCalls()
{
    std::lock_guard<std::mutex> lock(g_CallMutex);
    std::vector<std::string> texts;
    for (const RecordedCall& c : g_Calls)
        texts.push_back(c.text);
    g_Calls.clear();
    return texts;
}

HostGameKitImageRef PNGPhoto(int width, int height, double pointWidth, double pointHeight)
{
    ImageBuffer pixels(width, height, kTexFormatRGBA32);
    dynamic_array<uint8_t> png;
    EXPECT_TRUE(EncodeImageToPNG(pixels, png));
    auto image = std::make_shared<HostGameKitImage>();
    image->png.assign(png.begin(), png.end());
    image->size = {pointWidth, pointHeight};
    return image;
}
HostGameKitErrorRef Failure()
{
    return std::make_shared<HostGameKitError>(HostGameKitError{1, "no photo"});
}

HostViewController g_Root;
std::vector<std::string> g_Focus;

class GameCenterCallsTest : public InternalCallTest
{
protected:
    void SetUp() override
    {
        InternalCallTest::SetUp();
        InstallRecordingStatics();
        TakeCalls();
        g_Focus.clear();
        m_Kit = std::make_unique<HostGameKit>();
        g_Kit = m_Kit.get();
        HostGameKit::Install(m_Kit.get());
        OrvexShellFunctions shell;
        shell.getRootViewController = [] { return static_cast<void*>(&g_Root); };
        OrvexRegisterShellFunctions(shell);
        g_Root.PresentViewController(nullptr, false, nullptr);
    }
    void TearDown() override
    {
        g_DuringCall = nullptr;
        Pump();
        while (GetQueuedGameCenterCallbackCount())
            DrainGameCenterCallback();
        HostGameKit::Install(nullptr);
        m_Kit.reset();
        g_Kit = nullptr;
        OrvexRegisterShellFunctions(OrvexShellFunctions());
        if (m_Focus)
        {
            SetManagerByIndex(ManagerContext::kBuildSettings, nullptr);
            GetPlayerServices().getContentVersionCode = nullptr;
            ResetApplicationFocusGate();
        }
        InternalCallTest::TearDown();
    }

    /// What the main run loop's turns run: the completions handed to it.
    static void Pump()
    {
        while (GetHostMainRunLoop().RunOneTurn(0) > 0)
        {
        }
    }
    /// One frame of the player as far as GameCenter goes: the run loop, then the drain.
    static void Frame()
    {
        Pump();
        DrainGameCenterCallback();
    }
    void Release(const std::string& name)
    {
        ASSERT_TRUE(m_Kit->Release(name)) << name << " is not pending";
    }
    /// An object that notes each OnApplicationFocus in g_Focus, on content that receives it.
    void ListenForFocus()
    {
        m_Focus = true;
        SetManagerByIndex(ManagerContext::kBuildSettings, m_Tags);
        GetPlayerServices().getContentVersionCode = [] { return ParseVersionNumber("5.3.2f1"); };
        ResetApplicationFocusGate();
        RegisterMessageHandler(
            ClassID(Transform), kOnApplicationFocus,
            [](Object*, int, MessageData& data) {
                g_Focus.push_back(std::string("OnApplicationFocus(") + (data.GetData<bool>() ? "1" : "0") + ")");
            },
            100001);
        GetMessageHandler().ResolveCallbacks();
        Make("listener");
    }
    void SignIn(const char* alias = "me", const char* id = "G:1")
    {
        m_Kit->localPlayer->alias = alias;
        m_Kit->localPlayer->playerID = id;
        m_Kit->localPlayer->authenticated = true;
    }
    std::shared_ptr<HostGKPlayer> Player(const char* alias, const char* id, HostGameKitImageRef photo = nullptr)
    {
        std::shared_ptr<HostGKPlayer> p = m_Kit->MakePlayer(alias, id);
        p->photo = photo ? photo : PNGPhoto(4, 2, 4, 2);
        return p;
    }

    std::unique_ptr<HostGameKit> m_Kit;
    bool m_Focus = false;
};

// ---- without the services ----

// A process of its own: the services are looked up once per process, and this one must be
// the first lookup.
TEST_F(GameCenterCallsTest, WithoutTheServicesTheCallsAnswerAtOnceAndNothingLoadsLater)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HostGameKit::Install(nullptr);
            std::string seen;
            GameCenterPlatform_CUSTOM_Internal_Authenticate();
            for (const std::string& c : TakeCalls())
                seen += c + " ";
            // A kit that appears later is never looked up.
            HostGameKit::Install(m_Kit.get());
            GameCenterPlatform_CUSTOM_Internal_Authenticate();
            for (const std::string& c : TakeCalls())
                seen += c + " ";
            seen += std::to_string(GameCenterPlatform_CUSTOM_Internal_Authenticated()) +
                    std::to_string(GameCenterPlatform_CUSTOM_Internal_Underage()) + " [" +
                    ScriptingStringToUTF8(GameCenterPlatform_CUSTOM_Internal_UserName()) + "][" +
                    ScriptingStringToUTF8(GameCenterPlatform_CUSTOM_Internal_UserID()) + "] ";
            QuarnObject* first = GameCenterPlatform_CUSTOM_Internal_UserImage();
            QuarnObject* second = GameCenterPlatform_CUSTOM_Internal_UserImage();
            seen += TextureSize(first) + (first != second ? " replaced" : " kept");
            GameCenterPlatform_CUSTOM_Internal_LoadFriends();
            seen += " " + std::to_string(m_Kit->GetPending().size()) + " pending";
            std::fprintf(stderr, "{%s}\n", seen.c_str());
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\{AuthenticateCallbackWrapper\\(0\\) AuthenticateCallbackWrapper\\(0\\) 00 \\[\\]\\[\\] 76x76 replaced "
        "0 pending\\}");
}

// Without the local player's class the services count as missing for the state's calls,
// while the others still message the classes they find.
TEST_F(GameCenterCallsTest, WithoutTheLocalPlayerClassOnlyTheOtherClassesAnswer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            m_Kit->classes.erase("GKLocalPlayer");
            m_Kit->localPlayer->authenticated = true;
            std::string seen;
            GameCenterPlatform_CUSTOM_Internal_Authenticate();
            GameCenterPlatform_CUSTOM_Internal_LoadFriends();
            GameCenterPlatform_CUSTOM_Internal_LoadUsers(
                quarn_marshal_string_array_from_native(std::vector<const char*>{"G:a"}.data(), 1));
            for (const std::string& c : TakeCalls())
                seen += c + " ";
            for (const std::string& p : m_Kit->GetPending())
                seen += "[" + p + "]";
            std::fprintf(stderr, "{%s}\n", seen.c_str());
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\{AuthenticateCallbackWrapper\\(0\\) FriendsCallbackWrapper\\(0\\) \\[players G:a\\]\\}");
}

// ---- authentication ----

TEST_F(GameCenterCallsTest, SignedInAlreadyAnswersOneAtOnceAndInstallsNoHandler)
{
    SignIn();
    GameCenterPlatform_CUSTOM_Internal_Authenticate();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"AuthenticateCallbackWrapper(1)"});
    m_Kit->QueueAuthentication(&m_Kit->signInView);
    Release("authenticate");
    Frame();
    EXPECT_EQ(g_Root.GetPresentedViewController(), nullptr) << "no handler heard the call";
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{});
    EXPECT_TRUE(GameCenterPlatform_CUSTOM_Internal_Authenticated());
    EXPECT_EQ(ScriptingStringToUTF8(GameCenterPlatform_CUSTOM_Internal_UserName()), "me");
    EXPECT_EQ(ScriptingStringToUTF8(GameCenterPlatform_CUSTOM_Internal_UserID()), "G:1");
}

// The sign-in view takes the focus away while it shows; the result reaches managed code on
// the main thread in a frame after the photo, never inside the services' callback.
TEST_F(GameCenterCallsTest, SignInShowsTheViewThenReportsAfterThePhotoInALaterFrame)
{
    const struct
    {
        const char* name;
        bool oldSystem;
        bool photoFails;
        bool signsIn;
        std::vector<std::string> focus;
        const char* result;
        const char* image;
    } cases[] = {
        {"with a view", false, false, true, {"OnApplicationFocus(0)", "OnApplicationFocus(1)"},
         "AuthenticateCallbackWrapper(1)", "8x4"},
        {"failed photo", false, true, true, {"OnApplicationFocus(0)", "OnApplicationFocus(1)"},
         "AuthenticateCallbackWrapper(1)", "76x76"},
        {"old system", true, false, true, {}, "AuthenticateCallbackWrapper(1)", "8x4"},
        {"refused", false, false, false, {"OnApplicationFocus(0)", "OnApplicationFocus(1)"},
         "AuthenticateCallbackWrapper(0)", nullptr},
    };
    ListenForFocus();
    m_Kit->localPlayer->playerID = "G:1";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Kit->localPlayer->authenticated = false;
        m_Kit->localPlayer->hasAuthenticateHandler = !c.oldSystem;
        m_Kit->localPlayer->photo = PNGPhoto(8, 4, 4.9, 2.5);
        m_Kit->localPlayer->photoError = c.photoFails ? Failure() : nullptr;
        if (c.photoFails)
            m_Kit->localPlayer->photo = nullptr;
        g_Root.PresentViewController(nullptr, false, nullptr);
        g_Focus.clear();

        GameCenterPlatform_CUSTOM_Internal_Authenticate();
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{});
        if (!c.oldSystem)
        {
            m_Kit->QueueAuthentication(&m_Kit->signInView);
            Release("authenticate");
            EXPECT_EQ(g_Root.GetPresentedViewController(), nullptr) << "not on the services' thread";
            Pump();
            EXPECT_EQ(g_Root.GetPresentedViewController(), &m_Kit->signInView);
            EXPECT_EQ(g_Focus, std::vector<std::string>(c.focus.begin(), c.focus.begin() + 1));
        }
        m_Kit->localPlayer->authenticated = c.signsIn;
        m_Kit->QueueAuthentication(nullptr, c.signsIn ? nullptr : Failure());
        Release("authenticate");
        Pump();
        EXPECT_EQ(g_Focus, c.focus);
        if (c.signsIn)
        {
            EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 0u) << "not before the photo";
            Release("photo G:1");
            Pump();
        }
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{}) << "queued, not called";
        Frame();
        {
            std::lock_guard<std::mutex> lock(g_CallMutex);
            ASSERT_EQ(g_Calls.size(), 1u);
            EXPECT_EQ(g_Calls[0].text, c.result);
            EXPECT_TRUE(g_Calls[0].mainThread);
            EXPECT_FALSE(g_Calls[0].onWorker);
        }
        TakeCalls();
        if (c.image)
        {
            QuarnObject* image = GameCenterPlatform_CUSTOM_Internal_UserImage();
            EXPECT_EQ(TextureSize(image), c.image);
            EXPECT_EQ(GameCenterPlatform_CUSTOM_Internal_UserImage(), image) << "the same photo texture again";
        }
        EXPECT_EQ(m_Kit->GetPending(), std::vector<std::string>{});
    }
}

TEST_F(GameCenterCallsTest, BeforeSignInTheUserImageIsANewPlaceholderEachTime)
{
    QuarnObject* first = GameCenterPlatform_CUSTOM_Internal_UserImage();
    QuarnObject* second = GameCenterPlatform_CUSTOM_Internal_UserImage();
    EXPECT_EQ(TextureSize(first), "76x76");
    EXPECT_NE(first, second);
    auto* texture = static_cast<Texture2D*>(GetCachedPtrFromScriptingObject(second));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    const dynamic_array<uint8_t>& pixels = texture->GetSharedTextureData()->GetData();
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), std::ptrdiff_t(pixels.size())) << "cleared";
}

// ---- the queue ----

TEST_F(GameCenterCallsTest, QueuedEntriesArriveOneAFrameInOrder)
{
    QueueGameCenterCallbackNoArgument("ProbeNone");
    QueueGameCenterCallback("Probe", 0);
    QueueGameCenterCallback("NoSuchMethod", 3);
    QueueGameCenterCallback("Probe", kNoCallbackArgument); // takes an argument it is not given
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ProbeNone()"});
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"Probe(0)"});
    Frame();
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{});
    EXPECT_EQ(Logged(), (std::vector<std::string>{"GameCenterPlatform has no method NoSuchMethod",
                                                   "GameCenterPlatform.Probe takes 1 arguments, not 0"}));
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{});
}

// A drained method runs without the queue's lock: it may queue itself, and a worker that
// queues meanwhile does not wait for it.
TEST_F(GameCenterCallsTest, ADrainedMethodRunsOutsideTheQueuesLock)
{
    g_DuringCall = [](const std::string& call) {
        if (call != "Probe(1)")
            return;
        QueueGameCenterCallback("Probe", 2);
        std::thread worker([] { QueueGameCenterCallback("Probe", 3); });
        worker.join();
    };
    QueueGameCenterCallback("Probe", 1);
    Frame();
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 2u);
    Frame();
    Frame();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"Probe(1)", "Probe(2)", "Probe(3)"}));
}

// A call that still comes from another thread runs attached to the scripting domain, known
// since the calls were registered and the assemblies loaded (as the scripting manager's start
// loads them), before any call used the state; the thread leaves it again afterwards.
TEST_F(GameCenterCallsTest, ACallFromAnotherThreadRunsAttached)
{
    CoreScriptingClasses core;
    LoadCoreScriptingClasses(core);
    bool attachedDuring = false, attachedAfter = true;
    g_DuringCall = [&](const std::string&) { attachedDuring = GetCurrentScriptingThread() != nullptr; };
    std::thread caller([&] {
        InvokeGameCenterMethodInt("Probe", 5);
        attachedAfter = GetCurrentScriptingThread() != nullptr;
    });
    caller.join();
    EXPECT_TRUE(attachedDuring);
    EXPECT_FALSE(attachedAfter);
    std::lock_guard<std::mutex> lock(g_CallMutex);
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].text, "Probe(5)");
    EXPECT_FALSE(g_Calls[0].mainThread);
}

// ---- friends ----

TEST_F(GameCenterCallsTest, FriendsWhileSignedOutAnswerZeroAtOnce)
{
    GameCenterPlatform_CUSTOM_Internal_LoadFriends();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"FriendsCallbackWrapper(0)"});
    EXPECT_EQ(m_Kit->GetPending(), std::vector<std::string>{});
}

TEST_F(GameCenterCallsTest, ThreeFriendsThenTheirPhotosInArrivalOrderThenOneTrigger)
{
    SignIn();
    m_Kit->localPlayer->friends = {Player("Ann", "G:a", PNGPhoto(2, 2, 2, 2)), Player("Bo", "G:b"),
                                   Player("Cy", "G:c", nullptr)};
    m_Kit->localPlayer->friends[2]->photo = nullptr;
    m_Kit->localPlayer->friends[2]->photoError = Failure();
    GameCenterPlatform_CUSTOM_Internal_LoadFriends();
    Release("friends");
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{}) << "nothing on the services' thread";
    Pump();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"ClearFriends(3)", "SetFriends(Ann, G:a, 1, 76x76, 0)",
                                                     "SetFriends(Bo, G:b, 1, 76x76, 1)",
                                                     "SetFriends(Cy, G:c, 1, 76x76, 2)"}));
    for (const char* photo : {"photo G:c", "photo G:a", "photo G:b"})
        Release(photo);
    Frame();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"SetFriendImage(76x76, 2)", "SetFriendImage(2x2, 0)",
                                                     "SetFriendImage(4x2, 1)", "TriggerFriendsCallbackWrapper(1)"}));
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{}) << "the trigger once";
}

TEST_F(GameCenterCallsTest, FailedFriendLoadsStillEndWithTheTrigger)
{
    const struct
    {
        const char* name;
        bool oldSystem, failFriends, failLookup;
        std::vector<std::string> releases;
        std::vector<std::string> calls;
    } cases[] = {
        {"failed friends load", false, true, false, {"friends"},
         {"ClearFriends(0)", "TriggerFriendsCallbackWrapper(1)"}},
        {"old system", true, false, false, {"friend ids", "players G:a", "photo G:a"},
         {"ClearFriends(1)", "SetFriends(Ann, G:a, 1, 76x76, 0)", "SetFriendImage(4x2, 0)",
          "TriggerFriendsCallbackWrapper(1)"}},
        {"failed lookup", true, false, true, {"friend ids", "players G:a"}, {"TriggerFriendsCallbackWrapper(1)"}},
    };
    SignIn();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Kit->localPlayer->hasLoadFriendPlayers = !c.oldSystem;
        m_Kit->localPlayer->failFriends = c.failFriends;
        m_Kit->failPlayerLookup = c.failLookup;
        m_Kit->localPlayer->friends = {Player("Ann", "G:a")};
        m_Kit->knownPlayers = m_Kit->localPlayer->friends;
        GameCenterPlatform_CUSTOM_Internal_LoadFriends();
        for (const std::string& r : c.releases)
        {
            Release(r);
            Pump();
        }
        Frame();
        EXPECT_EQ(TakeCalls(), c.calls);
    }
}

// ---- users ----

TEST_F(GameCenterCallsTest, UsersAreMarkedByTheFriendsOfTheLocalPlayer)
{
    SignIn();
    std::shared_ptr<HostGKPlayer> ann = Player("Ann", "G:a"), bo = Player("Bo", "G:b"), cy = Player("Cy", "G:c");
    cy->isFriend = true;
    m_Kit->knownPlayers = {ann, bo, cy};
    m_Kit->localPlayer->friends = {bo, Player("Dee", "G:d"), bo}; // a friend listed twice
    ScriptingArrayPtr ids = quarn_marshal_string_array_from_native(
        std::vector<const char*>{"G:a", "G:b", "G:c"}.data(), 3);

    const struct
    {
        const char* name;
        bool oldSystem;
        std::vector<std::string> releases;
        const char* friendFlags;
    } cases[] = {
        {"newer friends call", false, {"players G:a,G:b,G:c", "friends"}, "010"},
        {"old system: each player's flag", true, {"players G:a,G:b,G:c"}, "001"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Kit->localPlayer->hasLoadFriendPlayers = !c.oldSystem;
        GameCenterPlatform_CUSTOM_Internal_LoadUsers(ids);
        for (const std::string& r : c.releases)
        {
            Release(r);
            Pump();
        }
        for (const char* photo : {"photo G:b", "photo G:a", "photo G:c"})
            Release(photo);
        Frame();
        const std::string f = c.friendFlags;
        EXPECT_EQ(TakeCalls(),
                  (std::vector<std::string>{
                      "ClearUsers(3)", "SetUser(Ann, G:a, " + f.substr(0, 1) + ", 76x76, 0)",
                      "SetUser(Bo, G:b, " + f.substr(1, 1) + ", 76x76, 1)",
                      "SetUser(Cy, G:c, " + f.substr(2, 1) + ", 76x76, 2)", "SetUserImage(4x2, 1)",
                      "SetUserImage(4x2, 0)", "SetUserImage(4x2, 2)", "TriggerUsersCallbackWrapper()"}));
    }

    FriendIdSet set;
    for (const char* id : {"G:b", "G:a", "G:b", "G:", "G:ab"})
        set.Insert(id);
    EXPECT_EQ(set.GetCount(), 4u) << "an identifier listed twice is stored once";
    for (const char* id : {"G:", "G:a", "G:ab", "G:b"})
        EXPECT_TRUE(set.Contains(id)) << id;
    for (const char* id : {"G", "G:c", "G:aa", ""})
        EXPECT_FALSE(set.Contains(id)) << id;
}

TEST_F(GameCenterCallsTest, NoUsersQueueTheTriggerAtOnceWithoutAClear)
{
    GameCenterPlatform_CUSTOM_Internal_LoadUsers(nullptr);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{});
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 1u);
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"TriggerUsersCallbackWrapper()"});
}

// Each load counts its own photos: two loads whose photos interleave trigger once each,
// after their own last photo.
TEST_F(GameCenterCallsTest, OverlappingLoadsTriggerAfterTheirOwnLastPhoto)
{
    SignIn();
    m_Kit->localPlayer->friends = {Player("Ann", "G:a"), Player("Bo", "G:b")};
    m_Kit->knownPlayers = {Player("Cy", "G:c"), Player("Dee", "G:d"), Player("Eve", "G:e")};
    GameCenterPlatform_CUSTOM_Internal_LoadFriends();
    GameCenterPlatform_CUSTOM_Internal_LoadUsers(
        quarn_marshal_string_array_from_native(std::vector<const char*>{"G:c", "G:d", "G:e"}.data(), 3));
    Release("friends");
    Release("players G:c,G:d,G:e");
    Pump(); // the users load asks for the friends
    Release("friends");
    Pump();
    TakeCalls();
    const auto afterPhoto = [&](const char* photo) {
        Release(photo);
        Pump();
        const size_t queued = GetQueuedGameCenterCallbackCount();
        while (GetQueuedGameCenterCallbackCount())
            DrainGameCenterCallback();
        std::vector<std::string> calls = TakeCalls();
        calls.erase(calls.begin()); // the image call
        EXPECT_EQ(calls.size(), queued);
        return calls;
    };
    const std::vector<std::string> none, friends = {"TriggerFriendsCallbackWrapper(1)"},
                                         users = {"TriggerUsersCallbackWrapper()"};
    EXPECT_EQ(afterPhoto("photo G:c"), none);
    EXPECT_EQ(afterPhoto("photo G:a"), none);
    EXPECT_EQ(afterPhoto("photo G:d"), none) << "three photos in all, but only the users' second";
    EXPECT_EQ(afterPhoto("photo G:b"), friends);
    EXPECT_EQ(afterPhoto("photo G:e"), users);
}

// Ten loads whose completions run on the services' worker while the main thread turns its
// run loop and drains: every load ends with its trigger, and nothing races.
TEST_F(GameCenterCallsTest, ConcurrentLoadsWhileTheMainThreadDrains)
{
    SignIn();
    m_Kit->localPlayer->friends = {Player("Ann", "G:a"), Player("Bo", "G:b")};
    constexpr int kLoads = 10;
    for (int i = 0; i < kLoads; ++i)
        GameCenterPlatform_CUSTOM_Internal_LoadFriends();
    std::atomic<bool> done{false};
    std::thread releaser([&] {
        // The friends lists first; each asks for two photos once the main thread has it.
        for (int released = 0; released < kLoads * 3;)
            if (m_Kit->Release())
                ++released;
            else
                std::this_thread::yield();
        done = true;
        GetHostMainRunLoop().Post([] {}); // wakes a turn that waits for more
    });
    int triggers = 0;
    while (triggers < kLoads)
    {
        GetHostMainRunLoop().RunOneTurn(done ? 0 : -1);
        DrainGameCenterCallback();
        for (const std::string& c : TakeCalls())
            triggers += c == "TriggerFriendsCallbackWrapper(1)";
    }
    releaser.join();
    EXPECT_EQ(triggers, kLoads);
}
} // namespace

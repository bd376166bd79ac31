// OrvexEngine.SocialPlatforms.GameCenter: authentication and the local user, the callback
// queue, friends and users, achievements, scores and leaderboards, over the host's game
// services. In the native tests GameCenterPlatform's static methods and GcLeaderboard's methods
// record their calls: each notes its arguments, whether it ran on the main thread and whether it
// ran inside a completion on the services' worker. The platform's tests at the end run the
// engine API's own bodies over the same calls.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcAchievementData.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcLeaderboard.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcScoreData.h"
#include "Managed/OrvexEngine/SocialPlatforms/SocialRecords.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Platform/Host/HostConsoleLog.h"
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
#include "Runtime/Platform/iOS/GameCenter/GameCenterAchievements.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenterBindings.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenterLeaderboards.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenterPlayers.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/PlayerState.h"

namespace GC = OrvexEngine::SocialPlatforms::GameCenter;

namespace
{
// ---- the recording statics ----
struct RecordedCall
{
    // The call as one string, the method's name with its arguments in brackets, such as
    // "SetFriendImage(76x76, 2)". The tests compare this text whole, so a change of separator or
    // order in a recorder changes what every expectation using it must say.
    std::string text;
    bool mainThread;
    // Asked of the kit while the call runs, because the answer depends on the calling thread. It
    // is false when no kit is set, so it proves something only between the fixture's SetUp and
    // TearDown.
    bool onWorker;
};
// Guards g_Calls and g_Owners, which recorders may fill from the services' worker or a test's own
// thread while the main thread reads them. It is not recursive: code that holds it must let go
// before it calls Note or TakeCalls. g_DuringCall and g_Kit are read without it, so set them while
// no other thread can record.
std::mutex g_CallMutex;
std::vector<RecordedCall> g_Calls;
/// Runs inside every recorded call, after it is noted.
std::function<void(const std::string&)> g_DuringCall;
// Points at the kit the fixture owns, so Note can ask whether it runs on that kit's worker.
// TearDown sets it back to null after the kit is destroyed, and Note checks for that.
HostGameKit* g_Kit = nullptr;

// Goes from the managed wrapper to its native object and gives the data size, such as "4x2". A
// native object that is missing or is not a Texture2D gives "no texture", so a wrong object fails
// a comparison instead of crashing the recorder.
std::string TextureSize(QuarnObject* wrapper)
{
    auto* texture = dynamic_cast<Texture2D*>(GetCachedPtrFromScriptingObject(wrapper));
    return texture ? std::to_string(texture->GetDataWidth()) + "x" + std::to_string(texture->GetDataHeight())
                   : "no texture";
}

// A null string becomes the word null while an empty one stays empty. The tests rely on the
// difference, for example to see that a description without an unachieved text passes null.
std::string Text(QuarnString* s)
{
    return s ? ScriptingStringToUTF8(s) : "null";
}

// The common end of all the recorders: it builds the text, stores it with both thread flags, then
// runs the hook. The null it returns is the invoker's result, as the recorded methods give nothing
// back.
QuarnObject* Note(const QuarnMethod* m, const std::string& arguments)
{
    const std::string text = quarn_method_name(m) + ("(" + arguments + ")");
    {
        // The lock covers just the push. The hook below runs after it is released, so a hook may
        // block, start threads that record, or cause another recorded call without a deadlock on
        // g_CallMutex.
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
// An invoker receives one pointer per argument. For a value type it points at the value, so the
// number has to be read through it; the reference types in the recorders below arrive as the
// object pointer itself.
QuarnObject* RecordInt(QuarnMethodPointer, const QuarnMethod* m, void*, void** args)
{
    return Note(m, std::to_string(*static_cast<int32_t*>(args[0])));
}
// The profile struct is a value type, so args[0] is its address and the strings and image are read
// out of it here. The friend flag is printed as a number: friend Ann at index 0 gives "Ann, G:a,
// 1, 76x76, 0".
QuarnObject* RecordProfileInt(QuarnMethodPointer, const QuarnMethod* m, void*, void** args)
{
    const auto* data = static_cast<const GC::GcUserProfileData*>(args[0]);
    return Note(m, Text(data->userName) + ", " + Text(data->userID) + ", " + std::to_string(data->isFriend) + ", " +
                       TextureSize(data->image) + ", " + std::to_string(*static_cast<int32_t*>(args[1])));
}
// args[0] is the texture's wrapper itself, not a pointer to one, unlike the index in args[1],
// which has to be read through its pointer.
QuarnObject* RecordTextureInt(QuarnMethodPointer, const QuarnMethod* m, void*, void** args)
{
    return Note(m, TextureSize(static_cast<QuarnObject*>(args[0])) + ", " +
                       std::to_string(*static_cast<int32_t*>(args[1])));
}
// Prints the two 32-bit halves of the value apart, low then high, so that the split is visible.
// 4294967301 is 2^32 + 5 and shows as "5 1"; -1 shows as "-1 -1". The order is category, low,
// high, date, formatted value, player, rank.
std::string ScoreText(const GC::GcScoreData& d)
{
    return "{" + Text(d.m_Category) + " " + std::to_string(d.m_ValueLow) + " " + std::to_string(d.m_ValueHigh) + " " +
           std::to_string(d.m_Date) + " " + Text(d.m_FormattedValue) + " " + Text(d.m_PlayerID) + " " +
           std::to_string(d.m_Rank) + "}";
}
// Walks an array of structs stored inline, which is why the element size goes into the address
// calculation: T must be exactly the array's element type. Elements are joined by one space, and
// an empty array gives "[]".
template <class T, class F>
std::string ArrayText(QuarnArray* array, F describe)
{
    std::string text = "[";
    for (int32_t i = 0; i < GetScriptingArrayLength(array); ++i)
        text += (i ? " " : "") + describe(*static_cast<const T*>(GetScriptingArrayElementPtr(array, i, sizeof(T))));
    return text + "]";
}
QuarnObject* RecordScores(QuarnMethodPointer, const QuarnMethod* m, void*, void** args)
{
    return Note(m, ArrayText<GC::GcScoreData>(static_cast<QuarnArray*>(args[0]), &ScoreText));
}
QuarnObject* RecordAchievements(QuarnMethodPointer, const QuarnMethod* m, void*, void** args)
{
    return Note(m, ArrayText<GC::GcAchievementData>(static_cast<QuarnArray*>(args[0]), [](const GC::GcAchievementData& d) {
                    char percent[32];
                    // With %g the percentage keeps its short form: 25.5 prints as "25.5" and 100
                    // as "100", where std::to_string would write six decimals.
                    std::snprintf(percent, sizeof percent, "%g", d.m_PercentCompleted);
                    return "{" + Text(d.m_Identifier) + " " + percent + " " + std::to_string(d.m_Completed) + " " +
                           std::to_string(d.m_Hidden) + " " + std::to_string(d.m_LastReportedDate) + "}";
                }));
}
// Of the image only its presence is noted, not its size. The expected calls show "no image" here,
// because a description is handed over before its image has loaded and the image follows in a call
// of its own.
QuarnObject* RecordDescriptionInt(QuarnMethodPointer, const QuarnMethod* m, void*, void** args)
{
    const auto* d = static_cast<const GC::GcAchievementDescriptionData*>(args[0]);
    return Note(m, Text(d->m_Identifier) + ", " + Text(d->m_Title) + ", " + (d->m_Image ? "image" : "no image") +
                       ", " + Text(d->m_AchievedDescription) + ", " + Text(d->m_UnachievedDescription) + ", " +
                       std::to_string(d->m_Hidden) + ", " + std::to_string(d->m_Points) + ", " +
                       std::to_string(*static_cast<int32_t*>(args[1])));
}
/// GcLeaderboard's methods: the object they ran on, in call order.
std::vector<QuarnObject*> g_Owners;
// Stores the object the method ran on, then records the call as usual. The inner scope must close
// before Note, which locks the same mutex again. Only these methods add to g_Owners, so its
// entries line up with g_Calls only while nothing else was recorded.
QuarnObject* NoteOwner(const QuarnMethod* m, void* self, const std::string& arguments)
{
    {
        std::lock_guard<std::mutex> lock(g_CallMutex);
        g_Owners.push_back(static_cast<QuarnObject*>(self));
    }
    return Note(m, arguments);
}
QuarnObject* RecordOwnerScores(QuarnMethodPointer, const QuarnMethod* m, void* self, void** args)
{
    return NoteOwner(m, self, ArrayText<GC::GcScoreData>(static_cast<QuarnArray*>(args[0]), &ScoreText));
}
QuarnObject* RecordOwnerScore(QuarnMethodPointer, const QuarnMethod* m, void* self, void** args)
{
    return NoteOwner(m, self, ScoreText(*static_cast<const GC::GcScoreData*>(args[0])));
}
QuarnObject* RecordOwnerUInt(QuarnMethodPointer, const QuarnMethod* m, void* self, void** args)
{
    return NoteOwner(m, self, std::to_string(*static_cast<uint32_t*>(args[0])));
}
// The quotes make an empty string visible: a leaderboard without a title is recorded as
// SetTitle("").
QuarnObject* RecordOwnerString(QuarnMethodPointer, const QuarnMethod* m, void* self, void** args)
{
    return NoteOwner(m, self, "\"" + Text(static_cast<QuarnString*>(args[0])) + "\"");
}
// The body given to names in the table below that the class does not declare. While the recorders
// are installed it does not run, since the method's invoker is replaced right after the method is
// added.
void NoBody(int32_t) {}

/// A method's body as the engine API declares it, put back after each test.
struct SavedMethod
{
    // The live method that native code looks up, not a copy. Changing its invoker and parameter
    // list redirects every call by name, and the two fields below are what it takes to undo that.
    QuarnMethod* method;
    QuarnInvoker invoker;
    std::vector<QuarnTypeRef> params;
};
// Filled while the recorders go in and emptied when they come out. An empty list makes
// RestoreEngineStatics do nothing, so calling it a second time does no harm;
// GameCenterPlatformTest depends on that.
std::vector<SavedMethod> g_Saved;

/// The recording bodies, with the argument lists native code passes, in place of the engine
/// API's bodies for one test; RestoreEngineStatics puts those back.
void InstallRecordingStatics()
{
    QuarnClass* klass = QuarnClassOf<GC::GameCenterPlatform>;
    // One row per static method: the recorder that replaces its body, and how many arguments
    // native code passes. The count matters, because a call by name with another number of
    // arguments is logged and dropped instead of run.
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
        {"AchievementCallbackWrapper", &RecordAchievements, 1},
        {"ClearAchievementDescriptions", &RecordInt, 1},
        {"SetAchievementDescription", &RecordDescriptionInt, 2},
        {"SetAchievementDescriptionImage", &RecordTextureInt, 2},
        {"TriggerAchievementDescriptionCallback", &RecordNone, 0},
        {"ProgressCallbackWrapper", &RecordInt, 1},
        {"TriggerResetAchievementCallback", &RecordInt, 1},
        {"ScoreCallbackWrapper", &RecordInt, 1},
        {"ScoreLoaderCallbackWrapper", &RecordScores, 1},
        {"LeaderboardCallbackWrapper", &RecordInt, 1},
    };
    g_Saved.clear();
    for (const auto& row : rows)
    {
        // A name the class lacks is added first, so native code can find each row by name. -1 is
        // passed as the parameter count for every row, so that the lookup does not depend on the
        // count, which is only set further down.
        if (!quarn_class_method_from_name(klass, row.name, -1))
            QuarnClassBuilder(klass).StaticMethod(row.name, &NoBody);
        // Looked up again because the line above may have just added it. The lookup gives a const
        // pointer, and the const is cast away since the method itself is to be changed.
        auto* method = const_cast<QuarnMethod*>(quarn_class_method_from_name(klass, row.name, -1));
        // Saved before either field is touched. After the assignments below the original invoker
        // would be lost and RestoreEngineStatics would put the recorder back.
        g_Saved.push_back({method, method->invoker, method->params});
        method->invoker = row.invoker;
        // Only the length is made to fit: entries already there keep their type and new ones are
        // int32. ProbeNone, for example, is added with NoBody, which takes one int32, and its row
        // wants 0, so its list is cut to nothing.
        method->params.resize(size_t(row.parameters), QuarnTypeRefOf<int32_t>());
    }
    // GcLeaderboard's instance methods. They must already exist on the class, so there is no
    // placeholder body for them, and their parameter lists stay as declared.
    const struct
    {
        const char* name;
        QuarnInvoker invoker;
    } owned[] = {{"SetScores", &RecordOwnerScores},
                 {"SetLocalScore", &RecordOwnerScore},
                 {"SetMaxRange", &RecordOwnerUInt},
                 {"SetTitle", &RecordOwnerString}};
    for (const auto& row : owned)
    {
        auto* method =
            const_cast<QuarnMethod*>(quarn_class_method_from_name(QuarnClassOf<GC::GcLeaderboard>, row.name, -1));
        // A method that is not there fails the test by name, and the loop goes on to the next row
        // rather than reading through null.
        EXPECT_NE(method, nullptr) << row.name;
        if (!method)
            continue;
        g_Saved.push_back({method, method->invoker, method->params});
        method->invoker = row.invoker;
    }
}

// Puts back both the invoker and the parameter list of each saved method. Restoring only the
// invoker would leave the engine's body with the argument count of the recorder's row.
void RestoreEngineStatics()
{
    for (SavedMethod& saved : g_Saved)
    {
        saved.method->invoker = saved.invoker;
        saved.method->params = saved.params;
    }
    g_Saved.clear();
}

// Hands over the recorded texts and empties both lists. The thread flags and the owners are lost
// with them, so a test that wants either must read g_Calls or g_Owners under the lock before it
// calls this.
std::vector<std::string> TakeCalls()
{
    std::lock_guard<std::mutex> lock(g_CallMutex);
    std::vector<std::string> texts;
    for (const RecordedCall& c : g_Calls)
        texts.push_back(c.text);
    g_Calls.clear();
    g_Owners.clear();
    return texts;
}

// Makes an image whose pixel size and size in points are given apart. PNGPhoto(8, 4, 4.9, 2.5)
// holds 8 by 4 pixels but claims 4.9 by 2.5 points, and the test using it expects an 8x4 texture.
// The tests look only at sizes, so the pixels are not set here.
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
// One error for any load that should fail. Its text shows up where a failure is logged, which is
// why a failed load of achievement descriptions is expected to log "no photo".
HostGameKitErrorRef Failure()
{
    return std::make_shared<HostGameKitError>(HostGameKitError{1, "no photo"});
}

// What the shell's root view controller function returns for the whole run. It outlives each test,
// so SetUp clears whatever view a previous test left presented on it.
HostViewController g_Root;
// Filled by the handler ListenForFocus registers and by nothing else; in a test that does not call
// it, this list stays empty whatever the views do.
std::vector<std::string> g_Focus;

/// The system log's lines while it lives, without their prefix of time and process.
class SystemLogLines
{
public:
    // The log is sent to an unnamed temporary file for the lifetime of this object. The stream is
    // one for the process, so two of these at once would not both receive the lines.
    SystemLogLines() : m_File(std::tmpfile()) { SetHostSystemLogStream(m_File); }
    ~SystemLogLines()
    {
        // The log must stop using the file before the file is closed; in the other order a line
        // logged in between would go to a closed stream.
        SetHostSystemLogStream(nullptr);
        std::fclose(m_File);
    }
    // Returns the lines logged since the last call and empties the file, so each expectation sees
    // only its own lines.
    std::vector<std::string> Take()
    {
        // Flushing and rewinding are needed between writing and reading on one C stream; without
        // the rewind the read would start at the end of what was written.
        std::fflush(m_File);
        std::rewind(m_File);
        std::vector<std::string> lines;
        // A line of more than 1023 characters would arrive in pieces, and each piece would be
        // treated as a line of its own below.
        char buffer[1024];
        while (std::fgets(buffer, sizeof buffer, m_File))
        {
            std::string line = buffer;
            // The prefix ends at the first "] ", and the text begins two characters later. A line
            // without that mark is kept whole.
            const size_t text = line.find("] ");
            line = line.substr(text == std::string::npos ? 0 : text + 2);
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            lines.push_back(line);
        }
        // Both steps are needed. Rewinding alone would leave old text behind a shorter new one,
        // and truncating alone would leave the write position past the end, so the next line would
        // follow a gap of zero bytes.
        std::rewind(m_File);
        EXPECT_EQ(ftruncate(fileno(m_File), 0), 0);
        return lines;
    }

private:
    FILE* m_File;
};

// Base of all the tests here. It installs the recorders, a fresh kit and a root view controller,
// and leaves it to each test to release the services' completions one by one, which fixes the
// order in which things happen.
class GameCenterCallsTest : public InternalCallTest
{
protected:
    void SetUp() override
    {
        InternalCallTest::SetUp();
        InstallRecordingStatics();
        // Throws away calls left in the lists, so a test starts from none recorded.
        TakeCalls();
        g_Focus.clear();
        m_Kit = std::make_unique<HostGameKit>();
        g_Kit = m_Kit.get();
        // The host keeps a plain pointer to the kit, while m_Kit owns it. TearDown therefore
        // uninstalls it before destroying it.
        HostGameKit::Install(m_Kit.get());
        OrvexShellFunctions shell;
        shell.getRootViewController = [] { return static_cast<void*>(&g_Root); };
        OrvexRegisterShellFunctions(shell);
        g_Root.PresentViewController(nullptr, false, nullptr);
    }
    void TearDown() override
    {
        // The hook goes first, because the steps below can still run recorded methods.
        // ACallFromAnotherThreadRunsAttached captures its locals by reference, and those are gone
        // by the time this runs.
        g_DuringCall = nullptr;
        // The banner flag lives longer than a test. Left on, it would turn "banner 0" into "banner
        // 1" in a later test's reports.
        GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner(false);
        // What is still posted or queued is run now, while the recorders and the kit are in place.
        // Otherwise a leftover entry would be drained in the next test's first frame and shift its
        // calls.
        Pump();
        while (GetQueuedGameCenterCallbackCount())
            DrainGameCenterCallback();
        HostGameKit::Install(nullptr);
        m_Kit.reset();
        g_Kit = nullptr;
        RestoreEngineStatics();
        OrvexRegisterShellFunctions(OrvexShellFunctions());
        // Undoes what ListenForFocus changed outside the fixture, and only if it was called.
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
        // Turns the loop without waiting until a turn runs nothing. Work that posts more work is
        // covered as well, since its follow-up is run in a later turn of the same call.
        while (GetHostMainRunLoop().RunOneTurn(0) > 0)
        {
        }
    }
    /// One frame of the player as far as GameCenter goes: the run loop, then the drain.
    static void Frame()
    {
        // The drain runs at most one queued entry, so a test that expects two queued answers needs
        // two frames. Calls made directly by a completion happen in the Pump part, before any
        // queued one.
        Pump();
        DrainGameCenterCallback();
    }
    void Release(const std::string& name)
    {
        // Lets one pending request with this name complete; the same name pending twice needs two
        // calls. The completion runs on the services' worker and what it posts waits for Pump. A
        // failed ASSERT leaves only this helper, so the test goes on after it.
        ASSERT_TRUE(m_Kit->Release(name)) << name << " is not pending";
    }
    /// An object that notes each OnApplicationFocus in g_Focus, on content that receives it.
    void ListenForFocus()
    {
        // Set before anything is changed, so TearDown undoes the build settings, the content
        // version function and the focus gate.
        m_Focus = true;
        SetManagerByIndex(ManagerContext::kBuildSettings, m_Tags);
        GetPlayerServices().getContentVersionCode = [] { return ParseVersionNumber("5.3.2f1"); };
        ResetApplicationFocusGate();
        // Notes 1 for focus gained and 0 for focus lost. The handler is registered and the
        // callbacks resolved before the listening object is made.
        RegisterMessageHandler(
            ClassID(Transform), kOnApplicationFocus,
            [](Object*, int, MessageData& data) {
                g_Focus.push_back(std::string("OnApplicationFocus(") + (data.GetData<bool>() ? "1" : "0") + ")");
            },
            100001);
        GetMessageHandler().ResolveCallbacks();
        Make("listener");
    }
    // Sets the signed-in state directly on the player, without an authentication. No handler is
    // installed and no photo is loaded by this, so the user image is not the player's photo
    // afterwards.
    void SignIn(const char* alias = "me", const char* id = "G:1")
    {
        m_Kit->localPlayer->alias = alias;
        m_Kit->localPlayer->playerID = id;
        m_Kit->localPlayer->authenticated = true;
    }
    // Leaving out the photo, or passing null, gives a 4x2 one. A test that wants a player whose
    // photo fails has to clear the photo after this call and set an error.
    std::shared_ptr<HostGKPlayer> Player(const char* alias, const char* id, HostGameKitImageRef photo = nullptr)
    {
        std::shared_ptr<HostGKPlayer> p = m_Kit->MakePlayer(alias, id);
        p->photo = photo ? photo : PNGPhoto(4, 2, 4, 2);
        return p;
    }

    // Owns the kit for one test; g_Kit and the host refer to it by plain pointer.
    std::unique_ptr<HostGameKit> m_Kit;
    // Whether ListenForFocus ran, so that TearDown knows there is something to undo.
    bool m_Focus = false;
};

// ---- without the services ----

// A process of its own: the services are looked up once per process, and this one must be
// the first lookup.
TEST_F(GameCenterCallsTest, WithoutTheServicesTheCallsAnswerAtOnceAndNothingLoadsLater)
{
    // In this style the child process starts the test program again and runs only this test up to
    // the statement, so nothing looked up by earlier tests is there. A plain fork would inherit
    // the lookup already made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's memory is lost to the parent, so it gathers everything in one string, prints it
    // to stderr and has it matched there. _Exit ends it without the fixture's TearDown. The string
    // shows two refusals, "00" for not authenticated and not underage, empty names, two different
    // 76x76 images, and nothing pending.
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
    // Again a process of its own, so that the classes are looked up after GKLocalPlayer has been
    // removed and not before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Even with the player marked as authenticated, the calls on the local player answer 0.
    // Loading users goes to another class, so its request for G:a is pending when the child prints
    // its list.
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
    // Offers a sign-in view after the call was answered. Had the call installed a handler, the
    // view would be presented in the next frame, so an empty root proves that it did not.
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
    // The cases share one kit and one root, so each turn of the loop sets every field it depends
    // on. A null image marks the refused case, in which no photo is asked for and none is checked;
    // the old system has no sign-in view and so no focus changes.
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
        // Pixels and points differ on purpose: 8 by 4 pixels against 4.9 by 2.5 points, with an
        // 8x4 texture expected.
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
            // The services answer the handler twice in a sign-in: first with a view to show, then
            // further down without one, once the player has finished with it.
            m_Kit->QueueAuthentication(&m_Kit->signInView);
            Release("authenticate");
            // Release has already run the handler on the worker. The view appears only after Pump,
            // so the presenting is posted to the main run loop.
            EXPECT_EQ(g_Root.GetPresentedViewController(), nullptr) << "not on the services' thread";
            Pump();
            EXPECT_EQ(g_Root.GetPresentedViewController(), &m_Kit->signInView);
            // Only the loss of focus is expected so far, the first entry of the case's list; the
            // second comes when the view is gone.
            EXPECT_EQ(g_Focus, std::vector<std::string>(c.focus.begin(), c.focus.begin() + 1));
        }
        m_Kit->localPlayer->authenticated = c.signsIn;
        m_Kit->QueueAuthentication(nullptr, c.signsIn ? nullptr : Failure());
        Release("authenticate");
        Pump();
        EXPECT_EQ(g_Focus, c.focus);
        // A sign-in loads the photo before it reports, so the queue must still be empty here. A
        // refusal queues its answer straight away and leaves no photo pending.
        if (c.signsIn)
        {
            EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 0u) << "not before the photo";
            Release("photo G:1");
            Pump();
        }
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{}) << "queued, not called";
        Frame();
        {
            // Reads g_Calls itself, since TakeCalls would drop the thread flags. The block ends
            // the lock before the TakeCalls that follows, which takes it again.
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
            // A loaded photo is kept as one texture. This is the opposite of the signed-out state,
            // where each call makes a new placeholder.
            EXPECT_EQ(GameCenterPlatform_CUSTOM_Internal_UserImage(), image) << "the same photo texture again";
        }
        EXPECT_EQ(m_Kit->GetPending(), std::vector<std::string>{});
    }
}

// Before a photo exists the caller gets a 76x76 texture of its own, with every byte zero. Two
// calls must not share one.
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
    // An argument of 0 is a real argument and differs from kNoCallbackArgument, so the method is
    // called with it and records "Probe(0)".
    QueueGameCenterCallback("Probe", 0);
    QueueGameCenterCallback("NoSuchMethod", 3);
    QueueGameCenterCallback("Probe", kNoCallbackArgument); // takes an argument it is not given
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ProbeNone()"});
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"Probe(0)"});
    // The two entries that cannot be called each use up a frame. They write a log line and neither
    // raise nor stop the queue.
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
    // The hook acts only on the first call. Without that check "Probe(2)" and "Probe(3)" would
    // queue further entries and the count below would not hold.
    g_DuringCall = [](const std::string& call) {
        if (call != "Probe(1)")
            return;
        QueueGameCenterCallback("Probe", 2);
        std::thread worker([] { QueueGameCenterCallback("Probe", 3); });
        // The join happens while the drained method is still running. If the drain held the
        // queue's lock, the worker could not queue its entry and this would wait for ever.
        worker.join();
    };
    QueueGameCenterCallback("Probe", 1);
    Frame();
    // Two and not three: the entry being run has already left the queue. The other two then arrive
    // in the order they were queued, one in each frame.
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
    // Each flag starts as the opposite of what is expected, so the test cannot pass if the hook or
    // the thread failed to set it.
    bool attachedDuring = false, attachedAfter = true;
    g_DuringCall = [&](const std::string&) { attachedDuring = GetCurrentScriptingThread() != nullptr; };
    std::thread caller([&] {
        // Calls the method directly from the thread, past the queue, so the hook runs on that
        // thread and sees its scripting state.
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
    // Signed out, the answer is a direct call and not a queued one: it is there before any frame,
    // and no request reaches the services.
    GameCenterPlatform_CUSTOM_Internal_LoadFriends();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"FriendsCallbackWrapper(0)"});
    EXPECT_EQ(m_Kit->GetPending(), std::vector<std::string>{});
}

TEST_F(GameCenterCallsTest, ThreeFriendsThenTheirPhotosInArrivalOrderThenOneTrigger)
{
    SignIn();
    m_Kit->localPlayer->friends = {Player("Ann", "G:a", PNGPhoto(2, 2, 2, 2)), Player("Bo", "G:b"),
                                   Player("Cy", "G:c", nullptr)};
    // Player put a 4x2 photo in place of the null, so it is removed again here; with the error
    // set, this friend's photo load fails.
    m_Kit->localPlayer->friends[2]->photo = nullptr;
    m_Kit->localPlayer->friends[2]->photoError = Failure();
    GameCenterPlatform_CUSTOM_Internal_LoadFriends();
    Release("friends");
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{}) << "nothing on the services' thread";
    Pump();
    // The profiles come first, each with the 76x76 placeholder and its place in the friends list,
    // so the friends are known before a single photo has arrived.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"ClearFriends(3)", "SetFriends(Ann, G:a, 1, 76x76, 0)",
                                                     "SetFriends(Bo, G:b, 1, 76x76, 1)",
                                                     "SetFriends(Cy, G:c, 1, 76x76, 2)"}));
    // The photos arrive as Cy, Ann, Bo, so the image calls carry the indices 2, 0, 1. The failed
    // photo still counts and sends the placeholder. The image calls run in the Pump half of the
    // frame and the queued trigger in its drain, so one frame shows all four.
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
    // Each case lists the requests to release, in the order the load makes them. The old system
    // first asks for identifiers and then looks the players up. A failed friends load still clears
    // the list with 0, while a failed lookup leaves it alone and only triggers.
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
        // The old system's lookup finds players here and not in the friends list, so both must
        // hold the same ones.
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
    // The two sources of the friend flag are made to disagree: Cy's own flag says friend, while
    // the friends list names Bo. The result "010" shows the list was used, and "001" that each
    // player's own flag was.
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
        // On the newer system the friends are requested only after the players have arrived, hence
        // a Pump after each release. The old system makes no second request.
        GameCenterPlatform_CUSTOM_Internal_LoadUsers(ids);
        for (const std::string& r : c.releases)
        {
            Release(r);
            Pump();
        }
        // Photos arrive as Bo, Ann, Cy, and the image calls follow that order with indices 1, 0,
        // 2. The index is the place in the requested list, not the order of arrival.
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

    // Tests the set alone, with identifiers that are prefixes of one another. Five inserts with
    // "G:b" twice leave 4. "G", "G:aa" and the empty string are not found, so whole identifiers
    // are compared.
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
    // With no list there is nothing to look up, so no request is made and no clear is sent. The
    // trigger is still queued rather than called, so the answer keeps to the frame order.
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
    // The first "friends" request belongs to the friends load. The users load makes a second one
    // under the same name, but only once its players have reached the main thread, so the name has
    // to be released twice.
    Release("friends");
    Release("players G:c,G:d,G:e");
    Pump(); // the users load asks for the friends
    Release("friends");
    Pump();
    TakeCalls();
    // Delivers one photo and returns only the triggers that followed. The image call runs during
    // Pump and the triggers during the drain, so the image call is always first in the list and is
    // the one removed; what remains must match the number that was queued.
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
    // The friends load waits for two photos and the users load for three. In the order c, a, d, b,
    // e the friends finish at the fourth photo and the users at the fifth.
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
    // Set by the releasing thread and read by the main thread, so it must be atomic.
    std::atomic<bool> done{false};
    // Each load has three completions, its friends list and two photos, so 30 releases in all.
    // Release without a name reports false when nothing is pending, and the thread then yields
    // until the main thread has run a friends completion and asked for more photos.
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
        // While completions are still coming a turn may wait for work. Once all are released no
        // more will wake it, so it must not wait. If done is set just after it was read here, the
        // empty block the other thread posts ends that wait.
        GetHostMainRunLoop().RunOneTurn(done ? 0 : -1);
        DrainGameCenterCallback();
        // Only the triggers are counted; the profile and image calls are thrown away. One entry is
        // drained in each turn, so the loop goes on after the last release until the queue has
        // given up all ten.
        for (const std::string& c : TakeCalls())
            triggers += c == "TriggerFriendsCallbackWrapper(1)";
    }
    releaser.join();
    EXPECT_EQ(triggers, kLoads);
}
// ---- achievements ----

constexpr double kDate = 1766000000.75;
// kDate as the system log writes it, in UTC and without the fraction: 1766000000 seconds are 20439
// whole days and 70400 seconds, which is 19:33:20. The records drop the .75 as well and carry
// 1766000000.
constexpr const char* kDateText = "2025-12-17 19:33:20 +0000";

// A null id leaves the identifier unset, which the records show as null and the log as "(null)".
// Every achievement has the same date, so the expected texts differ only in what a test sets.
std::shared_ptr<HostGKAchievement> Achievement(const char* id, double percent, bool hidden = false)
{
    auto a = std::make_shared<HostGKAchievement>();
    if (id)
        a->identifier = id;
    a->percentComplete = percent;
    a->hidden = hidden;
    a->lastReportedDate = kDate;
    return a;
}

// Adds the captured system log and helpers around the achievement cache. That cache belongs to the
// process and not to the fixture, so a test that depends on its contents must load them itself.
class GameCenterAchievementsTest : public GameCenterCallsTest
{
protected:
    void SetUp() override
    {
        GameCenterCallsTest::SetUp();
        m_Log = std::make_unique<SystemLogLines>();
    }
    void TearDown() override
    {
        // The base goes first, so lines logged while it runs what is left still have a stream to
        // go to. Only then is the log given back.
        GameCenterCallsTest::TearDown();
        m_Log.reset();
    }

    /// The cache becomes what a load of these achievements gives.
    void LoadCache(HostGKAchievementList achievements)
    {
        // Runs a whole successful load and drops the call it makes. The new contents replace all
        // of the old ones. The lines the load writes to the system log stay there, so a test that
        // compares the log takes them out first.
        m_Kit->achievements = std::move(achievements);
        GameCenterPlatform_CUSTOM_Internal_LoadAchievements();
        Release("achievements");
        Pump();
        TakeCalls();
    }
    void Report(const char* id, double progress)
    {
        GameCenterPlatform_CUSTOM_Internal_ReportProgress(
            ScriptingStringArg{id ? NewScriptingStringFromUTF8(id) : nullptr}, progress);
    }
    /// Releases what is pending, then drains: the calls that arrive.
    std::vector<std::string> Settle()
    {
        // Releases in order until nothing is pending, including requests that a completion adds,
        // then empties the queue in one go. In the result the direct calls come before the queued
        // ones. As it ignores frames, it cannot show that entries arrive one at a time.
        while (!m_Kit->GetPending().empty())
        {
            Release(m_Kit->GetPending().front());
            Pump();
        }
        while (GetQueuedGameCenterCallbackCount())
            DrainGameCenterCallback();
        return TakeCalls();
    }
    static double Cached(const char* id)
    {
        // Gives -1 both without a cache and for an identifier that is not in it; no progress in
        // these tests is negative. The empty iterator only stands for "no cache", and the check of
        // the cache comes before any comparison with it.
        const AchievementCache* cache = GetAchievementCache();
        auto found = cache ? cache->find(id) : AchievementCache::const_iterator();
        return cache && found != cache->end() ? found->second->percentComplete : -1;
    }

    std::unique_ptr<SystemLogLines> m_Log;
};

TEST_F(GameCenterAchievementsTest, AReportMustRaiseTheCachedProgress)
{
    LoadCache({Achievement("a", 50), Achievement("done", 100)});
    const std::vector<std::string> refused = {"ProgressCallbackWrapper(0)"}, sent = {"ProgressCallbackWrapper(1)"};
    // The rows run in order on one cache, so each starts from the previous row's cachedAfter. A
    // failed report still raises the cache, from 60 to 70. Progress is held to 100 before the
    // comparison: 150 against a cached 100 is refused, where a plain comparison would send it.
    const struct
    {
        const char* id;
        double progress;
        bool failReport;
        std::vector<std::string> notes;
        const std::vector<std::string>& calls;
        double cachedAfter;
    } cases[] = {
        {"a", 50, false, {}, refused, 50},
        {"a", 49, false, {}, refused, 50},
        {"a", 60, false, {"report a 60 banner 0"}, sent, 60},
        {"a", 70, true, {"report a 70 banner 0"}, refused, 70},
        {"fresh", 30, false, {"report fresh 30 banner 0"}, sent, 30},
        {"fresh", 30, false, {}, refused, 30},
        {"done", 150, false, {}, refused, 100},
        {"a", 100, false, {"report a 100 banner 0"}, sent, 100},
        {"a", 120, false, {}, refused, 100},
        {nullptr, 10, false, {}, refused, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.id ? c.id : "null") + " " + std::to_string(c.progress));
        m_Kit->failReports = c.failReport;
        Report(c.id, c.progress);
        // Even a refusal that never reaches the services is queued, so a script gets its answer in
        // a later frame in every case.
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{}) << "queued, never at once";
        // The notes are what the services were asked. An empty list shows that the refusal was
        // decided from the cache alone.
        EXPECT_EQ(m_Kit->TakeNotes(), c.notes);
        EXPECT_EQ(Settle(), c.calls);
        EXPECT_EQ(Cached(c.id ? c.id : ""), c.cachedAfter);
    }
}

TEST_F(GameCenterAchievementsTest, TheBannerFlagReachesEveryReportedAchievement)
{
    LoadCache({Achievement("a", 10)});
    Report("a", 20);
    Report("b", 5);
    EXPECT_EQ(m_Kit->TakeNotes(), (std::vector<std::string>{"report a 20 banner 0", "report b 5 banner 0"}));
    // The flag is applied when a report is made, not when its achievement is created: "a" and "b"
    // were reported with 0 before and go out with 1 now, as does "c", which is new.
    GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner(true);
    Report("a", 30);
    Report("b", 6);
    Report("c", 1);
    EXPECT_EQ(m_Kit->TakeNotes(),
              (std::vector<std::string>{"report a 30 banner 1", "report b 6 banner 1", "report c 1 banner 1"}));
    Settle();
}

TEST_F(GameCenterAchievementsTest, AResetAnswersButLeavesTheCacheUntilTheNextLoad)
{
    LoadCache({Achievement("a", 80)});
    for (bool fail : {false, true})
    {
        // The services' success or failure decides only the number passed back. In both cases the
        // cached 80 stays.
        m_Kit->failReset = fail;
        GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements();
        EXPECT_EQ(Settle(), std::vector<std::string>{fail ? "TriggerResetAchievementCallback(0)"
                                                           : "TriggerResetAchievementCallback(1)"});
    }
    EXPECT_EQ(Cached("a"), 80);
    // 50 would be progress again after the reset, but it is compared with the cached 80 and
    // refused. Only a load, which replaces the cache, makes room for lower values.
    Report("a", 50);
    EXPECT_EQ(Settle(), std::vector<std::string>{"ProgressCallbackWrapper(0)"}) << "still refused below 80";
    LoadCache({Achievement("a", 0)});
    EXPECT_EQ(Cached("a"), 0);
}

TEST_F(GameCenterAchievementsTest, LoadedAchievementsAreLoggedDeliveredInOrderAndReplaceTheCache)
{
    SystemLogLines& log = *m_Log;
    LoadCache({Achievement("old", 10)});
    log.Take();
    m_Kit->achievements = {Achievement("b", 100, true), Achievement("a", 25.5), Achievement(nullptr, 0)};
    GameCenterPlatform_CUSTOM_Internal_LoadAchievements();
    Release("achievements");
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{}) << "nothing on the services' thread";
    Pump();
    {
        // Delivered by a direct call on the main thread and not through the queue, so it is
        // recorded after Pump without a drain. The fields are identifier, percentage, completed,
        // hidden and date; an achievement without an identifier is delivered too.
        std::lock_guard<std::mutex> lock(g_CallMutex);
        ASSERT_EQ(g_Calls.size(), 1u);
        EXPECT_EQ(g_Calls[0].text, "AchievementCallbackWrapper([{b 100 1 1 1766000000} {a 25.5 0 0 1766000000} "
                                   "{null 0 0 0 1766000000}])");
        EXPECT_TRUE(g_Calls[0].mainThread);
    }
    TakeCalls();
    EXPECT_EQ(log.Take(), (std::vector<std::string>{std::string("Nr 0: b - 1 - ") + kDateText,
                                                    std::string("Nr 1: a - 0 - ") + kDateText,
                                                    std::string("Nr 2: (null) - 0 - ") + kDateText}));
    EXPECT_EQ(Cached("old"), -1) << "replaced";
    EXPECT_EQ(Cached("a"), 25.5);

    // A failed load still answers, with an empty array, so the callback is not left waiting. It
    // writes one log line and the progress cached before it stays in use.
    m_Kit->achievementsError = HostGameKit::MakeError(9, "offline");
    GameCenterPlatform_CUSTOM_Internal_LoadAchievements();
    EXPECT_EQ(Settle(), std::vector<std::string>{"AchievementCallbackWrapper([])"});
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Failed to load achievements offline"});
    EXPECT_EQ(Cached("a"), 25.5) << "a failed load leaves the cache";
}

// A process of its own: the cache must not exist yet.
TEST_F(GameCenterAchievementsTest, WithoutACacheAReportLoadsFirstAndAFailedLoadGivesNoResult)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first report fails with its load and gives no call at all. Then two reports start a load
    // each. The first load caches "a" at 60, so the report of 60 is refused. The second keeps that
    // cache, and "b" is new to it, so its report is sent and answers 1.
    EXPECT_EXIT(
        {
            std::string seen;
            m_Kit->achievementsError = HostGameKit::MakeError(9, "offline");
            Report("a", 60);
            for (const std::string& p : m_Kit->GetPending())
                seen += "[" + p + "]";
            for (const std::string& c : Settle())
                seen += " " + c;
            seen += GetAchievementCache() ? " cache" : " no cache";
            m_Kit->achievementsError = nullptr;
            m_Kit->achievements = {Achievement("a", 60)};
            Report("a", 60);
            Report("b", 10);
            // The second report's load arrives after the first filled the cache: it leaves it.
            for (const std::string& c : Settle())
                seen += " " + c;
            for (const std::string& n : m_Kit->TakeNotes())
                seen += " <" + n + ">";
            seen += " " + std::to_string(Cached("a")) + " " + std::to_string(Cached("b"));
            std::fprintf(stderr, "{%s}\n", seen.c_str());
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\{\\[achievements\\] no cache ProgressCallbackWrapper\\(0\\) ProgressCallbackWrapper\\(1\\) "
        "<report b 10 banner 0> 60\\.0+ 10\\.0+\\}");
}

// ---- achievement descriptions ----

std::shared_ptr<HostGKAchievementDescription> Description(const char* id, HostGameKitImageRef image)
{
    // The unachieved description is left unset, which the recorder shows as null and the engine's
    // own text as nothing between two dashes.
    auto d = std::make_shared<HostGKAchievementDescription>();
    d->identifier = id;
    d->title = std::string("T-") + id;
    d->achievedDescription = "won";
    d->hidden = true;
    d->maximumPoints = 15;
    d->image = image;
    // Without an image the load of it has to fail, so it gets an error to fail with.
    if (!image)
        d->imageError = Failure();
    return d;
}

TEST_F(GameCenterAchievementsTest, DescriptionsThenTheirImagesThenOneTrigger)
{
    // Calls are split by how they arrive: atOnce made directly by the completion, later after the
    // images and from the queue. A failed load queues even its clear, so it appears under later.
    // An image that fails makes no image call but still counts towards the trigger.
    const struct
    {
        const char* name;
        HostGKAchievementDescriptionList descriptions;
        bool fail;
        std::vector<std::string> atOnce;
        std::vector<std::string> later;
        std::vector<std::string> logged;
    } cases[] = {
        {"none", {}, false, {"ClearAchievementDescriptions(0)"}, {"TriggerAchievementDescriptionCallback()"}, {}},
        {"two whose images fail",
         {Description("a", nullptr), Description("b", nullptr)},
         false,
         {"ClearAchievementDescriptions(2)", "SetAchievementDescription(a, T-a, no image, won, null, 1, 15, 0)",
          "SetAchievementDescription(b, T-b, no image, won, null, 1, 15, 1)"},
         {"TriggerAchievementDescriptionCallback()"},
         {}},
        {"one image arrives",
         {Description("a", nullptr), Description("b", PNGPhoto(4, 2, 4, 2))},
         false,
         {"ClearAchievementDescriptions(2)", "SetAchievementDescription(a, T-a, no image, won, null, 1, 15, 0)",
          "SetAchievementDescription(b, T-b, no image, won, null, 1, 15, 1)"},
         {"SetAchievementDescriptionImage(4x2, 1)", "TriggerAchievementDescriptionCallback()"},
         {}},
        {"failed load",
         {Description("a", nullptr)},
         true,
         {},
         {"ClearAchievementDescriptions(0)", "TriggerAchievementDescriptionCallback()"},
         {"Failed to load achievement descriptions no photo"}},
    };
    SystemLogLines& log = *m_Log;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Kit->descriptions = c.descriptions;
        m_Kit->descriptionsError = c.fail ? Failure() : nullptr;
        GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions();
        Release("achievement descriptions");
        Pump();
        EXPECT_EQ(TakeCalls(), c.atOnce);
        EXPECT_EQ(m_Kit->GetPending().size(), c.fail ? 0u : c.descriptions.size()) << "one image load each";
        EXPECT_EQ(Settle(), c.later);
        EXPECT_EQ(log.Take(), c.logged);
    }
}

// Each load counts its own images: with a count shared by all loads, the first two images
// to arrive would finish a load of two.
TEST_F(GameCenterAchievementsTest, OverlappingDescriptionLoadsEachTriggerOnceAfterTheirOwnImages)
{
    // Both loads ask for the images of "a" and "b". Released as a, a, b, b, each load has one of
    // its two after the second release, so nothing is queued yet; the third finishes one load and
    // the fourth the other, which gives 0, 0, 1, 2.
    m_Kit->descriptions = {Description("a", nullptr), Description("b", nullptr)};
    GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions();
    GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions();
    Release("achievement descriptions");
    Release("achievement descriptions");
    Pump();
    TakeCalls();
    std::vector<size_t> queued;
    for (const char* image : {"image a", "image a", "image b", "image b"})
    {
        Release(image);
        Pump();
        queued.push_back(GetQueuedGameCenterCallbackCount());
    }
    EXPECT_EQ(queued, (std::vector<size_t>{0, 0, 1, 2}));
    EXPECT_EQ(Settle(), (std::vector<std::string>{"TriggerAchievementDescriptionCallback()",
                                                  "TriggerAchievementDescriptionCallback()"}));
}

// ---- the views ----

TEST_F(GameCenterAchievementsTest, TheViewsPresentWithoutFocusAndTheirEndGivesItBack)
{
    ListenForFocus();
    // Asks again on every call, because the shared wrapper goes away when its view ends; null then
    // stands for no wrapper.
    const auto leaderboardView = [] {
        return LeaderboardWrapper::GetShared() ? LeaderboardWrapper::GetShared()->GetLeaderboardController() : nullptr;
    };
    // In the last row no board is named: the view's identifier stays unset and its time scope
    // stays 0, although 1 was passed. The scope is applied only together with a board.
    const struct
    {
        const char* name;
        std::function<void()> show;
        std::function<HostGKGameCenterViewController*()> view;
        std::optional<std::string> board;
        int32_t timeScope;
    } cases[] = {
        {"achievements", [] { GameCenterPlatform_CUSTOM_Internal_ShowAchievementsUI(); },
         [] { return AchievementWrapper::GetShared() ? AchievementWrapper::GetShared()->GetAchievementsView() : nullptr; },
         std::nullopt, 0},
        {"leaderboards", [] { GameCenterPlatform_CUSTOM_Internal_ShowLeaderboardUI(); },
         leaderboardView,
         std::nullopt, 0},
        {"one leaderboard",
         [] {
             GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI(
                 ScriptingStringArg{NewScriptingStringFromUTF8("board")}, 1);
         },
         leaderboardView,
         std::string("board"), 1},
        {"no leaderboard named",
         [] { GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI(ScriptingStringArg{nullptr}, 1); },
         leaderboardView,
         std::nullopt, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Focus.clear();
        c.show();
        HostGKGameCenterViewController* view = c.view();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(g_Root.GetPresentedViewController(), view);
        EXPECT_EQ(g_Focus, std::vector<std::string>{"OnApplicationFocus(0)"});
        EXPECT_EQ(view->leaderboardIdentifier, c.board);
        EXPECT_EQ(view->leaderboardTimeScope, c.timeScope);
        EXPECT_EQ(view->viewState, -1) << "left at the default";
        // Ends the view as a player closing it would. The focus returns and the wrapper is
        // released within this call, without a turn of the run loop, so view must not be used
        // after it.
        view->Finish();
        EXPECT_EQ(g_Focus, (std::vector<std::string>{"OnApplicationFocus(0)", "OnApplicationFocus(1)"}));
        EXPECT_EQ(c.view(), nullptr) << "the shared instance is released";
        EXPECT_EQ(g_Root.GetPresentedViewController(), nullptr) << "dismissed";
    }
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{});
}

// ---- scores ----

std::shared_ptr<HostGKScore> Score(int64_t value, const char* player, int32_t rank, bool oldSystem = false)
{
    auto s = std::make_shared<HostGKScore>();
    s->leaderboardIdentifier = "board";
    s->value = value;
    s->rank = rank;
    s->date = kDate;
    s->formattedValue = std::to_string(value) + " pts";
    s->oldSystem = oldSystem;
    // The old system gives the player as an identifier on the score, the newer one as a player
    // object. On the newer one a null player leaves the object unset, which is how the "no player"
    // case is made.
    if (oldSystem)
        s->playerID = player;
    else if (player)
        s->player = std::make_shared<HostGKPlayer>(), s->player->playerID = player;
    return s;
}

TEST_F(GameCenterAchievementsTest, AScoreIsReportedInTheSystemsFormAndAnswered)
{
    // The value 4294967301 is 2^32 + 5. Cut to 32 bits anywhere on the way it would arrive as 5,
    // so seeing it whole in the note shows it was passed on as 64 bits.
    const struct
    {
        bool oldSystem, fail;
        std::vector<std::string> notes;
        const char* result;
    } cases[] = {
        {false, false, {"initWithLeaderboardIdentifier: board", "reportScores: board 4294967301"},
         "ScoreCallbackWrapper(1)"},
        {true, true, {"initWithCategory: board", "reportScore board 4294967301"}, "ScoreCallbackWrapper(0)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.oldSystem);
        m_Kit->oldSystem = c.oldSystem;
        m_Kit->failReports = c.fail;
        GameCenterPlatform_CUSTOM_Internal_ReportScore(4294967301LL, ScriptingStringArg{NewScriptingStringFromUTF8("board")});
        EXPECT_EQ(m_Kit->TakeNotes(), c.notes);
        EXPECT_EQ(m_Kit->GetPending(), std::vector<std::string>{c.oldSystem ? "report score" : "report scores"});
        EXPECT_EQ(Settle(), std::vector<std::string>{c.result});
    }
}

TEST_F(GameCenterAchievementsTest, TheTopScoreIsTheFirstOfAllTimeDeliveredAtOnce)
{
    SystemLogLines& log = *m_Log;
    // The kit holds two scores in the first case, but the request is for the range 1,1, so one is
    // delivered and one logged. Time scope 2 is asked for in every case. A score of -1 has all
    // bits set and so splits into -1 and -1.
    const struct
    {
        const char* name;
        bool oldSystem, fail;
        HostGKScoreList scores;
        const char* note;
        const char* delivered;
        std::vector<std::string> logged;
    } cases[] = {
        {"2^32 + 5", false, false, {Score(4294967301LL, "G:a", 1), Score(7, "G:b", 2)},
         "loadScores board time 2 player 0 range 1,1",
         "ScoreLoaderCallbackWrapper([{board 5 1 1766000000 4294967301 pts G:a 1}])",
         {std::string("Nr 0: G:a - 4294967301 pts - ") + kDateText}},
        {"minus one, old system", true, false, {Score(-1, "G:c", 3, true)},
         "loadScores category board time 2 player 0 range 1,1",
         "ScoreLoaderCallbackWrapper([{board -1 -1 1766000000 -1 pts G:c 3}])",
         {std::string("Nr 0: G:c - -1 pts - ") + kDateText}},
        {"no player", false, false, {Score(0, nullptr, 0)}, "loadScores board time 2 player 0 range 1,1",
         "ScoreLoaderCallbackWrapper([{board 0 0 1766000000 0 pts null 0}])",
         {std::string("Nr 0: (null) - 0 pts - ") + kDateText}},
        {"failed", false, true, {Score(1, "G:a", 1)}, "loadScores board time 2 player 0 range 1,1",
         "ScoreLoaderCallbackWrapper([])", {"Failed to load scores scores not loaded"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Kit->oldSystem = c.oldSystem;
        m_Kit->failScores = c.fail;
        m_Kit->leaderboardScores = c.scores;
        GameCenterPlatform_CUSTOM_Internal_LoadScores(ScriptingStringArg{NewScriptingStringFromUTF8("board")});
        EXPECT_EQ(m_Kit->TakeNotes(), std::vector<std::string>{c.note});
        Release("scores board");
        Pump();
        // Loaded scores go straight to the method during Pump, unlike the result of a reported
        // score, which waits in the queue.
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{c.delivered}) << "at once, not queued";
        EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 0u);
        EXPECT_EQ(log.Take(), c.logged);
    }
}

// ---- GcLeaderboard ----

QuarnObject* NewGcLeaderboard()
{
    return NewScriptingObject(QuarnClassOf<GC::GcLeaderboard>);
}

TEST_F(GameCenterAchievementsTest, AGcLeaderboardLoadFillsItsOwnerThenSignals)
{
    SystemLogLines& log = *m_Log;
    QuarnObject* board = NewGcLeaderboard();
    EXPECT_FALSE(GcLeaderboard_CUSTOM_Loading(board)) << "before any load";
    // The range 2,5 leaves out the score of rank 1 and delivers ranks 2 and 3; the load with users
    // asks for 1,10 and gets all three. A missing local score skips its call, but a missing title
    // is still sent, as an empty string. A failed load calls none of the owner's methods.
    const struct
    {
        const char* name;
        bool withUsers, fail, local;
        std::optional<std::string> title;
        const char* note;
        std::vector<std::string> calls;
        const char* signal;
    } cases[] = {
        {"range", false, false, true, std::string("Top"), "loadScores board time 0 player 1 range 2,5",
         {"SetScores([{board 9 0 1766000000 9 pts G:a 2} {board 8 0 1766000000 8 pts G:b 3}])",
          "SetLocalScore({board 3 0 1766000000 3 pts G:1 7})", "SetMaxRange(77)", "SetTitle(\"Top\")"},
         "LeaderboardCallbackWrapper(1)"},
        {"users, no local score, no title", true, false, false, std::nullopt,
         "loadScores board time 1 player 0 range 1,10 players G:a,G:b",
         {"SetScores([{board 10 0 1766000000 10 pts G:z 1} {board 9 0 1766000000 9 pts G:a 2} "
          "{board 8 0 1766000000 8 pts G:b 3}])",
          "SetMaxRange(77)",
          "SetTitle(\"\")"},
         "LeaderboardCallbackWrapper(1)"},
        {"failed", false, true, true, std::string("Top"), "loadScores board time 0 player 1 range 2,5", {},
         "LeaderboardCallbackWrapper(0)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Kit->leaderboardScores = {Score(10, "G:z", 1), Score(9, "G:a", 2), Score(8, "G:b", 3)};
        m_Kit->leaderboardLocalScore = c.local ? Score(3, "G:1", 7) : nullptr;
        m_Kit->leaderboardMaxRange = 77;
        m_Kit->leaderboardTitle = c.title;
        m_Kit->failScores = c.fail;
        ScriptingStringArg id{NewScriptingStringFromUTF8("board")};
        // The user scope comes before the time scope: 1, 0 is noted as "time 0 player 1". The load
        // with users has no range of its own and is noted with 1,10.
        if (c.withUsers)
            GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers(
                board, id, 1, quarn_marshal_string_array_from_native(std::vector<const char*>{"G:a", "G:b"}.data(), 2));
        else
            GcLeaderboard_CUSTOM_Internal_LoadScores(board, id, 2, 5, 1, 0);
        EXPECT_EQ(m_Kit->TakeNotes(), std::vector<std::string>{c.note});
        // Loading is true from the request on and false once the completion has run on the main
        // thread, which is before the queued signal reaches the script.
        EXPECT_TRUE(GcLeaderboard_CUSTOM_Loading(board));
        Release("scores board");
        Pump();
        EXPECT_FALSE(GcLeaderboard_CUSTOM_Loading(board));
        {
            // Every call must have run on the leaderboard that asked. This has to come before
            // TakeCalls, which empties g_Owners too.
            std::lock_guard<std::mutex> lock(g_CallMutex);
            EXPECT_EQ(g_Owners, std::vector<QuarnObject*>(c.calls.size(), board)) << "each on the owner";
        }
        EXPECT_EQ(TakeCalls(), c.calls);
        if (c.fail)
            EXPECT_EQ(log.Take(), std::vector<std::string>{"Failed to load scores scores not loaded"});
        else
            EXPECT_EQ(log.Take().size(), c.withUsers ? 3u : 2u) << "one line a score";
        // The owner is filled directly and only the signal is queued, so by the time the script
        // hears of the load the scores, range and title are already set.
        EXPECT_EQ(Settle(), std::vector<std::string>{c.signal}) << "queued for a later frame";
    }
    // Disposing twice must be allowed: the second call finds no holder left and does nothing.
    GcLeaderboard_CUSTOM_Dispose(board);
    GcLeaderboard_CUSTOM_Dispose(board);
    EXPECT_EQ(GetGcLeaderboardHolder(board), nullptr);
    EXPECT_FALSE(GcLeaderboard_CUSTOM_Loading(board));
}

// A second load replaces the first holder and its leaderboard; the first load still
// completes on its own reference and reaches the owner.
TEST_F(GameCenterAchievementsTest, ASecondLoadReleasesTheFirstHolder)
{
    QuarnObject* board = NewGcLeaderboard();
    m_Kit->leaderboardScores = {Score(1, "G:a", 1)};
    ScriptingStringArg id{NewScriptingStringFromUTF8("board")};
    GcLeaderboard_CUSTOM_Internal_LoadScores(board, id, 1, 5, 0, 2);
    // A weak reference, so the test itself does not keep the first leaderboard alive and can see
    // when the last owner lets go.
    std::weak_ptr<HostGKLeaderboard> first = GetGcLeaderboardHolder(board)->leaderboard;
    GcLeaderboard_CUSTOM_Internal_LoadScores(board, id, 1, 5, 0, 2);
    EXPECT_NE(GetGcLeaderboardHolder(board)->leaderboard, first.lock());
    EXPECT_FALSE(first.expired()) << "its load still runs";
    // Releases one of the two requests of this name, the first load's, as the expired reference
    // below shows.
    Release("scores board");
    Pump();
    EXPECT_TRUE(first.expired()) << "released after its completion";
    EXPECT_EQ(TakeCalls().front(), "SetScores([{board 1 0 1766000000 1 pts G:a 1}])");
    // The flag now speaks for the second holder, which is still loading, so the first load's
    // completion must not clear it.
    EXPECT_TRUE(GcLeaderboard_CUSTOM_Loading(board)) << "the second load";
    Settle();
    GcLeaderboard_CUSTOM_Dispose(board);
}

// The managed class's finaliser disposes of the holder, as GcLeaderboard's does; these count.
int g_Finalized = 0;
// Counts, then disposes of the holder so that each finalised object still frees its native part.
void CountedFinalize(QuarnObject* self)
{
    ++g_Finalized;
    GcLeaderboard_CUSTOM_Dispose(self);
}
// Declared once and kept for the whole run. It derives from GcLeaderboard and has its size, so the
// loads can fill its objects like any other; only the finaliser differs.
QuarnClass* CountedLeaderboardClass()
{
    static QuarnClass* s_Class = nullptr;
    if (!s_Class)
        QuarnDeclareClassRaw(quarn_class_image(QuarnClassOf<GC::GcLeaderboard>), "Tests", "CountedLeaderboard", &s_Class,
                             kQuarnShapeReference, sizeof(GC::GcLeaderboard))
            .Parent(QuarnClassOf<GC::GcLeaderboard>)
            .Virtual("Finalize", &CountedFinalize, kQuarnMethodPrivate);
    return s_Class;
}
// Kept out of line so the new objects' addresses live in this function's frame, which is gone when
// it returns. Inlined, they could stay in the test's own frame, where a conservative collector
// would take them for references.
__attribute__((noinline)) void StartDroppedLoads(int count)
{
    for (int i = 0; i < count; ++i)
        GcLeaderboard_CUSTOM_Internal_LoadScores(NewScriptingObject(CountedLeaderboardClass()),
                                                 ScriptingStringArg{NewScriptingStringFromUTF8("board")}, 1, 5, 0, 2);
}
__attribute__((noinline)) void ScrubStack()
{
    volatile char scratch[16384];
    for (char& c : const_cast<char(&)[16384]>(scratch))
        c = 0;
}
// The finalisers are run explicitly after the collections, so g_Finalized can be read as soon as
// this returns.
void CollectAndFinalize()
{
    ScrubStack();
    quarn_gc_collect();
    quarn_gc_collect();
    quarn_gc_run_finalizers();
}

TEST_F(GameCenterAchievementsTest, ADroppedGcLeaderboardLivesUntilItsLoadCompleted)
{
    constexpr int kLoads = 16;
    m_Kit->leaderboardScores = {Score(1, "G:a", 1)};
    // Finalises objects that earlier tests dropped before the counter is set to 0, so that only
    // the leaderboards made below are counted.
    CollectAndFinalize();
    g_Finalized = 0;
    StartDroppedLoads(kLoads);
    CollectAndFinalize();
    // Here the number can be exact, because an object that is still referenced is not finalised.
    // The check after the loads can only ask for more than half.
    EXPECT_EQ(g_Finalized, 0) << "each held by its load";
    for (int i = 0; i < kLoads; ++i)
        Release("scores board");
    Pump();
    std::vector<std::string> calls = TakeCalls();
    // All sixteen dropped objects were still filled, one SetScores each, though no managed code
    // refers to them any more.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetScores([{board 1 0 1766000000 1 pts G:a 1}])"), kLoads);
    Settle();
    CollectAndFinalize();
    // The collector is conservative: most, not necessarily all, are found.
    EXPECT_GT(g_Finalized, kLoads / 2);
}
// ---- the managed platform over these calls ----

namespace SP = OrvexEngine::SocialPlatforms;

/// What the callbacks of the script heard, in order, each marked when off the main thread.
std::vector<std::string> g_Answers;
void Answer(const std::string& text)
{
    g_Answers.push_back(text + (CurrentThreadIsMainThread() ? "" : " (off the main thread)"));
}
void BoolAnswer(bool value)
{
    Answer(value ? "true" : "false");
}
// The describing function is a template argument and not a captured value, so each use is a plain
// function, as Callback needs. A null array gives "[]" like an empty one, a null element gives
// "null". The elements are object references here, not structs stored in place.
template <class T, QuarnString* (*Describe)(T*)> void ArrayAnswer(QuarnArray* array)
{
    std::string text = "[";
    for (int32_t i = 0; array && i < array->length; ++i)
    {
        T* element = array->Data<T*>()[i];
        text += (i ? " | " : "") + (element ? Text(Describe(element)) : std::string("null"));
    }
    Answer(text + "]");
}
// Wraps a plain function in a managed delegate of class D. The cast drops the function's type, so
// nothing checks that fn takes the parameters D is invoked with; the caller has to match them.
template <class D, class F> D* Callback(F fn)
{
    return static_cast<D*>(quarn_delegate_new_native(QuarnClassOf<D>, reinterpret_cast<QuarnMethodPointer>(fn)));
}
SP::BoolCallback* BoolCallback() { return Callback<SP::BoolCallback>(&BoolAnswer); }

/// The engine API's own bodies, over the real internal calls and the scripted services.
class GameCenterPlatformTest : public GameCenterCallsTest
{
protected:
    void SetUp() override
    {
        GameCenterCallsTest::SetUp();
        // The base has just put the recorders in; this takes them out again, so the engine's own
        // bodies run. The saved list is then empty, and the base's TearDown finds nothing more to
        // restore.
        RestoreEngineStatics();
        g_Answers.clear();
        m_Platform = GC::GameCenterPlatform_ctor();
        // Keeps the managed platform object alive for the test; TearDown frees it.
        m_Handle = quarn_gc_handle_new(m_Platform, false);
    }
    void TearDown() override
    {
        quarn_gc_handle_free(m_Handle);
        // No call by name may miss its method or its argument count.
        for (const std::string& line : Logged())
            EXPECT_TRUE(line.find("GameCenterPlatform") == std::string::npos &&
                        line.find("GcLeaderboard") == std::string::npos)
                << line;
        GameCenterCallsTest::TearDown();
    }
    /// Signs in through the platform: the sign-in handler, the photo, the queued answer.
    void Authenticate()
    {
        m_Kit->localPlayer->alias = "me";
        m_Kit->localPlayer->playerID = "G:1";
        m_Kit->localPlayer->photo = PNGPhoto(8, 4, 8, 4);
        // The platform is asked before the player counts as signed in. In the other order the
        // request would be answered at once and install no handler. The answer "true" is left in
        // g_Answers, so tests that go on from here clear the list first.
        GC::GameCenterPlatform_Authenticate(m_Platform, BoolCallback());
        m_Kit->localPlayer->authenticated = true;
        m_Kit->QueueAuthentication(nullptr);
        Release("authenticate");
        Pump();
        Release("photo G:1");
        Frame();
    }
    SP::LocalUser* LocalUser() { return GC::GameCenterPlatform_get_localUser(m_Platform); }

    GC::GameCenterPlatform* m_Platform = nullptr;
    uint32_t m_Handle = 0;
};

TEST_F(GameCenterPlatformTest, RequestsBeforeSignInAnswerAtOnceWithoutTheServices)
{
    using Scores = QuarnString* (*)(SP::Score*);
    GC::GameCenterPlatform* p = m_Platform;
    QuarnString* id = quarn_string_new("board");
    // No request may touch the services: each answers within the call, with false or an empty
    // array, and leaves nothing noted, pending or queued.
    const struct
    {
        const char* name;
        std::function<void()> request;
        const char* answer;
    } cases[] = {
        {"descriptions",
         [&] { GC::GameCenterPlatform_LoadAchievementDescriptions(p, Callback<SP::AchievementDescriptionsCallback>(
                    &ArrayAnswer<SP::AchievementDescription, &SP::AchievementDescription_ToString>)); },
         "[]"},
        {"achievements",
         [&] { GC::GameCenterPlatform_LoadAchievements(p, Callback<SP::AchievementsCallback>(
                    &ArrayAnswer<SP::Achievement, &SP::Achievement_ToString>)); },
         "[]"},
        {"progress", [&] { GC::GameCenterPlatform_ReportProgress(p, id, 50, BoolCallback()); }, "false"},
        {"score", [&] { GC::GameCenterPlatform_ReportScore(p, 7, id, BoolCallback()); }, "false"},
        {"top scores",
         [&] { GC::GameCenterPlatform_LoadScores(p, id, Callback<SP::ScoresCallback>(
                    &ArrayAnswer<SP::Score, Scores(&SP::Score_ToString)>)); },
         "[]"},
        {"leaderboard", [&] { GC::GameCenterPlatform_LoadScores(p, SP::Leaderboard_ctor(), BoolCallback()); }, "false"},
        {"users",
         [&] { GC::GameCenterPlatform_LoadUsers(p, quarn_array_new(quarn_corlib().stringClass, 0),
                                                Callback<SP::UserProfilesCallback>(
                                                    &ArrayAnswer<SP::UserProfile, &SP::UserProfile_ToString>)); },
         "[]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Answers.clear();
        c.request();
        EXPECT_EQ(g_Answers, std::vector<std::string>{c.answer});
        EXPECT_EQ(m_Kit->TakeNotes(), std::vector<std::string>{});
        EXPECT_EQ(m_Kit->GetPending(), std::vector<std::string>{});
        EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 0u);
    }
    EXPECT_FALSE(GC::GameCenterPlatform_GetLoading(p, SP::Leaderboard_ctor()));
    const std::vector<std::string> logged = Logged();
    // The seven requests in the table and the GetLoading above each log the message, which makes
    // 8.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "Must authenticate first"), 8);
}

TEST_F(GameCenterPlatformTest, SignInFillsTheLocalUserAndAnswersOnceInALaterFrame)
{
    // Taken before the sign-in to show that the same object is filled in afterwards, so a script
    // that kept it sees the new name and state.
    SP::LocalUser* before = LocalUser();
    EXPECT_EQ(Text(SP::LocalUser_ToString(before)), "0 - Uninitialized - False - 3 - 0 friends - False - False");
    // The managed default image is 32x32 and not the 76x76 placeholder the native call makes.
    EXPECT_EQ(TextureSize(before->m_Image), "32x32");
    Authenticate();
    EXPECT_EQ(g_Answers, std::vector<std::string>{"true"});
    SP::LocalUser* user = LocalUser();
    EXPECT_EQ(user, before);
    EXPECT_EQ(Text(SP::LocalUser_ToString(user)), "G:1 - me - False - 3 - 0 friends - True - False");
    EXPECT_EQ(TextureSize(user->m_Image), "8x4");
    // The authenticate callback is cleared once it fired; the refresh still runs.
    m_Kit->localPlayer->alias = "renamed";
    // Calls the wrapper again by hand. No second answer is heard, yet the user's name changes, so
    // the refresh does not depend on a callback being set.
    GC::GameCenterPlatform_AuthenticateCallbackWrapper(1);
    EXPECT_EQ(g_Answers.size(), 1u);
    EXPECT_EQ(Text(user->m_UserName), "renamed");
}

TEST_F(GameCenterPlatformTest, FriendsReachTheLocalUserAndAnEmptyListStillAnswers)
{
    // With no friends there is no photo to wait for, and one frame after the list arrives the
    // callback must still hear true.
    Authenticate();
    const struct
    {
        const char* name;
        std::vector<std::shared_ptr<HostGKPlayer>> friends;
        std::vector<const char*> photos;
        const char* user;
    } cases[] = {
        {"none", {}, {}, "G:1 - me - False - 3 - 0 friends - True - False"},
        {"two", {Player("Ann", "G:a", PNGPhoto(2, 2, 2, 2)), Player("Bo", "G:b")}, {"photo G:b", "photo G:a"},
         "G:1 - me - False - 3 - 2 friends - True - False"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Answers.clear();
        m_Kit->localPlayer->friends = c.friends;
        GC::GameCenterPlatform_LoadFriends(m_Platform, LocalUser(), BoolCallback());
        Release("friends");
        Pump();
        for (const char* photo : c.photos)
            Release(photo);
        Frame();
        EXPECT_EQ(g_Answers, std::vector<std::string>{"true"});
        EXPECT_EQ(Text(SP::LocalUser_ToString(LocalUser())), c.user);
    }
    // Ann is first although Bo's photo arrived first: the index sent with each image puts it on
    // the right friend, as the sizes 2x2 and 4x2 show.
    QuarnArray* friends = LocalUser()->m_Friends;
    auto* ann = friends->Data<SP::UserProfile*>()[0];
    EXPECT_EQ(Text(SP::UserProfile_ToString(ann)), "G:a - Ann - True - 3");
    EXPECT_EQ(TextureSize(ann->m_Image), "2x2");
    EXPECT_EQ(TextureSize(friends->Data<SP::UserProfile*>()[1]->m_Image), "4x2");
    // Signed out, the services answer false at once.
    m_Kit->localPlayer->authenticated = false;
    g_Answers.clear();
    GC::GameCenterPlatform_LoadFriends(m_Platform, LocalUser(), BoolCallback());
    EXPECT_EQ(g_Answers, std::vector<std::string>{"false"});
}

TEST_F(GameCenterPlatformTest, IndicesPastTheEndLogAndStoreNothing)
{
    // A friend without an image, so that any image found on the stored profile later could only
    // come from a call that should have been refused.
    GC::GcUserProfileData data{quarn_string_new("Ann"), quarn_string_new("G:a"), 1, nullptr};
    QuarnObject* texture = GameCenterPlatform_CUSTOM_Internal_UserImage();
    auto* image = static_cast<OrvexEngine::Texture2D*>(texture);
    // An array of length 1 has only index 0, so index 1 is the first past the end. A refused
    // friend logs one line and a refused image two, which with the users' and the description's
    // image makes six.
    GC::GameCenterPlatform_ClearFriends(1);
    GC::GameCenterPlatform_SetFriends(data, 0);
    GC::GameCenterPlatform_SetFriends(data, 1);
    GC::GameCenterPlatform_SetFriendImage(image, 1);
    GC::GameCenterPlatform_ClearUsers(2);
    GC::GameCenterPlatform_SetUserImage(image, 2);
    GC::GameCenterPlatform_ClearAchievementDescriptions(1);
    GC::GameCenterPlatform_SetAchievementDescriptionImage(image, 1);
    EXPECT_EQ(Logged(), (std::vector<std::string>{
                            "Index 1 is outside the friends array of length 1; the user is not stored",
                            "Failed to set the user image: index 1 is outside the array of length 1",
                            "The image is not stored",
                            "Failed to set the user image: index 2 is outside the array of length 2",
                            "The image is not stored",
                            "Achievement description image index 1 is outside the cache of length 1"}));
    // Hands the friends array to the local user, where the test can look at what was stored.
    GC::GameCenterPlatform_FriendsCallbackWrapper(1);
    QuarnArray* friends = LocalUser()->m_Friends;
    ASSERT_EQ(friends->length, 1);
    EXPECT_EQ(friends->Data<SP::UserProfile*>()[0]->m_Image, nullptr) << "the stored friend kept its image";
    // A description past the end raises instead.
    GC::GcAchievementDescriptionData description{};
    // Only the first 26 characters are compared, the exception's name with its colon and space, so
    // the wording of the message is left open.
    EXPECT_EQ(RaisedBy([&] { GC::GameCenterPlatform_SetAchievementDescription(description, 1); }).substr(0, 26),
              "IndexOutOfRangeException: ");
}

TEST_F(GameCenterPlatformTest, AResultFromTheServicesThreadReachesTheCallbackOnTheMainThread)
{
    Authenticate();
    g_Answers.clear();
    GC::GameCenterPlatform_ReportScore(m_Platform, 42, quarn_string_new("board"), BoolCallback());
    EXPECT_EQ(m_Kit->TakeNotes(),
              (std::vector<std::string>{"initWithLeaderboardIdentifier: board", "reportScores: board 42"}));
    // The completion runs on the worker and only queues the result. The delegate is called by the
    // next frame's drain, and Answer would have marked the text had it run on another thread.
    Release("report scores");
    EXPECT_EQ(g_Answers, std::vector<std::string>{}) << "queued by the services' thread";
    Frame();
    EXPECT_EQ(g_Answers, std::vector<std::string>{"true"});
    // The callback stays set: a later answer reaches it too.
    GC::GameCenterPlatform_ScoreCallbackWrapper(false);
    EXPECT_EQ(g_Answers, (std::vector<std::string>{"true", "false"}));
}

TEST_F(GameCenterPlatformTest, AchievementsScoresAndLeaderboardsArriveConverted)
{
    Authenticate();
    g_Answers.clear();
    auto done = std::make_shared<HostGKAchievement>();
    done->identifier = "win";
    done->percentComplete = 100;
    // One day and half a second after the epoch, so the text must show the second of January,
    // month first, with the half second dropped.
    done->lastReportedDate = 86400.5;
    m_Kit->achievements = {done};
    GC::GameCenterPlatform_LoadAchievements(
        m_Platform, Callback<SP::AchievementsCallback>(&ArrayAnswer<SP::Achievement, &SP::Achievement_ToString>));
    Release("achievements");
    Pump();
    EXPECT_EQ(g_Answers, std::vector<std::string>{"[win - 100 - True - False - 01/02/1970 00:00:00]"});

    g_Answers.clear();
    // 2^33 + 5 is passed as a low half of 5 and a high half of 2. The script must see 8589934597
    // again, which checks that the halves are joined in the right order.
    m_Kit->leaderboardScores = {Score((int64_t(1) << 33) + 5, "G:a", 1)};
    GC::GameCenterPlatform_LoadScores(m_Platform, quarn_string_new("board"),
                                      Callback<SP::ScoresCallback>(&ArrayAnswer<SP::Score, &SP::Score_ToString>));
    EXPECT_EQ(m_Kit->TakeNotes(), std::vector<std::string>{"loadScores board time 2 player 0 range 1,1"});
    Release("scores board");
    Pump();
    EXPECT_EQ(g_Answers, std::vector<std::string>{"[Rank: '1' Value: '8589934597' Category: 'board' PlayerID: 'G:a' "
                                                  "Date: '12/17/2025 19:33:20' Formatted: '8589934597 pts']"});

    // A leaderboard: two loads, the later one is what its loading flag asks.
    g_Answers.clear();
    // Nothing but the identifier is set, so the request shows the defaults: time scope 2, user
    // scope 0 and the range 1,10.
    SP::Leaderboard* board = SP::Leaderboard_ctor();
    board->id = quarn_string_new("board");
    m_Kit->leaderboardScores = {Score(9, "G:a", 2), Score(8, "G:b", 3)};
    m_Kit->leaderboardLocalScore = Score(3, "G:1", 7);
    m_Kit->leaderboardMaxRange = 77;
    m_Kit->leaderboardTitle = std::string("Top");
    // Two loads for one board before either completes. The first completion must not end the
    // loading state, because that state now belongs to the second load.
    GC::GameCenterPlatform_LoadScores(m_Platform, board, BoolCallback());
    GC::GameCenterPlatform_LoadScores(m_Platform, board, BoolCallback());
    EXPECT_EQ(m_Kit->TakeNotes(), std::vector<std::string>(2, "loadScores board time 2 player 0 range 1,10"));
    EXPECT_TRUE(GC::GameCenterPlatform_GetLoading(m_Platform, board));
    Release("scores board");
    Pump();
    EXPECT_TRUE(GC::GameCenterPlatform_GetLoading(m_Platform, board)) << "the second load still runs";
    Release("scores board");
    Pump();
    EXPECT_FALSE(GC::GameCenterPlatform_GetLoading(m_Platform, board));
    // Each load queued its own signal and a frame drains one, so the two answers take two frames.
    Frame();
    Frame();
    EXPECT_EQ(g_Answers, (std::vector<std::string>{"true", "true"}));
    EXPECT_EQ(Text(SP::Leaderboard_ToString(board)), "ID: 'board' Title: 'Top' Loading: 'False' Range: [1,10] "
                                                      "MaxRange: '77' Scores: '2' UserScope: '0' TimeScope: '2' "
                                                      "UserFilter: '0'");
    EXPECT_EQ(board->m_LocalUserScore->m_Rank, 7);
    EXPECT_EQ(board->m_Scores->Data<SP::Score*>()[1]->value, 8);
    // Only a Leaderboard can be loaded.
    EXPECT_EQ(RaisedBy([&] { GC::GameCenterPlatform_LoadScores(m_Platform, SP::Score_ctor(nullptr, 0), BoolCallback()); })
                  .substr(0, 21),
              "InvalidCastException:");
}

TEST_F(GameCenterPlatformTest, AGcLeaderboardsFinaliserDisposesOfItsHolder)
{
    // Signing in first and letting the load complete means that the native side no longer needs
    // the object, and the holder is all that is left to free.
    Authenticate();
    auto* load = GC::GcLeaderboard_ctor(SP::Leaderboard_ctor());
    GC::GcLeaderboard_Internal_LoadScores(load, quarn_string_new("board"), 1, 5, 0, 2);
    Release("scores board");
    Frame();
    ASSERT_NE(load->m_InternalLeaderboard, nullptr);
    // Called directly, so the result does not depend on when the collector would find the object.
    GC::GcLeaderboard_Finalize(load);
    EXPECT_EQ(load->m_InternalLeaderboard, nullptr);
}
// Every other request and the callbacks its answers come back through, by name.
TEST_F(GameCenterPlatformTest, TheOtherRequestsAnswerThroughTheirCallbacks)
{
    Authenticate();
    g_Answers.clear();
    m_Kit->descriptions = {Description("a", PNGPhoto(2, 2, 2, 2))};
    GC::GameCenterPlatform_LoadAchievementDescriptions(
        m_Platform, Callback<SP::AchievementDescriptionsCallback>(
                        &ArrayAnswer<SP::AchievementDescription, &SP::AchievementDescription_ToString>));
    Release("achievement descriptions");
    Pump();
    Release("image a");
    Frame();
    // The two dashes with nothing between them are the unachieved description, which Description
    // leaves unset.
    EXPECT_EQ(g_Answers, std::vector<std::string>{"[a - T-a - won -  - 15 - True]"});

    g_Answers.clear();
    // An identifier no other test here reports. The cache outlives a test, and an identifier
    // already at 50 or more in it would be refused without a request to release.
    GC::GameCenterPlatform_ReportProgress(m_Platform, quarn_string_new("climb"), 50, BoolCallback());
    // Without the progress cache of an earlier load, the report loads the achievements first.
    if (m_Kit->Release("achievements"))
        Pump();
    Release("report climb");
    Frame();
    GC::GameCenterPlatform_ResetAllAchievements(m_Platform, BoolCallback());
    Release("reset achievements");
    Frame();
    // One answer from the progress report and one from the reset; each was queued and needed a
    // frame of its own.
    EXPECT_EQ(g_Answers, (std::vector<std::string>{"true", "true"}));

    g_Answers.clear();
    m_Kit->knownPlayers = {Player("Ann", "G:a")};
    m_Kit->localPlayer->friends = {};
    const char* ids[] = {"G:a"};
    GC::GameCenterPlatform_LoadUsers(m_Platform, quarn_marshal_string_array_from_native(ids, 1),
                                     Callback<SP::UserProfilesCallback>(
                                         &ArrayAnswer<SP::UserProfile, &SP::UserProfile_ToString>));
    Release("players G:a");
    Pump();
    // A users load asks for the local player's friends after its players have come in. The list is
    // empty, so Ann is reported as not a friend.
    Release("friends");
    Pump();
    Release("photo G:a");
    Frame();
    EXPECT_EQ(g_Answers, std::vector<std::string>{"[G:a - Ann - False - 3]"});

    // Switches on the same flag as the native call, so TearDown has to put it back for the tests
    // that follow.
    GC::GameCenterPlatform_ShowDefaultAchievementCompletionBanner(m_Platform, true);
    EXPECT_TRUE(GetShowsCompletionBanner());
    GC::GameCenterPlatform_ShowLeaderboardUI(m_Platform, quarn_string_new("board"), 1);
    LeaderboardWrapper* leaderboards = LeaderboardWrapper::GetShared();
    ASSERT_NE(leaderboards, nullptr);
    HostGKGameCenterViewController* view = leaderboards->GetLeaderboardController();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->leaderboardIdentifier, std::optional<std::string>("board"));
    // Closes the view so its shared wrapper is released and the root is free for the achievements
    // view shown next.
    view->Finish();
    GC::GameCenterPlatform_ShowAchievementsUI(m_Platform);
    ASSERT_NE(AchievementWrapper::GetShared(), nullptr);
    AchievementWrapper::GetShared()->GetAchievementsView()->Finish();
}
} // namespace

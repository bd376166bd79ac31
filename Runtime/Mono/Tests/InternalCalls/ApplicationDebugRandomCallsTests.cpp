// Application, Debug and Random through the engine API's members: the play state and
// platform answers, the persistent data folder, screenshot requests, opening URLs, the
// log handler's source line and context, and draws from set generator states.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Random.h"
#include "Platform/Host/HostConsoleLog.h"
#include "Platform/Host/HostSandbox.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Objects/Random.h"
#include "Runtime/Platform/iOS/SystemInfo.h"
#include "Runtime/Player/Screenshot.h"

namespace M = OrvexEngine;

namespace
{
QuarnString* Text(const char* utf8)
{
    return NewScriptingStringFromUTF8(utf8);
}

/// The documents folder of the sandbox, moved to a fresh temporary folder for one test.
class TemporaryDocuments
{
public:
    TemporaryDocuments() : m_Saved(GetHostSandbox())
    {
        m_Path = std::filesystem::temp_directory_path() / ("orvex-documents-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_Path);
        HostSandboxFolders folders = m_Saved;
        folders.documents = m_Path.string().c_str();
        SetHostSandbox(folders);
    }
    ~TemporaryDocuments()
    {
        SetHostSandbox(m_Saved);
        std::filesystem::remove_all(m_Path);
    }
    std::string Path() const { return m_Path.string(); }

private:
    HostSandboxFolders m_Saved;
    std::filesystem::path m_Path;
};

struct LoggedSource
{
    std::string file;
    int line = 0;
    int mode = 0;
    int instanceID = -1;
};
LoggedSource g_LastSource;

int RecordSource(const char*, EngineString&, EngineString&, int, EngineString& file, int& line, int mode,
                 int instanceID)
{
    g_LastSource = {file.c_str(), line, mode, instanceID};
    return 0;
}
} // namespace

typedef InternalCallTest ApplicationCallsTest;

TEST_F(ApplicationCallsTest, PlayStatePlatformAndLanguage)
{
    EXPECT_EQ(M::Application_get_isPlaying(), IsPlaying());
    EXPECT_FALSE(M::Application_get_isEditor());
    EXPECT_EQ(M::Application_get_platform(), 8);
    EXPECT_EQ(M::Application_get_systemLanguage(), GetSystemLanguage());
}

TEST_F(ApplicationCallsTest, PersistentDataPathIsTheDocumentsFolderMadeIfMissing)
{
    TemporaryDocuments documents;
    EXPECT_EQ(ScriptingStringToUTF8(M::Application_get_persistentDataPath()), documents.Path());
    EXPECT_TRUE(std::filesystem::is_directory(documents.Path())) << "made on demand";
}

TEST_F(ApplicationCallsTest, ScreenshotRequestsClampJoinAndReplace)
{
    TemporaryDocuments documents;
    ClearPendingScreenshot();
    const struct
    {
        int asked;
        int taken;
    } factors[] = {{20, 16}, {-3, 0}, {0, 0}, {16, 16}, {4, 4}};
    for (const auto& row : factors)
    {
        M::Application_CaptureScreenshot(Text("shot.png"), row.asked);
        EXPECT_TRUE(IsScreenshotPending());
        EXPECT_EQ(GetPendingScreenshotSuperSize(), row.taken) << row.asked;
    }
    EXPECT_EQ(GetPendingScreenshotPath(), documents.Path() + "/shot.png");

    M::Application_CaptureScreenshot(Text("later/second.png"));
    EXPECT_EQ(GetPendingScreenshotPath(), documents.Path() + "/later/second.png") << "the later request wins";
    EXPECT_EQ(GetPendingScreenshotSuperSize(), 0);
    ClearPendingScreenshot();

    // Names that would leave the documents folder are refused and leave nothing pending;
    // ".." inside a name ("a..b") is no parent step.
    for (const char* name : {"../x.png", "/tmp/x.png", "a/../../x.png", "a/.."})
    {
        M::Application_CaptureScreenshot(Text(name), 1);
        EXPECT_FALSE(IsScreenshotPending()) << name;
        ASSERT_FALSE(Logged().empty());
        EXPECT_EQ(Logged().back(), std::string("CaptureScreenshot: '") + name + "' is outside the documents folder");
    }
    M::Application_CaptureScreenshot(Text("a..b.png"), 1);
    EXPECT_TRUE(IsScreenshotPending());
    ClearPendingScreenshot();
}

TEST_F(ApplicationCallsTest, OpenURLWritesTheSystemLogAndStartsNothingHeadless)
{
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    SetHostSystemLogStream(stream);
    M::Application_OpenURL(Text("https://example.org/a?c=%22d%22;e"));
    M::Application_OpenURL(Text("https://example.org/a b")); // no URL: a blank
    M::Application_OpenURL(nullptr); // empty text asks for nothing
    SetHostSystemLogStream(nullptr);
    std::rewind(stream);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), stream))
        text += buffer;
    std::fclose(stream);
    EXPECT_NE(text.find("OpenURL: https://example.org/a?c=%22d%22;e\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("a b"), std::string::npos) << text;
    EXPECT_EQ(text.find("xdg-open"), std::string::npos) << "no application window: no opener";
    EXPECT_EQ(text.find("OpenURL: \n"), std::string::npos);
}

typedef InternalCallTest DebugCallsTest;

TEST_F(DebugCallsTest, ScriptMessagesNameTheBindingsSourceAndTheirContext)
{
    SetLogPreprocessHook(&RecordSource);
    GameObject& g = Make("context");
    M::GameObject* live = Wrap<M::GameObject>(g);
    M::DebugLogHandler_Internal_Log(2, Text("warned"), live);
    EXPECT_EQ(g_LastSource.file, "artifacts/generated/common/runtime/OrvexEngineDebugBindings.gen");
    EXPECT_EQ(g_LastSource.line, 37);
    EXPECT_EQ(g_LastSource.mode, 0x4200);
    EXPECT_EQ(g_LastSource.instanceID, g.GetInstanceID());

    // Destruction clears the wrapper's instance ID: the entry names no object.
    M::DebugLogHandler_Internal_Log(-1, Text("dead"), DeadGameObject());
    EXPECT_EQ(g_LastSource.instanceID, 0);
    EXPECT_EQ(g_LastSource.mode, 0x204000);

    M::Debug_DrawLine(M::Vector3{0, 0, 0}, M::Vector3{1, 1, 1});
    M::Debug_DrawLine(M::Vector3{0, 0, 0}, M::Vector3{1, 1, 1}, M::Color{1, 0, 0, 1}, 2.0f, false);
    SetLogPreprocessHook(nullptr);
    EXPECT_EQ(Logged(), (std::vector<std::string>{"warned", "dead"})) << "lines log nothing in the player";
}

TEST_F(DebugCallsTest, LogExceptionLogsTheExceptionAgainstItsContext)
{
    QuarnException* exception =
        quarn_exception_from_name(quarn_corlib_image(), "System", "InvalidOperationException", "went wrong");
    ASSERT_NE(exception, nullptr);
    M::Debug_LogException(exception);
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_NE(Logged()[0].find("went wrong"), std::string::npos) << Logged()[0];
}

typedef InternalCallTest RandomCallsTest;

TEST_F(RandomCallsTest, DrawsFromSetStates)
{
    GlobalRandom& shared = GetGlobalRandom();
    const GlobalRandom saved = shared;
    // One step gives w' = w ^ (w >> 19) ^ t ^ (t >> 8) with t = x ^ (x << 11); with x = 0 and
    // w chosen, w' = w ^ (w >> 19). w = 0x80000000 gives low 23 bits 0x1000: pick w for a
    // result whose low 23 bits are all clear or all set instead.
    const auto stateGiving = [](uint32_t output) {
        GlobalRandom s{0, 0, 0, 0};
        // w ^ (w >> 19) is invertible: undo it by repeated application.
        uint32_t w = output;
        w = output ^ (w >> 19);
        w = output ^ (w >> 19);
        s.w = w;
        return s;
    };
    shared = stateGiving(0xFF800000u);
    EXPECT_EQ(M::Random_Range(0.0f, 10.0f), 10.0f) << "f = 0 gives max";
    EXPECT_EQ(shared.w, 0xFF800000u);
    shared = stateGiving(0x007FFFFFu);
    EXPECT_EQ(M::Random_Range(0.0f, 10.0f), 0.0f) << "all 23 bits set: f = 1 gives min";

    shared = stateGiving(0x12345678u);
    const GlobalRandom before = shared;
    EXPECT_EQ(M::Random_RandomRangeInt(5, 5), 5);
    EXPECT_EQ(shared.w, before.w);
    EXPECT_EQ(shared.x, before.x) << "equal bounds leave the state";

    // The full range divides by 4294967295: the output 0xFFFFFFFE is the largest remainder.
    shared = stateGiving(0xFFFFFFFEu);
    EXPECT_EQ(M::Random_RandomRangeInt(INT_MIN, INT_MAX), INT_MAX - 1);
    shared = stateGiving(0xFFFFFFFFu);
    EXPECT_EQ(M::Random_RandomRangeInt(INT_MIN, INT_MAX), INT_MIN) << "0xFFFFFFFF wraps to the minimum";
    shared = saved;
}

// A web request for the sample asset bundle, made in a running player (no script of the
// sample makes one): the loopback server sends rock.bundle, the body streams into a cached
// bundle load, and the frame after the transfer the request is done and its bundle answers.
// The two runs CTest makes share one sandbox, so the second finds the first's cache entry;
// with ORVEX_STREAMED_BUNDLE_LOG set, the lines are written there to be compared.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Platform/iOS/WebRequest/iPhoneWWW.h"
#include "Runtime/Resources/AssetBundles/AssetBundle.h"
#include "Runtime/Resources/AssetBundles/AssetCache.h"
#include "Runtime/Testing/LoopbackHTTPServer.h"

namespace
{
std::vector<std::string> FolderNames(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct RunState
{
    std::string url;
    WWW* request = nullptr;
    bool transferSeen = false;
    bool indexHadEntry = false;
    std::vector<std::string> lines;
};

/// At every memory warning the script sends (once a frame): the request on the first, then
/// the frame after its transfer ended, the checks; the run then ends.
void Step(RunState& state)
{
    Hash128 version;
    version.u64[0] = 0x1234;
    version.u64[1] = 0x5678;
    if (!state.request)
    {
        AssetCache* cache = GetCachingManager().GetCurrentCache();
        cache->WaitForIndex();
        const EngineString entry = cache->GetFolder(AssetCache::GetEntryName(state.url.c_str(), version), false);
        for (const auto& indexed : cache->GetIndex())
            state.indexHadEntry |= indexed.second.folder == entry;
        state.request = WWW::Create(state.url.c_str(), nullptr, 0, WWWHeaders(), true, version, 0);
        return;
    }
    if (!state.transferSeen)
    {
        state.transferSeen = static_cast<iPhoneWWW*>(state.request)->IsTransferDone();
        return;
    }
    StreamedBundleDownload* record = state.request->GetStreamedDownload();
    state.lines.push_back(std::string("StreamedBundle: record ") + (record ? "1" : "0") + ", done " +
                          (state.request->IsDone() ? "1" : "0") + ", cached " +
                          (state.request->IsCached() ? "1" : "0"));
    Object* object = record ? Object::IDToPointer(record->GetOperation()->GetResultBundleID()) : nullptr;
    if (object && object->IsDerivedFrom(ClassID(AssetBundle)))
    {
        AssetBundle& bundle = *static_cast<AssetBundle*>(object);
        Object* rock =
            bundle.LoadAsset("Rock", GetScriptingManager()->ClassIDToScriptingClass(ClassID(GameObject)));
        state.lines.push_back(std::string("StreamedBundle: bundle ") + bundle.GetName() + ", Rock answers " +
                              (rock ? rock->GetName() : "nothing"));
        UnloadAssetBundle(bundle, true);
    }
    state.request->Release();
    state.request = nullptr;
    state.lines.push_back("StreamedBundle: done");
    if (HostApplication* app = HostApplication::Get())
        app->Terminate(0);
}

TEST(StreamedBundleDownload, ARunningPlayerDownloadsCachesAndLoadsTheSampleBundle)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    // Both runs of the comparison use the folder beside the log; the first starts it afresh.
    const char* log = std::getenv("ORVEX_STREAMED_BUNDLE_LOG");
    const std::string logPath = log ? log : "";
    const bool secondRun = logPath.size() > 2 && logPath.compare(logPath.size() - 2, 2, ".2") == 0;
    ScratchFolder scratch;
    const std::string folder = log ? logPath.substr(0, logPath.size() - 2) + ".run" : scratch.Path();
    if (!secondRun)
        std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());

    LoopbackHTTPServer server;
    LoopbackResponse response;
    response.body = ReadWholeFile(ORVEX_ROCK_BUNDLE_PATH);
    ASSERT_FALSE(response.body.empty());
    server.Route("/rock.bundle", response);
    RunState state;
    state.url = server.URL("/rock.bundle");

    const HostObserverID probe = GetHostNotificationCenter().AddObserver(
        kHostApplicationDidReceiveMemoryWarningNotification, nullptr, [&](const HostNotification&) { Step(state); });
    std::string script;
    constexpr int kFrameCap = 600;
    for (int frame = 3; frame < kFrameCap; ++frame)
        script += std::to_string(frame) + " memory\n";
    OrvexAppController controller;
    int exitCode = -1;
    {
        StdoutToFile quiet(folder + "/out.txt");
        exitCode = RunSamplePlayer(controller, folder, script, kFrameCap);
    }
    GetHostNotificationCenter().RemoveObserver(probe);

    EXPECT_EQ(exitCode, 0);
    EXPECT_LT(controller.GetFrameCount(), uint64_t(kFrameCap)) << "the run ended on its last step";
    const std::vector<std::string> expected = {
        "StreamedBundle: record 1, done 1, cached 1",
        "StreamedBundle: bundle rockbundle, Rock answers Rock",
        "StreamedBundle: done",
    };
    EXPECT_EQ(state.lines, expected);
    EXPECT_EQ(state.indexHadEntry, secondRun) << "the second run finds the first's entry in the index";
    const std::string shared = folder + "/sandbox/Library/OrvexCache/Shared";
    std::vector<std::string> entries;
    for (const std::string& name : FolderNames(shared))
        if (name != "__info")
            entries.push_back(name);
    ASSERT_EQ(entries.size(), 1u) << "one entry";
    EXPECT_EQ(FolderNames(shared + "/" + entries[0]), (std::vector<std::string>{"__data", "__info"}));
    WriteProbeLinesFor("ORVEX_STREAMED_BUNDLE_LOG", state.lines, folder);
}
} // namespace

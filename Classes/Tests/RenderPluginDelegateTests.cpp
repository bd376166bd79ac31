/*
 * Sends display, frame and application events through a delegate array and checks which members
 * hear them, and in what order. The two test delegates answer different events and append to one
 * shared log, which is compared as a whole, so a missing, extra or misplaced call fails. Surface
 * and frame events are called on the array directly, while the application events are posted to
 * the notification centre and can reach a member by two routes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Orvex/DisplayManager.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostNotificationCenter.h"

namespace
{
std::vector<std::string> g_Log;

// Answers only the surface-recreate pair and resign; changes the rebuild's sample count.
class PartialDelegate : public RenderPluginDelegate
{
public:
    bool RespondsToBeforeMainDisplaySurfaceRecreate() const override { return true; }
    bool RespondsToAfterMainDisplaySurfaceRecreate() const override { return true; }
    bool RespondsToWillResignActive() const override { return true; }
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* p) override
    {
        g_Log.push_back("partial before");
        p->sampleCount = 4;
    }
    void OnAfterMainDisplaySurfaceRecreate() override { g_Log.push_back("partial after"); }
    void WillResignActive(const HostNotification&) override { g_Log.push_back("partial resign"); }
};

class FrameOnlyDelegate : public RenderPluginDelegate
{
public:
    bool RespondsToFrameResolved() const override { return true; }
    void OnFrameResolved() override { g_Log.push_back("frame"); }
};

TEST(RenderPluginArrayDelegate, MembersHearWhatTheyAnswer)
{
    g_Log.clear();
    // Listeners stay registered for the process, so these live as long.
    static RenderPluginArrayDelegate array;
    static auto partial = std::make_shared<PartialDelegate>();
    // The array gets one member for the recreate pair and resign and another for frames, so each
    // logged line also shows that the other member was passed over.
    array.SetDelegateArray({partial, std::make_shared<FrameOnlyDelegate>()});
    OrvexDisplaySurfaceBase surface = {};
    array.MainDisplayInited(&surface);
    EXPECT_EQ(partial->GetMainDisplaySurface(), &surface);

    RenderingSurfaceParams params = {};
    array.OnBeforeMainDisplaySurfaceRecreate(&params);
    array.OnAfterMainDisplaySurfaceRecreate();
    array.OnFrameResolved();
    EXPECT_EQ(params.sampleCount, 4) << "the change is the one used for the rebuild";

    GetHostNotificationCenter().Post(kHostApplicationWillResignActiveNotification);
    // Neither member answers this notification, so it must add nothing to the log.
    GetHostNotificationCenter().Post(kHostApplicationDidBecomeActiveNotification);
    const std::vector<std::string> expected = {"partial before", "partial after", "frame", "partial resign", "partial resign"};
    EXPECT_EQ(g_Log, expected) << "a member that registered itself hears resign twice: directly and through the array";
    // With the array emptied only the member's own registration is left, so one post now logs a
    // single resign instead of two.
    array.SetDelegateArray({});
    g_Log.clear();
    GetHostNotificationCenter().Post(kHostApplicationWillResignActiveNotification);
    EXPECT_EQ(g_Log, std::vector<std::string>{"partial resign"});
}
} // namespace

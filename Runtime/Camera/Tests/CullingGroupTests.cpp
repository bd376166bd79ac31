/*
 * Runs culling groups, lists of bounding spheres tied to one camera, through the process's manager
 * and checks the state bytes, the change events and the manager's list. The fixture replaces the
 * manager before a test and again after it, and installs RecordEvents, which appends what is sent
 * to s_Sent. A test makes groups with MakeGroup, calls Cull, then reads States or s_Sent, clearing
 * s_Sent between culls whose events it wants apart. m_Groups holds the groups that TearDown still
 * has to dispose, so a test that lets one be destroyed earlier takes it out of that list.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Managed/OrvexEngine/CullingGroup.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/CullingGroupBindings.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
constexpr int kCamera = -42;

struct SentEvents
{
    CullingGroup* group;
    std::vector<CullingGroupStateChange> changes;
};
// One entry per call of the sender, in call order, including calls that carry no changes. It sits
// outside the fixture because the sender is a plain function with no user pointer to reach the
// test.
std::vector<SentEvents> s_Sent;

void RecordEvents(CullingGroup& group, const CullingGroupStateChange* changes, int count)
{
    // The changes are copied out so that tests can compare them after the cull has returned; a
    // count of 0 gives an empty vector.
    s_Sent.push_back(SentEvents{&group, std::vector<CullingGroupStateChange>(changes, changes + count)});
}

class CullingGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetCullingGroupManager(), nullptr) << "created by the start-up callbacks";
        DestroyCullingGroupManager();
        CreateCullingGroupManager();
        GetCullingGroupManager()->SetEventSender(&RecordEvents);
        SetTestFrustum(parameters);
        s_Sent.clear();
    }
    void TearDown() override
    {
        // Disposing takes a group off the manager's list, so it comes before the manager itself is
        // destroyed.
        for (CullingGroup* group : m_Groups)
            DisposeCullingGroup(group);
        m_Groups.clear();
        DestroyCullingGroupManager();
        CreateCullingGroupManager(); // the process's manager, as start-up left it
    }

    CullingGroup& MakeGroup(const std::vector<Vector4f>& spheres, int camera = kCamera)
    {
        // The group gets a pointer into this stored copy, not into the caller's vector, so a test
        // moves a sphere by writing to m_Spheres. When the outer vector grows, the inner vectors
        // are moved and keep their buffers, so pointers handed to earlier groups stay valid.
        m_Spheres.push_back(spheres);
        CullingGroup* group = ORVEX_NEW(CullingGroup, kMemCulling)();
        group->SetSpheres(m_Spheres.back().data(), static_cast<int>(spheres.size()));
        group->SetTargetCamera(camera);
        GetCullingGroupManager()->AddGroup(*group);
        m_Groups.push_back(group);
        return *group;
    }

    void Cull(int camera = kCamera)
    {
        GetCullingGroupManager()->CullAndSendEvents(parameters, camera, output, JobGroupHandle());
    }

    static std::vector<uint8_t> States(CullingGroup& group)
    {
        return std::vector<uint8_t>(group.GetStates(), group.GetStates() + group.GetSphereCount());
    }

    SceneCullingParameters parameters;
    CullingOutput output;
    std::vector<std::vector<Vector4f>> m_Spheres{};
    std::vector<CullingGroup*> m_Groups;
};

// Position and radius. The test camera looks down -z, so z = 5 lies behind it.
const Vector4f kInside(0, 0, -5, 1), kOutside(0, 0, 5, 1), kFarInside(0, 0, -20, 1);
} // namespace

TEST_F(CullingGroupTest, WithoutBandsOnlyVisibilityIsSet)
{
    ScopedJobSystem jobs(2);
    CullingGroup& group = MakeGroup({kInside, kOutside, kFarInside});
    Cull();
    // 0x80 is the visibility bit. The bits below it hold the band, which stays 0 without
    // distances, even for the sphere at -20.
    EXPECT_EQ(States(group), (std::vector<uint8_t>{0x80, 0x00, 0x80}));
}

TEST_F(CullingGroupTest, BandsCountTheThresholdsPassedAndBeyondTheLastIsInvisibleUnlessKept)
{
    ScopedJobSystem jobs(0);
    CullingGroup& group = MakeGroup({kInside, kOutside, kFarInside, Vector4f(0, 0, -9.5f, 1)});
    const float bands[] = {5.0f, 10.0f};
    group.SetBandDistances(bands, 2);
    // The squared distance less the squared radius is held against the squared thresholds, 25 and
    // 100. At -9.5 that is 90.25 - 1 = 89.25, past one threshold, so band 1; at -20 it is 399,
    // past both, so band 2. The sphere behind the camera also has 24, hence band 0, but no
    // visibility bit.
    group.SetReferencePoint(Vector3f(0, 0, 0));
    Cull();
    // -5 radius 1: 25 - 1 = 24, no threshold passed; -9.5: 89.25 > 25; -20: beyond the last band.
    EXPECT_EQ(States(group), (std::vector<uint8_t>{0x80, 0x00, 0x02, 0x81}));
    // The flag decides the visibility bit, not the band: the far sphere goes from 0x02 to 0x82 and
    // the others stay as they were.
    group.SetKeepBeyondLastBand(true);
    Cull();
    EXPECT_EQ(States(group), (std::vector<uint8_t>{0x80, 0x00, 0x82, 0x81}));
}

TEST_F(CullingGroupTest, ChangesGoOutVisibleFirstAndTheMethodIsCalledTwiceEvenWithoutChanges)
{
    ScopedJobSystem jobs(2);
    std::vector<Vector4f> spheres = {kOutside, kInside, kOutside, kInside};
    CullingGroup& group = MakeGroup(spheres);
    CullingGroup& other = MakeGroup({kInside}, kCamera + 1);
    Cull();
    // One group is on this camera and gets two calls: first the spheres that became visible, then
    // the remaining changes.
    ASSERT_EQ(s_Sent.size(), 2u) << "the other camera's group hears nothing";
    EXPECT_EQ(s_Sent[0].group, &group);
    ASSERT_EQ(s_Sent[0].changes.size(), 2u);
    EXPECT_EQ(s_Sent[0].changes[0].index, 1);
    EXPECT_EQ(s_Sent[0].changes[0].previousState, 0x00);
    EXPECT_EQ(s_Sent[0].changes[0].currentState, 0x80);
    EXPECT_EQ(s_Sent[0].changes[1].index, 3);
    EXPECT_TRUE(s_Sent[1].changes.empty()) << "nothing else changed";
    EXPECT_EQ(States(other), std::vector<uint8_t>{0x00}) << "another camera's cull clears visibility";

    // Sphere 1 leaves the view, sphere 2 enters it: the entering one is reported first.
    m_Spheres[0][1] = kOutside;
    // The edit reaches the group because it points into m_Spheres; changing the local spheres
    // vector would have no effect.
    m_Spheres[0][2] = kInside;
    s_Sent.clear();
    Cull();
    ASSERT_EQ(s_Sent.size(), 2u);
    // Spheres 0 and 3 keep their states and appear in neither call.
    ASSERT_EQ(s_Sent[0].changes.size(), 1u);
    EXPECT_EQ(s_Sent[0].changes[0].index, 2);
    ASSERT_EQ(s_Sent[1].changes.size(), 1u);
    EXPECT_EQ(s_Sent[1].changes[0].index, 1);
    EXPECT_EQ(s_Sent[1].changes[0].previousState, 0x80);
    EXPECT_EQ(s_Sent[1].changes[0].currentState, 0x00);

    s_Sent.clear();
    Cull();
    ASSERT_EQ(s_Sent.size(), 2u);
    EXPECT_TRUE(s_Sent[0].changes.empty());
    EXPECT_TRUE(s_Sent[1].changes.empty());

    s_Sent.clear();
    // Spheres 2 and 3 were visible until now. Their bits are cleared without an event, because
    // neither group is on this camera.
    Cull(kCamera + 7);
    EXPECT_TRUE(s_Sent.empty()) << "a camera without groups sends nothing";
    EXPECT_EQ(States(group), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(CullingGroupTest, ManyGroupsSplitIntoBlocksCullEverySphereOnce)
{
    ScopedJobSystem jobs(3);
    std::vector<std::vector<Vector4f>> spheres(4);
    // The groups get 300, 511, 722 and 933 spheres, 2466 together. Uneven sizes, and y set to the
    // group's number, help a wrong offset between groups show up as wrong states.
    for (int g = 0; g < 4; ++g)
        for (int i = 0; i < 300 + 211 * g; ++i)
            spheres[g].push_back(Vector4f(float(i % 40) - 20.0f, float(g), -float(i % 30), 0.5f));
    for (const auto& s : spheres)
        MakeGroup(s);
    Cull();
    for (int g = 0; g < 4; ++g)
        for (size_t i = 0; i < spheres[g].size(); ++i)
        {
            const Vector4f& s = spheres[g][i];
            // The reference takes one sphere at a time against the same planes, so the comparison
            // is about how the work is divided, not about the geometry.
            const bool inside = SphereInsideOptimizedPlanes(Sphere(Vector3f(s.x, s.y, s.z), s.w),
                                                            parameters.cullingPlanesSimd, 8);
            ASSERT_EQ(m_Groups[g]->GetStates()[i], inside ? 0x80 : 0x00) << g << " " << i;
        }
}

TEST_F(CullingGroupTest, ADestroyedGroupsPlaceGoesToTheLastGroup)
{
    CullingGroup& first = MakeGroup({kInside});
    MakeGroup({kInside});
    CullingGroup& last = MakeGroup({kInside});
    // The groups stand at 0, 1 and 2. Removing the first fills its gap from the end instead of
    // shifting the rest, so the moved group's stored index has to change along with the list.
    EXPECT_EQ(last.GetManagerIndex(), 2);
    DisposeCullingGroup(&first);
    m_Groups.erase(m_Groups.begin());
    EXPECT_EQ(last.GetManagerIndex(), 0);
    EXPECT_EQ(GetCullingGroupManager()->GetGroups()[0], &last);
    EXPECT_EQ(GetCullingGroupManager()->GetGroups().size(), 2u);
}

TEST_F(CullingGroupTest, AFinalizerThreadOnlyQueuesTheGroupWhileTheMainThreadCulls)
{
    ScopedJobSystem jobs(2);
    LogCapture log;
    std::vector<CullingGroup*> finalized;
    for (int i = 0; i < 8; ++i)
        MakeGroup({kInside, kOutside});
    for (int i = 0; i < 4; ++i)
    {
        // The finalizer path destroys these groups, so they leave m_Groups, or TearDown would
        // dispose them a second time.
        finalized.push_back(m_Groups.back());
        m_Groups.pop_back();
    }
    std::atomic<bool> done{false};
    std::thread finalizer(
        [&]
        {
            for (CullingGroup* group : finalized)
                FinalizeUndisposedCullingGroup(group);
            done = true;
        });
    while (!done)
        Cull();
    // After the join all four groups have been queued, so a single further cull clears whatever
    // the loop's last pass missed.
    finalizer.join();
    Cull(); // destroys what is still queued before it culls
    EXPECT_EQ(GetCullingGroupManager()->GetGroups().size(), 4u);
    // The survivors were added first and hold places 0 to 3. Removals happen at places 4 to 7, and
    // filling such a gap from the end leaves the survivors where they are, whatever the order of
    // the queue.
    for (size_t i = 0; i < m_Groups.size(); ++i)
        EXPECT_EQ(m_Groups[i]->GetManagerIndex(), static_cast<int>(i));
    int logged = 0;
    for (const std::string& message : log.Get())
        logged += message ==
                          "Culling group was not disposed. You have to call Dispose explicitly from the main "
                          "thread. This will likely result in a crash."
                      ? 1
                      : 0;
    EXPECT_EQ(logged, 4);
}

TEST_F(CullingGroupTest, TheScriptCallsDisposeOrHandTheGroupToTheMainThread)
{
    OrvexEngine::CullingGroup disposed{};
    CullingGroup& first = MakeGroup({kInside});
    disposed.m_Ptr.value = &first;
    // The script object's Dispose destroys this group, so the fixture gives it up beforehand.
    m_Groups.clear();
    MakeGroup({kInside});
    CullingGroup_CUSTOM_Dispose(&disposed);
    EXPECT_EQ(disposed.m_Ptr.value, nullptr);
    EXPECT_EQ(GetCullingGroupManager()->GetGroups().size(), 1u);
    CullingGroup_CUSTOM_Dispose(&disposed); // nothing left to dispose

    OrvexEngine::CullingGroup finalized{};
    finalized.m_Ptr.value = m_Groups.back();
    m_Groups.clear();
    LogCapture log;
    CullingGroup_CUSTOM_FinalizerFailure(&finalized);
    // The script object lets go at once although the native group lives on, so a later call on the
    // same object finds null.
    EXPECT_EQ(finalized.m_Ptr.value, nullptr);
    EXPECT_TRUE(log.Contains("Culling group was not disposed."));
    EXPECT_EQ(GetCullingGroupManager()->GetGroups().size(), 1u)
        << "still listed until the main thread's next cull";
    Cull();
    EXPECT_TRUE(GetCullingGroupManager()->GetGroups().empty());
}

TEST_F(CullingGroupTest, AGroupDisposedFromItsOwnEventLivesUntilTheEventsAreOut)
{
    ScopedJobSystem jobs(0);
    CullingGroup& doomed = MakeGroup({kInside});
    CullingGroup& next = MakeGroup({kInside});
    m_Groups.erase(m_Groups.begin());
    // Without captures the lambda still converts to the plain function pointer. The size check
    // picks out the very first call, which belongs to the doomed group.
    GetCullingGroupManager()->SetEventSender(
        [](CullingGroup& group, const CullingGroupStateChange* changes, int count)
        {
            RecordEvents(group, changes, count);
            if (s_Sent.size() == 1)
                DisposeCullingGroup(&group); // as a script's Dispose from inside the event
        });
    Cull();
    ASSERT_EQ(s_Sent.size(), 3u) << "the disposed group's second call is dropped; the next group still hears";
    // Just the address is compared; the group is off the manager's list by now.
    EXPECT_EQ(s_Sent[0].group, &doomed);
    EXPECT_EQ(s_Sent[1].group, &next);
    EXPECT_EQ(s_Sent[2].group, &next);
    ASSERT_EQ(GetCullingGroupManager()->GetGroups().size(), 1u);
    EXPECT_EQ(GetCullingGroupManager()->GetGroups()[0], &next);
    EXPECT_EQ(next.GetManagerIndex(), 0);
}

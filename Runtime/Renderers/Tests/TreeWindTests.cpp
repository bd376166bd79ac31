// Tree wind: the model's transitions, curve sampling, gusts and shader vectors, the manager's
// frame over flagged and unflagged winds, the wind zones and the module's start-up.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "Platform/Host/HostClock.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/Tests/RendererTestFixture.h"
#include "Runtime/Renderers/TreeWind.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace renderertest
{
namespace
{
/// Every parameter equals its index, so a curve at P[i] sampled at entry e reads i + e.
void FillIndexParameters(TreeWindModel& model)
{
    for (int i = 0; i < TreeWindModel::kParameterCount; ++i)
        model.parameters[i] = float(i);
}

/// A model standing at the strength, with no transition running.
void HoldStrength(TreeWindModel& model, float strength)
{
    // With both ends of the transition equal, blending gives this strength at whatever time the
    // model is advanced to.
    model.previousStrength = model.targetStrength = strength;
}

TEST(TreeWindModelTest, TheFirstAdvanceHasNoTimeStepAndStartsNoGust)
{
    TreeWindModel model;
    FillIndexParameters(model);
    model.parameters[322] = 1000.0f; // a gust whenever one may start
    model.strengthResponse = 1.0f;
    model.gusting = 1;
    HoldStrength(model, 0.5f);
    // The model has no earlier time to measure from, so this call only records 10.0. Without that
    // rule the accumulators would jump by the whole clock value.
    model.Advance(true, 10.0);
    for (float a : model.accumulators)
        EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(model.gust, 0.0f);
    EXPECT_EQ(model.gustStartTime, 0.0) << "no gust started";
    EXPECT_EQ(model.lastTime, 10.0);

    // Two seconds have now passed, so the accumulators grow and the gust chance set above takes
    // effect.
    model.Advance(true, 12.0);
    EXPECT_EQ(model.gustStartTime, 12.0) << "with time passing it does";
    EXPECT_GT(model.accumulators[0], 0.0f);
}

TEST(TreeWindModelTest, CurvesAreSampledByStrength)
{
    struct Case
    {
        // Curves have ten entries, and strength 0 to 1 maps to entry 0 to 9. Strength 0.5 lands at
        // 4.5, halfway between entries 4 and 5, and 2.0 is clamped to the last entry.
        float strength;
        float entry; ///< offset into each curve
    } cases[] = {{1.0f, 9.0f}, {0.5f, 4.5f}, {0.0f, 0.0f}, {2.0f, 9.0f}};
    for (const Case& c : cases)
    {
        TreeWindModel model;
        FillIndexParameters(model);
        HoldStrength(model, c.strength);
        // Sets the time base; the accumulators start moving with the next call.
        model.Advance(true, 1.0);
        model.Advance(true, 3.0); // dt 2
        // Accumulator k integrates the curve that begins at P[10k]. For k = 3 at strength 0.5, two
        // seconds add 2 x (30 + 4.5) = 69.
        for (int k = 0; k < TreeWindModel::kAccumulatorCount; ++k)
            EXPECT_FLOAT_EQ(model.accumulators[k], 2.0f * (10 * k + c.entry)) << c.strength << " A" << k;
        const Vector4f* v = model.vectors;
        EXPECT_FLOAT_EQ(v[kWindGlobal].y, 102 + c.entry);
        EXPECT_FLOAT_EQ(v[kWindBranch].w, 155 + c.entry);
        EXPECT_FLOAT_EQ(v[kWindLeaf2Tumble].w, 274 + c.entry);
        EXPECT_FLOAT_EQ(v[kWindFrondRipple].y, 300 + c.entry);
        EXPECT_FLOAT_EQ(v[kWindVector].w, std::min(c.strength, 1.0f)) << "the clamped strength";
        // The twitch divides 10 x P[238] by the curve at P[50]: at strength 1 that is 2380 / 59,
        // about 40.3. A zero curve is handled apart, as the next test shows.
        EXPECT_FLOAT_EQ(v[kWindLeaf1Twitch].y, 10.0f * 238 / (50 + c.entry));
    }
}

TEST(TreeWindModelTest, ShaderVectorsFromParametersAnchorAndFlags)
{
    TreeWindModel model;
    FillIndexParameters(model);
    model.parameters[100] = 0.0f;
    // This 2 enters the expected values twice: the anchor's length is 2 x 1.5 = 3, and the
    // adherence with its flag set is 165 x 2 = 330.
    model.parameters[332] = 2.0f;
    model.parameters[329] = model.parameters[330] = model.parameters[331] = 0.0f;
    model.anchorLift = 1.0f;
    model.anchorDistance = 1.5f;
    model.adherenceScaleB = 1;
    model.targetDirection = Vector3f(1.0f, 0.0f, 0.0f);
    // All three directions agree, so no turn is under way and the wind vector is exactly (1, 0,
    // 0).
    model.previousDirection = model.middleDirection = model.targetDirection;
    for (int i = 50; i < 60; ++i)
        model.parameters[i] = 0.0f; // a zero leaf-twitch curve gives no twitch
    // The strength is still 0, so curves are read at their first entry and the expected numbers
    // below are plain parameter indices.
    model.Advance(true, 1.0);
    // Points into the model, so the same pointer shows the idle values after the second Advance.
    const Vector4f* v = model.vectors;
    EXPECT_EQ(v[kWindVector], Vector4f(1, 0, 0, 0));
    EXPECT_EQ(v[kWindGlobal].z, 1.0f) << "1 when P[100] is 0";
    EXPECT_EQ(v[kWindGlobal].w, 101.0f);
    EXPECT_EQ(v[kWindBranchTwitch], Vector4f(153, 154, 186, 187));
    // (1, 0, 0) lifted by (0, 1, 0), normalised, times 2 × 1.5.
    const float r = 3.0f / std::sqrt(2.0f);
    EXPECT_NEAR(v[kWindBranchAnchor].x, r / 3.0f, 1e-6f);
    EXPECT_NEAR(v[kWindBranchAnchor].y, r / 3.0f, 1e-6f);
    EXPECT_NEAR(v[kWindBranchAnchor].w, 3.0f, 1e-5f);
    EXPECT_EQ(v[kWindBranchAdherences], Vector4f(112, 132, 165 * 2.0f, 0)) << "flag B only";
    EXPECT_EQ(v[kWindLeaf1Twitch].y, 0.0f);
    EXPECT_EQ(v[kWindLeaf1Ripple].z, 243.0f);
    EXPECT_EQ(v[kWindFrondRipple].z, 310.0f);
    EXPECT_EQ(v[kWindFrondRipple].w, 311.0f);

    // A disabled model gets fixed idle vectors instead of computed ones, yet its time moves on, so
    // enabling it later does not produce a large step.
    model.Advance(false, 2.0);
    const Vector4f idle[kTreeWindVectorCount] = {
        {1, 0, 0, 0}, {0, 0, 1, 1}, {}, {},           {}, {}, {},           {},
        {0, 0, 1, 0}, {},           {}, {0, 0, 1, 0}, {}, {}, {0, 0, 0, 1},
    };
    for (int i = 0; i < kTreeWindVectorCount; ++i)
        EXPECT_EQ(v[i], idle[i]) << kTreeWindPropertyNames[i];
    EXPECT_EQ(model.lastTime, 2.0);
}

TEST(TreeWindModelTest, DirectionAndStrengthTransitionsTakeTheirResponseTimes)
{
    TreeWindModel model;
    model.directionResponse = 4.0f;
    model.strengthResponse = 2.0f;
    model.direction = model.targetDirection = Vector3f(1.0f, 0.0f, 0.0f);
    model.lastTime = 10.0;
    // The transition starts at lastTime, 10. Turning to the opposite direction takes the full 4
    // seconds and ends at 14; strength going from 0 to 1 takes its full 2 and ends at 12.
    model.SetDirectionAndStrength(Vector4f(-1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(model.directionStartTime, 10.0);
    EXPECT_DOUBLE_EQ(model.directionEndTime, 14.0) << "the opposite direction takes R_d";
    EXPECT_EQ(model.middleDirection, Vector3f(0, 0, 0)) << "no middle between opposites";
    EXPECT_DOUBLE_EQ(model.strengthEndTime, 12.0) << "a full change of strength takes R_s";
    EXPECT_EQ(model.targetStrength, 1.0f);

    TreeWindModel same;
    same.directionResponse = 4.0f;
    same.direction = Vector3f(0.0f, 0.0f, 1.0f);
    same.lastTime = 3.0;
    // Only `direction` was set, not `targetDirection`. The turn is timed from the stored target,
    // which is why it takes half the response time although `direction` already points along z.
    same.SetDirectionAndStrength(Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_DOUBLE_EQ(same.directionEndTime - same.directionStartTime, 2.0) << "R_d × 0.5";
    EXPECT_EQ(same.direction, Vector3f(0, 0, 1)) << "only the target is stored";
    EXPECT_EQ(same.strengthEndTime, 0.0) << "the strength target did not change";

    // Halfway through the strength transition the smoothstep is at a half.
    model.Advance(true, 11.0);
    EXPECT_FLOAT_EQ(model.strength, 0.5f);
    // Time 20 is past both ends, 12 and 14, so strength and direction stand exactly at their
    // targets.
    model.Advance(true, 20.0);
    EXPECT_FLOAT_EQ(model.strength, 1.0f);
    EXPECT_EQ(model.direction, Vector3f(-1, 0, 0));
}

TEST(TreeWindModelTest, TheGeneratorsFirstDrawsArePinned)
{
    // The exact draws are compared, so a change to the seed or the step fails here. The first is
    // 4900118 x 1.192093e-7, about 0.584.
    TreeWindRandom random;
    EXPECT_EQ(random.Value(), float(4900118) * 1.192093e-7f);
    EXPECT_EQ(random.Value(), float(4899638) * 1.192093e-7f);
    EXPECT_EQ(random.Value(), float(5650624) * 1.192093e-7f);
    // A new generator repeats the sequence from its start, so its first draw is the r computed
    // below.
    TreeWindRandom range;
    const float r = float(4900118) * 1.192093e-7f;
    // The draw weights the lower bound, so a larger r gives a smaller result: 2 x 0.584 + 4 x
    // 0.416 is about 2.83.
    EXPECT_FLOAT_EQ(range.Range(2.0f, 4.0f), 2.0f * r + 4.0f * (1.0f - r));
}

TEST(TreeWindModelTest, AGustRisesHoldsAndFallsWithinRange)
{
    TreeWindModel model;
    model.gusting = 1;
    model.strengthResponse = 1.0f;
    model.parameters[322] = 1000.0f;
    // Each pair of parameters is set to equal ends, which leaves the random range a single value.
    // The target of 0.9 would bring strength 0.5 above 1, so it is cut to 0.5.
    model.parameters[323] = model.parameters[324] = 0.9f; // target lowered to 1 − strength
    model.parameters[325] = model.parameters[326] = 1.0f; // hold
    model.parameters[327] = model.parameters[328] = 1.0f;
    HoldStrength(model, 0.5f);
    model.strength = 0.5f;
    // The first call has no time step and cannot start a gust; the one a millisecond later does.
    model.Advance(true, 0.0);
    model.Advance(true, 0.001);
    EXPECT_FLOAT_EQ(float(model.gustTarget), 0.5f);
    EXPECT_GT(model.gustRiseEnd, 0.001);
    EXPECT_DOUBLE_EQ(model.gustHoldEnd, model.gustRiseEnd + 1.0);
    EXPECT_GT(model.gustFallEnd, model.gustHoldEnd);
    const double rise = model.gustRiseEnd, hold = model.gustHoldEnd, fall = model.gustFallEnd;
    // Sampled halfway up the rise while P[322] is still 1000, so an unchanged end time proves that
    // a running gust blocks a new one.
    model.Advance(true, (0.001 + rise) * 0.5);
    EXPECT_EQ(model.gustRiseEnd, rise) << "no new gust while one rises";
    EXPECT_GT(model.gust, 0.0f);
    EXPECT_LT(model.gust, 0.5f);
    model.parameters[322] = 0.0f; // no further gusts
    const float risen = model.gust;
    // The rise was last sampled at its middle, so the hold keeps that value rather than jumping to
    // the target.
    model.Advance(true, (rise + hold) * 0.5);
    EXPECT_EQ(model.gust, risen) << "held where the rise left it";
    model.Advance(true, hold + (fall - hold) * 0.5);
    EXPECT_GT(model.gust, 0.0f);
    EXPECT_LT(model.gust, 0.5f);
    // Far beyond the end of the fall, where an unclamped curve would leave the range 0 to 1.
    model.Advance(true, fall + 100.0 * (fall - hold));
    EXPECT_GE(model.gust, 0.0f) << "clamped";
    EXPECT_LE(model.gust, 1.0f);
}

// Adds wind zones and the time manager's class to the renderer fixture. Zones live in m_Zones,
// while the global zone list holds pointers to them.
class TreeWindManagerTest : public RendererTest
{
protected:
    static void SetUpTestSuite()
    {
        RendererTest::SetUpTestSuite();
        // Class registration lasts for the process, so a class that is already known is left
        // alone. A new one needs the derivation table rebuilt after it.
        if (Object::GetClassRTTI(ClassID(TimeManager)))
            return;
        RegisterClass_TimeManager();
        Object::BuildDerivationTable();
    }
    void TearDown() override
    {
        // The list points into m_Zones, which dies with the fixture, so it is emptied here before
        // the next test can walk it.
        GetWindZoneList().clear();
        RendererTest::TearDown();
    }
    WindZone& AddZone(int mode, const Vector3f& position, float strength, float radius = 0.0f)
    {
        GameObject& gameObject = MakeGameObject("WindZone");
        gameObject.GetTransformPtr()->SetPosition(position);
        m_Zones.push_back(WindZone{&gameObject, mode, radius, strength});
        GetWindZoneList().push_back(&m_Zones.back());
        return m_Zones.back();
    }
    TreeWindManager& Manager()
    {
        TreeWindManager* manager = GetTreeWindManager();
        EXPECT_NE(manager, nullptr);
        return *manager;
    }
    // A deque keeps its elements in place on push_back; a vector could move them and break the
    // pointers in the zone list and the references AddZone returned.
    std::deque<WindZone> m_Zones;
};

TEST_F(TreeWindManagerTest, TheModuleStartedWithItsNamesLayoutsAndPlayerHook)
{
    ASSERT_NE(GetTreeWindManager(), nullptr);
    for (int i = 0; i < kTreeWindNameCount; ++i)
        EXPECT_EQ(GetTreeWindPropertyID(i), FastPropertyName(kTreeWindPropertyNames[i]).index);
    EXPECT_EQ(GetWindEnabledPropertyID(), FastPropertyName("_WindEnabled").index);
    EXPECT_NE(GetTreeWindFullLayoutHash(), GetTreeWindReducedLayoutHash());
    // Builds the reduced layout by hand, the enabling float and then three vectors, and expects
    // the hash the module computed at start-up.
    ShaderPropertySheet reduced;
    reduced.SetFloat(GetWindEnabledPropertyID(), 0, 0.0f);
    for (int name : {kWindVector, kWindGlobal, kWindBranchAdherences})
        reduced.SetVector(GetTreeWindPropertyID(name), Vector4f(), 0);
    EXPECT_EQ(reduced.ComputeHash(), GetTreeWindReducedLayoutHash());
    EXPECT_EQ(GetPlayerLoopHooks().speedTreeWindUpdate, &UpdateTreeWindForPlayer);
}

TEST_F(TreeWindManagerTest, FlaggedWindsTakeTheZonesAndTheOthersOnlyMoveTheirTime)
{
    TreeWindModel model, idle;
    model.targetDirection = Vector3f(0.0f, 1.0f, 0.0f);
    FillIndexParameters(idle);
    TreeWindManager& manager = Manager();
    manager.AddModel(model);
    manager.AddModel(idle);
    // Entries follow the order of AddModel, so index 1 is `idle`; with its flag cleared, it should
    // receive the time and nothing else.
    manager.GetEntries()[1].needsUpdate = 0;
    WindZone& zone = AddZone(kWindZoneDirectional, Vector3f(5, 5, 5), 1e-6f);
    // The box spans y from -2 to 2, so its top is 2 units below the zone at y = 4, inside that
    // zone's radius of 2.5. The zone at x = -10 is 19 units from the box, far outside its radius
    // of 2.
    SpeedTreeLocalWind* local = manager.CreateLocalWind(AABB(Vector3f(10, 0, 0), Vector3f(1, 2, 1)));
    ASSERT_NE(local, nullptr);
    AddZone(kWindZoneSpherical, Vector3f(10, 4, 0), 3.0f, 2.5f);
    AddZone(kWindZoneSpherical, Vector3f(-10, 0, 0), 7.0f, 2.0f); // too far

    manager.Update(1.0f);
    EXPECT_EQ(model.targetStrength, 0.0f) << "too little global wind";
    EXPECT_EQ(model.targetDirection, Vector3f(0, 1, 0)) << "keeps the previous target direction";
    EXPECT_EQ(model.lastTime, 1.0);
    EXPECT_EQ(manager.GetEntries()[0].needsUpdate, 0);
    EXPECT_EQ(idle.lastTime, 1.0);
    EXPECT_EQ(idle.vectors[kWindGlobal], Vector4f()) << "not advanced";
    // The near zone blows from (10, 4, 0) toward (10, 1, 0), the top half of the bounds.
    EXPECT_NEAR(local->model.targetDirection.x, 0.0f, 1e-6f);
    EXPECT_NEAR(local->model.targetDirection.y, -1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(local->model.targetStrength, 3.0f);
    EXPECT_EQ(local->needsUpdate, 0);

    manager.Update(2.0f);
    EXPECT_EQ(model.lastTime, 2.0) << "no longer flagged: the time moves";
    EXPECT_EQ(model.targetStrength, 0.0f);

    // Changing a zone does not reach the model by itself; its flag was cleared by the first Update
    // and has to be set again.
    zone.strength = 2.0f;
    manager.GetEntries()[0].needsUpdate = 1;
    manager.Update(3.0f);
    EXPECT_FLOAT_EQ(manager.GetGlobalWind().z, 2.0f) << "the zone's forward axis";
    EXPECT_EQ(model.targetDirection, Vector3f(0, 0, 1));
    EXPECT_FLOAT_EQ(model.targetStrength, 2.0f);

    // The manager works on the caller's models directly, so they are removed before they go out of
    // scope.
    manager.DestroyLocalWind(local);
    manager.RemoveModel(model);
    manager.RemoveModel(idle);
    EXPECT_TRUE(manager.GetLocalWinds().empty());
    EXPECT_TRUE(manager.GetEntries().empty());
}

/// Whether the model had advanced when the hook ran, for the phases around the Update behaviours.
TreeWindModel* s_Watched = nullptr;
// Filled by the player loop hooks, which are lambdas without captures and so reach the model and
// this list through statics.
std::vector<std::string> s_Seen;

TEST_F(TreeWindManagerTest, APlayerLoopFrameUpdatesTheWindsBeforeTheUpdateBehaviours)
{
    HostVirtualClock clock;
    SetTimeManagerClock(&clock);
    auto* time = static_cast<TimeManager*>(
        Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    time->AwakeAfterLoad(0);
    time->ResetTime(true);
    SetManagerByIndex(ManagerContext::kTimeManager, time);
    // A copy of all hooks, put back at the end so that the two replacements below do not remain
    // for later tests.
    const PlayerLoopHooks saved = GetPlayerLoopHooks();
    // The phases just before and just after the behaviours' Update.
    GetPlayerLoopHooks().navMeshUpdate = []
    { s_Seen.push_back(s_Watched->lastTime == -1.0 ? "before" : "?"); };
    GetPlayerLoopHooks().directorUpdate = []
    { s_Seen.push_back(s_Watched->lastTime == -1.0 ? "?" : "after"); };

    TreeWindModel model;
    // Must be set before PlayerLoop runs, since both hooks read the model through it. A lastTime
    // of -1 means that the model has not been updated.
    s_Watched = &model;
    s_Seen.clear();
    Manager().AddModel(model);
    clock.AdvanceBy(HostSecondsToNanoseconds(0.25));
    PlayerLoop(true, false);
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"before", "after"}));
    // Update takes its time as a float, so the expected value goes through the same narrowing
    // before it is compared.
    EXPECT_EQ(model.lastTime, double(float(time->GetCurTime()))) << "at the time manager's time";
    EXPECT_EQ(Manager().GetEntries()[0].needsUpdate, 0);

    Manager().RemoveModel(model);
    GetPlayerLoopHooks() = saved;
    ResetPlayerLoopState();
    // The manager slot is cleared before the object is destroyed, so the context does not keep a
    // pointer to a dead time manager.
    SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
    DestroyObjectImmediate(time);
    SetTimeManagerClock(nullptr);
}

TEST_F(TreeWindManagerTest, ZoneContributions)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    Vector4f out;
    // The zone stands at the box's centre. The top half is centred at (0, 0.5, 0), so the wind
    // blows straight up, with the strength in w.
    WindZone& inside = AddZone(kWindZoneSpherical, Vector3f(0, 0, 0), 1.0f, 1.0f);
    EXPECT_TRUE(GetWindZoneContribution(inside, box, out)) << "inside the box the distance is 0";
    EXPECT_EQ(out, Vector4f(0, 1, 0, 1)) << "toward the top half";
    // The nearest point of the box is at x = 1, exactly 2 units away, and a distance equal to the
    // radius does not count as reached.
    WindZone& edge = AddZone(kWindZoneSpherical, Vector3f(3, 0, 0), 1.0f, 2.0f);
    EXPECT_FALSE(GetWindZoneContribution(edge, box, out)) << "exactly at the radius";
    WindZone& flat = AddZone(kWindZoneSpherical, Vector3f(2, 0, 0), 1.0f, 0.0f);
    EXPECT_FALSE(GetWindZoneContribution(flat, box, out)) << "a zero radius reaches nothing";
    // A zone without a game object has no transform to take a direction from and contributes
    // nothing, despite its strength of 1.
    WindZone orphan{nullptr, kWindZoneDirectional, 0.0f, 1.0f};
    EXPECT_FALSE(GetWindZoneContribution(orphan, box, out));
    AddZone(kWindZoneDirectional, Vector3f(9, 9, 9), 0.5f);
    AddZone(kWindZoneDirectional, Vector3f(0, 0, 0), 0.25f);
    // Directional zones ignore position and add along their forward axes, 0.5 + 0.25 = 0.75. The
    // spherical zones added earlier are still in the list, but the mode leaves them out.
    EXPECT_EQ(SumWindZones(box, kWindZoneDirectional), Vector3f(0, 0, 0.75f));
}
} // namespace
} // namespace renderertest

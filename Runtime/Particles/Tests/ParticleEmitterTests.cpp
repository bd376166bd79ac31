// Emitters: capacity and emission counts, one-shot bursts, the particle limit, energies,
// emitters without an animator, local simulation, the spawn shape and its draws, SetEmit,
// and the stored form.
#include <gtest/gtest.h>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/Tests/ParticleTestFixture.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace particletest
{
namespace
{
// It adds nothing to the shared fixture. GoogleTest takes the suite name from the class, so a
// class of its own keeps the emitter tests under their own name.
class ParticleEmitterTest : public ParticleTest
{
};

TEST_F(ParticleEmitterTest, TenPerSecondFillsItsFractionAndEmitsTheFirstParticleAtTheSeventhStep)
{
    Effect effect = MakeEffect(true, false);
    ParticleEmitter& emitter = *effect.emitter;
    emitter.minEmission = emitter.maxEmission = 10;
    emitter.minEnergy = emitter.maxEnergy = 2;
    // Each step adds 10 * 0.016 = 0.16 of a particle. Six steps reach 0.96, still short of a whole
    // one, and the fraction must carry over between steps or nothing would ever be emitted at this
    // rate.
    for (int step = 1; step <= 6; ++step)
    {
        ParticleEmitter::StepAll(0.016f);
        EXPECT_TRUE(emitter.GetParticles().empty()) << "step " << step;
    }
    EXPECT_NEAR(emitter.emissionFraction, 0.96f, 1e-5f);
    // The array is reserved for the most that can live at once, 10 * 2 = 20 and one more, before
    // any particle is born.
    EXPECT_EQ(emitter.GetParticles().capacity(), 21u) << "10 x 2 whole: one more";
    ParticleEmitter::StepAll(0.016f);
    EXPECT_EQ(emitter.GetParticles().size(), 1u);
    // The seventh step reaches 1.12. One particle is taken out and 0.12 stays for the next step.
    EXPECT_NEAR(emitter.emissionFraction, 0.12f, 1e-5f);
}

TEST_F(ParticleEmitterTest, AOneShotBurstWaitsUntilTheLastParticleHasDied)
{
    Effect effect = MakeEffect(true, false);
    ParticleEmitter& emitter = *effect.emitter;
    emitter.m_OneShot = true;
    emitter.minEmission = emitter.maxEmission = 7;
    // The lives differ, so the particles do not all die in the same step and the loop below sees a
    // burst that is only partly gone.
    emitter.minEnergy = 0.03f;
    emitter.maxEnergy = 0.05f;
    ParticleEmitter::StepAll(0.02f);
    EXPECT_EQ(emitter.GetParticles().size(), 7u);
    // A one-shot emitter reserves exactly its burst, without the extra slot of continuous
    // emission.
    EXPECT_EQ(emitter.GetParticles().capacity(), 7u);
    int steps = 1;
    // The bound of 10 steps ends the loop should the particles never die; the check after it then
    // fails instead of the test hanging. The count starts at 1 for the burst step.
    while (!emitter.GetParticles().empty() && steps < 10)
    {
        ParticleEmitter::StepAll(0.02f);
        ++steps;
        EXPECT_LE(emitter.GetParticles().size(), 7u) << "no burst while any lives";
    }
    ASSERT_TRUE(emitter.GetParticles().empty());
    // The step that removes the last particle leaves the array empty. The emitter finds it empty
    // only at the start of the next step, so a burst never shares a step with the death of the one
    // before.
    ParticleEmitter::StepAll(0.02f);
    EXPECT_EQ(emitter.GetParticles().size(), 7u) << "the next burst once all have died";
}

TEST_F(ParticleEmitterTest, CapacityRoundsUpAndTheCountNeverPassesTheLimit)
{
    struct Case
    {
        bool oneShot;
        float maxEmission, maxEnergy;
        // The capacity is what the step reserves; live is the number of particles after one step
        // of a second.
        size_t capacity, live;
    };
    const Case cases[] = {
        {false, 20000, 1, 16251, 16250}, // a product past the limit: one more, cut to 16,250
        {true, 20000, 1, 16250, 16250},  // one-shot: min(maxEmission, 16,250) rounded
        {false, 2.5f, 2, 6, 2},          // 5 whole: 6 reserved; 2.5 a second
        {false, 0.3f, 1, 1, 0},          // a fraction goes up to 1
        {false, -4, 1, 0, 0},            // negative: nothing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.maxEmission);
        // There is no animator, so nothing ages or dies and the live count is simply what the step
        // emitted.
        Effect effect = MakeEffect(false, false);
        ParticleEmitter& emitter = *effect.emitter;
        emitter.m_OneShot = c.oneShot;
        emitter.minEmission = emitter.maxEmission = c.maxEmission;
        emitter.minEnergy = emitter.maxEnergy = c.maxEnergy;
        // One second makes the rate equal to the count. At 2.5 a second two whole particles come
        // out and half a one is carried over, while the capacity is 2.5 * 2 = 5 and one more.
        emitter.Step(1.0f);
        EXPECT_EQ(emitter.GetParticles().size(), c.live);
        EXPECT_EQ(emitter.GetParticles().capacity(), c.capacity);
    }
}

TEST_F(ParticleEmitterTest, NegativeEnergiesLiveOneStep)
{
    Effect effect = MakeEffect(true, false);
    ParticleEmitter& emitter = *effect.emitter;
    emitter.m_OneShot = true;
    emitter.minEmission = emitter.maxEmission = 3;
    // A negative energy counts as 0, which is why the start energy below is 0 and not -1.
    emitter.minEnergy = emitter.maxEnergy = -1;
    emitter.Step(0.02f);
    // The particles are still there after the step that bore them, so even a life of 0 can be
    // drawn once.
    ASSERT_EQ(emitter.GetParticles().size(), 3u);
    for (const Particle& p : emitter.GetParticles())
    {
        EXPECT_EQ(p.startEnergy, 0.0f);
        EXPECT_NEAR(p.energy, 0.001f, 1e-6f) << "the birth step leaves 0.001";
    }
    emitter.m_OneShot = false; // no new burst in the next step
    emitter.m_Emit = false;
    // The remaining 0.001 s is less than the 0.02 s step, so all three go.
    emitter.Step(0.02f);
    EXPECT_TRUE(emitter.GetParticles().empty());
}

TEST_F(ParticleEmitterTest, WithoutAnAnimatorEmissionStopsAtCapacityAndNothingMoves)
{
    Effect effect = MakeEffect(false, false);
    ParticleEmitter& emitter = *effect.emitter;
    emitter.minEmission = emitter.maxEmission = 10;
    // 10 * 1 is whole and gets one more, hence 11.
    emitter.minEnergy = emitter.maxEnergy = 1; // capacity 11
    // If anything moved the particles, this velocity would show in y at once.
    emitter.localVelocity = Vector3f(0, 5, 0);
    emitter.Step(0.5f);
    ASSERT_EQ(emitter.GetParticles().size(), 5u);
    // A copy, not a reference: a reference into the array would compare the slot with itself.
    const Particle first = emitter.GetParticles()[0];
    // Five steps would emit 25 particles in all. The second brings the count to 10, the third
    // finds room for one, and the rest add nothing.
    for (int i = 0; i < 4; ++i)
        emitter.Step(0.5f);
    EXPECT_EQ(emitter.GetParticles().size(), 11u);
    EXPECT_EQ(emitter.GetParticles()[0].position, first.position);
    EXPECT_EQ(emitter.GetParticles()[0].energy, first.energy) << "never aged";
}

TEST_F(ParticleEmitterTest, LocalSimulationIgnoresTheEmittersOwnMotion)
{
    for (bool world : {true, false})
    {
        SCOPED_TRACE(world);
        Effect effect = MakeEffect(false, false);
        EllipsoidParticleEmitter& emitter = *effect.emitter;
        emitter.useWorldSpace = world;
        // A zero ellipsoid takes the random offset out of the spawn position, so positions can be
        // compared exactly.
        emitter.m_Ellipsoid = Vector3f(0, 0, 0);
        // With a scale of 1 the particles take over the emitter's whole velocity.
        emitter.emitterVelocityScale = 1;
        emitter.localVelocity = Vector3f(0, 0, 2);
        emitter.minEmission = emitter.maxEmission = 100;
        emitter.Step(0.1f);
        // The move falls between two steps, so the second step sees 10 units of travel over its
        // 0.1 s.
        effect.gameObject->GetTransform().SetPosition(Vector3f(10, 0, 0));
        const size_t before = emitter.GetParticles().size();
        emitter.Step(0.1f);
        ASSERT_GT(emitter.GetParticles().size(), before);
        // New particles are appended, so the last one was born after the move.
        const Particle& p = emitter.GetParticles().back();
        if (world)
            EXPECT_NEAR(p.velocity.x, 100.0f, 1e-3f) << "10 units in 0.1 s, all of it given";
        else
        {
            // In the local frame the emitter does not travel, so only the local velocity remains
            // and its position stays at the origin.
            EXPECT_EQ(p.velocity, Vector3f(0, 0, 2));
            EXPECT_EQ(emitter.emitterPosition, Vector3f(0, 0, 0));
            EXPECT_EQ(p.position.x, 0.0f) << "born in the emitter's own frame";
        }
    }
}

TEST_F(ParticleEmitterTest, AZeroEllipsoidSpawnsAtTheEmitterAndEachParticleTakesElevenOrTwelveDraws)
{
    for (bool rotation : {false, true})
    {
        SCOPED_TRACE(rotation);
        Effect effect = MakeEffect(false, false, Vector3f(1, 2, 3));
        EllipsoidParticleEmitter& emitter = *effect.emitter;
        emitter.m_Ellipsoid = Vector3f(0, 0, 0);
        // Set to non-zero values so that the zero velocity below comes from the missing tangent
        // directions and not from a zero setting.
        emitter.tangentVelocity = Vector3f(4, 5, 6);
        emitter.rndRotation = rotation;
        emitter.m_OneShot = true;
        emitter.minEmission = emitter.maxEmission = 4;
        // A copy taken before the step; it is advanced by hand below and must end in the same
        // state as the real generator.
        XorShiftRandom expected = EllipsoidParticleEmitter::GetShapeRandom();
        emitter.Step(0.02f);
        ASSERT_EQ(emitter.GetParticles().size(), 4u);
        for (const Particle& p : emitter.GetParticles())
        {
            EXPECT_EQ(p.position, Vector3f(1, 2, 3));
            EXPECT_EQ(p.velocity, Vector3f(0, 0, 0)) << "no tangent directions";
            EXPECT_EQ(p.color, ColorRGBA32(255, 255, 255, 255));
        }
        // Each particle takes a fixed number of draws, with one more for a random rotation: 44 or
        // 48 for four particles. A draw added or dropped in the spawn code would change every
        // particle that follows.
        for (int i = 0; i < 4 * (rotation ? 12 : 11); ++i)
            expected.Next();
        const XorShiftRandom& shape = EllipsoidParticleEmitter::GetShapeRandom();
        EXPECT_EQ(shape.w, expected.w);
        // Each draw shifts the words down by one, so x holds what w was three draws earlier.
        // Matching both ties down more than the latest draw.
        EXPECT_EQ(shape.x, expected.x);
    }
}

TEST_F(ParticleEmitterTest, SetEmitOfTheSameValueChangesNothing)
{
    Effect effect = MakeEffect(false, false, Vector3f(1, 0, 0));
    ParticleEmitter& emitter = *effect.emitter;
    EXPECT_EQ(emitter.emitterPosition, Vector3f(1, 0, 0)) << "awake placed both positions";
    effect.gameObject->GetTransform().SetPosition(Vector3f(5, 0, 0));
    // Emission is already on, so this must not restart it, and the position stays where awake left
    // it despite the move.
    emitter.SetEmit(true);
    EXPECT_EQ(emitter.emitterPosition, Vector3f(1, 0, 0));
    emitter.SetEmit(false);
    EXPECT_FALSE(emitter.IsEmitting());
    // A real change from off to on places the current and the previous position together.
    // Otherwise the next step would take the 4 units moved while off for velocity.
    emitter.SetEmit(true);
    EXPECT_EQ(emitter.emitterPosition, Vector3f(5, 0, 0));
    EXPECT_EQ(emitter.prevEmitterPosition, Vector3f(5, 0, 0));
}

TEST_F(ParticleEmitterTest, DeactivationLeavesTheStepListAndForgetsThatItEmitted)
{
    Effect effect = MakeEffect(false, false);
    ParticleEmitter& emitter = *effect.emitter;
    EXPECT_TRUE(emitter.IsInStepList());
    emitter.Step(0.02f);
    EXPECT_TRUE(emitter.GetInfo().hadEverEmitted);
    effect.gameObject->Deactivate(kNormalDeactivate);
    // Leaving the list is what keeps StepAll from reaching an inactive emitter.
    EXPECT_FALSE(emitter.IsInStepList());
    EXPECT_FALSE(emitter.GetInfo().hadEverEmitted);
    // Calling Step directly goes round the step list, so the emitter has to check for itself that
    // it is active.
    emitter.Step(0.02f);
    EXPECT_FALSE(emitter.GetInfo().hadEverEmitted) << "an inactive emitter does not step";
}

/// Version-1 data: the scale field under its stored name, forty times larger.
struct StoredEmitterVersion1
{
    // 2 / 40 = 0.05 is the value expected after reading.
    float emitterVelocityScale = 2;
    float maxSize = 0.75f;
    template <class T>
    void Transfer(T& transfer)
    {
        // The field has the same name in both versions, so the version number is the only sign
        // that the scale needs dividing.
        transfer.SetVersion(1);
        transfer.Transfer(maxSize, "maxSize");
        transfer.Transfer(emitterVelocityScale, "emitterVelocityScale");
    }
};

TEST_F(ParticleEmitterTest, StoredFormRoundTripsAndVersionOneScalesAreDividedByForty)
{
    EllipsoidParticleEmitter& written = Track(*static_cast<EllipsoidParticleEmitter*>(
        Object::Produce(ClassID(EllipsoidParticleEmitter), 0, kMemBaseObject, kCreateObjectDefault)));
    EllipsoidParticleEmitter& scratch = Track(*static_cast<EllipsoidParticleEmitter*>(
        Object::Produce(ClassID(EllipsoidParticleEmitter), 0, kMemBaseObject, kCreateObjectDefault)));
    // The values cover both parts of the stored form: the emitter's own fields and the last two,
    // which belong to the ellipsoid.
    written.m_Emit = false;
    written.maxEnergy = 7;
    written.tangentVelocity = Vector3f(1, 2, 3);
    written.useWorldSpace = false;
    written.m_OneShot = true;
    written.m_Ellipsoid = Vector3f(4, 5, 6);
    written.m_MinEmitterRange = 0.25f;
    ExpectRoundTrips(written, scratch);
    EXPECT_EQ(scratch.m_Ellipsoid, Vector3f(4, 5, 6));
    EXPECT_FALSE(scratch.useWorldSpace);

    const TypeTree tree = transfertest::TreeOf(written, "EllipsoidParticleEmitter");
    // Data is written as version 2, so a scale already converted is not divided again when it is
    // read back.
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    // The order and the sizes are part of the stored form. The ellipsoid's two fields come last,
    // after those of the emitter part.
    const std::vector<std::string> expected = {
        "m_Enabled bool 1 1", "m_Emit bool 1 4800", "minSize float 4 800", "maxSize float 4 800",
        "minEnergy float 4 800", "maxEnergy float 4 800", "minEmission float 4 800", "maxEmission float 4 800",
        "worldVelocity Vector3f 12 800", "localVelocity Vector3f 12 800", "rndVelocity Vector3f 12 800",
        "emitterVelocityScale float 4 0", "tangentVelocity Vector3f 12 0", "angularVelocity float 4 800",
        "rndAngularVelocity float 4 800", "rndRotation bool 1 800", "Simulate in Worldspace? bool 1 0",
        "m_OneShot bool 1 4000", "m_Ellipsoid Vector3f 12 800", "m_MinEmitterRange float 4 0"};
    EXPECT_EQ(FieldsFrom(tree, "m_Enabled"), expected)
        << "no align after the closing bools of the emitter part: the ellipsoid part aligns";

    StoredEmitterVersion1 stored;
    EllipsoidParticleEmitter& read = Track(*static_cast<EllipsoidParticleEmitter*>(
        Object::Produce(ClassID(EllipsoidParticleEmitter), 0, kMemBaseObject, kCreateObjectDefault)));
    ASSERT_TRUE(transfertest::SafeReadFrom(stored, "EllipsoidParticleEmitter", read));
    EXPECT_FLOAT_EQ(read.emitterVelocityScale, 0.05f);
    // The size passes through unchanged, which shows that the conversion touches the scale alone.
    EXPECT_EQ(read.maxSize, 0.75f);
}
} // namespace
} // namespace particletest

/*
 * Checks how listeners in a small test scene reach the kit and the sources. A listener sends its
 * position, velocity and directions to the manager's kit system, and the tests read them back from
 * there instead of trusting the component. Movement is sent from Update, or from FixedUpdate when
 * a rigidbody sits on the object's ancestors; the other of the two then does nothing. The manager
 * also keeps the enabled listeners in order, and the first one is what sources measure their
 * distance from.
 */
#include <gtest/gtest.h>

#include "Runtime/Audio/Tests/AudioSceneFixture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
using audioscene::AudioSceneTest;

struct KitListener
{
    FMOD_VECTOR position{}, velocity{}, forward{}, up{};
};

class AudioListenerTest : public AudioSceneTest
{
protected:
    // Reads listener 0 of the kit, the only one these tests look at; fields the kit does not write
    // stay zero.
    KitListener ReadKitListener()
    {
        KitListener kit;
        m_Manager->GetFMODSystem()->get3DListenerAttributes(0, &kit.position, &kit.velocity, &kit.forward, &kit.up);
        return kit;
    }
};

// The test world's time manager publishes a delta of 0.02 s.
TEST_F(AudioListenerTest, AJustEnabledListenerReportsNoVelocityThenItsMovementPerFrame)
{
    GameObject& head = MakeGameObject("head", Vector3f(1, 2, 3));
    AudioListener& listener = AddListener(head);
    KitListener kit = ReadKitListener();
    EXPECT_FLOAT_EQ(kit.position.x, 1.0f);
    EXPECT_FLOAT_EQ(kit.position.z, 3.0f);
    EXPECT_FLOAT_EQ(kit.velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(kit.velocity.z, 0.0f);

    head.GetTransform().SetPosition(Vector3f(1, 2, 4));
    listener.FixedUpdate();
    EXPECT_FLOAT_EQ(ReadKitListener().position.z, 3.0f) << "without a body the fixed step does nothing";
    listener.Update();
    kit = ReadKitListener();
    EXPECT_EQ(listener.GetVelocityUpdateMode(), AudioManager::kVelocityUpdateDynamic);
    EXPECT_FLOAT_EQ(kit.position.z, 4.0f);
    // It moved from z = 3 to z = 4 in one frame of 0.02 s: 1 / 0.02 = 50.
    EXPECT_NEAR(kit.velocity.z, 50.0f, 1e-3f);
    EXPECT_FLOAT_EQ(listener.GetLastPosition().z, 4.0f);
    // Element (2, 3) is the z translation, and the inverse of a position of 4 is -4.
    EXPECT_FLOAT_EQ(listener.GetWorldToLocalMatrix().Get(2, 3), -4.0f);

    // Still again: the next frame's velocity is zero.
    listener.Update();
    EXPECT_FLOAT_EQ(ReadKitListener().velocity.z, 0.0f);
}

TEST_F(AudioListenerTest, ABodyOnAnAncestorMovesTheUpdateToTheFixedStep)
{
    GameObject& car = MakeGameObject("car");
    physicsworld::AddComponent<Rigidbody>(car).SetUseGravity(false);
    GameObject& seat = MakeGameObject("seat", Vector3f(0, 0, 0), &car.GetTransform());
    AudioListener& listener = AddListener(seat);
    seat.GetTransform().SetPosition(Vector3f(2, 0, 0));
    // With a body above the seat the frame update must leave the kit alone, so the new position
    // shows only after the fixed step. The velocity is then 2 / 0.02 = 100.
    listener.Update();
    EXPECT_EQ(listener.GetVelocityUpdateMode(), AudioManager::kVelocityUpdateFixed);
    EXPECT_FLOAT_EQ(ReadKitListener().position.x, 0.0f);
    listener.FixedUpdate();
    EXPECT_FLOAT_EQ(ReadKitListener().position.x, 2.0f);
    EXPECT_NEAR(ReadKitListener().velocity.x, 100.0f, 1e-3f);
}

TEST_F(AudioListenerTest, OrientationGoesToTheKitAsUnitDirections)
{
    GameObject& head = MakeGameObject("head");
    // The scale of 3 would lengthen the directions if they were taken straight from the matrix;
    // the kit expects unit length.
    head.GetTransform().SetLocalScale(Vector3f(3, 3, 3));
    // A quarter turn about y, as 0.7071 is the sine and cosine of 45 degrees, which takes forward
    // from +z to +x and leaves up as it is.
    head.GetTransform().SetRotation(Quaternionf(0, 0.70710678f, 0, 0.70710678f));
    AddListener(head);
    const KitListener kit = ReadKitListener();
    EXPECT_NEAR(kit.forward.x, 1.0f, 1e-5f);
    EXPECT_NEAR(kit.forward.z, 0.0f, 1e-5f);
    EXPECT_NEAR(kit.up.y, 1.0f, 1e-5f);
}

TEST_F(AudioListenerTest, TheMostRecentlyEnabledListenerIsTheOneSourcesHearBy)
{
    AudioListener& first = AddListener(MakeGameObject("first", Vector3f(10, 0, 0)));
    AudioListener& second = AddListener(MakeGameObject("second", Vector3f(0, 0, 3)));
    EXPECT_EQ(m_Manager->GetFirstListener(), &second);
    AudioSource& source = AddSource(MakeGameObject("speaker"), nullptr);
    // The distance is 3 to the second listener and would be 10 to the first.
    EXPECT_FLOAT_EQ(source.GetListenerDistance(Vector3f(0, 0, 0)), 3.0f);

    second.SetEnabled(false);
    EXPECT_EQ(m_Manager->GetFirstListener(), &first);
    second.SetEnabled(true);
    EXPECT_EQ(m_Manager->GetFirstListener(), &second) << "enabled again, it is first again";
    first.SetEnabled(false);
    second.SetEnabled(false);
    EXPECT_EQ(m_Manager->GetFirstListener(), nullptr);
    // With no listener enabled the distance is 0, not the 5 from the point to the origin.
    EXPECT_FLOAT_EQ(source.GetListenerDistance(Vector3f(5, 0, 0)), 0.0f);
}
} // namespace

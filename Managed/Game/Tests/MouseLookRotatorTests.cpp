// The mouse look over the input manager's default mouse axes: about y, about x clamped to
// [-60, 60], or both; a rigid body on the object keeps its rotation.
#include "Managed/Game/Tests/GameScene.h"
#include "Managed/Game/World/MouseLookRotator.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/InputManager.h"

namespace
{
class MouseLookRotatorTest : public GameSceneTest
{
protected:
    void SetUp() override
    {
        GameSceneTest::SetUp();
        m_Input->Reset(); // "Mouse X" and "Mouse Y" at 0.1 a pixel
    }
    /// One frame with the mouse moved by (dx, dy) pixels.
    void Move(float dx, float dy)
    {
        m_Input->SetMouseDelta(Vector2f(dx, dy));
        Frame();
    }
};

TEST_F(MouseLookRotatorTest, TurnsByItsAxesAndClampsOnlyThePitch)
{
    struct Case
    {
        int32_t axes;
        float pitch, yaw; // local Euler angles after two moves of (10, 20) pixels
    } cases[] = {{0, -60, 30}, {1, 0, 30}, {2, -60, 0}};
    for (const Case& c : cases)
    {
        GameObject& head = MakeObject("Head");
        auto* look = Script<Game::MouseLookRotator>(AddScript(head, "MouseLookRotator"));
        EXPECT_EQ(look->sensitivityX, 15.0f);
        EXPECT_EQ(look->minimumY, -60.0f);
        look->axes = c.axes;
        Move(10, 20); // 1 and 2 on the axes: 15 and 30 degrees
        Move(10, 20);
        const Vector3f angles = head.GetTransform().GetLocalEulerAngles();
        const float pitch = angles.x > 180 ? angles.x - 360 : angles.x;
        EXPECT_NEAR(pitch, c.pitch, 1e-3f) << c.axes;
        EXPECT_NEAR(angles.y, c.yaw, 1e-3f) << c.axes;
        EXPECT_EQ(look->rotationY, c.axes == 1 ? 0.0f : 60.0f) << c.axes;
        DestroyObjectImmediate(&head);
    }
    for (const GameLoggedMessage& entry : TakeLog())
        ADD_FAILURE() << entry.message;
}

TEST_F(MouseLookRotatorTest, FreezesTheRotationOfItsRigidBody)
{
    GameObject& head = MakeObject("Head", "Rigidbody");
    auto& body = *static_cast<Rigidbody*>(head.FindComponentOfExactClass(ClassID(Rigidbody)));
    ASSERT_EQ(body.GetConstraints() & Rigidbody::kFreezeRotation, 0);
    AddScript(head, "MouseLookRotator");
    Frame();
    EXPECT_EQ(body.GetConstraints() & Rigidbody::kFreezeRotation, Rigidbody::kFreezeRotation);
}
} // namespace

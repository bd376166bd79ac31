// Character controllers through the object model over real Bullet: the kit's size and slope
// from the fields, the creation messages, walking a level of ground, a step, two ramps and a
// wall, the vertical speed on landing, what the filters leave out, and the stored layout.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Tests/PhysicsSceneFixture.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace
{
using namespace physicstest;
using namespace transfertest;

constexpr float kStand = 1.08f; ///< centre height of a controller of height 2 on the ground

void RegisterControllerClasses()
{
    RegisterClass_CharacterController();
}

/// The controller as stored by the first layouts.
struct StoredControllerVersion1
{
    PPtr<GameObject> gameObject;
    PPtr<PhysicMaterial> material;
    bool trigger = false, enabled = true;
    float height = 2, radius = 0.3f, slope = 60, step = 0.3f, skin = 0.08f, minMove = 0;
    Vector3f center{0, 0, 0};
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(trigger, "m_IsTrigger");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(slope, "m_SlopeLimit");
        transfer.Transfer(step, "m_StepOffset");
        transfer.Transfer(skin, "m_SkinWidth");
        transfer.Transfer(minMove, "m_MinMoveDistance");
        transfer.Transfer(center, "m_Center");
    }
};

class CharacterControllerTest : public PhysicsSceneTest
{
protected:
    ClassRegistration MoreClasses() const override { return &RegisterControllerClasses; }
    ClassRegistration MoreInitialization() const override { return &InitializeClass_CharacterController; }

    BoxCollider& StaticBox(const char* name, const Vector3f& centre, const Vector3f& size, float degreesAboutZ = 0)
    {
        GameObject& gameObject = MakeGameObject(name, centre);
        const float h = degreesAboutZ * 3.14159265f / 360.0f;
        gameObject.GetTransform().SetRotation(Quaternionf(0, 0, std::sin(h), std::cos(h)));
        BoxCollider& box = Add<BoxCollider>(gameObject);
        box.SetSize(size);
        return box;
    }
    /// The ground (top at y = 0), a step 0.3 high from x = 2 to 8 at z = 0, ramps of 30° and
    /// 60° rising from x = 1 at z = 5 and 10, and a wall with its face at x = 1.8 at z = −5.
    void BuildLevel()
    {
        StaticBox("Ground", Vector3f(0, -0.5f, 0), Vector3f(100, 1, 100));
        StaticBox("Step", Vector3f(5, 0.15f, 0), Vector3f(6, 0.3f, 2));
        for (float degrees : {30.0f, 60.0f})
        {
            const float t = degrees * 3.14159265f / 180.0f;
            StaticBox("Ramp", Vector3f(1 + 2 * std::cos(t) + 0.5f * std::sin(t), 2 * std::sin(t) - 0.5f * std::cos(t),
                                       degrees == 30 ? 5.0f : 10.0f),
                      Vector3f(4, 1, 2), degrees);
        }
        StaticBox("Wall", Vector3f(2, 2, -5), Vector3f(0.4f, 4, 6));
    }
    /// A controller of the reset values whose feet stand on y = 0 (its centre at the origin of
    /// its Transform); made as a loaded one is, so that loading builds the kit controller.
    CharacterController& MakeController(const char* name, const Vector3f& feet, Transform* parent = nullptr)
    {
        GameObject& gameObject = MakeGameObject(name, feet + Vector3f(0, kStand, 0), parent);
        return Add<CharacterController>(gameObject);
    }
    static Vector3f Position(const CharacterController& c) { return c.GetGameObject().GetTransform().GetPosition(); }
    static int Walk(CharacterController& c, const Vector3f& step, int count)
    {
        int all = 0;
        for (int i = 0; i < count; ++i)
            all |= c.Move(step);
        return all;
    }
};

TEST_F(CharacterControllerTest, TheKitGetsTheCosineOfTheSlopeAndTheScaledSizeAndBoundsFollow)
{
    struct Case
    {
        float degrees, cosine;
    };
    for (const Case& c : {Case{45, 0.70710677f}, Case{90, 0}, Case{0, 1}, Case{120, 0}})
        EXPECT_FLOAT_EQ(CharacterController::KitSlopeLimit(c.degrees), c.cosine) << c.degrees;

    CharacterController& controller = MakeController("Walker", Vector3f(0, 0, 0));
    ASSERT_NE(controller.GetKitController(), nullptr);
    EXPECT_FLOAT_EQ(controller.GetKitController()->getRadius(), 0.3f);
    EXPECT_FLOAT_EQ(controller.GetKitController()->getHeight(), 1.4f);
    EXPECT_NEAR(controller.GetKitController()->getSlopeLimit(), 0.70710677f, 1e-6f);
    const AABB bounds = controller.GetBounds();
    ExpectNear(bounds.m_Extent, Vector3f(0.3f, 1.0f, 0.3f));
    ExpectNear(bounds.m_Center, Vector3f(0, kStand, 0));

    // A doubled scale doubles the capsule; the shape and the collider table see the controller.
    controller.GetGameObject().GetTransform().SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_FLOAT_EQ(controller.GetKitController()->getRadius(), 0.6f);
    EXPECT_FLOAT_EQ(controller.GetKitController()->getHeight(), 2.8f);
    EXPECT_EQ(controller.GetShape()->userData, &controller);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(CharacterControllerTest, AnInvalidDescriptionLogsTheFieldMessagesInOrderAndBuildsNothing)
{
    struct Case
    {
        const char* name;
        float slope, skin, step;
        std::vector<std::string> messages;
        float slopeAfter;
        bool built;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"step too high", 45, 0.08f, 3, {"Step Offset must be less or equal to 1.4 + 0.3 * 2"}, 45, false},
        {"negative slope, no skin", -10, 0, 0.3f,
         {"Slope Limit should be positive or zero, clamping to zero.", "Skin Width must be positive."}, 0, false},
        {"negative slope alone", -10, 0.08f, 0.3f, {}, -10, true},
        {"skin not a number", 45, nan, 0.3f, {"Uncaught error"}, 45, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CharacterController& controller = MakeController(c.name, Vector3f(0, 0, 20));
        controller.SetSlopeLimit(c.slope);
        controller.SetSkinWidth(c.skin);
        controller.SetStepOffset(c.step);
        Errors().clear();
        controller.Create(nullptr);
        EXPECT_EQ(Errors(), c.messages);
        EXPECT_EQ(controller.GetSlopeLimit(), c.slopeAfter);
        EXPECT_EQ(controller.GetKitController() != nullptr, c.built);
        if (!c.built)
        {
            EXPECT_EQ(controller.Move(Vector3f(1, 0, 0)), 0) << "nothing moves without a kit controller";
            ExpectNear(Position(controller), Vector3f(0, kStand, 20));
        }
    }
}

TEST_F(CharacterControllerTest, ItClimbsTheStepWalksUpThirtyDegreesStopsBelowSixtyAndSlidesAlongTheWall)
{
    BuildLevel();
    CharacterController& step = MakeController("Step walker", Vector3f(0, 0, 0));
    CharacterController& gentle = MakeController("Ramp walker", Vector3f(0, 0, 5));
    CharacterController& steep = MakeController("Steep walker", Vector3f(0, 0, 10));
    CharacterController& wall = MakeController("Wall walker", Vector3f(0, 0, -5));
    const Vector3f forward(0.05f, -0.05f, 0);

    EXPECT_EQ(Walk(step, forward, 100) & CharacterController::kCollidedSides, 0);
    EXPECT_NEAR(Position(step).x, 5, 0.01f);
    EXPECT_NEAR(Position(step).y, kStand + 0.3f, 0.01f);
    EXPECT_EQ(step.GetLastCollisionFlags(), CharacterController::kCollidedBelow);

    Walk(gentle, forward, 60);
    EXPECT_NEAR(Position(gentle).x, 3, 0.02f);
    EXPECT_GT(Position(gentle).y, kStand + 1.0f);

    EXPECT_NE(Walk(steep, forward, 60) & CharacterController::kCollidedSides, 0);
    EXPECT_LT(Position(steep).x, 1.0f);
    EXPECT_LT(Position(steep).y, kStand + 0.2f);

    // Into the wall at an angle: along its face, never through it.
    for (int i = 0; i < 100; ++i)
    {
        wall.Move(Vector3f(0.05f, -0.05f, 0.02f));
        ASSERT_LE(Position(wall).x, 1.8f - 0.3f);
    }
    EXPECT_EQ(wall.GetLastCollisionFlags(), CharacterController::kCollidedSides | CharacterController::kCollidedBelow);
    EXPECT_NEAR(Position(wall).z, -3, 0.05f);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(CharacterControllerTest, LandingResetsAFallingVerticalSpeedAndTheVelocityIsThatOfTheMove)
{
    BuildLevel();
    CharacterController& controller = MakeController("Faller", Vector3f(0, 2, 20));
    controller.SetVerticalSpeed(-5);
    EXPECT_EQ(controller.Move(Vector3f(0, -1, 0)), 0);
    EXPECT_EQ(controller.GetVerticalSpeed(), -5);
    const float before = Position(controller).y;
    EXPECT_EQ(controller.Move(Vector3f(0, -2, 0)), CharacterController::kCollidedBelow);
    EXPECT_EQ(controller.GetVerticalSpeed(), 0);
    EXPECT_NEAR(Position(controller).y, kStand, 0.01f);
    // The velocity is the move over the frame's delta time.
    const float inverse = SafeInverseDeltaTime(m_Time->GetDeltaTime());
    ExpectNear(controller.GetVelocity(), Vector3f(0, (Position(controller).y - before) * inverse, 0), 1e-4f * inverse);

    // Moving the Transform teleports the controller and ends the fall.
    controller.SetVerticalSpeed(-3);
    controller.GetGameObject().GetTransform().SetPosition(Vector3f(4, 5, 20));
    EXPECT_EQ(controller.GetVerticalSpeed(), 0);
    EXPECT_NEAR(controller.GetKitController()->getPosition().x, 4, 1e-6);
    EXPECT_NEAR(controller.GetKitController()->getPosition().y, 5, 1e-6);
}

TEST_F(CharacterControllerTest, ItsOwnChildrenAndLayersItsLayerIgnoresAreNeverMet)
{
    BuildLevel();
    // A box carried in front of the controller is part of the character.
    CharacterController& carrier = MakeController("Carrier", Vector3f(0, 0, 20));
    GameObject& carried = MakeGameObject("Carried", Vector3f(1, kStand, 20), carrier.GetGameObject().GetTransformPtr());
    Add<BoxCollider>(carried);
    Walk(carrier, Vector3f(0.05f, 0, 0), 40);
    EXPECT_NEAR(Position(carrier).x, 2, 1e-3f);

    // Two controllers meet, unless their layers ignore each other, as a loaded matrix says.
    CharacterController& a = MakeController("A", Vector3f(0, 0, 30));
    CharacterController& b = MakeController("B", Vector3f(2, 0, 30));
    Walk(a, Vector3f(0.05f, 0, 0), 40);
    EXPECT_LT(Position(a).x, 1.6f);
    a.GetGameObject().SetLayer(8);
    b.GetGameObject().SetLayer(9);
    auto& matrix = const_cast<std::vector<uint32_t>&>(m_Manager->GetLayerCollisionMatrix());
    matrix[8] &= ~(1u << 9);
    matrix[9] &= ~(1u << 8);
    Walk(a, Vector3f(0.05f, 0, 0), 60);
    EXPECT_GT(Position(a).x, 3.5f);
}

TEST_F(CharacterControllerTest, AControllerIsNoTriggerAndAFirstLayoutSlopeAboveFortyFiveLoadsFortyFive)
{
    CharacterController& controller = MakeController("Walker", Vector3f(0, 0, 0));
    Errors().clear();
    controller.SetIsTrigger(true);
    EXPECT_EQ(Errors(), std::vector<std::string>{"A Character Controller cannot be a trigger."});
    EXPECT_FALSE(controller.GetIsTrigger());

    auto* loaded = static_cast<CharacterController*>(
        Object::Produce(ClassID(CharacterController), 0, kMemBaseObject, kCreateObjectDefault));
    loaded->Reset();
    StoredControllerVersion1 stored;
    ASSERT_TRUE(SafeReadFrom(stored, "CharacterController", *loaded));
    EXPECT_EQ(loaded->GetSlopeLimit(), 45);
    stored.slope = 30;
    ASSERT_TRUE(SafeReadFrom(stored, "CharacterController", *loaded));
    EXPECT_EQ(loaded->GetSlopeLimit(), 30);
    DeleteObject(loaded);
}
} // namespace

namespace
{
TEST_F(CharacterControllerTest, AControllerWhoseManagerWentWithItsSceneIsForgottenNotReleasedTwice)
{
    CharacterController& controller = MakeController("Walker", Vector3f(0, 0, 0));
    ASSERT_NE(controller.GetKitController(), nullptr);
    RecreateControllerManager(GetDynamicsScene()); // as a new scene does
    EXPECT_EQ(controller.GetKitController(), nullptr);
    EXPECT_EQ(controller.GetShape(), nullptr);
    EXPECT_EQ(controller.Move(Vector3f(1, 0, 0)), 0);
    // A new build of the component finds the new manager; destroying it later is safe.
    controller.Create(nullptr);
    EXPECT_NE(controller.GetKitController(), nullptr);
}
} // namespace

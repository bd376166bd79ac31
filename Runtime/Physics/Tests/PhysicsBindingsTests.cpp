// The border checks of the physics internal calls that need no managed object.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics/Tests/PhysicsSceneFixture.h"

namespace
{
using namespace physicstest;

// Calls the internal-call functions directly, passing vectors and hits by pointer, and checks
// their answers against a scene set up by the fixture. The cases cover unusable cast directions,
// instance IDs that name no collider, and gravity read back from the manager.
class PhysicsBindingsTest : public PhysicsSceneTest
{
};

TEST_F(PhysicsBindingsTest, ADirectionTooShortOrNotANumberFindsNothingAndClearsTheHitsCollider)
{
    GameObject& wall = MakeGameObject("Wall", Vector3f(0, 0, 5));
    BoxCollider& box = Add<BoxCollider>(wall);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The box lies straight ahead at z = 5, within the distance of 100, so a miss can only come
    // from the direction. The mask -5 has every bit set except bit 2.
    for (const Vector3f& direction : {Vector3f(0, 0, 1e-6f), Vector3f(0, 0, 0), Vector3f(nan, 0, 1)})
    {
        RaycastHit hit;
        // Preset to a real collider, so that null afterwards proves the call cleared it.
        hit.collider = &box;
        const Vector3f origin(0, 0, 0);
        EXPECT_EQ(Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(&origin, &direction, &hit, 100, -5, 0), 0);
        EXPECT_EQ(hit.collider, nullptr);
        hit.collider = &box;
        EXPECT_EQ(Physics_CUSTOM_INTERNAL_CALL_Internal_CapsuleCast(&origin, &origin, 0.5f, &direction, &hit, 100, -5, 0),
                  0);
        EXPECT_EQ(hit.collider, nullptr);
    }
}

TEST_F(PhysicsBindingsTest, ColliderFromInstanceIdAnswersNullForZeroAMissingObjectAndANonCollider)
{
    Rigidbody& body = MakeBody("Body", Vector3f(0, 0, 0));
    EXPECT_EQ(ContactPoint_CUSTOM_ColliderFromInstanceId(0), nullptr);
    EXPECT_EQ(ContactPoint_CUSTOM_ColliderFromInstanceId(body.GetInstanceID()), nullptr) << "a Rigidbody is no Collider";
    EXPECT_EQ(ContactPoint_CUSTOM_ColliderFromInstanceId(0x7ffffff0), nullptr);
}

TEST_F(PhysicsBindingsTest, GravityComesFromTheManager)
{
    Vector3f gravity;
    Physics_CUSTOM_INTERNAL_get_gravity(&gravity);
    ExpectNear(gravity, m_Manager->GetGravity());
}
} // namespace

#pragma once
// Collider2D: the abstract base of 2D colliders. It keeps the collider's Box2D fixtures on
// the right body (its rigid body's, or the world's ground body) and in step with its
// Transform; the concrete classes build the fixtures of their shapes in Create. No concrete
// class is registered in this engine. Main thread only.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

class b2Body;
class b2Fixture;
struct b2FixtureDef;

class Collider2D : public Behaviour
{
    ORVEX_DECLARE_ABSTRACT_OBJECT_CLASS(Collider2D, Behaviour)

    /// Effectors derive from this class ID; none is registered in this engine.
    static constexpr ClassIDType kEffectorClassID = 248;

    Collider2D(MemLabelIdentifier label, ObjectCreationMode mode);

    /// In the world exactly while enabled on an active GameObject.
    void AddToManager() override;
    void RemoveFromManager() override;
    /// Fixtures go with the collider.
    void CleanupBeforeDestroy() override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
    ORVEX_DECLARE_SERIALIZE_WITH()

    /// The concrete class's fixtures, on the body CalculateBodyTransform names.
    virtual void Create(Rigidbody2D* excluded) = 0;

    /// The body the fixtures are on when it is not static; else, with search, the class-50
    /// component on the GameObject or its nearest ancestor that has one.
    Rigidbody2D* GetAttachedRigidbody(bool search) const;
    /// The owning body (the ground body without a rigid body) and the matrix from the
    /// collider's local space into that body's frame.
    b2Body* CalculateBodyTransform(Rigidbody2D* excluded, Matrix4x4f& matrix) const;
    bool OverlapPoint(const Vector2f& point) const;
    /// Wakes the touching bodies, then removes the fixtures and builds them again when enabled.
    void Recreate(bool keepContacts, Rigidbody2D* excluded = nullptr);
    /// Destroys the fixtures; their contacts are kept for a re-creation or dropped.
    void RemoveShapes(bool keepContacts);
    void WakeTouchingBodies();
    void TransformChanged(int changeMask);
    void LayersChanged();
    void ComponentAdded(Component& component);
    void ComponentRemoved(Component& component);

    const dynamic_array<b2Fixture*>& GetFixtures() const { return m_Fixtures; }
    bool IsUsedByEffector() const { return m_UsedByEffector != 0; }
    Component* GetEffector() const { return m_Effector; }
    /// The collider's world z: its depth for the queries.
    float GetDepth() const;

protected:
    /// For Create: a fixture of this collider on the body, with the collider as user data
    /// and the settings' velocity threshold as its restitution threshold. Box2D updates the
    /// body's mass; call FinishCreate once the last fixture is on.
    b2Fixture* AddFixture(b2Body& body, b2FixtureDef& definition);
    /// Stores the body transform and scale the fixtures were built for, and rebuilds the
    /// body's constraints after the mass change.
    void FinishCreate(b2Body& body, const Matrix4x4f& matrix);

private:
    dynamic_array<b2Fixture*> m_Fixtures;
    uint8_t m_UsedByEffector = 0;
    Component* m_Effector = nullptr;
    Matrix4x4f m_BodyTransform;
    Vector3f m_BodyScale = Vector3f(1, 1, 1);
};

/// The class-50 component of the GameObject when it is not excluded and the GameObject is
/// active, else the same test on each ancestor in turn.
Rigidbody2D* FindRigidbody2DForCollider(Orvex::GameObject& gameObject, Rigidbody2D* excluded);

void RegisterClass_Collider2D();
/// The four message handlers.
void InitializeClass_Collider2D();

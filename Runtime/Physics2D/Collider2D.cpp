/*
 * Builds, removes and rebuilds a collider's Box2D fixtures as its GameObject, Transform or
 * components change. A concrete class's Create is expected to get the body and matrix from
 * CalculateBodyTransform, add fixtures through AddFixture and end with FinishCreate, which stores
 * the pose they were built for. TransformChanged compares the current pose with the stored one and
 * goes through Recreate when they differ. The fixtures of one collider share a single body, which
 * is why the code reads the body from the first fixture.
 */
#include "Runtime/Physics2D/Collider2D.h"

#include <cmath>

#include <box2d/box2d.h>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Collider2D, Behaviour)
ORVEX_IMPLEMENT_SERIALIZE_WITH(Collider2D)

namespace
{
constexpr int kMovedBit = 0x1, kTurnedBit = 0x2, kScaledBit = 0x8, kReparentedBit = 0x20;

Transform* ParentOf(const Orvex::GameObject& gameObject)
{
    const Transform* transform = gameObject.GetTransformPtr();
    return transform ? transform->GetParent() : nullptr;
}

Rigidbody2D* BodyComponentOf(const Orvex::GameObject& gameObject)
{
    return static_cast<Rigidbody2D*>(gameObject.FindComponentOfExactClass(kRigidbody2DClassID));
}

/// The twist about z of a world rotation, w made non-negative.
float TwistAngle(Quaternionf q)
{
    // A quaternion and its negative are the same rotation, but the half angle from atan2 would
    // differ. For 90 degrees about z, z and w are both 0.7071 and the result is pi/2; with both
    // negated it would be -3pi/2 without this flip. The result stays within -pi to pi.
    if (q.w < 0)
        q = q * -1.0f;
    return 2.0f * std::atan2(q.z, q.w);
}

/// The local-to-world matrix seen from a frame at the position with the rotation about z.
Matrix4x4f InFrame(const Matrix4x4f& localToWorld, const Vector3f& position, float angle)
{
    // The frame's z is zero, so the collider keeps its world z in the result. With a body at (3,
    // 0, 5) and angle 0, a collider at (4, 0, 5) ends up at (1, 0, 5). Scale is not divided out
    // either, so it remains in the matrix.
    Matrix4x4f frame;
    frame.SetInverseTranslationRotation(Vector3f(position.x, position.y, 0),
                                        Quaternionf(0, 0, std::sin(angle * 0.5f), std::cos(angle * 0.5f)));
    frame *= localToWorld;
    return frame;
}

bool NearlyEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // Written as a negated "less or equal" so that a NaN element counts as a difference.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= 1e-5f))
            return false;
    return true;
}

void ColliderTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->TransformChanged(data.GetData<int>());
}

void ColliderLayersChanged(Object* receiver, int, MessageData&)
{
    static_cast<Collider2D*>(receiver)->LayersChanged();
}

void ColliderComponentAdded(Object* receiver, int, MessageData& data)
{
    if (auto* component = data.GetData<Component*>())
        static_cast<Collider2D*>(receiver)->ComponentAdded(*component);
}

void ColliderComponentRemoved(Object* receiver, int, MessageData& data)
{
    if (auto* component = data.GetData<Component*>())
        static_cast<Collider2D*>(receiver)->ComponentRemoved(*component);
}
} // namespace

Collider2D::Collider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Fixtures(kMemPhysics2D)
{
    m_BodyTransform.SetIdentity();
}

void Collider2D::AddToManager()
{
    // Without a physics world no fixtures are made, and the other methods treat the empty list as
    // "not in the world".
    if (GetPhysics2DWorld())
        Create(nullptr);
}

void Collider2D::RemoveFromManager()
{
    RemoveShapes(false);
}

void Collider2D::CleanupBeforeDestroy()
{
    // Does nothing if RemoveFromManager has already emptied the list.
    RemoveShapes(false);
    Super::CleanupBeforeDestroy();
}

float Collider2D::GetDepth() const
{
    const Transform* transform = GetGameObjectPtr() ? GetGameObject().GetTransformPtr() : nullptr;
    return transform ? transform->GetPosition().z : 0.0f;
}

Rigidbody2D* Collider2D::GetAttachedRigidbody(bool search) const
{
    if (!m_Fixtures.empty())
    {
        const b2Body* body = m_Fixtures[0]->GetBody();
        // Fixtures on a static body, such as the ground body, don't settle the answer, so the code
        // falls through to the search, or returns null when no search is asked for.
        if (body->GetType() != b2_staticBody)
            return GetRigidbody2D(body);
    }
    if (!search || !GetGameObjectPtr())
        return nullptr;
    // This walk takes the nearest component even on an inactive GameObject, unlike
    // FindRigidbody2DForCollider, which passes over inactive ones.
    for (const Orvex::GameObject* gameObject = GetGameObjectPtr(); gameObject;)
    {
        if (Rigidbody2D* body = BodyComponentOf(*gameObject))
            return body;
        const Transform* parent = ParentOf(*gameObject);
        gameObject = parent ? parent->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

Rigidbody2D* FindRigidbody2DForCollider(Orvex::GameObject& gameObject, Rigidbody2D* excluded)
{
    for (Orvex::GameObject* current = &gameObject; current;)
    {
        Rigidbody2D* body = BodyComponentOf(*current);
        // An excluded or inactive candidate doesn't end the walk. If the collider's own body is
        // excluded and its parent has an active one, the parent's is returned.
        if (body && body != excluded && current->IsActive())
            return body;
        Transform* parent = ParentOf(*current);
        current = parent ? parent->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

b2Body* Collider2D::CalculateBodyTransform(Rigidbody2D* excluded, Matrix4x4f& matrix) const
{
    const Transform& own = GetGameObject().GetTransform();
    for (const Orvex::GameObject* gameObject = GetGameObjectPtr(); gameObject;)
    {
        Rigidbody2D* body = BodyComponentOf(*gameObject);
        // Besides being active and not excluded, the component must already have its Box2D body;
        // otherwise the walk goes on to the parent.
        if (body && body != excluded && gameObject->IsActive() && body->GetBody())
        {
            const Transform& bodyTransform = gameObject->GetTransform();
            // The frame comes from the body's Transform, reduced to position and z rotation, and
            // not from the b2Body's own pose.
            matrix = InFrame(own.GetLocalToWorldMatrix(), bodyTransform.GetPosition(),
                             TwistAngle(bodyTransform.GetRotation()));
            return body->GetBody();
        }
        const Transform* parent = ParentOf(*gameObject);
        gameObject = parent ? parent->GetGameObjectPtr() : nullptr;
    }
    // With no body found, world space serves as the body's frame, so the local-to-world matrix is
    // used unchanged.
    matrix = own.GetLocalToWorldMatrix();
    return GetPhysics2DGroundBody();
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    if (!GetGameObjectPtr() || !GetGameObject().IsActive())
        return false;
    // The point is in world coordinates; Box2D's TestPoint applies the body's transform itself. A
    // collider without fixtures gives false.
    for (const b2Fixture* fixture : m_Fixtures)
        if (fixture->TestPoint(b2Vec2(point.x, point.y)))
            return true;
    return false;
}

void Collider2D::Recreate(bool keepContacts, Rigidbody2D* excluded)
{
    // Must come before the removal: the touching bodies are found through the fixtures' body, and
    // once m_Fixtures is empty this call returns at once.
    WakeTouchingBodies();
    if (!GetGameObjectPtr() || !GetGameObject().IsActive())
    {
        RemoveShapes(false);
        return;
    }
    // Contacts are kept only when new fixtures can follow. A disabled collider is not built again,
    // so its contacts are dropped even if the caller asked to keep them.
    RemoveShapes(keepContacts && m_Enabled);
    if (m_Enabled && GetPhysics2DWorld())
        Create(excluded);
}

void Collider2D::RemoveShapes(bool keepContacts)
{
    if (m_Fixtures.empty())
        return;
    // The listener is told before the fixtures go, because DestroyFixture also destroys their
    // contacts and there would be nothing left to mark.
    if (CollisionListener2D* listener = GetCollisionListener2D())
        listener->MarkColliderContacts(*this, keepContacts ? kContactRecreating : kContactDropped);
    b2Body* body = m_Fixtures[0]->GetBody();
    // Box2D updates the mass at each fixture; the body's constraints follow once at the end.
    for (b2Fixture* fixture : m_Fixtures)
        body->DestroyFixture(fixture);
    if (body->GetType() != b2_staticBody)
        ResetBodyMass(*body);
    m_Fixtures.clear();
    m_BodyTransform.SetIdentity();
}

void Collider2D::WakeTouchingBodies()
{
    if (m_Fixtures.empty())
        return;
    const CollisionListener2D* listener = GetCollisionListener2D();
    // The contact list belongs to the body, so contacts of other colliders on the same body are
    // walked too. Those the listener reports as disabled wake nobody.
    for (b2ContactEdge* edge = m_Fixtures[0]->GetBody()->GetContactList(); edge; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if (listener && listener->IsContactDisabled(contact))
            continue;
        contact->GetFixtureA()->GetBody()->SetAwake(true);
        contact->GetFixtureB()->GetBody()->SetAwake(true);
    }
}

void Collider2D::TransformChanged(int changeMask)
{
    const Physics2DManager* manager = GetPhysics2DManager();
    if (!IsAddedToManager() || !manager || !manager->GetColliderTransformMessagesEnabled())
        return;
    if (changeMask & kReparentedBit)
    {
        // A new parent can mean a new owning body, and then the fixtures have to move even if the
        // collider's world pose is unchanged.
        if (GetAttachedRigidbody(false) != FindRigidbody2DForCollider(GetGameObject(), nullptr))
        {
            Recreate(true);
            return;
        }
    }
    // The matrix is relative to the body, so a collider that moves along with its body gives the
    // same matrix and keeps its fixtures. If a body and its child collider both move from x = 0 to
    // x = 5, nothing is rebuilt; a collider on the ground body making that move is.
    Matrix4x4f matrix;
    const b2Body* body = CalculateBodyTransform(nullptr, matrix);
    const Rigidbody2D* rigidbody = GetRigidbody2D(body);
    const Vector3f scale = rigidbody ? rigidbody->GetGameObject().GetTransform().GetLocalScale() : Vector3f(1, 1, 1);
    const Vector3f d = scale - m_BodyScale;
    // The squared limit 1e-10 means a scale difference of length 1e-5, in line with the tolerance
    // in NearlyEqual.
    if (d.x * d.x + d.y * d.y + d.z * d.z <= 1e-10f && NearlyEqual(matrix, m_BodyTransform))
        return;
    if (changeMask & (kScaledBit | kMovedBit | kTurnedBit))
        Recreate(true);
}

void Collider2D::LayersChanged()
{
    // Refilter makes Box2D check existing contacts against the filter again in a later step;
    // waking the body afterwards keeps it from sleeping through that change.
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
    if (!m_Fixtures.empty())
        m_Fixtures[0]->GetBody()->SetAwake(true);
}

void Collider2D::ComponentAdded(Component& component)
{
    // Holds a plain pointer to the component; a second effector added later replaces the first.
    if (component.IsDerivedFrom(kEffectorClassID))
        m_Effector = &component;
}

void Collider2D::ComponentRemoved(Component& component)
{
    if (m_Effector && component.IsDerivedFrom(kEffectorClassID))
        m_Effector = nullptr;
}

b2Fixture* Collider2D::AddFixture(b2Body& body, b2FixtureDef& definition)
{
    // Both values are set before CreateFixture because Box2D copies them from the definition.
    // Whatever the caller put in these two fields is overwritten.
    definition.userData.pointer = reinterpret_cast<uintptr_t>(this);
    definition.restitutionThreshold = GetBox2DTuning().velocityThreshold;
    b2Fixture* fixture = body.CreateFixture(&definition);
    m_Fixtures.push_back(fixture);
    return fixture;
}

void Collider2D::FinishCreate(b2Body& body, const Matrix4x4f& matrix)
{
    // The matrix should be the one CalculateBodyTransform returned, since TransformChanged
    // compares against it; a different one would cause a rebuild at the next transform message.
    m_BodyTransform = matrix;
    const Rigidbody2D* rigidbody = GetRigidbody2D(&body);
    // The fallback of (1, 1, 1) has to match the one in TransformChanged, so that a collider on
    // the ground body shows no scale difference.
    m_BodyScale = rigidbody ? rigidbody->GetGameObject().GetTransform().GetLocalScale() : Vector3f(1, 1, 1);
    if (body.GetType() == b2_dynamicBody && rigidbody)
        RebuildRigidbody2DConstraints(*const_cast<Rigidbody2D*>(rigidbody), false);
}

// The handlers cast their receiver to Collider2D without a check, so they must be registered for
// this class ID or one derived from it.
void InitializeClass_Collider2D()
{
    RegisterMessageHandler(ClassID(Collider2D), kTransformChanged, ColliderTransformChanged, 100000);
    RegisterMessageHandler(ClassID(Collider2D), kLayersChanged, ColliderLayersChanged, 0);
    RegisterMessageHandler(ClassID(Collider2D), kDidAddComponent, ColliderComponentAdded, ClassID(Component));
    RegisterMessageHandler(ClassID(Collider2D), kDidRemoveComponent, ColliderComponentRemoved, ClassID(Component));
}

/*
 * Builds a kit shape from a Mesh and keeps it in step with changes of mesh, scale, convexity and
 * trigger state. GetKitMesh picks either the Mesh's shared kit mesh or one baked for this
 * collider, and records the choice in m_OwnsBakedMesh; Create, ScaleChanged and Cleanup read that
 * flag to decide whether a kit mesh is theirs to release. Create runs Cleanup first when a shape
 * exists, then makes a new shape or queues a refusal through PostPendingError. Setters rebuild
 * only while TakesPart holds, and a collider left without a shape tries again when its Transform
 * changes.
 */
#include "Runtime/Physics/MeshCollider.h"

#include <cmath>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/CollisionMeshData.h"
#include "Runtime/Physics/KitConversions.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(MeshCollider, Collider)
ORVEX_IMPLEMENT_SERIALIZE_WITH(MeshCollider)

namespace
{
constexpr const char* kConcaveTriggerRefused = "Triggers on concave MeshColliders are not supported";

/// A scale the kit's per-axis mesh scale cannot carry: shear, or a mirror on some axis.
bool NeedsBakedScale(const Matrix4x4f& m, int type)
{
    if (!(type & kNonUniformScaleTransform))
        return false;
    // With the flag set, a diagonal of (2, 1, 1) passes and (2, 1, -1) needs baking. Off the
    // diagonal, 0.005 is tolerated as rounding noise while 0.02 counts as shear.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            const float value = m.Get(row, column);
            if (row == column ? value < 0 : std::fabs(value) > 0.01f)
                return true;
        }
    return false;
}
} // namespace

MeshCollider::MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode)
{
    // The queued error points back at this collider, so its node has to leave the list before the
    // collider goes; Unlink does that.
    m_PendingError.collider = this;
}

void* MeshCollider::GetKitMesh(Vector3f& scale)
{
    Mesh* mesh = m_Mesh;
    if (!mesh || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return nullptr;
    Matrix4x4f m;
    const int type = GetGameObject().GetTransform().GetWorldScaleMatrix(m);
    // A baked mesh already has the matrix in it, so its mesh scale must be one or the scale would
    // apply twice. Dirty collision data also leads here, away from the shared meshes.
    if (NeedsBakedScale(m, type) || mesh->GetCollisionData().dirty)
    {
        m_OwnsBakedMesh = true;
        scale = Vector3f(1, 1, 1);
        return CreateKitCollisionMesh(*mesh, m_Convex, m, type);
    }
    m_OwnsBakedMesh = false;
    scale = Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
    return m_Convex ? mesh->GetConvexCollisionMesh() : mesh->GetTriangleCollisionMesh();
}

void MeshCollider::Create(Rigidbody* ignoreRigidbody)
{
    if (m_Shape)
        Cleanup();
    // Recorded before the build can fail: it names the mesh last tried, which SetSharedMesh
    // compares with.
    m_ShapeMeshID = m_Mesh.GetInstanceID();
    Vector3f scale;
    void* kitMesh = GetKitMesh(scale);
    if (!kitMesh)
        return;
    static_cast<Mesh*>(m_Mesh)->AddObjectUser(m_MeshUsersNode);
    // A refusal still queued from an earlier build is withdrawn; the branches below queue a new
    // one if it still applies.
    m_PendingError.node.RemoveFromList();
    const pkit::MeshScale meshScale(ToKit(scale));
    if (m_Convex)
        FinalizeCreate(pkit::ConvexMeshGeometry(static_cast<pkit::ConvexMesh*>(kitMesh), meshScale), ignoreRigidbody);
    else
    {
        // The body is tested first, so a concave trigger on a non-kinematic body reports only the
        // Rigidbody message. Either refusal leaves m_Shape null.
        Rigidbody* body = FindNewAttachedRigidbody(ignoreRigidbody);
        if (body && !body->GetIsKinematic())
            PostPendingError(kConcaveDynamicMessage);
        else if (GetIsTrigger())
            PostPendingError(kConcaveTriggerMessage);
        else
            FinalizeCreate(pkit::TriangleMeshGeometry(static_cast<pkit::TriangleMesh*>(kitMesh), meshScale, 0),
                           ignoreRigidbody);
    }
    // A mesh baked for a shape that was not made would be lost.
    if (!m_Shape && m_OwnsBakedMesh)
        ReleaseKitMesh(kitMesh, m_Convex);
    m_MeshChanged = false;
}

void MeshCollider::PostPendingError(const char* message)
{
    m_PendingError.message = message;
    m_PendingError.meshInstanceID = m_Mesh.GetInstanceID();
    // There is one error record per collider, so it leaves any list before it is posted again, and
    // the newest message replaces the older one.
    m_PendingError.node.RemoveFromList();
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->PostMeshColliderError(m_PendingError);
}

void* MeshCollider::ShapeKitMesh() const
{
    if (!m_Shape)
        return nullptr;
    const pkit::GeometryHolder& geometry = m_Shape->getGeometry();
    if (geometry.getType() == pkit::GeometryType::eCONVEXMESH)
        return geometry.convexMesh().convexMesh;
    if (geometry.getType() == pkit::GeometryType::eTRIANGLEMESH)
        return geometry.triangleMesh().triangleMesh;
    return nullptr;
}

void MeshCollider::ReleaseKitMesh(void* kitMesh, bool convex) const
{
    if (!kitMesh)
        return;
    if (convex)
        static_cast<pkit::ConvexMesh*>(kitMesh)->release();
    else
        static_cast<pkit::TriangleMesh*>(kitMesh)->release();
}

void MeshCollider::ScaleChanged()
{
    if (!m_Shape)
        return;
    // GetKitMesh overwrites m_OwnsBakedMesh, so the old ownership and the old mesh are noted
    // before the call.
    const bool hadBaked = m_OwnsBakedMesh;
    void* previous = ShapeKitMesh();
    const bool previousConvex = m_Shape->getGeometryType() == pkit::GeometryType::eCONVEXMESH;
    Vector3f scale;
    void* kitMesh = GetKitMesh(scale);
    if (!kitMesh)
    {
        // The shape keeps its mesh, and with it whether the collider owns that mesh.
        m_OwnsBakedMesh = hadBaked;
        WarningStringObject("Setting scale failed, ignoring request. Please check all scaling axes are non-zero.", this);
        return;
    }
    if (m_Convex)
    {
        // Starting from the shape's current geometry keeps its other settings; just the mesh and
        // the scale are replaced.
        pkit::ConvexMeshGeometry geometry;
        m_Shape->getConvexMeshGeometry(geometry);
        geometry.convexMesh = static_cast<pkit::ConvexMesh*>(kitMesh);
        geometry.scale = pkit::MeshScale(ToKit(scale));
        m_Shape->setGeometry(geometry);
    }
    else
    {
        pkit::TriangleMeshGeometry geometry;
        m_Shape->getTriangleMeshGeometry(geometry);
        geometry.triangleMesh = static_cast<pkit::TriangleMesh*>(kitMesh);
        geometry.scale = pkit::MeshScale(ToKit(scale));
        m_Shape->setGeometry(geometry);
    }
    // Released last, because the shape refers to the old mesh until setGeometry. Going from baked
    // to shared frees the baked one; going from shared to baked frees nothing.
    if (hadBaked && previous != kitMesh)
        ReleaseKitMesh(previous, previousConvex);
}

void MeshCollider::Unlink()
{
    m_MeshUsersNode.RemoveFromList();
    m_PendingError.node.RemoveFromList();
}

void MeshCollider::Cleanup()
{
    Unlink();
    // The mesh and its kind are read while the shape still exists. hadShape also keeps a later
    // Cleanup without a shape from releasing the same baked mesh again, as m_OwnsBakedMesh is not
    // reset here.
    void* kitMesh = ShapeKitMesh();
    const bool convex = m_Shape && m_Shape->getGeometryType() == pkit::GeometryType::eCONVEXMESH;
    const bool hadShape = m_Shape != nullptr;
    Super::Cleanup();
    // A shared mesh stays with its Mesh.
    if (hadShape && m_OwnsBakedMesh)
        ReleaseKitMesh(kitMesh, convex);
    m_MeshChanged = false;
}

void MeshCollider::CleanupBeforeDestroy()
{
    Unlink();
    Super::CleanupBeforeDestroy();
}

void MeshCollider::SetConvex(bool convex)
{
    // This and SetIsTrigger guard one rule from both sides: a trigger must be convex. To turn a
    // concave collider into a trigger, set convex first; to go back, clear the trigger first.
    if (!convex && GetIsTrigger())
    {
        ErrorStringObject(kConcaveTriggerRefused, this);
        return;
    }
    m_Convex = convex;
    if (TakesPart())
        Create(nullptr);
}

void MeshCollider::SetIsTrigger(bool trigger)
{
    if (trigger && !m_Convex)
    {
        ErrorStringObject(kConcaveTriggerRefused, this);
        return;
    }
    Super::SetIsTrigger(trigger);
}

void MeshCollider::SetSharedMesh(PPtr<Mesh> mesh)
{
    // Compared with the mesh of the last build, not with m_Mesh: AwakeAfterLoad passes m_Mesh
    // itself, which would always match. A modified mesh gets through even with an equal ID.
    if (mesh.GetInstanceID() == m_ShapeMeshID && !m_MeshChanged)
        return;
    m_Mesh = mesh;
    if (TakesPart())
        Create(nullptr);
}

void MeshCollider::AwakeAfterLoad(int awakeMode)
{
    // Loading writes the fields without the setters, so the shape may lag behind them. A rebuild
    // for convexity already takes the loaded mesh, and SetSharedMesh then finds nothing left to
    // do.
    if (m_Shape && m_Convex != (m_Shape->getGeometryType() == pkit::GeometryType::eCONVEXMESH))
        SetConvex(m_Convex);
    if (m_Shape)
        SetSharedMesh(m_Mesh);
    Super::AwakeAfterLoad(awakeMode);
}

void MeshCollider::TransformChanged(int changeMask)
{
    Super::TransformChanged(changeMask);
    if (!m_Shape)
    {
        // A build that failed is tried again on every Transform change.
        if (TakesPart())
            Create(nullptr);
        return;
    }
    ApplyTransformChange(changeMask, false);
}

void MeshCollider::Reset()
{
    Super::Reset();
    // Only an empty mesh reference is filled from the MeshFilter; a mesh already chosen survives
    // the reset.
    if (m_Mesh.GetInstanceID() == 0 && IsAttached())
        if (auto* filter = static_cast<MeshFilter*>(GetGameObject().FindComponentOfExactClass(ClassID(MeshFilter))))
            if (filter->GetMesh() != m_Mesh)
            {
                m_Mesh = filter->GetMesh();
                if (GetGameObject().IsActive())
                    Create(nullptr);
            }
    m_Convex = false;
    m_MeshChanged = true;
}

namespace
{
void MeshColliderMeshDeleted(Object* receiver, int, MessageData&)
{
    // The shape is dropped but m_Mesh keeps its reference, so a later Create resolves it afresh.
    static_cast<MeshCollider*>(receiver)->Cleanup();
}
void MeshColliderMeshModified(Object* receiver, int, MessageData&)
{
    // Only a flag is set. The shape keeps its kit mesh until a rebuild, which assigning the same
    // mesh through SetSharedMesh now triggers.
    static_cast<MeshCollider*>(receiver)->MarkMeshChanged();
}
} // namespace

void InitializeClass_MeshCollider()
{
    RegisterMessageHandler(ClassID(MeshCollider), kDidDeleteMesh, MeshColliderMeshDeleted, ClassID(Mesh));
    RegisterMessageHandler(ClassID(MeshCollider), kDidModifyMesh, MeshColliderMeshModified, 0);
}

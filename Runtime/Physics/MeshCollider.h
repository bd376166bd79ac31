#pragma once
// MeshCollider: a Mesh as a convex or a triangle-mesh shape. The kit mesh is the Mesh's
// shared one scaled per axis through the kit's mesh scale, or, when the world scale shears or
// mirrors, one baked for this collider with the scale inside it. Concave shapes are refused
// on triggers and on non-kinematic bodies; the refusal is logged at the next fixed step.
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Physics/Collider.h"

class MeshCollider : public Collider
{
    ORVEX_DECLARE_OBJECT_CLASS(MeshCollider, Collider)

    static constexpr const char* kConcaveTriggerMessage =
        "Non-convex MeshCollider cannot be used as a trigger in Orvex 5.\nIf you want to use this mesh as a "
        "trigger you have to make the MeshCollider convex.";
    static constexpr const char* kConcaveDynamicMessage =
        "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Orvex 5.\nIf you want to "
        "use a non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";

    MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void AwakeAfterLoad(int awakeMode) override;
    void CleanupBeforeDestroy() override;
    void Create(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void SetIsTrigger(bool trigger) override;
    void TransformChanged(int changeMask) override;

    void SetConvex(bool convex);
    bool GetConvex() const { return m_Convex; }
    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    /// The kit mesh to build with and its mesh scale; null without a usable mesh.
    void* GetKitMesh(Vector3f& scale);
    bool OwnsBakedMesh() const { return m_OwnsBakedMesh; }
    bool GetMeshChanged() const { return m_MeshChanged; }
    void MarkMeshChanged() { m_MeshChanged = true; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    void PostPendingError(const char* message);
    void Unlink();
    /// The kit mesh the shape's geometry holds.
    void* ShapeKitMesh() const;
    void ReleaseKitMesh(void* kitMesh, bool convex) const;

    bool m_Convex = false;
    bool m_OwnsBakedMesh = false;
    PPtr<Mesh> m_Mesh;
    int32_t m_ShapeMeshID = 0;
    ListNode<Object> m_MeshUsersNode{this};
    PendingMeshColliderError m_PendingError;
    bool m_MeshChanged = true;
};

template <class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}

void RegisterClass_MeshCollider();
void InitializeClass_MeshCollider();

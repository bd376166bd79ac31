#pragma once
// SkinnedMeshRenderer: draws a Mesh deformed by bones and blend shapes. It keeps the serialized
// description of the deformation, binds itself to an Animator in its parents when it has no bone
// transforms of its own, computes its transform data and bounds from the root bone and the bones,
// and draws the mesh with the first vertex stream replaced by its own deformed-vertex buffer.
//
// Index: the class (life cycle, drawing, deformation state, the skinning pass) · the transfer ·
// the blend-shape animation binding · module functions. The skinning pass lives in
// SkinnedMeshSkinning.cpp.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Graphics/Mesh/MeshSerializeTraits.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/ListNode.h"
#include "Runtime/Player/AnimationBindingInterface.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Renderers/Renderer.h"

class Mesh;
class GfxBuffer;
class GfxDevice;
class JobBatcher;
struct SkinJob;
struct GeometryJobInstruction;

class SkinnedMeshRenderer : public Renderer
{
    ORVEX_DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, Renderer)

public:
    /// Preparation flags of PrepareSkinCommon.
    enum SkinFlags
    {
        kSkinNoVertexBuffer = 1 << 0, ///< the skinned vertex buffer is not needed
        kSkinToClothBuffer = 1 << 1,  ///< the destination is the cloth skin buffer
        kSkinAllowGPU = 1 << 3,
    };

    SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    // ---- Object and Component ----
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void Reset() override;
    void Deactivate(int deactivateMode) override;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    // ---- Renderer ----
    void UpdateTransformInfo() override;
    void UpdateSceneRegistration() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    /// -1 without a mesh or when skinning on demand fails.
    int AddAsRenderNode(RenderNodeQueue& queue, int rendererTypeValue, int sceneIndex, int shaderTagID) override;
    int32_t GetMeshID() const override;

    // ---- message handlers ----
    void HandleBecameVisible(); ///< "OnBecameVisible"
    void HandleBecameInvisible(); ///< "OnBecameInvisible"
    void MeshDeleted();
    /// The cached mesh's data may change under a running job: that job is finished first.
    void MeshModified();

    // ---- the mesh and the bones ----
    /// m_Mesh resolved, loading it when needed.
    Mesh* GetMesh() const;
    void SetMesh(PPtr<Mesh> mesh);
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void UpdateCachedMesh();
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetBones(const dynamic_array<PPtr<Transform>>& bones);
    PPtr<Transform> GetRootBone() const { return m_RootBone; }
    void SetRootBone(PPtr<Transform> root) { m_RootBone = root; }
    /// m_RootBone when it is loaded (nothing is loaded for it), else the rendering transform.
    Transform& GetRootBoneTransform() const;
    int32_t GetQuality() const { return m_Quality; }
    void SetQuality(int32_t quality) { m_Quality = quality; }
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool update) { m_UpdateWhenOffscreen = update; }
    const AABB& GetStoredAABB() const { return m_AABB; }
    void SetStoredAABB(const AABB& box) { m_AABB = box; m_DirtyAABB = false; }
    bool IsAABBDirty() const { return m_DirtyAABB; }
    bool IsVisible() const { return m_Visible; }
    bool NeedsSkin() const { return m_NeedsSkin; }
    bool IsInActiveList() const { return m_ActiveNode.IsInList(); }
    GfxBuffer* GetSkinnedVertexBuffer() const { return m_SkinnedVertexBuffer; }
    void* GetGPUPoseBuffer() const { return m_GPUPoseBuffer; }
    uint32_t GetSkinFence() const { return m_SkinFence; }

    // ---- blend shapes ----
    float GetBlendShapeChannelWeight(uint32_t index) const;
    void SetBlendShapeChannelWeight(uint32_t index, float weight);
    int32_t GetBlendShapeChannelCount() const { return m_BlendShapeChannelCount; }
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }

    // ---- the animator ----
    void BindToAnimator();
    void UnbindFromAnimator();
    Object* GetAnimator() const { return m_Animator; }
    const dynamic_array<uint16_t>& GetSkeletonIndices() const { return m_SkeletonIndices; }
    uint16_t GetRootSkeletonIndex() const { return m_RootSkeletonIndex; }

    // ---- cloth (attached by the physics module) ----
    void SetCloth(void* cloth) { m_Cloth = cloth; }
    void* GetCloth() const { return m_Cloth; }
    const dynamic_array<uint8_t>& GetClothSkinBuffer() const { return m_ClothSkinBuffer; }

    // ---- the skinning pass (SkinnedMeshSkinning.cpp) ----
    /// The per-frame pass over the active list: with withoutCloth the renderers without cloth, their
    /// CPU jobs in one geometry-job batch; else those with cloth, handed to the cloth. processed, when
    /// given, receives the renderers that got a job.
    static void UpdateAllSkinnedMeshes(bool withoutCloth, dynamic_array<SkinnedMeshRenderer*>* processed);
    /// The player's per-frame entry: UpdateAllSkinnedMeshes(true, none).
    static void UpdateAllSkinnedMeshesForPlayer();
    SkinJob* PrepareSkinCommon(int flags, JobBatcher* batcher);
    SkinJob* PrepareSkin(int flags, JobBatcher* batcher);
    /// GPU jobs are run and freed; CPU jobs get a fence and one instruction at instructions[count++].
    void ScheduleSkin(SkinJob* job, bool isLastGPUJob, GfxDevice& device, GeometryJobInstruction* instructions,
                      int& count);
    bool SkinImmediately();
    void CompleteSkinFence();
    bool CalculateBoneMatrices(Matrix4x4f* out, int count);
    bool CalculateSkinMatrices(const Matrix4x4f& root, Matrix4x4f* out, int count);
    AnimatorSkinMatrixJob* CreateAnimatorSkinMatrixJob(Matrix4x4f* out, int count, bool withBindPoses, bool rawPose);
    bool CanUseGPUSkinning() const;
    /// The box of the bones' boxes under their matrices; false without a mesh, with an influence of
    /// a bone not below count, or with fewer per-bone boxes than count.
    bool CalculateBoneBounds(const Matrix4x4f* boneMatrices, int count, MinMaxAABB& out);

    void UpdateClothSkinning();
    void HandSkinToCloth(SkinJob& job, bool finish);
    /// After the cloth simulation: each renderer's cloth vertices into its vertex buffer, its bounds
    /// from the cloth's world bounds (through the root bone), in the order given.
    static void UploadClothResults(SkinnedMeshRenderer* const* renderers, int count, const AABB* clothWorldBounds);

private:
    void UpdateActiveList(bool active);
    int GetSkinQuality() const;
    static void AnimatorEvent(void* userData, Object* sender, int eventType);

    JobGroupHandle m_SkinMatrixJob;
    uint32_t m_SkinFence = 0;
    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh = nullptr;
    dynamic_array<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    dynamic_array<uint16_t> m_SkeletonIndices;
    uint16_t m_RootSkeletonIndex = 0;
    Object* m_Animator = nullptr;
    int32_t m_BlendShapeChannelCount = 0;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    int32_t m_Quality = 0;             ///< Reset sets it too
    bool m_UpdateWhenOffscreen = false; ///< Reset sets it too
    bool m_DirtyAABB = true;
    bool m_Visible = false;
    GfxBuffer* m_SkinnedVertexBuffer = nullptr;
    dynamic_array<uint8_t> m_ClothSkinBuffer;
    bool m_NeedsSkin = false;
    void* m_Cloth = nullptr;
    void* m_GPUPoseBuffer = nullptr;
    ListNode<Object> m_MeshUserNode{this};
    ListNode<SkinnedMeshRenderer> m_ActiveNode{this};
};

template <class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality", 0x800);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", 0x800);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", 1);
    transfer.Align();
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Transfer(m_RootBone, "m_RootBone");
    transfer.Transfer(m_AABB, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", 1);
    transfer.Align();
}

/// Animation curves "blendShape.<channel name>" on skinned renderers drive blend-shape weights.
class BlendshapePropertyBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const CurveTarget& target) const override;
    void SetFloatValue(const CurveTarget& target, float value) const override;
    /// Stores the name hash of the channel named after the prefix.
    bool GenerateBinding(const EngineString& propertyName, bool isPPtrCurve, GenericBinding& out) const override;
    /// Keeps the channel index in targetAddress; -1 when the renderer's mesh has no such channel.
    int BindValue(Object& target, const GenericBinding& binding, CurveTarget& inOut) const override;

    /// The curve attribute of a weight's serialized path, and back; "" where there is none.
    EngineString PropertyPathToAttribute(Object& target, const char* path) const;
    EngineString AttributeToPropertyPath(const CurveTarget& target) const;
};

/// The name hash of bones, channels and animated attributes: CRC-32 as zlib computes it.
uint32_t SkinNameHash(const char* text, size_t length);
/// The animation module's job function calls it last: releases the mesh data reference and frees
/// the record.
void ReleaseAnimatorSkinMatrixJob(AnimatorSkinMatrixJob* job);

void RegisterClass_SkinnedMeshRenderer();
void InitializeClass_SkinnedMeshRenderer();
void CleanupClass_SkinnedMeshRenderer();

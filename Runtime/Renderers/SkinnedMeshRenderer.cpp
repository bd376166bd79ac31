/*
 * Keeps a skinned renderer's mesh, animator binding, bounds and drawing in step, and lets
 * animation curves drive its blend-shape weights. Work on m_CachedMesh may run in jobs, so
 * changing or losing the mesh first completes the skin fence. Becoming visible puts the renderer
 * on the active list and requests skinning; both draw paths skin on demand, then put the skinned
 * buffer in place of the mesh's vertex stream 0. The animator binding holds skeleton indices for
 * the current mesh and is dropped on a mesh update or deactivation.
 */
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerializeWith.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Renderers/SkinnedMeshRendererInternal.h"
#include "Runtime/Serialize/FieldRenameTable.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(SkinnedMeshRenderer, Renderer)
ORVEX_IMPLEMENT_SERIALIZE_WITH(SkinnedMeshRenderer)

namespace
{
constexpr int kBlendShapeBindingType = 20;
constexpr int kFloatValueType = 100002;
constexpr const char* kBlendShapePrefix = "blendShape.";
constexpr const char* kWeightPathPrefix = "m_BlendShapeWeights.Array.data[";
BlendshapePropertyBinding* s_BlendShapeBinding = nullptr;
} // namespace

namespace skinning
{
// A function-local static is built on first use, so the list exists whichever code asks for it
// first.
List<SkinnedMeshRenderer>& GetActiveList()
{
    static List<SkinnedMeshRenderer> s_Active;
    return s_Active;
}

// Small bone counts use the buffer inside the object and larger ones the heap, so m_Data may point
// into the object itself. The matrices start uninitialized and must be filled before they are
// read.
BoneMatrixScratch::BoneMatrixScratch(int count) : m_Heap(kMemTempAlloc)
{
    if (size_t(count) * sizeof(Matrix4x4f) <= sizeof(m_Stack))
        m_Data = reinterpret_cast<Matrix4x4f*>(m_Stack);
    else
    {
        m_Heap.resize_uninitialized(size_t(count));
        m_Data = m_Heap.data();
    }
}
} // namespace skinning

// The results are matched against hashes held by the skeleton and by the mesh's blend shapes, so
// this must stay the same CRC32 that those use.
uint32_t SkinNameHash(const char* text, size_t length)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), text, length));
}

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, label, mode),
      m_Bones(label),
      m_SkeletonIndices(label),
      m_BlendShapeWeights(label),
      m_ClothSkinBuffer(label)
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // The matrix job has to end before the members are destroyed.
    if (m_SkinMatrixJob.IsValid())
        WaitForJobGroup(m_SkinMatrixJob);
}

void SkinnedMeshRenderer::Reset()
{
    Super::Reset();
    // 0 defers to the quality settings, as GetSkinQuality reads it.
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

// ---- life cycle ----

void SkinnedMeshRenderer::CleanupBeforeDestroy()
{
    // A job still writing the buffer or reading the mesh is finished before either goes.
    CompleteSkinFence();
    UnbindFromAnimator();
    // Both nodes are members of this object, so they leave their lists before its memory goes.
    m_MeshUserNode.RemoveFromList();
    m_ActiveNode.RemoveFromList();
    // The device may already be gone at this point, in which case the handles are simply dropped.
    if (GfxDevice* device = GetGfxDeviceUnchecked())
    {
        if (m_GPUPoseBuffer)
            device->DeleteGPUSkinPoseBuffer(m_GPUPoseBuffer);
        if (m_SkinnedVertexBuffer)
            device->DeleteBuffer(m_SkinnedVertexBuffer);
    }
    m_GPUPoseBuffer = nullptr;
    m_SkinnedVertexBuffer = nullptr;
    Super::CleanupBeforeDestroy();
}

void SkinnedMeshRenderer::AwakeAfterLoad(int awakeMode)
{
    // The pose buffer is created once and reused when the object awakes again. Without a device it
    // stays null and the next awake tries again.
    if (!m_GPUPoseBuffer)
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            m_GPUPoseBuffer = device->CreateGPUSkinPoseBuffer();
    Super::AwakeAfterLoad(awakeMode);
    UpdateCachedMesh();
    UpdateActiveList(IsAttached() && GetGameObject().IsActive());
    m_CachedTransformDirty = true;
    BoundsChanged();
}

void SkinnedMeshRenderer::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    UpdateActiveList(false);
    UnbindFromAnimator();
}

// Membership follows visible, enabled and active together. Testing the node first makes repeated
// calls harmless, so callers may call this after any change of state.
void SkinnedMeshRenderer::UpdateActiveList(bool active)
{
    const bool should = m_Visible && m_Enabled && active;
    if (should && !m_ActiveNode.IsInList())
        skinning::GetActiveList().push_back(m_ActiveNode);
    else if (!should && m_ActiveNode.IsInList())
        m_ActiveNode.RemoveFromList();
}

void SkinnedMeshRenderer::UpdateSceneRegistration()
{
    const bool active = IsAttached() && GetGameObject().IsActive();
    if (m_Enabled && active && (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0))
    {
        // The bones move without this renderer's Transform changing: refresh at every pass.
        SetPendingUpdate(true);
        m_CachedTransformDirty = true;
        BoundsChanged();
    }
    UpdateActiveList(active);
    Super::UpdateSceneRegistration();
}

// ---- messages ----

void SkinnedMeshRenderer::HandleBecameVisible()
{
    // Set before UpdateActiveList, which reads it.
    m_Visible = true;
    if (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0)
        m_CachedTransformDirty = true;
    UpdateActiveList(IsAttached() && GetGameObject().IsActive());
    // Vertices skinned before the renderer was hidden may be out of date, so the next draw is made
    // to skin again.
    m_NeedsSkin = true;
}

void SkinnedMeshRenderer::HandleBecameInvisible()
{
    m_Visible = false;
    UpdateActiveList(IsAttached() && GetGameObject().IsActive());
}

void SkinnedMeshRenderer::MeshDeleted()
{
    // A job may still be reading the mesh, so it finishes before the pointer is dropped. With the
    // channel count at 0, weights read as 0 and writes are refused, but the stored weights are
    // kept.
    CompleteSkinFence();
    m_CachedMesh = nullptr;
    m_BlendShapeChannelCount = 0;
}

void SkinnedMeshRenderer::MeshModified()
{
    CompleteSkinFence();
}

// ---- the mesh ----

Mesh* SkinnedMeshRenderer::GetMesh() const
{
    return m_Mesh;
}

void SkinnedMeshRenderer::SetMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::SetBones(const dynamic_array<PPtr<Transform>>& bones)
{
    m_Bones = bones;
    // Other bones place the mesh differently, so UpdateTransformInfo has to rebuild the stored
    // box.
    m_DirtyAABB = true;
    m_CachedTransformDirty = true;
    BoundsChanged();
}

// Brings the cached pointer in line with m_Mesh. The fence completes before the pointer changes,
// so running jobs keep the mesh they started with. The channel count and the animator binding are
// renewed even for the same mesh, since its contents may have changed.
void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh != m_CachedMesh)
    {
        CompleteSkinFence();
        m_CachedMesh = mesh;
        BoundsChanged();
        m_CachedTransformDirty = true;
        // The single user node must leave the old mesh's list before it can join the new one's.
        m_MeshUserNode.RemoveFromList();
        if (mesh)
            mesh->AddObjectUser(m_MeshUserNode);
        if (m_Cloth)
            UpdateClothSkinning();
    }
    m_BlendShapeChannelCount = m_CachedMesh ? m_CachedMesh->GetBlendShapeChannelCount() : 0;
    UnbindFromAnimator();
}

// The root bone is looked up by ID on each call, so one that is unset, gone or not a Transform
// falls back to the renderer's own transform.
Transform& SkinnedMeshRenderer::GetRootBoneTransform() const
{
    if (Object* root = Object::IDToPointer(m_RootBone.GetInstanceID()))
        if (root->IsDerivedFrom(ClassID(Transform)))
            return *static_cast<Transform*>(root);
    return GetRenderingTransform();
}

// A quality of 0 on the renderer takes the blend weight count of the current quality level, or one
// bone when there are no settings.
int SkinnedMeshRenderer::GetSkinQuality() const
{
    if (m_Quality != 0)
        return m_Quality;
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings ? settings->GetCurrent().blendWeights : 1;
}

int32_t SkinnedMeshRenderer::GetMeshID() const
{
    return m_CachedMesh ? int32_t(m_CachedMesh->GetMeshHandle()) : 0;
}

// ---- blend shapes ----

float SkinnedMeshRenderer::GetBlendShapeChannelWeight(uint32_t index) const
{
    // Both limits matter. The array may be shorter than the channel count, as unset weights are
    // not stored, or longer after a change of mesh: with 5 stored weights and 3 channels, index 4
    // reads as 0.
    if (index < m_BlendShapeWeights.size() && index < uint32_t(m_BlendShapeChannelCount))
        return m_BlendShapeWeights[index];
    return 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeChannelWeight(uint32_t index, float weight)
{
    if (index >= uint32_t(m_BlendShapeChannelCount))
    {
        ErrorString(FormatString("Array index (%d) is out of bounds (size=%d)", int(index), m_BlendShapeChannelCount)
                        .c_str());
        return;
    }
    // Storage grows on the first write past its end, straight to the full channel count. With 2
    // weights and 6 channels, setting index 4 makes 6 entries, and 2, 3 and 5 are 0.
    if (index >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.resize_initialized(size_t(m_BlendShapeChannelCount), 0.0f);
    m_BlendShapeWeights[index] = weight;
}

// ---- the animator ----

void SkinnedMeshRenderer::AnimatorEvent(void* userData, Object*, int eventType)
{
    if (eventType == kObjectEventAnimator)
        static_cast<SkinnedMeshRenderer*>(userData)->UnbindFromAnimator();
}

void SkinnedMeshRenderer::UnbindFromAnimator()
{
    if (!m_Animator)
        return;
    m_Animator->RemoveEvent(&AnimatorEvent, this);
    // The wait comes before the indices are cleared, so they do not change while a matrix job is
    // running.
    if (m_SkinMatrixJob.IsValid())
        WaitForJobGroup(m_SkinMatrixJob);
    m_SkeletonIndices.clear();
    m_Animator = nullptr;
}

// Finds the Animator at or above this object and maps the mesh's bones to its skeleton. The old
// binding is dropped first and m_Animator is set last, so every early return leaves the renderer
// unbound.
void SkinnedMeshRenderer::BindToAnimator()
{
    UnbindFromAnimator();
    Mesh* mesh = m_CachedMesh;
    if (!mesh)
        return;
    const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    // Hashes and bind poses are paired by index, so their counts have to agree.
    if (int(hashes.size()) != mesh->GetBindPoseCount())
    {
        ErrorStringObject("Bones do not match bindpose.", mesh);
        return;
    }
    if (!IsAttached())
        return;
    Component* animator = FindComponentInParentsExact(GetGameObject(), ClassID(Animator));
    IAnimation* animation = GetIAnimation();
    if (!animator || !animation)
        return;
    if (m_SkinMatrixJob.IsValid())
        WaitForJobGroup(m_SkinMatrixJob);

    uint16_t rootIndex = 0;
    // With the Animator on this same object the root index stays 0. Otherwise the mesh's root bone
    // hash is looked up, and a hash of 0 is replaced by the hash of this object's path below the
    // Animator.
    if (animator->GetGameObjectPtr() != GetGameObjectPtr())
    {
        uint32_t rootHash = mesh->GetRootBoneNameHash();
        if (rootHash == 0)
        {
            const EngineString path = GetGameObject().GetTransform().GetPathFromAncestor(animator->GetGameObject().GetTransformPtr());
            rootHash = SkinNameHash(path.data(), path.size());
        }
        if (rootHash == 0 || !animation->GetSkeletonIndices(*animator, &rootHash, 1, &rootIndex))
            return;
    }
    m_RootSkeletonIndex = rootIndex;
    m_SkeletonIndices.resize_initialized(hashes.size(), 0);
    // A failed bone lookup leaves the indices empty but still binds the animator, so a non-null
    // m_Animator does not prove that there are indices.
    if (!animation->GetSkeletonIndices(*animator, hashes.data(), int(hashes.size()), m_SkeletonIndices.data()))
        m_SkeletonIndices.clear();
    m_Animator = animator;
    animator->AddEvent(&AnimatorEvent, this);
}

// ---- transform and bounds ----

bool SkinnedMeshRenderer::CalculateBoneBounds(const Matrix4x4f* boneMatrices, int count, MinMaxAABB& out)
{
    Mesh* mesh = m_CachedMesh;
    if (!mesh || !mesh->VerifyBoneIndices(count))
        return false;
    const dynamic_array<MinMaxAABB>& boxes = mesh->GetCachedBonesBounds();
    if (int(boxes.size()) < count)
        return false;
    out = MinMaxAABB();
    const float inf = std::numeric_limits<float>::infinity();
    for (int i = 0; i < count; ++i)
    {
        const MinMaxAABB& box = boxes[size_t(i)];
        // An untouched box, from +infinity to -infinity, belongs to a bone that influences no
        // vertex. Transforming it would bring infinities or NaN into the result, so it is skipped.
        const bool emptyMin = box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf;
        const bool emptyMax = box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf;
        if (emptyMin || emptyMax)
            continue;
        const AABB moved = TransformAABBByMatrix(AABB(box), boneMatrices[i]);
        out.Encapsulate(moved.GetMin());
        out.Encapsulate(moved.GetMax());
    }
    // No bone influences anything: no box to place.
    return out.IsValid();
}

// Fills the cached matrix, transform type and bounds from the root bone. The bounds come from the
// current pose when updating offscreen, or else from m_AABB, which is kept in the root's local
// space and so stays usable while the root moves.
void SkinnedMeshRenderer::UpdateTransformInfo()
{
    CachedTransformData& cached = m_CachedTransform;
    Transform& root = GetRootBoneTransform();
    Vector3f position;
    Quaternionf rotation;
    const uint32_t rootType = uint32_t(root.GetPositionRotationAndType(position, rotation));

    Mesh* mesh = m_CachedMesh;
    // A missing mesh counts as skinned, which keeps the branches below from dereferencing it.
    const bool skinned = !mesh || !mesh->GetBoneWeightsArray().empty();
    if (skinned || rootType == 0 || m_Cloth)
    {
        // Position and rotation alone go into the matrix here. The root's scale is left out, and
        // of its type bits just the odd-negative flag is kept.
        cached.worldMatrix.SetTranslationRotation(position, rotation);
        cached.transformType = rootType & kOddNegativeScaleTransform;
    }
    else
    {
        cached.worldMatrix = root.GetLocalToWorldMatrix();
        cached.transformType = uint32_t(ComputeTransformType(cached.worldMatrix, 1e-5f));
    }
    // A weighted mix of several bone matrices can stretch unevenly even when no single bone does,
    // so the flag is set unless one bone is used.
    if (GetSkinQuality() != 1)
        cached.transformType |= kNonUniformScaleTransform;

    if (m_UpdateWhenOffscreen && skinned && mesh)
    {
        const int count = mesh->GetBindPoseCount();
        skinning::BoneMatrixScratch bones(count);
        MinMaxAABB box;
        // The bone matrices lead to world space, so the box is a world box and the local one
        // follows by undoing the pose. m_AABB and its dirty flag are left alone, and a failure
        // falls through to the stored box.
        if (CalculateBoneMatrices(bones.Get(), count) && CalculateBoneBounds(bones.Get(), count, box))
        {
            cached.worldAABB = AABB(box);
            cached.localAABB = InverseTransformAABBByPose(cached.worldAABB, position, rotation);
            return;
        }
    }
    if (m_DirtyAABB)
    {
        if (mesh && mesh->GetBoneWeightsArray().empty())
        {
            m_AABB = mesh->GetLocalAABB();
            m_DirtyAABB = false;
        }
        else
        {
            const int count = mesh ? mesh->GetBindPoseCount() : 0;
            skinning::BoneMatrixScratch bones(count);
            MinMaxAABB box;
            bool done = mesh && CalculateBoneMatrices(bones.Get(), count);
            if (done)
            {
                // Takes the matrices from world space into the root's space, where m_AABB is kept.
                const Matrix4x4f worldToRoot = root.GetWorldToLocalMatrix();
                for (int i = 0; i < count; ++i)
                    bones.Get()[i] = worldToRoot * bones.Get()[i];
                done = CalculateBoneBounds(bones.Get(), count, box);
            }
            if (done)
            {
                m_AABB = AABB(box);
                m_DirtyAABB = false;
            }
            else
                m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        }
    }
    // The local box belongs to the rigid frame of position and rotation, so the root's scale has
    // to be applied to it. For an unrotated root at x = 10 with scale 2, a stored box from -1 to 1
    // becomes 8 to 12 in world space and -2 to 2 locally.
    if (rootType != 0)
    {
        const Matrix4x4f rootToWorld = root.GetLocalToWorldMatrix();
        Matrix4x4f inverseRigid;
        inverseRigid.SetInverseTranslationRotation(position, rotation);
        cached.worldAABB = TransformAABBByMatrix(m_AABB, rootToWorld);
        cached.localAABB = TransformAABBByMatrix(m_AABB, inverseRigid * rootToWorld);
    }
    else
    {
        cached.localAABB = m_AABB;
        cached.worldAABB = TransformAABBByPose(m_AABB, position, rotation);
    }
}

// ---- drawing ----

void SkinnedMeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    Mesh* mesh = m_CachedMesh;
    if (!mesh)
        return;
    // Skins at draw time if it is still due or there is no buffer yet. If that fails, nothing is
    // drawn.
    if ((m_NeedsSkin || !m_SkinnedVertexBuffer) && !SkinImmediately())
        return;
    GfxDevice& device = GetGfxDevice();
    if (m_CustomProperties)
        device.SetShaderPropertiesShared(*m_CustomProperties);
    // The skinned buffer must be completely written before it is drawn from.
    CompleteSkinFence();
    MeshBuffers buffers;
    if (!mesh->GetMeshBuffers(buffers, channels.sourceMask, static_cast<Mesh*>(nullptr), false) ||
        buffers.streamCount == 0)
        return;
    // Stream 0 is swapped for the skinned vertices, while any other streams still come from the
    // mesh.
    buffers.streams[0].buffer = m_SkinnedVertexBuffer;
    DrawSubMesh(buffers, *mesh, channels, subsetIndex);
}

int SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, int rendererTypeValue, int sceneIndex,
                                         int shaderTagID)
{
    Mesh* mesh = m_CachedMesh;
    if (!mesh)
        return -1;
    // Changed mesh data is uploaded before the node acquires the shared data below.
    if (mesh->GetStateBits() & (Mesh::kVertexDataDirty | Mesh::kIndexDataDirty))
        mesh->UploadMeshData();
    if ((m_NeedsSkin || !m_SkinnedVertexBuffer) && !SkinImmediately())
        return -1;
    CompleteSkinFence();
    const int index = AddRenderNode(queue, rendererTypeValue, sceneIndex, shaderTagID);
    constexpr uint32_t kAlign = alignof(MeshRenderingData);
    // Aligns the data that follows what the queue already holds. With an alignment of 8 and 20
    // bytes in use, the padding is 4 and the data starts at 24; with 24 in use, the outer
    // remainder turns 8 into 0.
    const uint32_t padding = (kAlign - uint32_t(queue.GetData().size()) % kAlign) % kAlign;
    const uint32_t offset = queue.AllocateCustomData(padding + uint32_t(sizeof(MeshRenderingData))) + padding;
    MeshRenderingData& data = *new (queue.GetCustomData<MeshRenderingData>(offset)) MeshRenderingData();
    // The node acquires its own hold on the mesh data, so the cleanup function set below has to
    // stay paired with these calls.
    data.sharedMeshData = mesh->AcquireSharedMeshData();
    data.sharedRenderingData = mesh->AcquireSharedMeshRenderingData();
    data.rendererInstanceID = GetInstanceID();
    data.replacementFirstStream.buffer = m_SkinnedVertexBuffer;
    // The skinned buffer keeps the stride of the mesh's stream 0, which it replaces.
    data.replacementFirstStream.stride = mesh->GetVertexData().GetStream(0).stride;

    RenderNode& node = queue.GetNode(index);
    node.rendererKind = kRendererSkinnedMesh;
    node.reserved[0] = int32_t(mesh->GetMeshHandle());
    node.dataOffset = int32_t(offset);
    node.singleDraw = &DrawMeshRenderingNode;
    node.batchDraw = nullptr;
    node.cleanup = &ReleaseMeshRenderingNode;
    return index;
}

// ---- the blend-shape binding ----

namespace
{
uint32_t ChannelOf(const CurveTarget& target)
{
    return uint32_t(reinterpret_cast<uintptr_t>(target.targetAddress));
}
} // namespace

float BlendshapePropertyBinding::GetFloatValue(const CurveTarget& target) const
{
    return static_cast<SkinnedMeshRenderer*>(target.targetObject)->GetBlendShapeChannelWeight(ChannelOf(target));
}

void BlendshapePropertyBinding::SetFloatValue(const CurveTarget& target, float value) const
{
    static_cast<SkinnedMeshRenderer*>(target.targetObject)->SetBlendShapeChannelWeight(ChannelOf(target), value);
}

// Hashes what follows the prefix, so "blendShape.Smile" yields the hash of "Smile".
bool BlendshapePropertyBinding::GenerateBinding(const EngineString& propertyName, bool isPPtrCurve,
                                                GenericBinding& out) const
{
    const size_t prefix = std::strlen(kBlendShapePrefix);
    if (isPPtrCurve || std::strncmp(propertyName.c_str(), kBlendShapePrefix, prefix) != 0)
        return false;
    out.attribute = SkinNameHash(propertyName.c_str() + prefix, propertyName.size() - prefix);
    return true;
}

int BlendshapePropertyBinding::BindValue(Object& target, const GenericBinding& binding, CurveTarget& inOut) const
{
    if (binding.isPPtrCurve || !target.IsDerivedFrom(ClassID(SkinnedMeshRenderer)))
        return -1;
    Mesh* mesh = static_cast<SkinnedMeshRenderer&>(target).GetMesh();
    if (!mesh)
        return -1;
    // The hash is resolved once, to an index into the current mesh's channels. Later reads and
    // writes use that index and rely on the range checks in the weight accessors.
    const int channel = mesh->GetBlendShapes().GetChannelIndexFromHash(binding.attribute);
    if (channel < 0)
        return -1;
    inOut.targetObject = &target;
    inOut.targetAddress = reinterpret_cast<void*>(uintptr_t(channel));
    return kFloatValueType;
}

EngineString BlendshapePropertyBinding::PropertyPathToAttribute(Object& target, const char* path) const
{
    const size_t prefix = std::strlen(kWeightPathPrefix);
    if (std::strncmp(path, kWeightPathPrefix, prefix) != 0 || !target.IsDerivedFrom(ClassID(SkinnedMeshRenderer)))
        return {};
    const char* digits = path + prefix;
    // strtoul would also accept spaces and signs, turning "-1" into a huge value, so the first
    // character must be a digit. A number too large for it becomes ULONG_MAX and fails the range
    // test below.
    if (*digits < '0' || *digits > '9')
        return {};
    const unsigned long index = std::strtoul(digits, nullptr, 10);
    Mesh* mesh = static_cast<SkinnedMeshRenderer&>(target).GetMesh();
    if (!mesh || index >= static_cast<unsigned long>(mesh->GetBlendShapeChannelCount()))
        return {};
    return EngineString(kBlendShapePrefix) + mesh->GetBlendShapes().GetChannelName(int(index));
}

// Gives the inverse form of PropertyPathToAttribute: channel 2 becomes
// "m_BlendShapeWeights.Array.data[2]".
EngineString BlendshapePropertyBinding::AttributeToPropertyPath(const CurveTarget& target) const
{
    return FormatString("%s%u]", kWeightPathPrefix, ChannelOf(target));
}

// ---- module ----

namespace
{
// These adapters cast the receiver without a check, relying on being registered for the
// SkinnedMeshRenderer class below.
void SkinnedVisible(Object* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->HandleBecameVisible();
}
void SkinnedInvisible(Object* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->HandleBecameInvisible();
}
void SkinnedMeshDeleted(Object* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->MeshDeleted();
}
void SkinnedMeshModified(Object* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->MeshModified();
}
} // namespace

void InitializeClass_SkinnedMeshRenderer()
{
    RegisterMessageHandler(ClassID(SkinnedMeshRenderer), kBecameVisible, SkinnedVisible, kMessageParamNone);
    RegisterMessageHandler(ClassID(SkinnedMeshRenderer), kBecameInvisible, SkinnedInvisible, kMessageParamNone);
    RegisterMessageHandler(ClassID(SkinnedMeshRenderer), kDidDeleteMesh, SkinnedMeshDeleted, ClassID(Mesh));
    RegisterMessageHandler(ClassID(SkinnedMeshRenderer), kDidModifyMesh, SkinnedMeshModified, kMessageParamNone);
    RegisterFieldRename("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterFieldRename("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    // The pointer test keeps a repeated call from registering a second binding.
    if (IAnimation* animation = GetIAnimation(); animation && !s_BlendShapeBinding)
    {
        s_BlendShapeBinding = ORVEX_NEW(BlendshapePropertyBinding, kMemAnimation)();
        animation->RegisterBinding(ClassID(SkinnedMeshRenderer), kBlendShapeBindingType, s_BlendShapeBinding);
    }
    GetPlayerServices().updateAllSkinnedMeshes = &SkinnedMeshRenderer::UpdateAllSkinnedMeshesForPlayer;
}

void CleanupClass_SkinnedMeshRenderer()
{
    // The player's hook is cleared first, so it cannot start an update during the teardown that
    // follows.
    GetPlayerServices().updateAllSkinnedMeshes = nullptr;
    if (s_BlendShapeBinding)
    {
        // The animation module lets go of the binding before it is deleted.
        if (IAnimation* animation = GetIAnimation())
            animation->UnregisterBinding(ClassID(SkinnedMeshRenderer), kBlendShapeBindingType);
        ORVEX_DELETE(s_BlendShapeBinding, kMemAnimation);
    }
    s_BlendShapeBinding = nullptr;
    skinning::GetActiveList().clear();
}

// Explicit instantiations give other source files a Transfer to link against for these stream
// types. A further type needs its own line here unless its callers can see the template body.
template void SkinnedMeshRenderer::Transfer(StreamedBinaryWriter&);
template void SkinnedMeshRenderer::Transfer(StreamedBinaryReader&);
template void SkinnedMeshRenderer::Transfer(PPtrRemapper&);
template void SkinnedMeshRenderer::Transfer(TypeTreeGenerator&);
template void SkinnedMeshRenderer::Transfer(SwappingStreamedBinaryReader&);
template void SkinnedMeshRenderer::Transfer(SafeBinaryReader&);

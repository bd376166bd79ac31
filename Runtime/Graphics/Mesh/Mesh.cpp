// The mesh model: shared records, caches, notifications, collision meshes, life cycle and
// the stored form. The editing operations are in MeshEditing.cpp.
#include "Runtime/Graphics/Mesh/Mesh.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Utilities/HandleAllocator.h"
#include "Runtime/Graphics/Mesh/MeshCompression.h"
#include "Runtime/Graphics/Mesh/MeshSerializeTraits.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(Mesh, NamedObject)

namespace
{
HandleAllocator* g_MeshHandles = nullptr;

// The allocator is created on first use and serves every mesh. Handle 0 stands for "none":
// AwakeAfterLoad allocates only when the handle is 0, and the teardown code frees only when it is
// not.
HandleAllocator& GetMeshHandleAllocator()
{
    if (!g_MeshHandles)
        g_MeshHandles = ORVEX_NEW(HandleAllocator, kMemResource)(kMemResource);
    return *g_MeshHandles;
}
} // namespace

// ---- records ----

const char* BlendShapeData::GetChannelName(int index) const
{
    // A bad index gives an empty string, not null, so callers can use the result directly but
    // cannot tell it from a channel with an empty name.
    return index >= 0 && size_t(index) < channels.size() ? channels[size_t(index)].name.c_str() : "";
}

int BlendShapeData::GetChannelIndex(const char* name) const
{
    // With duplicate names the first channel wins; -1 means no match. The hash lookup below
    // follows the same rule and compares the stored hashes, without looking at the names.
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].name == name)
            return int(i);
    return -1;
}

int BlendShapeData::GetChannelIndexFromHash(uint32_t nameHash) const
{
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].nameHash == nameHash)
            return int(i);
    return -1;
}

void BlendShapeData::Clear()
{
    // The four arrays go together because they refer to each other by index: channels name ranges
    // of shapes, and shapes name ranges of vertices.
    vertices.clear();
    shapes.clear();
    channels.clear();
    fullWeights.clear();
}

// Forgets the collision meshes without releasing them. Call it only when something else owns them
// or they are already released; otherwise use Release.
void MeshCollisionData::Clear()
{
    convexMesh = nullptr;
    triangleMesh = nullptr;
    dirty = 0;
}

void MeshCollisionData::Release()
{
    // Each pointer is nulled even when there is no physics module to give it back to, so a second
    // call does nothing. The destructor relies on that after CleanupBeforeDestroy.
    IPhysics* physics = GetIPhysics();
    if (triangleMesh && physics)
        physics->ReleaseTriangleMesh(triangleMesh);
    triangleMesh = nullptr;
    if (convexMesh && physics)
        physics->ReleaseConvexMesh(convexMesh);
    convexMesh = nullptr;
}

void MeshCollisionData::MarkDirty()
{
    // With no cooked mesh nothing can be out of date: the first request will cook from the current
    // geometry.
    if (convexMesh || triangleMesh)
        dirty = 1;
}

// Cooks ahead of time what the usage flags ask for. The getters fill the slots of this same record
// when called for its own mesh, so their return values can be ignored.
void MeshCollisionData::Prepare(Mesh& mesh, int32_t usageFlags)
{
    if ((usageFlags & Mesh::kBuildTriangleCollisionMesh) && !triangleMesh)
        mesh.GetTriangleCollisionMesh();
    if ((usageFlags & Mesh::kBuildConvexCollisionMesh) && !convexMesh)
        mesh.GetConvexCollisionMesh();
}

SharedMeshData::SharedMeshData(MemLabelIdentifier label)
    : bindPoses(label), boneWeights(label), boneWeights2(label), firstBoneIndices(label)
{
}

SharedMeshData::SharedMeshData(const SharedMeshData& source, MemLabelIdentifier label)
    : vertexData(source.vertexData, source.vertexData.GetChannelMask()),
      indexBuffer(source.indexBuffer),
      subMeshes(source.subMeshes),
      bindPoses(source.bindPoses),
      boneWeights(source.boneWeights),
      boneWeights2(source.boneWeights2),
      firstBoneIndices(source.firstBoneIndices)
{
}

// Gives the skin in the layout for 4, 2 or 1 bones per vertex; null for another quality or an
// unskinned mesh. The 2-bone and 1-bone tables are built on first request and kept in the shared
// record. An empty table is the only sign that it must be built, so whoever changes boneWeights
// has to clear both, as Mesh::ClearSkinCache does.
const void* SharedMeshData::GetBoneWeights(int quality)
{
    if (boneWeights.empty())
        return nullptr;
    switch (quality)
    {
    case 4: return boneWeights.data();
    case 2:
        if (boneWeights2.empty())
        {
            boneWeights2.resize_uninitialized(boneWeights.size());
            for (size_t i = 0; i < boneWeights.size(); ++i)
            {
                const BoneInfluence& in = boneWeights[i];
                // The first two weights are scaled to sum to 1 again: 0.6 and 0.2 sum to 0.8, so
                // the scale is 1.25 and they become 0.75 and 0.25. If both are 0 the scale is 0
                // too, which avoids a division by zero and leaves the vertex without influence.
                const float sum = in.weight[0] + in.weight[1];
                const float scale = sum > 0.0f ? 1.0f / sum : 0.0f;
                boneWeights2[i].weight[0] = in.weight[0] * scale;
                boneWeights2[i].weight[1] = in.weight[1] * scale;
                boneWeights2[i].boneIndex[0] = in.boneIndex[0];
                boneWeights2[i].boneIndex[1] = in.boneIndex[1];
            }
        }
        return boneWeights2.data();
    case 1:
        if (firstBoneIndices.empty())
        {
            firstBoneIndices.resize_uninitialized(boneWeights.size());
            for (size_t i = 0; i < boneWeights.size(); ++i)
                firstBoneIndices[i] = boneWeights[i].boneIndex[0];
        }
        return firstBoneIndices.data();
    default: return nullptr;
    }
}

// Grows one box per bone, in the space its bind pose maps to, around the vertices that bone moves.
// The boxes in bounds are only enlarged, so the caller must hand them over in their initial state.
// positions and boneWeights need at least vertexCount entries.
void ComputeBoneBounds(const Matrix4x4f* bindPoses, int boneCount, StrideIterator<Vector3f> positions,
                       const BoneInfluence* boneWeights, uint32_t vertexCount, const BlendShapeData& shapes,
                       MinMaxAABB* bounds)
{
    dynamic_array<MinMaxAABB> vertexBoxes(kMemTempAlloc);
    const bool withShapes = !shapes.vertices.empty();
    if (withShapes)
    {
        vertexBoxes.resize_initialized(vertexCount);
        for (uint32_t v = 0; v < vertexCount; ++v)
            vertexBoxes[v].Encapsulate(positions[v]);
        // Several deltas may name the same vertex, one from each shape; each adds its own
        // displaced position to that vertex's box. Deltas for vertices beyond vertexCount are
        // skipped, as they would index past both arrays.
        for (const BlendShapeVertex& delta : shapes.vertices)
            if (delta.index < vertexCount)
                vertexBoxes[delta.index].Encapsulate(positions[delta.index] + delta.vertex);
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const BoneInfluence& influence = boneWeights[v];
        for (int k = 0; k < 4; ++k)
        {
            const int bone = influence.boneIndex[k];
            // Unused influence slots have weight 0 and must not pull the vertex into their bone's
            // box. The index test keeps a bad bone from reaching past bindPoses and bounds.
            if (influence.weight[k] <= 0.0f || bone < 0 || bone >= boneCount)
                continue;
            const Matrix4x4f& pose = bindPoses[bone];
            if (withShapes)
            {
                bounds[bone].Encapsulate(pose.MultiplyPoint3(vertexBoxes[v].m_Min));
                bounds[bone].Encapsulate(pose.MultiplyPoint3(vertexBoxes[v].m_Max));
            }
            else
                bounds[bone].Encapsulate(pose.MultiplyPoint3(positions[v]));
        }
    }
}

// ---- Mesh ----

Mesh::Mesh(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode),
      m_SharedData(ORVEX_NEW(SharedMeshData, kMemVertexData)(label)),
      m_RenderingData(ORVEX_NEW(SharedMeshRenderingData, kMemVertexData)()),
      m_BoneNameHashes(label),
      m_CachedBonesBounds(label)
{
    // A new mesh starts with one default sub-mesh rather than none.
    m_SharedData->subMeshes.push_back(SubMesh());
}

// Repeats the releases of CleanupBeforeDestroy for a mesh destroyed without it. After a cleanup
// the pointers are null and the handle is 0, so nothing is released twice.
Mesh::~Mesh()
{
    m_CollisionData.Release();
    ReleaseSkinBuffers();
    ReleaseSharedRecords();
    if (m_MeshHandle)
        GetMeshHandleAllocator().Free(m_MeshHandle);
}

void Mesh::ReleaseSharedRecords()
{
    if (m_SharedData)
        m_SharedData->Release(kMemVertexData);
    m_SharedData = nullptr;
    if (m_RenderingData)
        m_RenderingData->Release(kMemVertexData);
    m_RenderingData = nullptr;
}

void Mesh::CleanupBeforeDestroy()
{
    // Users are told while the mesh still has its data, and only then are the lists emptied and
    // the records released. Afterwards m_SharedData and m_RenderingData are null, so methods that
    // read geometry must not be called any more.
    NotifyObjectUsers(kDidDeleteMesh);
    m_ObjectUsers.clear();
    NotifyIntermediateUsers(0);
    m_IntermediateUsers.clear();
    m_CollisionData.Release();
    if (m_RenderingData)
        m_RenderingData->ReleaseAll();
    ReleaseSkinBuffers();
    m_StateBits |= kVertexDataDirty | kIndexDataDirty;
    ReleaseSharedRecords();
    if (m_MeshHandle)
        GetMeshHandleAllocator().Free(m_MeshHandle);
    m_MeshHandle = 0;
    Super::CleanupBeforeDestroy();
}

void Mesh::AwakeAfterLoadThreaded()
{
    m_CollisionData.Prepare(*this, m_MeshUsageFlags);
}

void Mesh::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    UploadAndReleaseCPUData();
    // A mesh that is loaded again keeps the handle it already has.
    if (!m_MeshHandle)
        m_MeshHandle = GetMeshHandleAllocator().AllocateIndex();
}

// Copy on write: gives this mesh a record of its own before an edit, so that others holding the
// old one see no change. It may replace m_SharedData, so take pointers and references into the
// record after this call, not before. With a reference count of 1 it costs nothing.
void Mesh::UnshareMeshData()
{
    if (m_SharedData->GetRefCount() == 1)
        return;
    SharedMeshData* copy = ORVEX_NEW(SharedMeshData, kMemVertexData)(*m_SharedData, GetMemoryLabel());
    m_SharedData->Release(kMemVertexData);
    m_SharedData = copy;
}

// The caller receives a reference of its own and must release it. While it is held the count is
// above 1, so the next UnshareMeshData copies the record and the holder keeps the geometry as it
// was.
SharedMeshData* Mesh::AcquireSharedMeshData()
{
    m_SharedData->Retain();
    return m_SharedData;
}

SharedMeshRenderingData* Mesh::AcquireSharedMeshRenderingData()
{
    m_RenderingData->Retain();
    return m_RenderingData;
}

void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    MessageData data;
    data.SetData(static_cast<Object*>(this), ClassID(Mesh));
    m_ObjectUsers.ForEach([&](ListNode<Object>& node) { SendMessageToObject(*node.GetData(), message, data); });
}

void Mesh::AddIntermediateUser(IntermediateRenderer& user)
{
    m_IntermediateUsers.push_back(user.GetMeshNode());
}

void Mesh::NotifyIntermediateUsers(int event)
{
    // This class sends event 0 when the mesh is going away and 1 when its bounds change.
    NotifyIntermediateRenderers(m_IntermediateUsers, event);
}

void Mesh::SetBoundsChanged()
{
    NotifyObjectUsers(kDidModifyBounds);
    NotifyIntermediateUsers(1);
}

// Records what a change of geometry makes stale, then tells the users. A mask of 0 with unchanged
// indices marks nothing but still sends the message; SetBoneWeights and SetBlendShapes use it that
// way.
void Mesh::SetChannelsDirty(uint32_t channelMask, bool indicesChanged)
{
    if (channelMask)
        m_StateBits |= kVertexDataDirty;
    if (indicesChanged)
        m_StateBits |= kIndexDataDirty;
    // Collision meshes and bone boxes depend on the shape of the mesh, so a change of colours or
    // texture coordinates alone leaves them valid.
    if ((channelMask & kShaderChannelVertexMask) || indicesChanged)
    {
        m_CollisionData.MarkDirty();
        m_CachedBonesBounds.clear();
    }
    NotifyObjectUsers(kDidModifyMesh);
}

// Says which stream each channel should be in. Skin or blend shapes call for the fixed split.
// Otherwise streams 1 to 3 stay as they are and stream 0 takes every other channel, present or
// not: if stream 1 holds only the tangent (0x80), stream 0 gets 0xFF & ~0x80 = 0x7F.
StreamMasks Mesh::GetStreamsLayout() const
{
    if (!m_SharedData->boneWeights.empty() || !m_Shapes.channels.empty())
        return kVertexStreamsSkinnedSplit;
    StreamMasks masks = m_SharedData->vertexData.GetStreamMasks();
    masks.masks[0] = kShaderChannelsAll & ~(masks.masks[1] | masks.masks[2] | masks.masks[3]);
    return masks;
}

// Rearranges the vertices when the wanted streams differ from the current ones. It writes to the
// shared record, so the callers unshare first.
void Mesh::ApplyStreamsLayout()
{
    VertexData& vertexData = m_SharedData->vertexData;
    const StreamMasks wanted = GetStreamsLayout();
    const StreamMasks current = vertexData.GetStreamMasks();
    bool same = true;
    // Only channels the mesh really has are compared. The wanted masks also place absent ones,
    // which would otherwise cause a needless resize.
    for (int s = 0; s < kMaxVertexStreams; ++s)
        same = same && (current.masks[s] & vertexData.GetChannelMask()) == (wanted.masks[s] & vertexData.GetChannelMask());
    if (same)
        return;
    VertexChannelFormats formats;
    // The formats are read out first and passed back in, so moving channels between streams does
    // not change how their elements are stored.
    vertexData.GetChannelFormats(formats);
    vertexData.Resize(vertexData.GetVertexCount(), 0, 0, wanted, formats);
    m_StateBits |= kVertexDataDirty;
}

// Turns the byte order of the 16-bit indices in place: bytes 12 34 become 34 12. A lone last byte
// of an odd-sized buffer is left alone. The record must already be unshared.
void Mesh::SwapIndexBufferBytes()
{
    SharedMeshData::IndexBuffer& buffer = m_SharedData->indexBuffer;
    for (size_t i = 0; i + 1 < buffer.size(); i += 2)
        std::swap(buffer[i], buffer[i + 1]);
}

// Null when there are no indices, the sub-mesh does not exist or its range starts at or past the
// end. Only the start is checked, so the caller must stay within the sub-mesh's indexCount.
const uint16_t* Mesh::GetSubMeshIndexData(int index) const
{
    const SharedMeshData::IndexBuffer& buffer = m_SharedData->indexBuffer;
    if (buffer.empty() || index < 0 || index >= GetSubMeshCount())
        return nullptr;
    const uint32_t firstByte = m_SharedData->subMeshes[index].firstByte;
    if (firstByte >= buffer.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(buffer.data() + firstByte);
}

// Null or a count of 0 removes the skin. Any other count must equal the vertex count; if not, an
// error is logged and the old skin stays in place, with no message to the users.
void Mesh::SetBoneWeights(const BoneInfluence* weights, uint32_t count)
{
    UnshareMeshData();
    dynamic_array<BoneInfluence>& skin = m_SharedData->boneWeights;
    if (!weights || count == 0)
        skin.clear();
    else if (count != GetVertexCount())
    {
        ErrorString("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                    "Mesh.vertices array.");
        return;
    }
    else
        skin.assign(weights, weights + count);
    // The order matters: tables derived from the old skin go first, then the streams are
    // rearranged because having a skin decides their split, and the users hear of it last, when
    // the mesh is consistent again.
    ClearSkinCache();
    ApplyStreamsLayout();
    SetChannelsDirty(0, false);
}

void Mesh::SetBindPoses(const Matrix4x4f* poses, uint32_t count)
{
    UnshareMeshData();
    if (!poses || count == 0)
        m_SharedData->bindPoses.clear();
    else
        m_SharedData->bindPoses.assign(poses, poses + count);
    // The cached bone boxes are measured in the space of the old poses and would be wrong for the
    // new ones.
    ClearSkinCache();
}

void Mesh::SetBlendShapes(const BlendShapeData& shapes)
{
    // The shapes belong to the mesh itself, not to the shared record. The unsharing is for the
    // calls below, which clear tables and move vertex streams inside that record.
    UnshareMeshData();
    m_Shapes.vertices = shapes.vertices;
    m_Shapes.shapes = shapes.shapes;
    m_Shapes.channels = shapes.channels;
    m_Shapes.fullWeights = shapes.fullWeights;
    ClearSkinCache();
    ApplyStreamsLayout();
    SetChannelsDirty(0, false);
}

// Checks the bone indices against a bone count and scans the skin only once. m_VerifiedBoneIndex
// is -1 before the scan, -2 when a negative index was found, and otherwise the largest index: 7
// passes for 8 bones and fails for 7. Slots with weight 0 count too. An empty skin gives 0, which
// passes for one bone or more.
bool Mesh::VerifyBoneIndices(int boneCount)
{
    if (m_VerifiedBoneIndex == -1)
    {
        int32_t largest = 0;
        for (const BoneInfluence& influence : m_SharedData->boneWeights)
        {
            for (int k = 0; k < 4; ++k)
            {
                if (influence.boneIndex[k] < 0)
                {
                    m_VerifiedBoneIndex = -2;
                    return false;
                }
                largest = std::max(largest, influence.boneIndex[k]);
            }
        }
        m_VerifiedBoneIndex = largest;
    }
    if (m_VerifiedBoneIndex == -2)
        return false;
    return m_VerifiedBoneIndex < boneCount;
}

const dynamic_array<MinMaxAABB>& Mesh::GetCachedBonesBounds()
{
    const int boneCount = GetBindPoseCount();
    // A matching size is the test for a valid cache, so invalidating means clearing the array. A
    // mesh without bind poses matches at size 0 and returns here, before the index check could
    // report an error.
    if (m_CachedBonesBounds.size() == size_t(boneCount))
        return m_CachedBonesBounds;
    if (!VerifyBoneIndices(boneCount))
    {
        ErrorStringObject("Bone influences index is not within the number of bones.", this);
        // The cache stays empty after a failure, so callers must expect fewer boxes than bones.
        // The error is reported again on every call until the data changes.
        m_CachedBonesBounds.clear();
        return m_CachedBonesBounds;
    }
    m_CachedBonesBounds.clear();
    // ComputeBoneBounds only enlarges boxes, so they have to start out freshly initialised.
    m_CachedBonesBounds.resize_initialized(size_t(boneCount));
    const VertexData& vertexData = m_SharedData->vertexData;
    const ChannelInfo& position = vertexData.GetChannel(kShaderChannelVertex);
    // The smaller count keeps the loop inside both arrays when skin and vertices differ in length.
    const uint32_t skinned = std::min<uint32_t>(GetVertexCount(), uint32_t(m_SharedData->boneWeights.size()));
    // Positions are read directly as three floats. With another format or no vertex data in
    // memory, the boxes keep their initial value and are cached like that.
    if (position.format == kChannelFormatFloat && position.dimension >= 3 && vertexData.GetDataPtr())
        ComputeBoneBounds(m_SharedData->bindPoses.data(), boneCount,
                          GetChannelBegin<Vector3f>(vertexData, kShaderChannelVertex),
                          m_SharedData->boneWeights.data(), skinned, m_Shapes, m_CachedBonesBounds.data());
    return m_CachedBonesBounds;
}

// Drops everything derived from skin, bind poses and blend shapes, and makes the next
// VerifyBoneIndices scan again. Part of it lies in the shared record, so the record must be
// unshared before this call.
void Mesh::ClearSkinCache()
{
    m_CachedBonesBounds.clear();
    m_SharedData->boneWeights2.clear();
    m_SharedData->firstBoneIndices.clear();
    m_VerifiedBoneIndex = -1;
    ReleaseSkinBuffers();
}

void Mesh::ReleaseSkinBuffers()
{
    // Without a graphics device the buffers cannot be deleted; the pointers are dropped all the
    // same.
    GfxDevice* device = GetGfxDeviceUnchecked();
    for (GfxBuffer*& buffer : m_SkinBuffers)
    {
        if (buffer && device)
            device->DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

namespace
{
// slot is a reference to the mesh's own field, so the result is kept for later calls. Without a
// physics module it stays null and the next call tries again. kind is 0 for the triangle mesh and
// 1 for the convex one.
void* GetOrCreateCollisionMesh(Mesh& mesh, void*& slot, int kind)
{
    if (!slot)
        if (IPhysics* physics = GetIPhysics())
            slot = physics->CreateMeshCollisionData(mesh, kind, Matrix4x4f(), 0);
    return slot;
}
} // namespace

void* Mesh::GetTriangleCollisionMesh()
{
    return GetOrCreateCollisionMesh(*this, m_CollisionData.triangleMesh, 0);
}

void* Mesh::GetConvexCollisionMesh()
{
    return GetOrCreateCollisionMesh(*this, m_CollisionData.convexMesh, 1);
}

// ---- the stored form ----
// Version 8. A mesh with a compression level is stored with empty raw fields and its
// geometry quantised in "m_CompressedMesh", unless the transfer asks for raw storage.
// Readers check every stored range against its array before anything uses it.

namespace
{
// The vector nodes of blend-shape deltas and boxes.
constexpr uint32_t kMetaFlagVectorNode = 0x200000;

template <class TransferFunction>
constexpr bool kIsSafeReader = std::is_same_v<TransferFunction, SafeBinaryReader>;

/// The plain reader takes the skin as one block: its records have no padding.
void ReadSkinBlock(StreamedBinaryReader& transfer, dynamic_array<BoneInfluence>& skin)
{
    static_assert(sizeof(BoneInfluence) == 32);
    int32_t count = 0;
    CachedReader& cache = transfer.GetCachedReader();
    cache.Read(count);
    skin.clear();
    if (count < 0)
        cache.CheckRange(cache.GetMaximumPosition() + 1, 0); // corrupt: the cursor fails
    // The stored count is checked against the bytes that can be read before any memory is taken,
    // so a damaged count cannot cause a huge allocation. skin is already empty and stays so.
    if (count <= 0 || !cache.CheckReadable(size_t(count) * sizeof(BoneInfluence)))
        return;
    skin.resize_uninitialized(size_t(count));
    cache.Read(skin.data(), size_t(count) * sizeof(BoneInfluence));
}

// Both branches must read the same stored bytes: one copies whole records, the other goes field by
// field through BoneInfluence::Transfer.
template <class TransferFunction>
void TransferSkin(TransferFunction& transfer, dynamic_array<BoneInfluence>& skin)
{
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryReader>)
        ReadSkinBlock(transfer, skin);
    else
        transfer.Transfer(skin, "m_Skin", kMetaFlagInternal);
}

/// The stored field when the safe reader finds it; false when the stored data lacks it or
/// holds it as another type.
template <class T>
bool TransferIfStored(SafeBinaryReader& transfer, T& data, const char* name)
{
    TypeConverterFunction converter = nullptr;
    const int result = transfer.BeginTransfer(name, T::GetTypeString(), &converter, false);
    // Nothing was opened in this case, so EndTransfer is skipped. Every other result has to reach
    // it, even when no data is read.
    if (result == SafeBinaryReader::kNotFound)
        return false;
    if (result > 0)
        data.Transfer(transfer);
    transfer.EndTransfer();
    return result > 0; // stored under another type: nothing usable was read
}

/// Tangents of the old layout; a Vector4f as stored.
struct StoredVector4
{
    Vector4f value;
    static const char* GetTypeString() { return "Vector4f"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
        transfer.Transfer(value.w, "w");
    }
};
// TransferOldVertexLayout hands an array of these to the copy as Vector4f, which needs equal
// sizes.
static_assert(sizeof(StoredVector4) == sizeof(Vector4f));

template <class T>
void CopyInto(StrideIterator<T> out, const T* values, size_t count)
{
    // A null start means the mesh does not have this channel. The caller limits count to the
    // vertices there are.
    if (!out.GetPointer())
        return;
    for (size_t i = 0; i < count; ++i, ++out)
        *out = values[i];
}
} // namespace

template <class TransferFunction>
void SubMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(firstByte, "firstByte");
    transfer.Transfer(indexCount, "indexCount");
    transfer.Transfer(topology, "topology");
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(localAABB, "localAABB");
    if (transfer.IsVersionAtMost(1))
    {
        // Version 1 kept only a strip flag; without one the sub-mesh is a triangle list.
        uint32_t isTriStrip = 0;
        transfer.Transfer(isTriStrip, "isTriStrip");
        topology = isTriStrip ? kMeshTopologyTriangleStrip : kMeshTopologyTriangles;
    }
}

template <class TransferFunction>
void BoneInfluence::Transfer(TransferFunction& transfer)
{
    static const char* const kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
    static const char* const kIndices[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
    // All weights come before all indices because ReadSkinBlock takes the same bytes as whole
    // records. Changing the order here would break that reader.
    for (int k = 0; k < 4; ++k)
        transfer.Transfer(weight[k], kWeights[k]);
    for (int k = 0; k < 4; ++k)
        transfer.Transfer(boneIndex[k], kIndices[k]);
}

template <class TransferFunction>
void BlendShapeVertex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertex, "vertex", kMetaFlagVectorNode);
    transfer.Transfer(normal, "normal", kMetaFlagVectorNode);
    transfer.Transfer(tangent, "tangent", kMetaFlagVectorNode);
    transfer.Transfer(index, "index");
}

template <class TransferFunction>
void MeshBlendShape::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(hasNormals, "hasNormals");
    transfer.Transfer(hasTangents, "hasTangents");
    // Pads after the flags. The alignment is part of the stored form: without it, everything after
    // this record would be read from the wrong place.
    transfer.Align();
}

template <class TransferFunction>
void MeshBlendShapeChannel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    // Names vary in length, so the position has to be aligned again before the numbers that
    // follow.
    transfer.Align();
    transfer.Transfer(nameHash, "nameHash");
    transfer.Transfer(frameIndex, "frameIndex");
    transfer.Transfer(frameCount, "frameCount");
}

template <class TransferFunction>
void BlendShapeData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    // The arrays are taken as stored. Whether their ranges fit each other is checked later, in
    // Mesh::RepairAfterRead, once the vertex count is known.
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(shapes, "shapes");
    transfer.Transfer(channels, "channels");
    transfer.Transfer(fullWeights, "fullWeights");
}

// Both byte arrays are transferred in every case, even when empty or without a physics module, so
// that the fields after them are found at the right place. When reading, bytes that are present
// replace the collision mesh in that slot.
template <class TransferFunction>
void Mesh::TransferBakedCollisionMeshes(TransferFunction& transfer)
{
    // Never written: cooked data is the physics module's and is rebuilt from the geometry.
    dynamic_array<uint8_t> convex(kMemTempAlloc);
    dynamic_array<uint8_t> triangle(kMemTempAlloc);
    transfer.Transfer(convex, "m_BakedConvexCollisionMesh", kMetaFlagInternal);
    transfer.Align();
    transfer.Transfer(triangle, "m_BakedTriangleCollisionMesh", kMetaFlagInternal);
    transfer.Align();
    if (!transfer.IsReading())
        return;
    IPhysics* physics = GetIPhysics();
    if (!physics)
        return;
    // Cooked bytes may come from a downloaded bundle: when the physics module refuses them the
    // slot stays empty and the first user cooks the mesh from its vertices.
    bool unreadable = false;
    if (!convex.empty())
    {
        if (m_CollisionData.convexMesh)
            physics->ReleaseConvexMesh(m_CollisionData.convexMesh);
        m_CollisionData.convexMesh = physics->CreateMeshFromCookedData(true, convex.data(), int(convex.size()));
        unreadable |= !m_CollisionData.convexMesh;
    }
    if (!triangle.empty())
    {
        if (m_CollisionData.triangleMesh)
            physics->ReleaseTriangleMesh(m_CollisionData.triangleMesh);
        m_CollisionData.triangleMesh =
            physics->CreateMeshFromCookedData(false, triangle.data(), int(triangle.size()));
        unreadable |= !m_CollisionData.triangleMesh;
    }
    if (unreadable)
        WarningStringObject(FormatString("Cooked collision data of mesh '%s' could not be read; cooking it from its "
                                         "vertices.",
                                         GetName())
                                .c_str(),
                            this);
}

// Builds the vertex data from the older form, in which each channel was an array of its own. The
// length of the position array sets the vertex count, and every array that is not empty adds its
// channel. The shared record is written directly; Transfer has unshared it before.
template <class TransferFunction>
void Mesh::TransferOldVertexLayout(TransferFunction& transfer)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<Vector2f> uv(kMemTempAlloc);
    dynamic_array<Vector2f> uv1(kMemTempAlloc);
    dynamic_array<StoredVector4> tangents(kMemTempAlloc);
    dynamic_array<Vector3f> normals(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    transfer.Transfer(vertices, "m_Vertices", kMetaFlagInternal);
    transfer.Transfer(uv, "m_UV", kMetaFlagInternal);
    transfer.Transfer(uv1, "m_UV1", kMetaFlagInternal);
    transfer.Transfer(tangents, "m_Tangents", kMetaFlagInternal);
    transfer.Transfer(normals, "m_Normals", kMetaFlagInternal);
    transfer.Transfer(colors, "m_Colors", kMetaFlagInternal);

    const uint32_t count = uint32_t(vertices.size());
    uint32_t mask = 0;
    if (count)
        mask |= kShaderChannelVertexMask;
    if (!tangents.empty())
        mask |= kShaderChannelTangentMask;
    if (!normals.empty())
        mask |= kShaderChannelNormalMask;
    if (!uv.empty())
        mask |= kShaderChannelTexCoord0Mask;
    if (!uv1.empty())
        mask |= kShaderChannelTexCoord1Mask;
    if (!colors.empty())
        mask |= kShaderChannelColorMask;
    const VertexData& data = m_SharedData->vertexData;
    if (data.GetVertexCount() != count || data.GetChannelMask() != mask)
        ResizeVertices(count, mask);
    // The copies below write the default formats: a kept channel of another format is redone.
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const ChannelInfo& info = data.GetChannel(channel);
        const ChannelFormatDimension& wanted = kDefaultVertexChannelFormats[channel];
        if (info.IsValid() && (info.format != wanted.format || info.dimension != wanted.dimension))
        {
            ResizeVertices(count, mask, mask, kDefaultVertexChannelFormats, GetStreamsLayout());
            break;
        }
    }
    // Arrays may be shorter or longer than the vertex count. With 100 vertices, 80 texture
    // coordinates fill the first 80, and of 120 only the first 100 are used.
    auto fit = [count](size_t size) { return std::min<size_t>(count, size); };
    CopyInto(GetChannelBegin<Vector3f>(data, kShaderChannelVertex), vertices.data(), fit(vertices.size()));
    CopyInto(GetChannelBegin<Vector3f>(data, kShaderChannelNormal), normals.data(), fit(normals.size()));
    CopyInto(GetChannelBegin<Vector2f>(data, kShaderChannelTexCoord0), uv.data(), fit(uv.size()));
    CopyInto(GetChannelBegin<Vector2f>(data, kShaderChannelTexCoord1), uv1.data(), fit(uv1.size()));
    CopyInto(GetChannelBegin<Vector4f>(data, kShaderChannelTangent), reinterpret_cast<const Vector4f*>(tangents.data()),
             fit(tangents.size()));
    CopyInto(GetChannelBegin<ColorRGBA32>(data, kShaderChannelColor), colors.data(), fit(colors.size()));
}

template <class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    // The old layout is read only through the safe reader, which finds fields by name; other
    // readers expect the current form.
    const bool oldLayout = kIsSafeReader<TransferFunction> && transfer.IsVersionAtMost(5);
    // Must come before the reference below is taken: reading overwrites the record in place, and
    // other meshes may still use it.
    if (transfer.IsReading())
        UnshareMeshData();
    SharedMeshData& shared = *m_SharedData;
    transfer.Transfer(shared.subMeshes, "m_SubMeshes", kMetaFlagInternal);
    transfer.Transfer(m_Shapes, "m_Shapes", kMetaFlagInternal);
    transfer.Transfer(shared.bindPoses, "m_BindPose", kMetaFlagInternal);
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kMetaFlagInternal);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kMetaFlagInternal);
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", kMetaFlagInternal);
    transfer.Transfer(m_IsReadable, "m_IsReadable", kMetaFlagInternal);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kMetaFlagInternal);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kMetaFlagInternal);
    transfer.Align();

    // This choice is not stored. It is worked out again from the compression level, just
    // transferred, and the transfer's flag, so data must be read with the same flag it was written
    // with. The level therefore has to precede the geometry.
    const bool compressed = m_MeshCompression != 0 && !(transfer.GetFlags() & kTransferFlagDontCompressMeshes);
    if (!compressed)
    {
        transfer.Transfer(shared.indexBuffer, "m_IndexBuffer", kMetaFlagInternal);
        transfer.Align();
        TransferSkin(transfer, shared.boneWeights);
        if (oldLayout)
            TransferOldVertexLayout(transfer);
        else
            transfer.Transfer(shared.vertexData, "m_VertexData", kMetaFlagInternal);
        transfer.Align();
    }
    else
    {
        SharedMeshData::IndexBuffer indexBuffer;
        dynamic_array<BoneInfluence> skin(kMemTempAlloc);
        VertexData vertexData;
        transfer.Transfer(indexBuffer, "m_IndexBuffer", kMetaFlagInternal);
        transfer.Align();
        TransferSkin(transfer, skin);
        transfer.Transfer(vertexData, "m_VertexData", kMetaFlagInternal);
        transfer.Align();
    }

    transfer.Align();
    CompressedMesh compressedMesh;
    // An uncompressed mesh writes this field too, with its empty default content.
    if (compressed && transfer.IsWriting())
        CompressMesh(compressedMesh, *this, GetMeshCompressionSettings(m_MeshCompression));
    bool compressedStored = true;
    if constexpr (kIsSafeReader<TransferFunction>)
        compressedStored = TransferIfStored(transfer, compressedMesh, "m_CompressedMesh");
    else
        transfer.Transfer(compressedMesh, "m_CompressedMesh", kMetaFlagInternal);

    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kMetaFlagInternal);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMetaFlagInternal);
    TransferBakedCollisionMeshes(transfer);

    if (!transfer.IsReading())
        return;
    if (compressed)
    {
        if (compressedStored)
            DecompressMesh(compressedMesh, *this);
    }
    else if (transfer.ConvertEndianess())
    {
        // Raw byte arrays come as stored: a file of the other byte order needs its elements turned.
        if (!oldLayout)
            shared.vertexData.SwapEndianess();
        SwapIndexBufferBytes();
    }
    // Comes after decompression and byte swapping, because it checks ranges against the final
    // vertex count and index buffer. The skin cache is cleared after it, as the repair may drop
    // the skin.
    RepairAfterRead();
    ClearSkinCache();
    m_StateBits |= kVertexDataDirty | kIndexDataDirty;
}

// Makes the ranges in freshly read data fit the arrays they point into, so that later code can
// index with them. Sub-meshes are shortened, a skin of the wrong length is dropped whole, and
// blend shapes are compacted from deltas to shapes to channels, each step using the table of the
// one before. Each kind of damage is reported once, however many entries it hits.
void Mesh::RepairAfterRead()
{
    SharedMeshData& shared = *m_SharedData;
    const uint32_t vertexCount = shared.vertexData.GetVertexCount();
    const char* name = GetName();
    auto report = [&](const char* field, const char* what) {
        ErrorStringObject(FormatTempString("Mesh '%s': %s %s", name, field, what).c_str(), this);
    };

    const uint64_t indexBytes = shared.indexBuffer.size();
    bool cut = false;
    for (SubMesh& sub : shared.subMeshes)
    {
        // Counts the 16-bit indices from the start to the end of the buffer: 600 bytes with
        // firstByte 500 leave 50, so an indexCount of 60 becomes 50. The comparison comes first
        // because the subtraction would wrap for a start past the end.
        const uint64_t fits = sub.firstByte > indexBytes ? 0 : (indexBytes - sub.firstByte) / 2;
        if (sub.indexCount > fits)
        {
            sub.indexCount = uint32_t(fits);
            cut = true;
        }
    }
    if (cut)
        report("m_SubMeshes", "passes the index buffer; cut to the indices that fit");

    if (!shared.boneWeights.empty() && shared.boneWeights.size() != vertexCount)
    {
        shared.boneWeights.clear();
        report("m_Skin", "does not hold one record per vertex; dropped");
    }

    BlendShapeData& shapes = m_Shapes;
    if (shapes.vertices.empty() && shapes.shapes.empty() && shapes.channels.empty())
        return;
    // Kept-before counts remap the ranges of what stays.
    const size_t oldVertexCount = shapes.vertices.size();
    // Entry i holds how many deltas before i were kept. If the deltas belong to vertices 5, 900
    // and 7 of a 100-vertex mesh, the middle one goes and the table is 0, 1, 1, 2. The extra last
    // entry is for ranges that end exactly at the end of the list.
    dynamic_array<uint32_t> keptBefore(kMemTempAlloc);
    keptBefore.resize_uninitialized(oldVertexCount + 1);
    size_t kept = 0;
    for (size_t i = 0; i < oldVertexCount; ++i)
    {
        keptBefore[i] = uint32_t(kept);
        // Kept entries move forward in the same array. kept never passes i, so no entry is
        // overwritten before it has been read.
        if (shapes.vertices[i].index < vertexCount)
            shapes.vertices[kept++] = shapes.vertices[i];
    }
    keptBefore[oldVertexCount] = uint32_t(kept);
    const bool droppedDeltas = kept != oldVertexCount;
    shapes.vertices.resize_uninitialized(kept);

    const size_t oldShapeCount = shapes.shapes.size();
    const bool weightsPerShape = shapes.fullWeights.size() == oldShapeCount;
    dynamic_array<uint32_t> shapesBefore(kMemTempAlloc);
    shapesBefore.resize_uninitialized(oldShapeCount + 1);
    size_t keptShapes = 0;
    for (size_t i = 0; i < oldShapeCount; ++i)
    {
        shapesBefore[i] = uint32_t(keptShapes);
        MeshBlendShape shape = shapes.shapes[i];
        // The sum is taken in 64 bits, since two large 32-bit values could wrap to a small one and
        // pass. The comparison uses the old count because stored ranges refer to the list before
        // compaction.
        if (uint64_t(shape.firstVertex) + shape.vertexCount > oldVertexCount)
            continue;
        const uint32_t first = keptBefore[shape.firstVertex];
        // With the table 0, 1, 1, 2, a shape of 2 deltas starting at 1 becomes 2 - 1 = 1 delta
        // starting at 1. A shape that loses all its deltas stays, with a count of 0, so its
        // channel keeps that frame.
        shape.vertexCount = keptBefore[shape.firstVertex + shape.vertexCount] - first;
        shape.firstVertex = first;
        // Weights move along with their shapes, so each shape keeps its own. This is done only if
        // there was exactly one weight per shape; otherwise the pairing is unknown and the list is
        // left alone.
        if (weightsPerShape)
            shapes.fullWeights[keptShapes] = shapes.fullWeights[i];
        shapes.shapes[keptShapes++] = shape;
    }
    shapesBefore[oldShapeCount] = uint32_t(keptShapes);
    const bool droppedShapes = keptShapes != oldShapeCount;
    shapes.shapes.resize_uninitialized(keptShapes);
    if (weightsPerShape)
        shapes.fullWeights.resize_uninitialized(keptShapes);

    size_t keptChannels = 0;
    for (size_t i = 0; i < shapes.channels.size(); ++i)
    {
        MeshBlendShapeChannel& channel = shapes.channels[i];
        // Negative values are refused first, as the conversion to unsigned would make them huge. A
        // channel whose range passes the old shape list is dropped whole.
        if (channel.frameIndex < 0 || channel.frameCount < 0 ||
            uint64_t(channel.frameIndex) + uint64_t(channel.frameCount) > oldShapeCount)
            continue;
        const uint32_t first = shapesBefore[channel.frameIndex];
        // Works like the delta ranges: if shape 1 of 3 was dropped, the table is 0, 1, 1, 2, and a
        // channel of frames 1 and 2 ends up with one frame at index 1.
        channel.frameCount = int32_t(shapesBefore[channel.frameIndex + channel.frameCount] - first);
        channel.frameIndex = int32_t(first);
        // The test avoids moving a channel onto itself, which could lose its name.
        if (keptChannels != i)
            shapes.channels[keptChannels] = std::move(channel);
        ++keptChannels;
    }
    // Compared before the resize, which makes both numbers equal.
    const bool droppedChannels = keptChannels != shapes.channels.size();
    shapes.channels.resize(keptChannels);

    if (droppedDeltas)
        report("m_Shapes.vertices", "holds deltas of vertices the mesh does not have; dropped");
    if (droppedShapes)
        report("m_Shapes.shapes", "holds shapes that pass the delta list; dropped");
    if (droppedChannels)
        report("m_Shapes.channels", "holds channels that pass the shape list; dropped");
}

// These stand at the end because the Transfer templates they name are defined above, in this
// source file.
ORVEX_INSTANTIATE_TRANSFER(Mesh)
ORVEX_INSTANTIATE_VALUE_TRANSFER(SubMesh)
ORVEX_INSTANTIATE_VALUE_TRANSFER(BoneInfluence)
ORVEX_INSTANTIATE_VALUE_TRANSFER(BlendShapeVertex)
ORVEX_INSTANTIATE_VALUE_TRANSFER(MeshBlendShape)
ORVEX_INSTANTIATE_VALUE_TRANSFER(MeshBlendShapeChannel)
ORVEX_INSTANTIATE_VALUE_TRANSFER(BlendShapeData)

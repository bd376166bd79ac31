#pragma once
// Mesh: the geometry asset. Its CPU geometry lives in a reference-counted SharedMeshData
// and its device buffers in a SharedMeshRenderingData, so that render nodes, jobs and the
// render thread can hold them while the main thread edits: every edit first makes the
// shared data private (copy-on-write). Users learn of changes through the mesh messages.
//
// Index: records (SubMesh, bone weights, blend shapes, collision cache); shared records;
// Mesh (model and caches, editing, life cycle); InstantiateMeshForFilter.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/ListNode.h"
#include "Runtime/Objects/NamedObject.h"

struct MessageIdentifier;
struct CompressedMesh;
class IntermediateRenderer;
class VertexFormat;
class Mesh;

enum MeshTopology : int32_t
{
    kMeshTopologyTriangles = 0,
    kMeshTopologyTriangleStrip = 1,
    kMeshTopologyQuads = 2,
    kMeshTopologyLines = 3,
    kMeshTopologyLineStrip = 4,
    kMeshTopologyPoints = 5,
};

/// One index range. The first seven words are the draw range handed to the device.
struct SubMesh
{
    int32_t topology = kMeshTopologyTriangles;
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t reserved = 0;
    uint32_t convertedFirstByte = 0;  ///< of the triangle list made from a strip or quads
    uint32_t convertedIndexCount = 0;
    AABB localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));

    static const char* GetTypeString() { return "SubMesh"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct BoneInfluence
{
    float weight[4] = {};
    int32_t boneIndex[4] = {};

    static const char* GetTypeString() { return "BoneInfluence"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// The first two influences, weights scaled to sum to 1.
struct BoneInfluence2
{
    float weight[2] = {};
    int32_t boneIndex[2] = {};
};

struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index = 0; ///< the mesh vertex the deltas apply to

    static const char* GetTypeString() { return "BlendShapeVertex"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct MeshBlendShape
{
    uint32_t firstVertex = 0; ///< first entry in BlendShapeData::vertices
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    static const char* GetTypeString() { return "MeshBlendShape"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct MeshBlendShapeChannel
{
    EngineString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0; ///< first shape in BlendShapeData::shapes
    int32_t frameCount = 0;

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices{kMemDynamicArray};
    dynamic_array<MeshBlendShape> shapes{kMemDynamicArray};
    std::vector<MeshBlendShapeChannel> channels;
    dynamic_array<float> fullWeights{kMemDynamicArray};

    /// "" for a negative or out-of-range index.
    const char* GetChannelName(int index) const;
    /// The first channel of exactly that name, -1 when none.
    int GetChannelIndex(const char* name) const;
    /// The first channel with that name hash, -1 when none.
    int GetChannelIndexFromHash(uint32_t nameHash) const;
    void Clear();
    static const char* GetTypeString() { return "BlendShapeData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// The physics module's collision meshes built from a mesh; null when absent.
struct MeshCollisionData
{
    void* convexMesh = nullptr;
    void* triangleMesh = nullptr;
    uint8_t dirty = 0;

    void Clear();
    /// Through the physics module, triangle mesh first; both handles end null.
    void Release();
    void MarkDirty();
    /// Builds what the usage flags ask for and is missing.
    void Prepare(Mesh& mesh, int32_t usageFlags);
};

/// A mesh's CPU geometry, shared with render nodes and jobs.
class SharedMeshData : public ThreadSharedObject
{
public:
    typedef std::vector<uint8_t, stl_allocator<uint8_t, kMemVertexData, 16>> IndexBuffer;
    typedef std::vector<SubMesh, stl_allocator<SubMesh, kMemGeometry, 16>> SubMeshes;

    explicit SharedMeshData(MemLabelIdentifier label);
    /// A deep copy: the vertex data keeps its layout.
    SharedMeshData(const SharedMeshData& source, MemLabelIdentifier label);

    /// Quality 4: BoneInfluence; 2: BoneInfluence2 built on first request; 1: first-bone
    /// indices built on first request; null without bone weights or for any other quality.
    const void* GetBoneWeights(int quality);

    VertexData vertexData;
    IndexBuffer indexBuffer;
    SubMeshes subMeshes;
    dynamic_array<Matrix4x4f> bindPoses;
    dynamic_array<BoneInfluence> boneWeights;
    dynamic_array<BoneInfluence2> boneWeights2;
    dynamic_array<int32_t> firstBoneIndices;
};

/// The device buffers of a mesh: one set may be shared by several rendering records, and the
/// last release deletes the buffers through the device, so no record ever holds a freed one.
class MeshBufferSet : public ThreadSharedObject
{
public:
    MeshBufferSet() = default;
    ~MeshBufferSet() override;
    /// Deletes every buffer through the device.
    void DeleteBuffers();
    void DeleteIndexBuffer();
    void DeleteStream(int stream);

    GfxBuffer* indexBuffer = nullptr; ///< null when the mesh has no indices
    VertexStreamSource streams[kMaxVertexStreams];
};

/// A mesh's device buffers and the format of their layout; the upload fills it.
class SharedMeshRenderingData : public ThreadSharedObject
{
public:
    SharedMeshRenderingData();
    /// A new record over the same buffer set and format.
    explicit SharedMeshRenderingData(const SharedMeshRenderingData& source);
    ~SharedMeshRenderingData() override;
    /// Deletes every buffer through the device and forgets the format.
    void ReleaseAll();
    void ReleaseIndexBuffer() { m_Buffers->DeleteIndexBuffer(); }
    void ReleaseStream(int stream) { m_Buffers->DeleteStream(stream); }
    GfxBuffer* CreateIndexBuffer();

    GfxBuffer* GetIndexBuffer() const { return m_Buffers->indexBuffer; }
    const VertexStreamSource& GetStream(int stream) const { return m_Buffers->streams[stream]; }
    VertexStreamSource& GetStream(int stream) { return m_Buffers->streams[stream]; }
    const MeshBufferSet& GetBufferSet() const { return *m_Buffers; }

    VertexFormat* vertexFormat = nullptr; ///< null before the first upload

private:
    MeshBufferSet* m_Buffers;
};

/// What dynamic batching reads of a mesh's vertices.
struct VertexDataView
{
    ChannelInfo channels[kShaderChannelCount];
    StreamInfo streams[kMaxVertexStreams];
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    uint32_t vertexCount = 0;
};

/// Computes each bone's box in bind-pose space from the vertices it influences.
void ComputeBoneBounds(const Matrix4x4f* bindPoses, int boneCount, StrideIterator<Vector3f> positions,
                       const BoneInfluence* boneWeights, uint32_t vertexCount, const BlendShapeData& shapes,
                       MinMaxAABB* bounds);

/// A transfer flag: meshes are stored raw whatever their compression level.
constexpr uint32_t kTransferFlagDontCompressMeshes = 0x40;

class Mesh : public NamedObject, public DrawableMesh
{
    ORVEX_DECLARE_OBJECT_CLASS(Mesh, NamedObject)

public:
    enum StateBits : uint8_t
    {
        kVertexDataDirty = 1,
        kIndexDataDirty = 2,
        kDynamic = 4,
        kUpdateHint = 8,
    };
    enum UsageFlags : int32_t
    {
        kBuildConvexCollisionMesh = 2,
        kBuildTriangleCollisionMesh = 4,
    };

    Mesh(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Mesh() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void AwakeAfterLoadThreaded() override;
    bool SkipReferenceScan() const override { return true; }
    int GetMemoryUsage() const override { return 0; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    // ---- shared records ----
    /// Copy-on-write: replaces data someone else holds by a private copy.
    void UnshareMeshData();
    /// One more reference for the caller, who gives it back with Release(kMemVertexData).
    SharedMeshData* AcquireSharedMeshData();
    SharedMeshRenderingData* AcquireSharedMeshRenderingData();
    const SharedMeshData& GetSharedMeshData() const { return *m_SharedData; }
    SharedMeshRenderingData& GetRenderingData() { return *m_RenderingData; }
    const VertexData& GetVertexData() const { return m_SharedData->vertexData; }

    // ---- users and notifications ----
    /// The user's node; the user owns it and may unlink it at any time.
    void AddObjectUser(ListNode<Object>& node) { m_ObjectUsers.push_back(node); }
    /// An intermediate renderer drawing the mesh outside the scene: told when the data changes
    /// and when the mesh goes away.
    void AddIntermediateUser(IntermediateRenderer& user);
    size_t GetObjectUserCount() const { return m_ObjectUsers.size(); }
    /// The message to every user, the mesh as data; a user may unlink itself meanwhile.
    void NotifyObjectUsers(const MessageIdentifier& message);
    void NotifyIntermediateUsers(int event);
    /// Dirty bits, collision and per-bone caches, then "OnDidModifyMesh".
    void SetChannelsDirty(uint32_t channelMask, bool indicesChanged);
    uint8_t GetStateBits() const { return m_StateBits; }
    void SetStateBits(uint8_t bits) { m_StateBits = bits; }

    // ---- layout, indices, skin ----
    /// The skinning split for skinned or blend-shaped meshes, else the current masks.
    StreamMasks GetStreamsLayout() const;
    void SwapIndexBufferBytes();
    const SubMesh& GetSubMesh(int index) const { return m_SharedData->subMeshes[index]; }
    /// Null when the index buffer is empty or the sub-mesh's first byte lies outside it.
    const uint16_t* GetSubMeshIndexData(int index) const;
    uint32_t GetVertexCount() const { return m_SharedData->vertexData.GetVertexCount(); }
    uint32_t GetAvailableChannels() const { return m_SharedData->vertexData.GetChannelMask(); }
    const void* GetBoneWeights(int quality) { return m_SharedData->GetBoneWeights(quality); }
    const dynamic_array<BoneInfluence>& GetBoneWeightsArray() const { return m_SharedData->boneWeights; }
    /// Null or count 0 removes the weights; otherwise one record per vertex.
    void SetBoneWeights(const BoneInfluence* weights, uint32_t count);
    void SetBindPoses(const Matrix4x4f* poses, uint32_t count);
    int GetBindPoseCount() const { return int(m_SharedData->bindPoses.size()); }
    const BlendShapeData& GetBlendShapes() const { return m_Shapes; }
    int GetBlendShapeChannelCount() const { return int(m_Shapes.channels.size()); }
    /// The channel of exactly that name, -1 when none.
    int GetBlendShapeChannelIndex(const char* name) const { return m_Shapes.GetChannelIndex(name); }
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    void SetBoneNameHashes(const uint32_t* hashes, uint32_t count) { m_BoneNameHashes.assign(hashes, hashes + count); }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    const Matrix4x4f* GetBindPoses() const { return m_SharedData->bindPoses.data(); }
    void SetBlendShapes(const BlendShapeData& shapes);
    /// Largest bone index below boneCount and none negative.
    bool VerifyBoneIndices(int boneCount);
    const dynamic_array<MinMaxAABB>& GetCachedBonesBounds();
    void ClearSkinCache();
    void ReleaseSkinBuffers();

    // ---- collision meshes ----
    void* GetTriangleCollisionMesh();
    void* GetConvexCollisionMesh();
    const MeshCollisionData& GetCollisionData() const { return m_CollisionData; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }

    // ---- identity ----
    uint32_t GetMeshHandle() const { return m_MeshHandle; }
    int32_t GetOwnerFilter() const { return m_OwnerFilter; }
    void SetOwnerFilter(int32_t instanceID) { m_OwnerFilter = instanceID; }
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    void SetLocalAABB(const AABB& box) { m_LocalAABB = box; }

    // ---- editing ----
    /// 0 off, 1 to 3 the compression level of the stored form.
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    bool GetIsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    /// Default formats and the streams of GetStreamsLayout.
    void ResizeVertices(uint32_t vertexCount, uint32_t channels);
    void ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t forcedChannels,
                        const VertexChannelFormats& formats, const StreamMasks& streams);
    void RemoveChannel(int channel);
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetColors(const ColorRGBA32* colors, uint32_t count);
    /// index 0 to 3, dimension 1 to 4 floats per vertex; anything else is ignored.
    void SetUVs(int index, const float* values, int dimension, uint32_t count);
    void SetUV(int index, const Vector2f* values, uint32_t count);
    /// Vertex-count arrays; absent channels read as zeros.
    void GetVertices(Vector3f* out) const;
    /// Vertex-count elements, converted from the stored format; zeros where a channel is absent.
    void GetNormals(Vector3f* out) const;
    void GetTangents(Vector4f* out) const;
    void GetColors(ColorRGBA32* out) const;
    void GetColors(ColorRGBAf* out) const;
    void GetUV(int index, float* out, int dimension) const;
    void GetIndices(std::vector<uint32_t>& out, int subMesh) const;
    bool SetTriangles(const uint32_t* indices, uint32_t count, int subMesh);
    bool SetIndices(const void* indices, uint32_t count, int subMesh, MeshTopology topology, bool indices16);
    void ReplaceSubMeshIndices(int subMesh, uint32_t count, const void* indices, bool indices16,
                               MeshTopology topology);
    void RecalculateSubMeshVertexRange(int subMesh);
    void SetSubMeshCount(int count, bool recomputeBounds);
    void Clear(bool keepVertexLayout);
    void RecalculateBounds();
    void RecalculateBoundsInternal();
    void RecalculateSubMeshBounds(int subMesh);
    uint32_t GetPrimitiveCount() const;
    /// This mesh's geometry becomes the source's, positions, normals and tangents transformed.
    void CopyTransformed(Mesh& source, const Matrix4x4f& matrix);

    // ---- device side ----
    /// Replaces a rendering record someone else holds by a new one over the same buffers.
    void UnshareRenderingData();
    /// Uploads the dirty vertex streams and indices; strips and quads get triangle lists.
    void UploadMeshData();
    /// Uploads a dirty mesh first when its CPU copy is kept; false without a vertex format or
    /// vertices. `additionalStreams` supplies extra channels of a second mesh.
    bool GetMeshBuffers(MeshBuffers& out, uint32_t requestedChannels, Mesh* additionalStreams, bool append);
    bool GetMeshBuffers(MeshBuffers& out, uint32_t channelMask, DrawableMesh* additionalStreams,
                        bool append) override;
    DrawBuffersRange GetSubMeshForDrawing(int subMesh, bool tessellationStage) const override;
    int GetSubMeshCount() const override { return int(m_SharedData->subMeshes.size()); }
    void GetVertexDataView(VertexDataView& out) const;
    /// The bone weights of quality 4, 2 or 1 as a vertex buffer, made on first request.
    GfxBuffer* GetSkinBuffer(int quality);
    /// Half and signed-byte channels the device cannot read become floats.
    void ConvertUnsupportedChannelFormats();
    /// The upload of the device side; run when the mesh awakes. A mesh that is neither
    /// readable nor skinned then drops its CPU copies (unless told to keep them).
    void UploadAndReleaseCPUData();
    bool GetKeepVertices() const { return m_KeepVertices; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }

    /// The channel converted into format for every vertex; zeros when it is absent.
    void ExtractChannel(int channel, ChannelFormatDimension format, void* out) const;

private:
    friend bool DecompressMesh(const CompressedMesh& compressed, Mesh& mesh);
    template <class TransferFunction>
    void TransferBakedCollisionMeshes(TransferFunction& transfer);
    template <class TransferFunction>
    void TransferOldVertexLayout(TransferFunction& transfer);
    /// Cuts stored ranges that pass their arrays; one error naming the mesh and the field.
    void RepairAfterRead();

    void SetBoundsChanged();
    /// Uploads when dirty and the CPU copy is kept for it.
    void UploadIfDirtyAndKept();
    void ReleaseSharedRecords();
    void ApplyStreamsLayout();
    void DefineChannel(int channel, ChannelFormatDimension format);
    template <class T>
    bool SetChannelValues(int channel, const char* name, const T* values, uint32_t count,
                          ChannelFormatDimension format);

    SharedMeshData* m_SharedData;
    SharedMeshRenderingData* m_RenderingData;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint8_t m_StateBits = kVertexDataDirty | kIndexDataDirty;
    AABB m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<MinMaxAABB> m_CachedBonesBounds;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_VerifiedBoneIndex = -1;
    GfxBuffer* m_SkinBuffers[3] = {};
    MeshCollisionData m_CollisionData;
    int32_t m_MeshUsageFlags = 0;
    uint32_t m_MeshHandle = 0;
    List<Object> m_ObjectUsers;
    List<IntermediateRenderer> m_IntermediateUsers;
    int32_t m_OwnerFilter = 0;
};

enum MeshBuffersFlags
{
    kMeshBuffersExtend = 1 << 0,     ///< append to the record instead of starting it afresh
    kMeshBuffersNoDefaults = 1 << 1, ///< neither default-value streams nor a declaration
};
/// A draw's buffers from a mesh's shared records: the index buffer, the mesh's streams (the
/// replacement, when given, as stream 0), the additional record's streams, then default
/// streams for requested channels neither supplies and the declaration. False, and an empty
/// record, without a vertex format or vertices. More than four streams are logged against
/// the owner and cut.
bool GetSharedMeshBuffers(MeshBuffers& out, uint32_t requestedChannels, const SharedMeshData& data,
                          const SharedMeshRenderingData& record, const SharedMeshRenderingData* additional,
                          const VertexStreamSource* replacementFirstStream, int flags, const Mesh* owner);

/// The device range of a sub-mesh: quads, or triangle strips when tessellating, come back
/// as the triangles of their converted index range.
DrawBuffersRange GetSubMeshDrawRange(const SubMesh& subMesh, bool tessellationStage);

/// Backs a filter's mesh property: the filter's own instance of the mesh.
Mesh* InstantiateMeshForFilter(Mesh* mesh, Object& filter);

void RegisterClass_Mesh();

// The device side of a mesh: its buffer records, the upload of dirty streams and indices
// (strips and quads also as triangle lists), what a draw receives, the skin buffers and the
// release of CPU copies after a load.
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"

// ---- buffer records ----

MeshBufferSet::~MeshBufferSet()
{
    DeleteBuffers();
}

void MeshBufferSet::DeleteIndexBuffer()
{
    // The device can be null here; the pointer is then only dropped, so the record still ends up
    // cleared.
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device && indexBuffer)
        device->DeleteBuffer(indexBuffer);
    indexBuffer = nullptr;
}

void MeshBufferSet::DeleteStream(int stream)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device && streams[stream].buffer)
        device->DeleteBuffer(streams[stream].buffer);
    // Resets the whole entry, so the stride goes with the buffer and a second call finds nothing
    // to delete.
    streams[stream] = VertexStreamSource();
}

void MeshBufferSet::DeleteBuffers()
{
    DeleteIndexBuffer();
    for (int i = 0; i < kMaxVertexStreams; ++i)
        DeleteStream(i);
}

SharedMeshRenderingData::SharedMeshRenderingData() : m_Buffers(ORVEX_NEW(MeshBufferSet, kMemVertexData)()) {}

// Only vertexFormat belongs to the copy alone. The buffer set is shared by reference count, so a
// buffer created or deleted through one record is seen by the other.
SharedMeshRenderingData::SharedMeshRenderingData(const SharedMeshRenderingData& source)
    : ThreadSharedObject(), vertexFormat(source.vertexFormat), m_Buffers(source.m_Buffers)
{
    m_Buffers->Retain();
}

SharedMeshRenderingData::~SharedMeshRenderingData()
{
    m_Buffers->Release(kMemVertexData);
    vertexFormat = nullptr;
}

void SharedMeshRenderingData::ReleaseAll()
{
    // Empties the set but keeps the reference to it, so m_Buffers stays usable for a later upload.
    // Records sharing the set lose their buffers too.
    m_Buffers->DeleteBuffers();
    vertexFormat = nullptr;
}

GfxBuffer* SharedMeshRenderingData::CreateIndexBuffer()
{
    if (!m_Buffers->indexBuffer)
        m_Buffers->indexBuffer = GetGfxDevice().CreateIndexBuffer();
    return m_Buffers->indexBuffer;
}

// ---- upload ----

namespace
{
// Appends the triangle list of a strip or quads sub-mesh to `out` and notes where it lies.
void AppendTriangleList(SubMesh& subMesh, const uint16_t* indices, uint32_t totalIndices,
                        dynamic_array<uint16_t>& out)
{
    const bool strip = subMesh.topology == kMeshTopologyTriangleStrip && subMesh.indexCount > 2;
    const bool quads = subMesh.topology == kMeshTopologyQuads && subMesh.indexCount > 3;
    if (!strip && !quads)
        return;
    // Indices are two bytes each, so a firstByte of 24 means index 12.
    const uint32_t first = subMesh.firstByte / 2;
    // Subtracting from the total avoids an addition that could wrap, and the first test keeps the
    // subtraction from going below zero. With 100 indices, first 90 and a count of 12, the 12
    // exceeds the remaining 10 and nothing is written.
    if (first > totalIndices || subMesh.indexCount > totalIndices - first)
        return;
    const uint16_t* in = indices + first;
    // `out` already holds the original indices and any lists converted earlier, so this list
    // begins behind them.
    const uint32_t start = uint32_t(out.size());
    if (strip)
    {
        for (uint32_t l = 0; l + 2 < subMesh.indexCount; ++l)
        {
            const uint16_t a = in[l], b = in[l + 1], c = in[l + 2];
            // A triangle with a repeated index has no area. Skipping it does not disturb the
            // winding, because the parity below comes from l and not from the number of triangles
            // written.
            if (a == b || b == c || a == c)
                continue;
            // Every second triangle of a strip runs the other way round, so odd ones swap their
            // first two corners: the strip 0 1 2 3 gives 0 1 2 and 2 1 3.
            const uint16_t triangle[3] = {(l & 1) ? b : a, (l & 1) ? a : b, c};
            for (uint16_t index : triangle)
                out.push_back(index);
        }
    }
    else
    {
        // Up to three left-over indices are ignored: a count of 10 gives two quads.
        for (uint32_t q = 0; q + 4 <= subMesh.indexCount; q += 4)
        {
            const uint16_t a = in[q], b = in[q + 1], c = in[q + 2], d = in[q + 3];
            // Splits along the a-c diagonal and keeps the winding: 0 1 2 3 becomes 0 1 2 and 0 2
            // 3.
            const uint16_t triangles[6] = {a, b, c, a, c, d};
            for (uint16_t index : triangles)
                out.push_back(index);
        }
    }
    // Stored in bytes, like firstByte. Two quads alone in the buffer have 8 original indices, so
    // their list starts at byte 16 and holds 12 indices.
    subMesh.convertedFirstByte = start * 2;
    subMesh.convertedIndexCount = uint32_t(out.size()) - start;
}

// Appends the non-null streams of a record; false when one did not fit.
bool AppendStreams(MeshBuffers& out, const SharedMeshRenderingData& data, bool& added)
{
    for (int i = 0; i < kMaxVertexStreams; ++i)
    {
        const VertexStreamSource& stream = data.GetStream(i);
        // Empty slots are skipped, so streams are packed in `out` and their position there can
        // differ from their slot in the record.
        if (!stream.buffer)
            continue;
        // Streams appended before the limit was reached stay in `out`.
        if (out.streamCount >= uint32_t(kMaxVertexStreams))
            return false;
        out.streams[out.streamCount++] = stream;
        added = true;
    }
    return true;
}
} // namespace

void Mesh::UnshareRenderingData()
{
    if (m_RenderingData->GetRefCount() == 1)
        return;
    SharedMeshRenderingData* record = ORVEX_NEW(SharedMeshRenderingData, kMemVertexData)(*m_RenderingData);
    // The copy has already retained the buffer set, so dropping the old record cannot take the
    // buffers with it.
    m_RenderingData->Release(kMemVertexData);
    m_RenderingData = record;
}

// Vertices and indices are handled separately, so a change to one leaves the buffers of the other
// alone.
void Mesh::UploadMeshData()
{
    const GfxBufferMode usage = (m_StateBits & kDynamic) ? kGfxBufferModeDynamic : kGfxBufferModeImmutable;
    const int hint = (m_StateBits & kUpdateHint) ? 1 : 0;
    // The device gives this reference back after the uploads it queued have read the bytes.
    SharedMeshData* shared = AcquireSharedMeshData();
    GfxDevice& device = GetGfxDevice();
    // Has to come before the record is bound below, because it may replace m_RenderingData.
    UnshareRenderingData();
    SharedMeshRenderingData& record = *m_RenderingData;
    const char* name = GetName();

    if (m_StateBits & kVertexDataDirty)
    {
        const VertexData& vertexData = shared->vertexData;
        const uint8_t* data = vertexData.GetDataPtr();
        const uint32_t vertexCount = vertexData.GetVertexCount();
        ReleaseSkinBuffers();
        for (int i = 0; i < kMaxVertexStreams; ++i)
        {
            const StreamInfo& stream = vertexData.GetStream(i);
            // A stream that no longer carries channels, or a mesh without vertices, gives up its
            // old buffer instead of keeping stale contents.
            if (stream.channelMask == 0 || vertexCount < 1)
            {
                record.ReleaseStream(i);
                continue;
            }
            VertexStreamSource& source = record.GetStream(i);
            if (!source.buffer)
                source.buffer = device.CreateVertexBuffer();
            // All streams lie in one CPU block and are found by their offset. A stride of 32 with
            // 1000 vertices uploads 32000 bytes.
            device.UpdateBuffer(source.buffer, usage, hint, uint32_t(stream.stride) * vertexCount,
                                data ? data + stream.offset : nullptr, true);
            device.SetBufferName(source.buffer, name);
            source.stride = stream.stride;
        }
        VertexChannelsLayout layout;
        std::memcpy(layout.channels, vertexData.GetChannels(), sizeof(layout.channels));
        record.vertexFormat = GetMeshVertexFormatManager().GetVertexFormat(layout);
    }

    if (m_StateBits & kIndexDataDirty)
    {
        const SharedMeshData::IndexBuffer& bytes = shared->indexBuffer;
        const uint32_t indexCount = uint32_t(bytes.size() / 2);
        if (indexCount == 0)
            record.ReleaseIndexBuffer();
        else
        {
            GfxBuffer* buffer = record.CreateIndexBuffer();
            bool convert = false;
            // One strip or quads sub-mesh is enough to send the whole index buffer through the
            // converting path.
            for (const SubMesh& subMesh : shared->subMeshes)
                convert |= subMesh.topology == kMeshTopologyTriangleStrip || subMesh.topology == kMeshTopologyQuads;
            if (convert)
            {
                dynamic_array<uint16_t> indices(kMemTempAlloc);
                indices.resize_uninitialized(indexCount);
                // The original indices stay at the front, so firstByte remains valid for each
                // sub-mesh and the triangle lists follow behind.
                std::memcpy(indices.data(), bytes.data(), indexCount * 2);
                // Reads from the shared bytes and not from `indices`, whose storage may move as it
                // grows. The converted ranges are written into the sub-meshes, where
                // GetSubMeshDrawRange picks them up.
                for (SubMesh& subMesh : shared->subMeshes)
                    AppendTriangleList(subMesh, reinterpret_cast<const uint16_t*>(bytes.data()), indexCount, indices);
                // The array is local to this block, so this call passes false where uploads from
                // the shared data pass true.
                device.UpdateBuffer(buffer, usage, hint, uint32_t(indices.size() * 2), indices.data(), false);
            }
            else
                device.UpdateBuffer(buffer, usage, hint, indexCount * 2, bytes.data(), true);
            device.SetBufferName(buffer, name);
        }
    }

    device.ReleaseSharedMeshData(shared);
    m_StateBits &= uint8_t(~(kVertexDataDirty | kIndexDataDirty));
    // Repeated here for uploads of indices alone, so GetSkinBuffer builds its buffers anew after
    // any upload.
    ReleaseSkinBuffers();
}

void Mesh::UploadIfDirtyAndKept()
{
    // When neither flag is set, UploadAndReleaseCPUData may have freed the vertices, and uploading
    // again would have no bytes to send.
    if ((m_IsReadable || m_KeepVertices) && (m_StateBits & (kVertexDataDirty | kIndexDataDirty)))
        UploadMeshData();
}

bool GetSharedMeshBuffers(MeshBuffers& out, uint32_t requestedChannels, const SharedMeshData& data,
                          const SharedMeshRenderingData& record, const SharedMeshRenderingData* additional,
                          const VertexStreamSource* replacementFirstStream, int flags, const Mesh* owner)
{
    // The count is tested as well because an upload sets vertexFormat even for a mesh without
    // vertices.
    if (!record.vertexFormat || data.vertexData.GetVertexCount() == 0)
    {
        out = MeshBuffers();
        return false;
    }
    // When extending, the index buffer and the streams already gathered stay, and new streams go
    // behind them.
    if ((flags & kMeshBuffersExtend) == 0)
    {
        out.indexBuffer = record.GetIndexBuffer();
        out.streamCount = 0;
    }
    bool added = false;
    bool fits = AppendStreams(out, record, added);
    // Overwrites slot 0 whatever it held; the count only changes if there was no stream at all.
    if (replacementFirstStream && replacementFirstStream->buffer)
    {
        out.streams[0] = *replacementFirstStream;
        if (out.streamCount == 0)
            out.streamCount = 1;
    }
    uint32_t available = record.vertexFormat->GetAvailableChannels();
    VertexFormat* extraFormat = nullptr;
    if (additional && fits)
    {
        bool extraAdded = false;
        fits = AppendStreams(out, *additional, extraAdded);
        if (extraAdded && additional->vertexFormat)
        {
            // The mask covers the channels of both records, so AddDefaultStreams is told what the
            // additional mesh already supplies.
            available |= additional->vertexFormat->GetAvailableChannels();
            extraFormat = additional->vertexFormat;
        }
    }
    // With kMeshBuffersNoDefaults the vertex declaration is left untouched too.
    if ((flags & kMeshBuffersNoDefaults) == 0)
    {
        if (fits)
            fits = AddDefaultStreams(GetGfxDevice(), out, data.vertexData.GetVertexCount(), requestedChannels,
                                     available);
        out.vertexDeclaration = record.vertexFormat->GetVertexDeclaration(requestedChannels, extraFormat);
    }
    // Running out of slots is reported but does not fail the call; the streams that fitted are
    // still returned.
    if (!fits)
        ErrorStringObject(FormatTempString("Mesh '%s' needs more than four vertex streams; the rest are not drawn.",
                                           owner ? owner->GetName() : "")
                              .c_str(),
                          owner);
    return out.indexBuffer || out.streamCount > 0;
}

bool Mesh::GetMeshBuffers(MeshBuffers& out, uint32_t requestedChannels, Mesh* additionalStreams, bool append)
{
    // Both uploads come before the records are read below, since an upload can replace
    // m_RenderingData.
    UploadIfDirtyAndKept();
    if (additionalStreams)
        additionalStreams->UploadIfDirtyAndKept();
    const int flags = append ? kMeshBuffersExtend | kMeshBuffersNoDefaults : 0;
    return GetSharedMeshBuffers(out, requestedChannels, *m_SharedData, *m_RenderingData,
                                additionalStreams ? additionalStreams->m_RenderingData : nullptr, nullptr, flags, this);
}

bool Mesh::GetMeshBuffers(MeshBuffers& out, uint32_t channelMask, DrawableMesh* additionalStreams, bool append)
{
    // A DrawableMesh of another type casts to null and is treated as no additional streams.
    return GetMeshBuffers(out, channelMask, dynamic_cast<Mesh*>(additionalStreams), append);
}

DrawBuffersRange GetSubMeshDrawRange(const SubMesh& subMesh, bool tessellationStage)
{
    DrawBuffersRange range;
    range.topology = GfxPrimitiveType(subMesh.topology);
    range.firstIndexByte = subMesh.firstByte;
    range.indexCount = subMesh.indexCount;
    range.baseVertex = subMesh.baseVertex;
    range.firstVertex = subMesh.firstVertex;
    range.vertexCount = subMesh.vertexCount;
    range.instanceCount = subMesh.reserved;
    const bool strip = subMesh.topology == kMeshTopologyTriangleStrip;
    const bool quads = subMesh.topology == kMeshTopologyQuads;
    // A normal draw takes strips as they are and quads as triangles; with a tessellation stage it
    // is the reverse. The converted range lies in the same index buffer and names the same
    // vertices, so the vertex fields above still hold.
    if ((tessellationStage && strip) || (!tessellationStage && quads))
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = subMesh.convertedFirstByte;
        range.indexCount = subMesh.convertedIndexCount;
    }
    return range;
}

DrawBuffersRange Mesh::GetSubMeshForDrawing(int subMeshIndex, bool tessellationStage) const
{
    // The index must be within the sub-mesh list; it is not checked here.
    return GetSubMeshDrawRange(m_SharedData->subMeshes[subMeshIndex], tessellationStage);
}

void Mesh::GetVertexDataView(VertexDataView& out) const
{
    const VertexData& vertexData = m_SharedData->vertexData;
    std::memcpy(out.channels, vertexData.GetChannels(), sizeof(out.channels));
    for (int i = 0; i < kMaxVertexStreams; ++i)
        out.streams[i] = vertexData.GetStream(i);
    // Channels and streams are copied, but this pointer is borrowed and the view holds no
    // reference, so it must not outlive the mesh's current vertex data.
    out.data = vertexData.GetDataPtr();
    out.dataSize = vertexData.GetDataSize();
    out.vertexCount = vertexData.GetVertexCount();
}

// ---- skin buffers ----

GfxBuffer* Mesh::GetSkinBuffer(int quality)
{
    int slot, elementSize;
    // Each accepted quality has its own cache slot and size per vertex: at quality 2, 1000
    // vertices take 16000 bytes.
    switch (quality)
    {
    case 4: slot = 0, elementSize = 32; break;
    case 2: slot = 1, elementSize = 16; break;
    case 1: slot = 2, elementSize = 4; break;
    default: return nullptr;
    }
    if (!m_SharedData->GetBoneWeights(quality))
        return nullptr;
    MeshBuffers buffers;
    // Called for the upload it may trigger, which drops the cached skin buffers, so it must
    // precede the cache test below. The cast chooses between the two overloads, as a bare nullptr
    // would fit both.
    GetMeshBuffers(buffers, GetAvailableChannels(), static_cast<Mesh*>(nullptr), false);
    if (!buffers.indexBuffer)
        return nullptr;
    if (!m_SkinBuffers[slot])
    {
        // Asked again: the upload above may have rebuilt the shared data's derived weights.
        const void* weights = m_SharedData->GetBoneWeights(quality);
        GfxDevice& device = GetGfxDevice();
        m_SkinBuffers[slot] = device.CreateVertexBuffer();
        device.UpdateBuffer(m_SkinBuffers[slot], kGfxBufferModeImmutable, 0, uint32_t(elementSize) * GetVertexCount(),
                            weights, false);
    }
    return m_SkinBuffers[slot];
}

// ---- after load ----

void Mesh::ConvertUnsupportedChannelFormats()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    VertexData& vertexData = m_SharedData->vertexData;
    VertexChannelFormats formats;
    vertexData.GetChannelFormats(formats);
    uint32_t converted = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (!vertexData.HasChannel(channel))
            continue;
        const uint8_t format = vertexData.GetChannel(channel).format;
        if ((format == kChannelFormatFloat16 && !caps.hasHalfVertexComponents) ||
            (format == kChannelFormatByte && !caps.hasByteVertexComponents))
        {
            converted |= 1u << channel;
            formats[channel].format = kChannelFormatFloat;
            // Converted normals come out as three floats, whatever dimension they had.
            if (channel == kShaderChannelNormal)
                formats[channel].dimension = 3;
        }
    }
    if (!converted)
        return;
    // The data may be shared with other meshes, so it is separated before being rewritten. The
    // shared data may be a different object afterwards, which is why the vertex data is fetched
    // again.
    UnshareMeshData();
    VertexData& own = m_SharedData->vertexData;
    own.Resize(own.GetVertexCount(), converted, 0, own.GetStreamMasks(), formats);
    // The layout has changed, so existing buffers and vertexFormat no longer match until the next
    // upload.
    m_StateBits |= kVertexDataDirty;
}

void Mesh::UploadAndReleaseCPUData()
{
    ClearSkinCache();
    // Runs ahead of the upload so that the device receives only the converted formats.
    ConvertUnsupportedChannelFormats();
    // Without a device nothing reaches the GPU, so the CPU copies are all there is.
    if (!GetGfxDeviceUnchecked())
        return;
    if (m_StateBits & (kVertexDataDirty | kIndexDataDirty))
        UploadMeshData();
    // Readable meshes and those with bone weights keep their CPU data.
    if (m_IsReadable || !m_SharedData->boneWeights.empty())
        return;
    // Freeing must touch only this mesh's copy: other meshes, or uploads still queued on the
    // device, may hold the shared data.
    UnshareMeshData();
    if (!m_KeepVertices)
        m_SharedData->vertexData.FreeData();
    // Swapping with an empty temporary hands it the storage, which is freed when the statement
    // ends.
    if (!m_KeepIndices)
        SharedMeshData::IndexBuffer().swap(m_SharedData->indexBuffer);
}

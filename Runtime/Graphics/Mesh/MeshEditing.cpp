// The operations through which scripts, text generation, the UI and the loaders change or
// read a mesh's geometry. Every change makes the shared data private first and ends by
// marking the mesh dirty and telling its users.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Serialize/SerializedObjectBuffer.h"

namespace
{
// 16-bit indices: the largest vertex count they can address.
constexpr uint32_t kMaxVertexCount = 65535;

// Indexed by texture channel; used in the error text of SetChannelValues.
const char* const kUVNames[4] = {"uv", "uv2", "uv3", "uv4"};

// Stream and offset are ignored: a channel that differs in those alone counts as the same.
bool SameFormat(const ChannelInfo& info, ChannelFormatDimension format)
{
    return info.format == format.format && info.dimension == format.dimension;
}

// The position i counts indices, not bytes; 16-bit values are widened.
uint32_t ReadIndex(const void* indices, bool indices16, uint32_t i)
{
    return indices16 ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
}

// A length of 0.00001 or less gives the zero vector, which avoids dividing by zero or nearly zero.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length <= 0.00001f)
        return Vector3f(0, 0, 0);
    return Vector3f(v.x / length, v.y / length, v.z / length);
}

// Guards access through typed iterators such as StrideIterator<Vector3f>: the data must exist and
// the channel must hold enough floats. A minimum of 3 also admits four-component tangents.
bool HasFloatChannel(const VertexData& data, int channel, int minimumDimension)
{
    const ChannelInfo& info = data.GetChannel(channel);
    return data.GetDataPtr() && info.format == kChannelFormatFloat && info.dimension >= minimumDimension;
}
} // namespace

// Newly added channels get the default formats, and channels already there are not forced into
// another one.
void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels)
{
    ResizeVertices(vertexCount, channels, 0, kDefaultVertexChannelFormats, GetStreamsLayout());
}

// The common path for a changed vertex count, channel set or format. The channels argument is the
// full set wanted afterwards: with position and normal present and position and colour wanted,
// colour is added and normal removed. Forced channels are handed to the resize as additions even
// if present, which is how a format gets changed.
void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t forcedChannels,
                          const VertexChannelFormats& formats, const StreamMasks& streams)
{
    const VertexData& current = m_SharedData->vertexData;
    const uint32_t present = current.GetChannelMask();
    // Skipped when channels are forced, because their format can differ although count and mask
    // agree.
    if (vertexCount == current.GetVertexCount() && channels == present && !forcedChannels)
        return;
    UnshareMeshData();
    // Fetched again, since the reference above was taken before the data was made private.
    VertexData& vertexData = m_SharedData->vertexData;
    vertexData.Resize(vertexCount, forcedChannels | (channels & ~present), present & ~channels, streams, formats);
    dynamic_array<BoneInfluence>& skin = m_SharedData->boneWeights;
    // A skinned mesh keeps one influence record per vertex; an unskinned one stays without.
    if (!skin.empty())
        skin.resize_initialized(vertexCount);
    m_StateBits |= kVertexDataDirty;
}

// Keeps the vertex count, the formats and the stream masks of the remaining channels. It sets no
// dirty bit itself; the setters follow it with SetChannelsDirty.
void Mesh::RemoveChannel(int channel)
{
    UnshareMeshData();
    VertexData& vertexData = m_SharedData->vertexData;
    VertexChannelFormats formats;
    vertexData.GetChannelFormats(formats);
    vertexData.Resize(vertexData.GetVertexCount(), 0, 1u << channel, vertexData.GetStreamMasks(), formats);
}

// Makes sure the channel exists in the given format. If it already does, nothing is resized.
void Mesh::DefineChannel(int channel, ChannelFormatDimension format)
{
    const VertexData& vertexData = m_SharedData->vertexData;
    const bool present = vertexData.HasChannel(channel);
    if (present && SameFormat(vertexData.GetChannel(channel), format))
        return;
    // The other channels keep their present formats instead of falling back to the defaults.
    VertexChannelFormats formats;
    vertexData.GetChannelFormats(formats);
    formats[channel] = format;
    ResizeVertices(vertexData.GetVertexCount(), vertexData.GetChannelMask() | (1u << channel), 1u << channel,
                   formats, GetStreamsLayout());
}

// Sets the positions and with them the vertex count that the other setters must match. The checks
// come before the data is made private, so a rejected call leaves the mesh as it was.
void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    if (count > kMaxVertexCount)
    {
        ErrorStringObject("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", this);
        return;
    }
    const uint32_t oldCount = GetVertexCount();
    // Shrinking is refused while an index still refers to a dropped vertex: with a highest index
    // of 7, a count of 8 passes and 7 fails.
    if (count < oldCount)
    {
        const SharedMeshData::IndexBuffer& buffer = m_SharedData->indexBuffer;
        const uint16_t* indices = reinterpret_cast<const uint16_t*>(buffer.data());
        for (size_t i = 0; i < buffer.size() / 2; ++i)
        {
            if (indices[i] >= count)
            {
                ErrorStringObject("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                                  "referenced by the triangles array.",
                                  this);
                return;
            }
        }
    }
    UnshareMeshData();
    if (count != oldCount)
    {
        const uint32_t channels = GetAvailableChannels() | kShaderChannelVertexMask;
        ResizeVertices(count, channels);
        // Growing from 4 to 6 vertices fills 2 entries from vertex 4 on in the other channels;
        // positions are left out as they are written below.
        const uint32_t others = channels & ~kShaderChannelVertexMask;
        if (oldCount != 0 && count > oldCount && others)
            m_SharedData->vertexData.FillChannels(oldCount, count - oldCount, others);
    }
    // Comes after the resize and before the writes, which store a whole Vector3f per vertex and so
    // depend on the channel's format.
    DefineChannel(kShaderChannelVertex, kDefaultVertexChannelFormats[kShaderChannelVertex]);
    StrideIterator<Vector3f> out = GetChannelBegin<Vector3f>(m_SharedData->vertexData, kShaderChannelVertex);
    if (out.GetPointer() && positions)
        for (uint32_t v = 0; v < count; ++v)
            out[v] = positions[v];
    SetChannelsDirty(kShaderChannelVertexMask, false);
    // With an unchanged count the bounds stay as they are, so a caller that moves vertices has to
    // call RecalculateBounds itself.
    if (count != oldCount)
    {
        RecalculateBoundsInternal();
        SetBoundsChanged();
    }
}

// Shared by the attribute setters, which make the data private beforehand. Values must already be
// laid out as format says, since the bytes are copied without conversion. A wrong count logs an
// error and returns false before the channel is touched; a mesh without vertex storage returns
// true with nothing written.
template <class T>
bool Mesh::SetChannelValues(int channel, const char* name, const T* values, uint32_t count,
                            ChannelFormatDimension format)
{
    if (count != GetVertexCount())
    {
        ErrorString(FormatString("Mesh.%s is out of bounds. The supplied array needs to be the same size as the "
                                 "Mesh.vertices array.",
                                 name)
                        .c_str());
        return false;
    }
    DefineChannel(channel, format);
    VertexData& vertexData = m_SharedData->vertexData;
    uint8_t* out = vertexData.GetChannelDataPtr(channel);
    if (!out)
        return true;
    const uint32_t stride = vertexData.GetChannelStride(channel);
    // Bytes per vertex come from the format, not from T: SetUVs passes plain floats, and a
    // dimension of 3 means 12 bytes per vertex.
    const size_t size = GetChannelFormatSize(format.format) * format.dimension;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(values);
    for (uint32_t v = 0; v < count; ++v)
        std::memcpy(out + size_t(v) * stride, in + v * size, size);
    return true;
}

// A null array or a count of 0 removes the channel. A wrong count returns before anything is
// marked dirty.
void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    UnshareMeshData();
    if (normals && count)
    {
        if (!SetChannelValues(kShaderChannelNormal, "normals", normals, count,
                              kDefaultVertexChannelFormats[kShaderChannelNormal]))
            return;
    }
    else
        RemoveChannel(kShaderChannelNormal);
    SetChannelsDirty(kShaderChannelNormalMask, false);
}

// Follows the pattern of SetNormals, with four components per vertex.
void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    UnshareMeshData();
    if (tangents && count)
    {
        if (!SetChannelValues(kShaderChannelTangent, "tangents", tangents, count,
                              kDefaultVertexChannelFormats[kShaderChannelTangent]))
            return;
    }
    else
        RemoveChannel(kShaderChannelTangent);
    SetChannelsDirty(kShaderChannelTangentMask, false);
}

// Null or empty input again drops the channel instead of filling it with a colour.
void Mesh::SetColors(const ColorRGBA32* colors, uint32_t count)
{
    UnshareMeshData();
    if (colors && count)
    {
        if (!SetChannelValues(kShaderChannelColor, "colors", colors, count,
                              kDefaultVertexChannelFormats[kShaderChannelColor]))
            return;
    }
    else
        RemoveChannel(kShaderChannelColor);
    SetChannelsDirty(kShaderChannelColorMask, false);
}

// An index outside 0 to 3 or a dimension outside 1 to 4 is ignored without an error. The dimension
// becomes the channel's own, so passing 3 for a two-component channel changes its format.
void Mesh::SetUVs(int index, const float* values, int dimension, uint32_t count)
{
    if (index < 0 || index > 3 || dimension < 1 || dimension > 4)
        return;
    UnshareMeshData();
    const int channel = kShaderChannelTexCoord0 + index;
    if (!values || count == 0)
        RemoveChannel(channel);
    else if (!SetChannelValues(channel, kUVNames[index], values, count,
                               ChannelFormatDimension{kChannelFormatFloat, uint8_t(dimension)}))
        return;
    SetChannelsDirty(1u << channel, false);
}

void Mesh::SetUV(int index, const Vector2f* values, uint32_t count)
{
    // Relies on Vector2f being two consecutive floats.
    SetUVs(index, reinterpret_cast<const float*>(values), 2, count);
}

// Converts one channel to the requested format in a dense array. The caller provides room for one
// element per vertex.
void Mesh::ExtractChannel(int channel, ChannelFormatDimension format, void* out) const
{
    const VertexData& source = m_SharedData->vertexData;
    const uint32_t count = source.GetVertexCount();
    // Cleared before the early return, so an absent channel reads as zeros and not as whatever the
    // caller's memory held.
    std::memset(out, 0, size_t(count) * GetChannelFormatSize(format.format) * format.dimension);
    if (!source.HasChannel(channel) || !source.GetDataPtr())
        return;
    // Describes the caller's memory as vertex data with this single channel, which lets the
    // general channel copy do the conversion straight into out.
    VertexData view(out, count, ShaderChannel(channel), format);
    CopyChannels(count, 1u << channel, source.GetStreams(), source.GetChannels(), source.GetDataPtr(),
                 view.GetStreams(), view.GetChannels(), view.GetDataPtr());
}

void Mesh::GetVertices(Vector3f* out) const
{
    ExtractChannel(kShaderChannelVertex, {kChannelFormatFloat, 3}, out);
}

void Mesh::GetNormals(Vector3f* out) const
{
    ExtractChannel(kShaderChannelNormal, {kChannelFormatFloat, 3}, out);
}

void Mesh::GetTangents(Vector4f* out) const
{
    ExtractChannel(kShaderChannelTangent, {kChannelFormatFloat, 4}, out);
}

void Mesh::GetColors(ColorRGBA32* out) const
{
    ExtractChannel(kShaderChannelColor, {kChannelFormatColor, 4}, out);
}

void Mesh::GetColors(ColorRGBAf* out) const
{
    ExtractChannel(kShaderChannelColor, {kChannelFormatFloat, 4}, out);
}

// The dimension is the caller's choice and need not equal the stored one. Bad arguments leave out
// untouched, without the clearing that ExtractChannel does.
void Mesh::GetUV(int index, float* out, int dimension) const
{
    if (index < 0 || index > 3 || dimension < 1 || dimension > 4)
        return;
    ExtractChannel(kShaderChannelTexCoord0 + index, {kChannelFormatFloat, uint8_t(dimension)}, out);
}

// Returns the indices widened to 32 bits. The output is emptied first, so on failure the caller
// gets an empty list and no old contents.
void Mesh::GetIndices(std::vector<uint32_t>& out, int subMesh) const
{
    out.clear();
    if (subMesh < 0 || subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed getting indices. Submesh index is out of bounds.", this);
        return;
    }
    const SubMesh& sub = GetSubMesh(subMesh);
    const uint16_t* indices = GetSubMeshIndexData(subMesh);
    if (!indices)
        return;
    // Never read past the buffer, whatever a loaded sub-mesh claims.
    const size_t available = (m_SharedData->indexBuffer.size() - sub.firstByte) / 2;
    // With a 24-byte buffer and firstByte 12, at most 6 indices come back even if the record
    // claims 9.
    const size_t count = std::min<size_t>(sub.indexCount, available);
    out.assign(indices, indices + count);
}

bool Mesh::SetTriangles(const uint32_t* indices, uint32_t count, int subMesh)
{
    return SetIndices(indices, count, subMesh, kMeshTopologyTriangles, false);
}

// Replaces one sub-mesh's indices after checking all of the input, so a refused call leaves
// indices and sub-mesh records unchanged. The multiple-of-3 rule applies to triangle lists alone.
bool Mesh::SetIndices(const void* indices, uint32_t count, int subMesh, MeshTopology topology, bool indices16)
{
    UnshareMeshData();
    // Null with a count of 0 is accepted and empties the sub-mesh.
    if (!indices && count)
    {
        ErrorStringObject("failed setting triangles. triangles is NULL", this);
        return false;
    }
    if (subMesh < 0 || subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed setting triangles. Submesh index is out of bounds.", this);
        return false;
    }
    if (topology == kMeshTopologyTriangles && count % 3 != 0)
    {
        ErrorStringObject("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
                          this);
        return false;
    }
    const uint32_t vertexCount = GetVertexCount();
    // A full pass before the first write. Within the 16-bit vertex limit it also ensures that
    // narrowing the indices later loses nothing.
    for (uint32_t i = 0; i < count; ++i)
    {
        if (ReadIndex(indices, indices16, i) >= vertexCount)
        {
            ErrorStringObject(FormatString("Failed setting triangles. Some indices are referencing out of bounds "
                                           "vertices. IndexCount: %d, VertexCount: %d",
                                           int(count), int(vertexCount))
                                  .c_str(),
                              this);
            return false;
        }
    }
    // The order matters: the vertex range and the bounds are both worked out by reading back the
    // indices stored here.
    ReplaceSubMeshIndices(subMesh, count, indices, indices16, topology);
    RecalculateSubMeshVertexRange(subMesh);
    RecalculateSubMeshBounds(subMesh);
    SetBoundsChanged();
    // No vertex channel changed, just the indices.
    SetChannelsDirty(0, true);
    return true;
}

// Resizes the sub-mesh's part of the shared index buffer in place and moves the later parts along.
// It expects sub-meshes to lie in the buffer one after another in index order, and the caller to
// have validated the input.
void Mesh::ReplaceSubMeshIndices(int subMesh, uint32_t count, const void* indices, bool indices16,
                                 MeshTopology topology)
{
    SharedMeshData::IndexBuffer& buffer = m_SharedData->indexBuffer;
    SharedMeshData::SubMeshes& subMeshes = m_SharedData->subMeshes;
    SubMesh& sub = subMeshes[subMesh];
    // Start and old size are clamped to the buffer, so a record reaching past its end cannot put
    // the insert or erase out of range.
    const size_t first = std::min<size_t>(sub.firstByte, buffer.size());
    const size_t oldSize = std::min<size_t>(size_t(sub.indexCount) * 2, buffer.size() - first);
    const size_t newSize = size_t(count) * 2;
    // Going from 6 to 9 indices inserts 6 zero bytes after the old 12, which shifts the following
    // sub-meshes; shrinking erases the surplus tail.
    if (newSize > oldSize)
        buffer.insert(buffer.begin() + first + oldSize, newSize - oldSize, 0);
    else if (newSize < oldSize)
        buffer.erase(buffer.begin() + first + newSize, buffer.begin() + first + oldSize);
    sub.firstByte = uint32_t(first);
    sub.indexCount = count;
    sub.topology = topology;
    // Each start is chained from the one before: 9 indices at byte 0 put the next sub-mesh at byte
    // 18.
    for (size_t i = size_t(subMesh) + 1; i < subMeshes.size(); ++i)
        subMeshes[i].firstByte = subMeshes[i - 1].firstByte + subMeshes[i - 1].indexCount * 2;
    // Taken after the insert or erase, which may have moved the buffer.
    uint16_t* out = reinterpret_cast<uint16_t*>(buffer.data() + first);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = uint16_t(ReadIndex(indices, indices16, i));
}

// Writes to the sub-mesh record without unsharing, so the caller must have made the data private.
void Mesh::RecalculateSubMeshVertexRange(int subMesh)
{
    std::vector<uint32_t> indices;
    GetIndices(indices, subMesh);
    SubMesh& sub = m_SharedData->subMeshes[subMesh];
    // Handled apart because an empty list has no smallest or largest element to dereference.
    if (indices.empty())
    {
        sub.firstVertex = 0;
        sub.vertexCount = 0;
        return;
    }
    const auto range = std::minmax_element(indices.begin(), indices.end());
    sub.firstVertex = *range.first;
    // Indices 4, 9 and 6 give firstVertex 4 and vertexCount 6; unused vertices in between are
    // included.
    sub.vertexCount = *range.second - *range.first + 1;
}

// Shrinking drops the last sub-meshes together with their indices, growing appends empty ones. A
// count of zero or less removes every sub-mesh and all indices.
void Mesh::SetSubMeshCount(int count, bool recomputeBounds)
{
    UnshareMeshData();
    SharedMeshData::IndexBuffer& buffer = m_SharedData->indexBuffer;
    SharedMeshData::SubMeshes& subMeshes = m_SharedData->subMeshes;
    if (count <= 0)
    {
        buffer.clear();
        subMeshes.clear();
        return;
    }
    const size_t wanted = size_t(count);
    if (wanted < subMeshes.size())
    {
        // Cuts at the start of the first dropped sub-mesh, which works because later ones lie
        // behind it.
        buffer.resize(std::min<size_t>(subMeshes[wanted].firstByte, buffer.size()));
        subMeshes.resize(wanted);
        return;
    }
    if (wanted == subMeshes.size())
        return;
    // New sub-meshes start at the buffer's end with no indices, ready for SetIndices to insert
    // there.
    SubMesh added;
    added.firstByte = uint32_t(buffer.size());
    subMeshes.resize(wanted, added);
    if (recomputeBounds)
    {
        RecalculateBoundsInternal();
        SetBoundsChanged();
    }
}

// Empties the geometry, blend shapes and skin but leaves one empty sub-mesh, so that indices can
// be set for sub-mesh 0 straight away.
void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    // Read before the vertex data goes, because the dirty call at the end needs the channels that
    // were there.
    const uint32_t channels = GetAvailableChannels();
    m_SharedData->subMeshes.assign(1, SubMesh());
    m_Shapes.Clear();
    m_SharedData->indexBuffer.clear();
    if (GetVertexCount() > 0)
    {
        // Resizing to no vertices with the same mask keeps the channels for the next fill; the
        // other branch drops them as well.
        if (keepVertexLayout)
            ResizeVertices(0, channels);
        else
        {
            m_SharedData->vertexData.Clear();
            m_StateBits |= kVertexDataDirty;
        }
    }
    m_SharedData->boneWeights = dynamic_array<BoneInfluence>(GetMemoryLabel());
    ClearSkinCache();
    SetChannelsDirty(channels, true);
}

void Mesh::RecalculateBounds()
{
    RecalculateBoundsInternal();
    SetBoundsChanged();
}

// Does the work without SetBoundsChanged, leaving that to its callers once they are done.
void Mesh::RecalculateBoundsInternal()
{
    UnshareMeshData();
    const VertexData& vertexData = m_SharedData->vertexData;
    const uint32_t count = vertexData.GetVertexCount();
    // Without float positions no bounds are defined; the box is zero as for an empty mesh.
    if (count == 0 || !HasFloatChannel(vertexData, kShaderChannelVertex, 3))
        m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    else
    {
        StrideIterator<Vector3f> positions = GetChannelBegin<Vector3f>(vertexData, kShaderChannelVertex);
        MinMaxAABB box;
        for (uint32_t v = 0; v < count; ++v)
            box.Encapsulate(positions[v]);
        // Each blend shape delta is added to its base position: a vertex at x 1 with a delta of 2
        // stretches the box to 3. Deltas are taken one at a time, so several shapes adding up on
        // one vertex can reach beyond the box.
        for (const BlendShapeVertex& delta : m_Shapes.vertices)
            if (delta.index < count)
                box.Encapsulate(positions[delta.index] + delta.vertex);
        m_LocalAABB = AABB(box);
    }
    // The sub-mesh boxes use the base positions alone, without blend shapes.
    for (int i = 0; i < GetSubMeshCount(); ++i)
        RecalculateSubMeshBounds(i);
}

// Covers the vertices the sub-mesh's indices refer to, not its whole vertex range. The data must
// already be private.
void Mesh::RecalculateSubMeshBounds(int subMesh)
{
    const VertexData& vertexData = m_SharedData->vertexData;
    SubMesh& sub = m_SharedData->subMeshes[subMesh];
    std::vector<uint32_t> indices;
    GetIndices(indices, subMesh);
    if (indices.empty() || !HasFloatChannel(vertexData, kShaderChannelVertex, 3))
    {
        sub.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    StrideIterator<Vector3f> positions = GetChannelBegin<Vector3f>(vertexData, kShaderChannelVertex);
    MinMaxAABB box;
    for (uint32_t index : indices)
        if (index < vertexData.GetVertexCount())
            box.Encapsulate(positions[index]);
    // If every index was out of range nothing was added to the box, and zero bounds are stored in
    // place of an invalid one.
    sub.localAABB = box.IsValid() ? AABB(box) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

// Incomplete groups are dropped: 7 triangle-list indices count as 2. A strip of 5 gives 3, a line
// strip of 5 gives 4, and a quad counts as two triangles, so 8 quad indices give 4. Triangles,
// lines and points are summed together.
uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t total = 0;
    for (const SubMesh& sub : m_SharedData->subMeshes)
    {
        const uint32_t n = sub.indexCount;
        switch (sub.topology)
        {
        case kMeshTopologyTriangles: total += n / 3; break;
        case kMeshTopologyTriangleStrip: total += n > 2 ? n - 2 : 0; break;
        case kMeshTopologyQuads: total += (n / 4) * 2; break;
        case kMeshTopologyLines: total += n / 2; break;
        case kMeshTopologyLineStrip: total += n > 1 ? n - 1 : 0; break;
        case kMeshTopologyPoints: total += n; break;
        default: break;
        }
    }
    return total;
}

// Replaces this mesh's geometry with the source's, transformed by the matrix. The source may be
// this mesh itself, which then is transformed in place. Blend shapes are not copied.
void Mesh::CopyTransformed(Mesh& source, const Matrix4x4f& matrix)
{
    UnshareMeshData();
    // Taken after the unshare, so that when source is this mesh it names the private data and not
    // the object just left.
    const SharedMeshData& from = *source.m_SharedData;
    const uint32_t sourceChannels = from.vertexData.GetChannelMask();
    {
        // The copy is complete before the swap, so source and target can be the same vertex data.
        VertexData copy(from.vertexData, sourceChannels);
        m_SharedData->vertexData.Swap(copy);
    }
    VertexData& vertexData = m_SharedData->vertexData;
    const uint32_t count = vertexData.GetVertexCount();
    if (HasFloatChannel(vertexData, kShaderChannelVertex, 3))
    {
        StrideIterator<Vector3f> p = GetChannelBegin<Vector3f>(vertexData, kShaderChannelVertex);
        for (uint32_t v = 0; v < count; ++v)
            p[v] = matrix.MultiplyPoint3(p[v]);
    }
    if (HasFloatChannel(vertexData, kShaderChannelNormal, 3))
    {
        // The inverse transpose keeps normals perpendicular to the surface under uneven scale:
        // stretching x by 2 must halve a normal's x before it is normalised.
        Matrix3x3f normalMatrix(matrix);
        normalMatrix.InvertAndTranspose();
        StrideIterator<Vector3f> n = GetChannelBegin<Vector3f>(vertexData, kShaderChannelNormal);
        for (uint32_t v = 0; v < count; ++v)
            n[v] = NormalizeOrZero(normalMatrix.MultiplyVector3(n[v]));
    }
    if (HasFloatChannel(vertexData, kShaderChannelTangent, 3))
    {
        // The tangent's w (handedness) is copied as it is.
        StrideIterator<Vector3f> t = GetChannelBegin<Vector3f>(vertexData, kShaderChannelTangent);
        // Tangents lie along the surface, so they take the matrix itself and not the normal
        // matrix.
        for (uint32_t v = 0; v < count; ++v)
            t[v] = NormalizeOrZero(matrix.MultiplyVector3(t[v]));
    }
    // When transforming in place these are already the mesh's own, so the copying is skipped.
    if (&source != this)
    {
        m_SharedData->indexBuffer = from.indexBuffer;
        m_SharedData->subMeshes = from.subMeshes;
        m_SharedData->boneWeights = from.boneWeights;
        m_LocalAABB = source.m_LocalAABB;
    }
    m_CollisionData.MarkDirty();
    SetChannelsDirty(sourceChannels, true);
    ClearSkinCache();
}

// Gives the filter a mesh it owns and may change. A mesh already marked with the filter's ID is
// returned as it is, so calling again with the result makes no further copy.
Mesh* InstantiateMeshForFilter(Mesh* mesh, Object& filter)
{
    const int filterID = filter.GetInstanceID();
    if (mesh && mesh->GetOwnerFilter() == filterID)
        return mesh;
    // A mesh with vertex data may be in use elsewhere, so it is duplicated: "Cube" yields "Cube
    // Instance" and the original stays unchanged.
    if (mesh && mesh->GetVertexData().GetDataPtr())
    {
        Mesh* copy = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
        CopyObjectState(*mesh, *copy);
        copy->SetName((EngineString(mesh->GetName()) + " Instance").c_str());
        // Marks the copy as the filter's own, which is what the first test looks for on the next
        // call.
        copy->SetOwnerFilter(filterID);
        return copy;
    }
    // Without vertex data there is nothing to duplicate: the given mesh is itself renamed and
    // claimed for the filter, and a null mesh is replaced by a new one.
    Mesh* target = mesh;
    if (!target)
        target = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    target->SetName(filter.GetName());
    target->SetOwnerFilter(filterID);
    target->AwakeAfterLoad(4);
    return target;
}

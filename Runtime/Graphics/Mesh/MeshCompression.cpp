// Mesh compression: the level table, CompressMesh and the checked DecompressMesh.
#include "Runtime/Graphics/Mesh/MeshCompression.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

namespace
{
// Rows are levels 0 to 3; the columns follow MeshCompressionSettings: position, normal, uv,
// colour.
const MeshCompressionSettings kCompressionLevels[4] = {
    {-1, -1, -1, -1},
    {20, 8, 16, 8},
    {16, 8, 10, 6},
    {10, 6, 8, 4},
};

// Weights are stored as integers out of 31: 0.5 becomes 15, and a running sum of 31 ends a
// vertex's list.
constexpr int kWeightScale = 31;
// The engine's vertex limit. Packed vectors of bit size 0 hold no data, so a few stored bytes
// can claim any count: the counts are checked against this and the decoded bytes against the
// budget before the first allocation.
constexpr uint32_t kMaxCompressedVertices = 65535;
constexpr uint64_t kMaxDecodedBytes = uint64_t(64) << 20;

// For uvInfo 0x75 channel 0 has dimension 2 and channel 1 has dimension 4; channels 2 and 3 give
// 0, meaning absent.
int UVDimension(uint32_t uvInfo, int channel)
{
    const uint32_t group = (uvInfo >> (channel * 4)) & 0xF;
    return (group & 4) ? int(group & 3) + 1 : 0;
}

/// Walks the weight and bone-index lists as decompression does; false when they do not
/// describe exactly vertexCount vertices.
bool SkinListsMatch(const dynamic_array<uint32_t>& weights, const dynamic_array<uint32_t>& bones,
                    uint32_t vertexCount)
{
    // A vertex ends when its sum reaches 31, otherwise after three weights and a fourth bone index
    // whose weight is implied. Weights 20, 11 use two weights and two bones; 10, 10, 5 use three
    // weights and four bones.
    size_t w = 0, b = 0;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        // The sum and stop test must stay the same as in the skin loop of DecompressMesh, which
        // reads the lists without bounds checks.
        uint32_t sum = 0;
        int slot = 0;
        for (; slot < 3; ++slot)
        {
            if (w >= weights.size() || b >= bones.size())
                return false;
            sum += weights[w++];
            ++b;
            if (sum >= uint32_t(kWeightScale))
                break;
        }
        if (slot == 3)
        {
            if (b >= bones.size())
                return false;
            ++b;
        }
    }
    // Leftover entries are a mismatch too, not just lists that run out early.
    return w == weights.size() && b == bones.size();
}

// Returns false so that each failed check can log and leave in one statement.
bool Corrupt()
{
    ErrorString("Corrupt compressed mesh");
    return false;
}
} // namespace

// A negative level gets row 0.
const MeshCompressionSettings& GetMeshCompressionSettings(int level)
{
    return kCompressionLevels[std::clamp(level, 0, 3)];
}

// Copies each present channel into a tightly packed temporary array and quantises that with the
// bit size from settings. An absent channel leaves its vector as it was, which is why compressed
// has to start empty.
void CompressMesh(CompressedMesh& compressed, const Mesh& mesh, const MeshCompressionSettings& settings)
{
    const VertexData& vertexData = mesh.GetVertexData();
    const uint32_t vc = vertexData.GetVertexCount();
    const int count = int(vc);

    if (vertexData.HasChannel(kShaderChannelVertex))
    {
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        positions.resize_uninitialized(vc);
        mesh.GetVertices(positions.data());
        compressed.m_Vertices.Pack(&positions[0].x, 3, sizeof(Vector3f), count, settings.positionBits, false);
    }

    // The indices of all sub-meshes go in as one list; the sub-mesh records themselves are not
    // part of CompressedMesh.
    const SharedMeshData::IndexBuffer& indexBuffer = mesh.GetSharedMeshData().indexBuffer;
    compressed.m_Triangles.Pack(reinterpret_cast<const uint16_t*>(indexBuffer.data()), int(indexBuffer.size() / 2));

    dynamic_array<float> uvs(kMemTempAlloc);
    compressed.m_UVInfo = 0;
    for (int index = 0; index < 4; ++index)
    {
        const int dimension = vertexData.GetChannel(kShaderChannelTexCoord0 + index).dimension;
        if (!dimension)
            continue;
        // A two-component channel 1 adds (1 | 4) << 4, which is 0x50.
        compressed.m_UVInfo |= uint32_t((dimension - 1) | 4) << (index * 4);
        // Channels follow one another whole: every vertex of channel 0, then every vertex of the
        // next present one. An offset is kept instead of a pointer because the resize may move the
        // array.
        const size_t at = uvs.size();
        uvs.resize_uninitialized(at + size_t(vc) * dimension);
        mesh.GetUV(index, uvs.data() + at, dimension);
    }
    if (!uvs.empty())
        compressed.m_UV.Pack(uvs.data(), int(uvs.size()), 0, 1, settings.uvBits, true);

    // Scratch arrays used by the normals first and then resized for the tangents.
    dynamic_array<float> xy(kMemTempAlloc);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    if (vertexData.GetChannel(kShaderChannelNormal).dimension)
    {
        // Other stored formats come through the channel copy as floats.
        dynamic_array<Vector3f> normals(kMemTempAlloc);
        normals.resize_uninitialized(vc);
        mesh.ExtractChannel(kShaderChannelNormal, {kChannelFormatFloat, 3}, normals.data());
        xy.resize_uninitialized(size_t(vc) * 2);
        signs.resize_uninitialized(vc);
        for (uint32_t v = 0; v < vc; ++v)
        {
            // Just x, y and the sign of z are kept, which is enough for a unit vector: (0.6, 0,
            // -0.8) is stored as 0.6, 0 and sign 0.
            xy[v * 2] = normals[v].x;
            xy[v * 2 + 1] = normals[v].y;
            signs[v] = normals[v].z > 0.0f ? 1u : 0u;
        }
        compressed.m_Normals.Pack(xy.data(), 2, 2 * sizeof(float), count, settings.normalBits, false);
        compressed.m_NormalSigns.Pack(signs.data(), count);
    }
    if (vertexData.GetChannel(kShaderChannelTangent).dimension)
    {
        dynamic_array<Vector4f> tangents(kMemTempAlloc);
        tangents.resize_uninitialized(vc);
        mesh.ExtractChannel(kShaderChannelTangent, {kChannelFormatFloat, 4}, tangents.data());
        xy.resize_uninitialized(size_t(vc) * 2);
        // Two signs per tangent, z then w. The size of w is lost: decoding gives exactly 1 or -1.
        signs.resize_uninitialized(size_t(vc) * 2);
        for (uint32_t v = 0; v < vc; ++v)
        {
            xy[v * 2] = tangents[v].x;
            xy[v * 2 + 1] = tangents[v].y;
            signs[v * 2] = tangents[v].z > 0.0f ? 1u : 0u;
            signs[v * 2 + 1] = tangents[v].w > 0.0f ? 1u : 0u;
        }
        compressed.m_Tangents.Pack(xy.data(), 2, 2 * sizeof(float), count, settings.normalBits, false);
        compressed.m_TangentSigns.Pack(signs.data(), count * 2);
    }
    if (vertexData.GetChannel(kShaderChannelColor).dimension)
    {
        dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
        colors.resize_uninitialized(vc);
        mesh.GetColors(colors.data());
        compressed.m_FloatColors.Pack(&colors[0].r, 4, sizeof(ColorRGBAf), count, settings.colorBits, false);
    }

    const dynamic_array<BoneInfluence>& skin = mesh.GetBoneWeightsArray();
    if (!skin.empty())
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> bones(kMemTempAlloc);
        for (const BoneInfluence& influence : skin)
        {
            // The highest slot with a non-zero weight. Zero weights below it are still stored,
            // because the lists carry no slot numbers.
            int last = 0;
            for (int k = 1; k < 4; ++k)
                if (influence.weight[k] != 0.0f)
                    last = k;
            int sum = 0;
            int stored = 0;
            // Stops early once the sum reaches 31, just as the decoder does.
            for (int l = 0; l < 3 && l <= last && sum <= kWeightScale - 1; ++l)
            {
                // Truncating instead of rounding keeps the sum from passing 31 when the weights
                // add up to 1. The lost fraction is made up below.
                const int w = int(influence.weight[l] * float(kWeightScale));
                weights.push_back(uint32_t(w));
                bones.push_back(uint32_t(influence.boneIndex[l]));
                sum += w;
                ++stored;
            }
            // A fourth weight is never stored; its bone index is enough, since the decoder gives
            // it the remainder. Four weights of 0.25 are stored as 7, 7, 7 and decode with 10/31
            // in the last slot. With fewer influences the remainder goes to the last stored
            // weight, so 0.5 and 0.5 become 15 and 16 and the decoder stops after two.
            if (last == 3)
            {
                if (stored == 3 && sum <= kWeightScale - 1)
                    bones.push_back(uint32_t(influence.boneIndex[3]));
            }
            else if (sum <= kWeightScale - 1 && stored)
                weights.back() += uint32_t(kWeightScale - sum);
        }
        compressed.m_Weights.Pack(weights.data(), int(weights.size()));
        compressed.m_BoneIndices.Pack(bones.data(), int(bones.size()));
    }
}

// Works in two phases: check the vectors and unpack indices and skin lists into temporaries, then
// write to the mesh. Every failing return lies above UnshareMeshData; a new check belongs there
// too, or a rejected input would leave the mesh half changed.
bool DecompressMesh(const CompressedMesh& c, Mesh& mesh)
{
    // ---- validation: nothing of the mesh changes unless every vector agrees ----
    const PackedBitVectorFloat* floats[] = {&c.m_Vertices, &c.m_UV, &c.m_Normals, &c.m_Tangents, &c.m_FloatColors};
    const PackedBitVectorInt* ints[] = {&c.m_NormalSigns, &c.m_TangentSigns, &c.m_Weights, &c.m_BoneIndices,
                                        &c.m_Triangles};
    // These checks come first because the counts and the unpacking below rely on them.
    for (const PackedBitVectorFloat* vector : floats)
        if (!vector->IsConsistent())
            return Corrupt();
    for (const PackedBitVectorInt* vector : ints)
        if (!vector->IsConsistent())
            return Corrupt();
    // The vertex count comes from the positions alone: 12 floats make 4 vertices. Without
    // positions it is 0, and stored normals, tangents or colours are then rejected.
    if (c.m_Vertices.Count() % 3 != 0)
        return Corrupt();
    const uint32_t vc = c.m_Vertices.Count() / 3;
    if (vc > kMaxCompressedVertices)
        return Corrupt();
    // Two floats and one sign per normal; a tangent has a second sign for w.
    if (c.m_Normals.Count() && (c.m_Normals.Count() != 2 * vc || c.m_NormalSigns.Count() != vc))
        return Corrupt();
    if (c.m_Tangents.Count() && (c.m_Tangents.Count() != 2 * vc || c.m_TangentSigns.Count() != 2 * vc))
        return Corrupt();
    if (c.m_FloatColors.Count() && c.m_FloatColors.Count() != 4 * vc)
        return Corrupt();
    // Every vertex stores one to three weights and as many bone indices plus at most one.
    if (c.m_Weights.Count() > 3 * vc || c.m_BoneIndices.Count() > 4 * vc)
        return Corrupt();

    // uvChunks holds how many vertices of a channel have stored data, which can be below vc in the
    // older form without channel info.
    int uvDimensions[4] = {};
    uint32_t uvChunks[4] = {};
    if (c.m_UVInfo)
    {
        uint32_t items = 0;
        for (int index = 0; index < 4; ++index)
        {
            uvDimensions[index] = UVDimension(c.m_UVInfo, index);
            uvChunks[index] = vc;
            items += uint32_t(uvDimensions[index]) * vc;
        }
        // For 100 vertices, a two-component and a three-component channel must come to exactly 500
        // floats.
        if (items != c.m_UV.Count())
            return Corrupt();
    }
    else if (c.m_UV.Count())
    {
        // Written before the channel info existed: channel 0, and channel 1 when there are
        // exactly twice as many. Other counts fill what they hold; the rest stays zero.
        uvDimensions[0] = 2;
        // With 4 vertices, 8 floats fill channel 0, 16 fill channels 0 and 1, and 6 fill the first
        // three vertices of channel 0.
        uvChunks[0] = std::min(vc, c.m_UV.Count() / 2);
        if (c.m_UV.Count() == 4 * vc)
        {
            uvDimensions[1] = 2;
            uvChunks[1] = vc;
        }
    }

    // ---- channel set and formats ----
    VertexChannelFormats formats;
    // Starts from the defaults, so the code below changes just the texture dimensions and, where
    // needed, the colour format.
    std::copy(std::begin(kDefaultVertexChannelFormats), std::end(kDefaultVertexChannelFormats), formats);
    uint32_t channels = 0;
    if (c.m_Vertices.Count())
        channels |= kShaderChannelVertexMask;
    if (c.m_Normals.Count())
        channels |= kShaderChannelNormalMask;
    for (int index = 0; index < 4; ++index)
    {
        if (!uvDimensions[index])
            continue;
        channels |= 1u << (kShaderChannelTexCoord0 + index);
        formats[kShaderChannelTexCoord0 + index].dimension = uint8_t(uvDimensions[index]);
    }
    if (c.m_Tangents.Count())
        channels |= kShaderChannelTangentMask;
    // Decided from the quantisation range without unpacking: a start of 0 and a range of 2.5 needs
    // floats, while colours within 0 to 1 fit the default format.
    const bool floatColors = c.m_FloatColors.Count() &&
                             (c.m_FloatColors.GetStart() < 0.0f ||
                              c.m_FloatColors.GetStart() + c.m_FloatColors.GetRange() > 1.0f);
    if (c.m_FloatColors.Count())
    {
        channels |= kShaderChannelColorMask;
        if (floatColors)
            formats[kShaderChannelColor] = {kChannelFormatFloat, 4};
    }

    // ---- the budget: vertex data, index buffer and skin with the unpacked lists ----
    uint64_t stride = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (channels & (1u << channel))
            stride += uint64_t(GetChannelFormatSize(formats[channel].format)) * formats[channel].dimension;
    // Counts the peak per index: 2 bytes in the temporary list plus 2 in the mesh's buffer. Above
    // 16 bits it is 2 plus 4 for the wide list, which is freed before the buffer is resized.
    const uint64_t indexBytes = uint64_t(c.m_Triangles.Count()) * (c.m_Triangles.GetBitSize() > 16 ? 6 : 4);
    // One record per vertex, plus 4 bytes for each unpacked weight and bone index.
    const uint64_t skinBytes =
        c.m_Weights.Count() ? uint64_t(vc) * sizeof(BoneInfluence) + 4ull * (c.m_Weights.Count() + c.m_BoneIndices.Count())
                            : 0;
    if (uint64_t(vc) * stride + indexBytes + skinBytes > kMaxDecodedBytes)
        return Corrupt();

    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(c.m_Triangles.Count());
    c.m_Triangles.Unpack(indices.data());
    // A value above 65535 cannot be held in the 16-bit list and might pass the check there as a
    // smaller one, so the full-width values are tested as well.
    if (c.m_Triangles.GetBitSize() > 16)
    {
        dynamic_array<uint32_t> wide(kMemTempAlloc);
        wide.resize_uninitialized(c.m_Triangles.Count());
        c.m_Triangles.Unpack(wide.data());
        for (uint32_t value : wide)
            if (value >= vc)
                return Corrupt();
    }
    // With no vertices, any index at all is rejected.
    for (uint16_t index : indices)
        if (index >= vc)
            return Corrupt();

    dynamic_array<uint32_t> weights(kMemTempAlloc);
    dynamic_array<uint32_t> bones(kMemTempAlloc);
    if (c.m_Weights.Count())
    {
        weights.resize_uninitialized(c.m_Weights.Count());
        c.m_Weights.Unpack(weights.data());
        bones.resize_uninitialized(c.m_BoneIndices.Count());
        c.m_BoneIndices.Unpack(bones.data());
        // After this match the skin loop below can index both lists without testing their ends.
        if (!SkinListsMatch(weights, bones, vc))
            return Corrupt();
    }
    else if (c.m_BoneIndices.Count())
        return Corrupt();

    // ---- the index buffer ----
    mesh.UnshareMeshData();
    // Taken after the unshare, so that the writes go to this mesh's private data.
    SharedMeshData& shared = *mesh.m_SharedData;
    shared.indexBuffer.resize(indices.size() * 2);
    if (!indices.empty())
        std::memcpy(shared.indexBuffer.data(), indices.data(), indices.size() * 2);

    // ---- the skin ----
    dynamic_array<BoneInfluence>& skin = shared.boneWeights;
    // Emptied first so that resize_initialized starts every record afresh; slots a vertex does not
    // store keep that initial value.
    skin.clear();
    if (!weights.empty())
    {
        skin.resize_initialized(vc);
        size_t w = 0, b = 0;
        for (uint32_t v = 0; v < vc; ++v)
        {
            BoneInfluence& influence = skin[v];
            uint32_t sum = 0;
            int slot = 0;
            for (; slot < 3; ++slot)
            {
                influence.weight[slot] = float(weights[w]) / float(kWeightScale);
                influence.boneIndex[slot] = int32_t(bones[b++]);
                sum += weights[w++];
                if (sum >= uint32_t(kWeightScale))
                    break;
            }
            if (slot == 3)
            {
                // The three stored weights stayed below 31, so this is positive: after 10, 10, 5
                // it is 6/31.
                influence.weight[3] = float(kWeightScale - int(sum)) / float(kWeightScale);
                influence.boneIndex[3] = int32_t(bones[b++]);
            }
        }
    }

    // Passing the channels as forced too gets past the early return and applies the chosen formats
    // even where the mesh already has the same channels and vertex count.
    mesh.ResizeVertices(vc, channels, channels, formats, mesh.GetStreamsLayout());
    const VertexData& vertexData = shared.vertexData;
    // A mesh without vertices still counts as success.
    if (!vertexData.GetDataPtr() || !vc)
        return true;

    // ---- positions and texture coordinates ----
    if (channels & kShaderChannelVertexMask)
        c.m_Vertices.Unpack(reinterpret_cast<float*>(vertexData.GetChannelDataPtr(kShaderChannelVertex)), 3,
                            int(vertexData.GetChannelStride(kShaderChannelVertex)));
    // Position in m_UV counted in floats: after a two-component channel of 100 vertices the next
    // one starts at 200.
    int uvItem = 0;
    for (int index = 0; index < 4; ++index)
    {
        const int dimension = uvDimensions[index];
        if (!dimension)
            continue;
        const int channel = kShaderChannelTexCoord0 + index;
        uint8_t* data = vertexData.GetChannelDataPtr(channel);
        const uint32_t stride = vertexData.GetChannelStride(channel);
        if (uvChunks[index])
            c.m_UV.Unpack(reinterpret_cast<float*>(data), dimension, int(stride), uvItem, int(uvChunks[index]));
        // Vertices without stored coordinates are zeroed, since the resize need not have cleared
        // them.
        for (uint32_t v = uvChunks[index]; v < vc; ++v)
            std::memset(data + size_t(v) * stride, 0, sizeof(float) * size_t(dimension));
        uvItem += dimension * int(vc);
    }

    // ---- normals and tangents: z rebuilt from x, y and the sign ----
    dynamic_array<float> xy(kMemTempAlloc);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    // For x 0.6 and y 0 this gives z 0.8. Quantising can push x and y slightly outside the unit
    // circle, where the square root would have no real value; they are then scaled back to length
    // 1 and z is 0.
    auto rebuild = [](float x, float y, bool positive, float* out) {
        const float zz = 1.0f - x * x - y * y;
        float z = 0.0f;
        if (zz >= 0.0f)
            z = std::sqrt(zz);
        else
        {
            const float length = std::sqrt(x * x + y * y);
            if (length > 0.0f)
            {
                x /= length;
                y /= length;
            }
        }
        out[0] = x;
        out[1] = y;
        out[2] = positive ? z : -z;
    };
    if (channels & kShaderChannelNormalMask)
    {
        xy.resize_uninitialized(size_t(vc) * 2);
        c.m_Normals.Unpack(xy.data(), 2, 2 * sizeof(float));
        signs.resize_uninitialized(vc);
        c.m_NormalSigns.Unpack(signs.data());
        // The packed pairs are dense but the vertex data is strided, hence the temporary array and
        // the iterator.
        StrideIterator<Vector3f> normal = GetChannelBegin<Vector3f>(vertexData, kShaderChannelNormal);
        for (uint32_t v = 0; v < vc; ++v, ++normal)
            rebuild(xy[v * 2], xy[v * 2 + 1], signs[v] != 0, &(*normal).x);
    }
    if (channels & kShaderChannelTangentMask)
    {
        xy.resize_uninitialized(size_t(vc) * 2);
        c.m_Tangents.Unpack(xy.data(), 2, 2 * sizeof(float));
        signs.resize_uninitialized(size_t(vc) * 2);
        c.m_TangentSigns.Unpack(signs.data());
        StrideIterator<Vector4f> tangent = GetChannelBegin<Vector4f>(vertexData, kShaderChannelTangent);
        for (uint32_t v = 0; v < vc; ++v, ++tangent)
        {
            // Writes three floats, so w is set separately.
            rebuild(xy[v * 2], xy[v * 2 + 1], signs[v * 2] != 0, &(*tangent).x);
            (*tangent).w = signs[v * 2 + 1] ? 1.0f : -1.0f;
        }
    }

    // ---- colours ----
    if (channels & kShaderChannelColorMask)
    {
        dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
        colors.resize_uninitialized(vc);
        c.m_FloatColors.Unpack(&colors[0].r, 4, sizeof(ColorRGBAf));
        // Must follow the same flag that chose the channel format above, or the iterator would
        // write elements of the wrong size.
        if (floatColors)
        {
            StrideIterator<ColorRGBAf> out = GetChannelBegin<ColorRGBAf>(vertexData, kShaderChannelColor);
            for (uint32_t v = 0; v < vc; ++v, ++out)
                *out = colors[v];
        }
        else
        {
            StrideIterator<ColorRGBA32> out = GetChannelBegin<ColorRGBA32>(vertexData, kShaderChannelColor);
            for (uint32_t v = 0; v < vc; ++v, ++out)
                *out = ColorRGBA32(colors[v]);
        }
    }
    // Marks the buffers for upload; the bounds are not recomputed here.
    mesh.SetStateBits(mesh.GetStateBits() | Mesh::kVertexDataDirty | Mesh::kIndexDataDirty);
    return true;
}

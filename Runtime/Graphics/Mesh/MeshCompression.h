#pragma once
// A mesh's geometry quantised into packed bit vectors: what a mesh stored with compression
// holds in place of its raw index buffer, vertex data and skin.
#include <cstdint>

#include "Runtime/Math/PackedBitVector.h"

class Mesh;

struct CompressedMesh
{
    PackedBitVectorFloat m_Vertices;
    PackedBitVectorFloat m_UV;
    PackedBitVectorFloat m_Normals;
    PackedBitVectorInt m_NormalSigns;
    PackedBitVectorFloat m_Tangents;
    PackedBitVectorInt m_TangentSigns;
    PackedBitVectorFloat m_FloatColors;
    PackedBitVectorInt m_Weights;
    PackedBitVectorInt m_BoneIndices;
    PackedBitVectorInt m_Triangles;
    /// One 4-bit group per texture channel: bit 2 present, bits 0-1 the dimension minus 1.
    uint32_t m_UVInfo = 0;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_FloatColors, "m_FloatColors");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_UVInfo, "m_UVInfo");
    }
};

/// Bit sizes of one compression level; -1 throughout for level 0.
struct MeshCompressionSettings
{
    int32_t positionBits;
    int32_t normalBits; ///< normals and tangents
    int32_t uvBits;
    int32_t colorBits;
};

/// The row for a mesh's compression level; levels above 3 get the level-3 row.
const MeshCompressionSettings& GetMeshCompressionSettings(int level);
/// Fills an empty CompressedMesh from the mesh's geometry.
void CompressMesh(CompressedMesh& compressed, const Mesh& mesh, const MeshCompressionSettings& settings);
/// Rebuilds the mesh's index buffer, vertex data and skin; false, "Corrupt compressed mesh"
/// and the mesh untouched when the packed vectors disagree.
bool DecompressMesh(const CompressedMesh& compressed, Mesh& mesh);

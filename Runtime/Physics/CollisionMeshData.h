#pragma once
// Collision meshes from Mesh assets: the positions and triangles taken out of a mesh, welded
// and optionally scaled, cooked by the kit into a memory stream, and kit meshes made from
// that stream or from cooked bytes a Mesh asset carries. Main thread only.
#include <cstdint>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Mesh;

/// A growable byte buffer the kit writes cooked data into and reads it back from.
class MemoryStream : public pkit::OutputStream, public pkit::InputStream
{
public:
    /// Over bytes someone else owns: all of them can be read, nothing more written in place.
    MemoryStream(const void* bytes, uint32_t length);
    /// An owned buffer of that capacity.
    explicit MemoryStream(uint32_t capacity);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    uint32_t write(const void* src, uint32_t count) override;
    /// Stops at the written length.
    uint32_t read(void* dest, uint32_t count) override;

    const uint8_t* GetData() const { return m_Buffer; }
    uint32_t GetWrittenLength() const { return m_Written; }
    uint32_t GetCapacity() const { return m_Capacity; }

private:
    bool m_OwnsBuffer;
    uint32_t m_ReadPosition = 0;
    uint32_t m_Written = 0;
    uint32_t m_Capacity;
    uint8_t* m_Buffer;
};

/// The positions of the mesh and its submeshes as a triangle list of welded vertices; false,
/// with an error against the mesh, for a mesh that keeps no vertices in memory or has a
/// submesh without indices or of a topology other than triangles and strips. False silently
/// without vertices.
bool ExtractCollisionData(Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices);

/// The owner's hierarchy path, the (empty) asset path and the mesh's name, for messages.
EngineString GetMeshDescription(const Mesh& mesh);

/// Scale-type bit of a mirroring matrix: the cooked triangles are flipped.
constexpr int kScaleTypeMirrors = 4;

/// Extracts, bakes the 3×3 part of the matrix into the positions when the type bits are
/// non-zero, and cooks a convex or a triangle mesh into the stream.
bool CookMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int scaleTypeBits, MemoryStream& stream);

/// A kit mesh of the mesh, made by the physics object; null when extraction or cooking fails.
void* CreateKitCollisionMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int scaleTypeBits);
/// A kit mesh from cooked bytes; null, with the kit's error, when the kit refuses them.
void* CreateKitMeshFromCookedData(bool convex, const void* bytes, int length);

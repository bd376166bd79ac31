/*
 * Turns a Mesh asset, or bytes cooked earlier, into a kit collision mesh. Extraction gathers the
 * submeshes into one position array and one 16-bit triangle list and welds them, the matrix is
 * baked in when asked, cooking writes its result into a growable MemoryStream, and the physics
 * object reads that same stream back. A failed step ends in false or null. The faults extraction
 * finds in a mesh are logged against it, except a lack of vertices.
 */
#include "Runtime/Physics/CollisionMeshData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/TriangleStrip.h"
#include "Runtime/Math/VertexWeld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/PhysicsModule.h"

// ---- MemoryStream ---------------------------------------------------------------------------

MemoryStream::MemoryStream(const void* bytes, uint32_t length)
    : m_OwnsBuffer(false),
      m_Written(length),
      m_Capacity(length),
      m_Buffer(static_cast<uint8_t*>(const_cast<void*>(bytes)))
{
}

// A capacity of 0 allocates nothing; the first write then makes the buffer.
MemoryStream::MemoryStream(uint32_t capacity)
    : m_OwnsBuffer(true),
      m_Capacity(capacity),
      m_Buffer(capacity ? static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemFile, capacity, 16)) : nullptr)
{
}

MemoryStream::~MemoryStream()
{
    // Borrowed bytes stay with their owner; only a buffer allocated by the stream is freed.
    if (m_OwnsBuffer && m_Buffer)
        ORVEX_FREE(kMemFile, m_Buffer);
}

uint32_t MemoryStream::write(const void* src, uint32_t count)
{
    // The buffer also grows when the data would fill it exactly, and on a write to borrowed bytes,
    // which moves the content into an owned buffer and leaves the owner's memory unchanged.
    if (m_Written + count >= m_Capacity || !m_OwnsBuffer)
    {
        // Small writes add 4096 bytes, larger ones twice their size: from capacity 0, a write of
        // 100 bytes gives 4096 and one of 5000 gives 10000.
        const uint32_t growth = count <= 4096 ? 4096 : 2 * count;
        auto* grown = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemFile, m_Capacity + growth, 16));
        if (m_Written)
            std::memcpy(grown, m_Buffer, m_Written);
        // Tested before m_OwnsBuffer is set below, since borrowed bytes must not be freed here.
        if (m_OwnsBuffer && m_Buffer)
            ORVEX_FREE(kMemFile, m_Buffer);
        m_Buffer = grown;
        m_OwnsBuffer = true;
        m_Capacity += growth;
    }
    if (count)
        std::memcpy(m_Buffer + m_Written, src, count);
    m_Written += count;
    return count;
}

uint32_t MemoryStream::read(void* dest, uint32_t count)
{
    // Bytes past the written length were never written: they are not data.
    count = std::min(count, m_Written - std::min(m_ReadPosition, m_Written));
    if (count)
        std::memcpy(dest, m_Buffer + m_ReadPosition, count);
    // Advances by the clamped count: with 10 bytes written and 8 read, a request for 4 returns 2
    // and the next one returns 0.
    m_ReadPosition += count;
    return count;
}

// ---- extraction ---------------------------------------------------------------------------

namespace
{
const char* TopologyName(int topology)
{
    // Indexed by the topology value, so the order of the names has to follow the topology
    // constants.
    static const char* const kNames[] = {"Triangles", "TriangleStrip", "Quads", "Lines", "LineStrip", "Points"};
    return topology >= 0 && topology <= 5 ? kNames[topology] : "Unknown type";
}

/// The submesh's indices that lie inside the index buffer, whatever a loaded submesh claims.
size_t AvailableIndexCount(const Mesh& mesh, int subMesh)
{
    const SubMesh& sub = mesh.GetSubMesh(subMesh);
    const size_t bytes = mesh.GetSharedMeshData().indexBuffer.size();
    // Indices take two bytes each. In a 100-byte buffer, a submesh that starts at byte 90 and
    // claims 12 indices gets 5. One that starts past the end gets 0, because the inner minimum
    // keeps the unsigned subtraction from wrapping.
    return std::min<size_t>(sub.indexCount, (bytes - std::min<size_t>(sub.firstByte, bytes)) / 2);
}
} // namespace

EngineString GetMeshDescription(const Mesh& mesh)
{
    Object* owner = Object::IDToPointer(mesh.GetOwnerFilter());
    // At run time meshes have no asset path: two quotation marks stand for it.
    return GetHierarchyPathMessage(owner) + ", Mesh asset path \"\" Mesh name \"" + mesh.GetName() + "\"";
}

// On false the two arrays may hold part of the data and must not be used.
bool ExtractCollisionData(Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    // Tested before readability, so a mesh without vertices fails without a message even when it
    // is also unreadable.
    if (vertexCount == 0)
        return false;
    if (!mesh.GetIsReadable())
    {
        ErrorStringObject((EngineString("CollisionMeshData couldn't be created because the mesh has been marked as "
                                        "non-accessible. ") +
                           GetMeshDescription(mesh))
                              .c_str(),
                          &mesh);
        return false;
    }
    positions.resize_uninitialized(vertexCount);
    mesh.GetVertices(positions.data());

    indices.clear();
    for (int s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const uint16_t* data = mesh.GetSubMeshIndexData(s);
        const size_t count = data ? AvailableIndexCount(mesh, s) : 0;
        if (!data)
        {
            ErrorStringObject((FormatString("Failed getting triangles. Submesh %u has no indices.", unsigned(s)) + " " +
                               GetMeshDescription(mesh))
                                  .c_str(),
                              &mesh);
            return false;
        }
        const int topology = mesh.GetSubMesh(s).topology;
        const size_t at = indices.size();
        if (topology == kMeshTopologyTriangles)
        {
            // A trailing incomplete triangle is dropped: of 8 indices, 6 are kept.
            const size_t kept = count - count % 3;
            indices.resize_uninitialized(at + kept);
            std::copy(data, data + kept, indices.data() + at);
        }
        else if (topology == kMeshTopologyTriangleStrip)
        {
            indices.resize_uninitialized(at + 3 * size_t(CountTrianglesInStrip(data, int(count))));
            StripToTriangleList(data, int(count), indices.data() + at);
        }
        else
        {
            EngineString text = FormatString("Failed to extract collision data: Submesh %u uses unsupported primitive "
                                             "type \"%s\". Please use either \"%s\" or \"%s\".",
                                             unsigned(s), TopologyName(topology), "TriangleStrip", "Triangles");
            if (topology == kMeshTopologyQuads)
                text += " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";
            ErrorStringObject((text + " " + GetMeshDescription(mesh)).c_str(), &mesh);
            return false;
        }
    }
    // Welding runs once over the combined list, so equal corners of different submeshes can merge
    // too. The remap table is only an output the call asks for; nothing here uses it afterwards.
    dynamic_array<int> remap(kMemTempAlloc);
    WeldVertexArray(positions, nullptr, indices, remap);
    return true;
}

// ---- cooking -----------------------------------------------------------------------------

bool CookMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int scaleTypeBits, MemoryStream& stream)
{
    pkit::Cooking* cooking = GetDynamicsCooking();
    // The kit descriptions below point into these arrays, so both must live until cooking returns.
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    if (!cooking || !ExtractCollisionData(mesh, positions, indices))
        return false;
    if (scaleTypeBits != 0)
        for (Vector3f& p : positions)
            p = matrix.MultiplyVector3(p);

    pkit::BoundedData points;
    points.count = uint32_t(positions.size());
    points.stride = sizeof(Vector3f);
    points.data = positions.data();
    // The hull is computed from the points alone and the indices go unused, yet a submesh that
    // extraction rejects still makes a convex mesh fail.
    if (convex)
    {
        pkit::ConvexMeshDesc desc;
        desc.points = points;
        desc.flags = pkit::ConvexFlag::eCOMPUTE_CONVEX;
        desc.vertexLimit = 256;
        return cooking->cookConvexMesh(desc, stream);
    }
    pkit::TriangleMeshDesc desc;
    desc.points = points;
    desc.triangles.count = uint32_t(indices.size() / 3);
    desc.triangles.stride = 3 * sizeof(uint16_t);
    desc.triangles.data = indices.data();
    desc.flags = pkit::MeshFlag::e16_BIT_INDICES;
    // Mirrored positions reverse the winding of the triangles, and the flag makes up for that. A
    // hull has no triangles to flip, so the convex branch ignores this bit.
    if (scaleTypeBits & kScaleTypeMirrors)
        desc.flags |= pkit::MeshFlag::eFLIPNORMALS;
    return cooking->cookTriangleMesh(desc, stream);
}

namespace
{
// The result is untyped: the caller must keep the convex flag to know which kit class it points
// to.
void* CreateKitMesh(bool convex, MemoryStream& stream)
{
    pkit::Physics* physics = GetDynamicsPhysics();
    if (!physics)
        return nullptr;
    if (convex)
        return physics->createConvexMesh(stream);
    return physics->createTriangleMesh(stream);
}
} // namespace

void* CreateKitCollisionMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int scaleTypeBits)
{
    // Starts empty and grows as cooking writes. Reading has its own position, still 0, so the
    // stream needs no rewinding before the kit reads it.
    MemoryStream stream(0u);
    if (!CookMesh(mesh, convex, matrix, scaleTypeBits, stream))
        return nullptr;
    return CreateKitMesh(convex, stream);
}

void* CreateKitMeshFromCookedData(bool convex, const void* bytes, int length)
{
    if (!bytes || length <= 0)
        return nullptr;
    // The stream reads the bytes in place, so they must stay valid until this call returns.
    MemoryStream stream(bytes, uint32_t(length));
    return CreateKitMesh(convex, stream);
}

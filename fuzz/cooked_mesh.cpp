// Fuzz target over the physics kit's reader of cooked collision meshes: the bytes go to both
// mesh creators; a mesh that passes the checks is put on a shape (its Bullet shape is built)
// and hit by a ray through its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Platform/PhysicsKit/PhysicsKit.h"

namespace
{
struct HeapAllocator : pkit::AllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so sizes are rounded up
        // to 16: 20 becomes 32 and 32 stays 32. Memory from it may be given back with free.
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* p) override { std::free(p); }
};

// Malformed input is the normal case here, so the kit's messages are dropped.
struct QuietErrors : pkit::ErrorCallback
{
    void reportError(pkit::ErrorCode, const char*, const char*, int) override {}
};

struct Bytes : pkit::InputStream
{
    const uint8_t* data;
    size_t size, at = 0;
    uint32_t read(void* dest, uint32_t count) override
    {
        // Keeps at from passing size, so size - at can't wrap. With 10 bytes and at 8, a request
        // for 4 copies 2 and returns 2; the next one returns 0.
        const size_t n = count < size - at ? count : size - at;
        std::memcpy(dest, data + at, n);
        at += n;
        return uint32_t(n);
    }
};

// The foundation is given the allocator and the error callback held here, so they have to stay
// alive as long as it does.
struct Kit
{
    Kit()
    {
        foundation = pkit::PxCreateFoundation(pkit::PX_PHYSICS_VERSION, allocator, errors);
        physics = pkit::PxCreateBasePhysics(pkit::PX_PHYSICS_VERSION, *foundation, pkit::TolerancesScale());
        material = physics->createMaterial(0.5f, 0.5f, 0);
    }
    HeapAllocator allocator;
    QuietErrors errors;
    pkit::Foundation* foundation;
    pkit::Physics* physics;
    pkit::Material* material;
};

// Borrows the mesh inside the geometry: the actor is released before returning, and the caller
// releases the mesh afterwards.
void Probe(Kit& kit, const pkit::Geometry& geometry)
{
    pkit::RigidStatic* actor = kit.physics->createRigidStatic(pkit::Transform());
    actor->createShape(geometry, *kit.material);
    const pkit::Bounds3 b = pkit::GeometryQuery::getWorldBounds(geometry, pkit::Transform(), 1);
    const pkit::Vec3 centre((b.minimum.x + b.maximum.x) / 2, (b.minimum.y + b.maximum.y) / 2,
                            (b.minimum.z + b.maximum.z) / 2);
    pkit::RaycastHit hit;
    // Starts one unit above the top of the bounds and points straight down through their centre;
    // bounds from -1 to 1 in y give a start at 2. The hit itself is not used.
    pkit::GeometryQuery::raycast(pkit::Vec3(centre.x, b.maximum.y + 1, centre.z), pkit::Vec3(0, -1, 0),
                                 geometry, pkit::Transform(), 3.4028235e38f, 0xF, 1, &hit);
    actor->release();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Kit s_Kit;
    Bytes convexBytes;
    convexBytes.data = data;
    convexBytes.size = size;
    // Null means that the bytes were rejected, and the probe is skipped.
    if (pkit::ConvexMesh* convex = s_Kit.physics->createConvexMesh(convexBytes))
    {
        // Uneven on purpose of coverage: each axis has a different factor, so scaling can't pass
        // as uniform.
        Probe(s_Kit, pkit::ConvexMeshGeometry(convex, pkit::MeshScale(pkit::Vec3(1, 2, 0.5f))));
        convex->release();
    }
    Bytes triangleBytes = convexBytes;
    // The copy also took over how far the convex reader had got; without the reset the triangle
    // reader would start in the middle of the data.
    triangleBytes.at = 0;
    if (pkit::TriangleMesh* mesh = s_Kit.physics->createTriangleMesh(triangleBytes))
    {
        Probe(s_Kit, pkit::TriangleMeshGeometry(mesh, pkit::MeshScale(pkit::Vec3(2, 2, 2))));
        mesh->release();
    }
    return 0;
}

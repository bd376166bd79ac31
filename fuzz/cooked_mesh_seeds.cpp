// Writes the seed corpus of fuzz/cooked_mesh with the kit's own cooking: convex hulls of a box
// and of a point cloud cut to 256 vertices, and triangle meshes of a box, as given and
// flipped. (32-bit indices are one flag bit away.)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"

namespace
{
struct HeapAllocator : pkit::AllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override
    {
        // Rounds the size up to a multiple of 16, as aligned_alloc requires: 1 becomes 16 and 17
        // becomes 32.
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* p) override { std::free(p); }
};

// The input is built here and not arbitrary, so an error is worth printing.
struct PrintErrors : pkit::ErrorCallback
{
    void reportError(pkit::ErrorCode, const char* message, const char*, int) override
    {
        std::fprintf(stderr, "cooked_mesh_seeds: %s\n", message);
    }
};

// Collects the cooked bytes in memory, so a file is opened only once cooking has succeeded.
struct FileStream : pkit::OutputStream
{
    std::vector<unsigned char> bytes;
    uint32_t write(const void* src, uint32_t count) override
    {
        const unsigned char* p = static_cast<const unsigned char*>(src);
        bytes.insert(bytes.end(), p, p + count);
        return count;
    }
    bool save(const std::string& path) const
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose comes first so that the file is closed even after a short write, and its result
        // counts because buffered bytes may fail to reach the disk only then.
        return std::fclose(f) == 0 && ok;
    }
};

// A view and not a copy: the vector must stay alive and unchanged until the cooking call has
// returned.
pkit::BoundedData Points(const std::vector<pkit::Vec3>& p)
{
    pkit::BoundedData d;
    d.count = uint32_t(p.size());
    d.stride = sizeof(pkit::Vec3);
    d.data = p.data();
    return d;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    HeapAllocator allocator;
    PrintErrors errors;
    pkit::Foundation* foundation = pkit::PxCreateFoundation(pkit::PX_PHYSICS_VERSION, allocator, errors);
    pkit::Cooking* cooking = pkit::PxCreateCooking(pkit::PX_PHYSICS_VERSION, *foundation,
                                                   pkit::CookingParams(pkit::TolerancesScale()));
    bool ok = true;

    std::vector<pkit::Vec3> box;
    // The bits of i choose the sign on each axis, so corner 5 (binary 101) is (1, -0.5, 2). The
    // triangle list below depends on this numbering.
    for (int i = 0; i < 8; ++i)
        box.push_back(pkit::Vec3(i & 1 ? 1.0f : -1.0f, i & 2 ? 0.5f : -0.5f, i & 4 ? 2.0f : -2.0f));
    std::vector<pkit::Vec3> cloud;
    for (int i = 0; i < 2000; ++i)
    {
        // z falls in even steps from 0.9995 to -0.9995; the half step keeps it off the poles, so r
        // stays above 0. As r is derived from z, the points lie on the unit sphere, where none is
        // inside the hull of the others, so far more than 256 compete to be hull vertices.
        const float a = float(i) * 2.39996f, z = 1 - 2 * (float(i) + 0.5f) / 2000;
        const float r = std::sqrt(1 - z * z);
        cloud.push_back(pkit::Vec3(r * std::cos(a), r * std::sin(a), z));
    }
    for (const auto& [name, points] :
         {std::make_pair("convex-box", &box), std::make_pair("convex-cloud", &cloud)})
    {
        pkit::ConvexMeshDesc desc;
        desc.points = Points(*points);
        // Only points are supplied, so the cooker has to work out the hull itself.
        desc.flags = pkit::ConvexFlag::eCOMPUTE_CONVEX;
        FileStream s;
        // ok stands last, so a failure doesn't stop the next mesh from being cooked; a failed cook
        // skips the save.
        ok = cooking->cookConvexMesh(desc, s) && s.save(out + "/" + name) && ok;
    }

    // Two triangles for each of the six faces. The first two, 0 2 1 and 1 2 3, cover corners 0 to
    // 3, which is the face at z = -2.
    const std::vector<uint16_t> boxTriangles = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                                2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    for (const auto& [name, flags] :
         {std::make_pair("triangles-box", 0), std::make_pair("triangles-box-flipped", 1)})
    {
        pkit::TriangleMeshDesc desc;
        desc.points = Points(box);
        desc.triangles.count = uint32_t(boxTriangles.size() / 3);
        // Three 16-bit indices of 2 bytes each. This has to agree with the element type of
        // boxTriangles and with the 16-bit flag below; the count is 36 / 3 = 12.
        desc.triangles.stride = 6;
        desc.triangles.data = boxTriangles.data();
        desc.flags = uint16_t(pkit::MeshFlag::e16_BIT_INDICES | flags);
        FileStream s;
        ok = cooking->cookTriangleMesh(desc, s) && s.save(out + "/" + name) && ok;
    }

    // The cooking object was created on the foundation, so it goes first. The allocator and error
    // callback are locals of main and outlive both.
    cooking->release();
    foundation->release();
    return ok ? 0 : 1;
}

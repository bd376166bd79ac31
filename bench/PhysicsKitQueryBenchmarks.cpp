// The physics kit's scene queries and mesh cooking against raw Bullet in one program.
// RaycastBatch: 10,000 closest-hit rays with pre- and post-filter callbacks into 1,000 static
// boxes, beside Bullet's rayTest with a closest-hit callback over the same boxes; each prints
// the hit count and the sum of hit distances. (Bullet's convex ray cast also reports rays
// that pass within a few centimetres of a box's edge, and its distances are a few
// millimetres off; the kit's box test is exact, so Bullet counts about 2% more hits.)
// CookTriangleMesh: a 65,025-vertex grid welded, cooked and created, beside the same grid
// welded the same way, then a btTriangleIndexVertexArray and btBvhTriangleMeshShape built from
// it: both weld a fresh copy inside the timed loop.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <random>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Math/VertexWeld.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"

namespace
{
// Times two physics jobs, casting rays and building a triangle mesh, through the kit and through
// Bullet on the same input. Boxes and Rays draw from fixed seeds and GridMesh is plain arithmetic,
// so both sides of a pair work on equal data. World or source grid is built before the timed loop
// and the counters are set after it, so results can be compared as well as times. Kit owns the
// library objects and has to outlive what is created from them.
constexpr int kBoxes = 1000, kRays = 10000;
// The boxes' centres lie in a cube of side 100, whose diagonal is about 173, and a box corner
// reaches at most about 3.5 further, so a length of 200 never cuts a ray short of a box.
constexpr float kExtent = 50, kRayLength = 200;

// Runs each task on the thread that submits it, so with no workers the simulation step adds no
// threads to the measurement. A task is released only after it has run.
struct InlineDispatcher : pkit::CpuDispatcher
{
    void submitTask(pkit::BaseTask& task) override
    {
        task.run();
        task.release();
    }
    uint32_t getWorkerCount() const override { return 0; }
};

pkit::FilterFlags SolveShader(pkit::FilterObjectAttributes, pkit::FilterData, pkit::FilterObjectAttributes,
                              pkit::FilterData, pkit::PairFlags& flags, const void*, uint32_t)
{
    flags = pkit::PairFlag::eSOLVE_CONTACT;
    return pkit::FilterFlag::eKEEP;
}

/// As the engine's cast filter: a layer mask on word 0, hits from inside dropped.
struct LayerFilter : pkit::QueryFilterCallback
{
    uint32_t mask = 0xFFFFFFFFu;
    pkit::QueryHitType::Enum preFilter(const pkit::FilterData&, const pkit::Shape* shape,
                                       const pkit::RigidActor*, uint16_t&) override
    {
        // Masking with 0x1F keeps the shift within 0 to 31, as shifting a 32-bit value by 32 or
        // more is undefined. Layer 2 tests bit 4, and the default mask has all bits set, so the
        // filter costs its call here but rejects no box.
        return (mask & (1u << (shape->getQueryFilterData().word0 & 0x1F))) != 0 ? pkit::QueryHitType::eBLOCK
                                                                                : pkit::QueryHitType::eNONE;
    }
    pkit::QueryHitType::Enum postFilter(const pkit::FilterData&, const pkit::QueryHit& hit) override
    {
        // A ray that starts inside a box reports distance 0, which this test turns into no hit.
        // The cast holds only for hits that carry a distance, as those of a raycast do.
        return static_cast<const pkit::LocationHit&>(hit).distance > 0 ? pkit::QueryHitType::eBLOCK
                                                                       : pkit::QueryHitType::eNONE;
    }
};

struct Box
{
    btVector3 centre, half;
    btQuaternion rotation;
};

struct Ray
{
    btVector3 origin, dir;
};

std::vector<Box> Boxes()
{
    std::mt19937 random(11);
    // The second vector is half extents, so a box measures 0.6 to 4 units along each side.
    // Rotation is about the y axis alone, up to half a turn either way.
    std::uniform_real_distribution<float> at(-kExtent, kExtent), size(0.3f, 2.0f), angle(-3.14159f, 3.14159f);
    std::vector<Box> boxes;
    for (int i = 0; i < kBoxes; ++i)
        boxes.push_back({btVector3(at(random), at(random), at(random)),
                         btVector3(size(random), size(random), size(random)),
                         btQuaternion(btVector3(0, 1, 0), angle(random))});
    return boxes;
}

std::vector<Ray> Rays()
{
    std::mt19937 random(12);
    std::uniform_real_distribution<float> at(-kExtent, kExtent);
    std::normal_distribution<float> normal;
    std::vector<Ray> rays;
    for (int i = 0; i < kRays; ++i)
    {
        // Three independent normal values, normalised, give directions spread evenly over the
        // sphere, where uniform values would crowd towards a cube's corners. Unit length also
        // matters later: it makes Bullet's hit fraction times the ray length a true distance.
        const btVector3 d = btVector3(normal(random), normal(random), normal(random)).normalized();
        rays.push_back({btVector3(at(random), at(random), at(random)), d});
    }
    return rays;
}

// Declared first in a benchmark so that it is destroyed last. Scenes, actors and the cooking
// object made from it are released by hand before that point.
struct Kit
{
    Kit()
    {
        foundation = pkit::PxCreateFoundation(pkit::PX_PHYSICS_VERSION, GetPhysicsAllocator(),
                                              GetPhysicsErrorStream());
        physics = pkit::PxCreateBasePhysics(pkit::PX_PHYSICS_VERSION, *foundation, pkit::TolerancesScale());
        material = physics->createMaterial(0.6f, 0.6f, 0);
    }
    ~Kit()
    {
        // The physics object was created on the foundation, so it has to go first.
        physics->release();
        foundation->release();
    }
    pkit::Foundation* foundation;
    pkit::Physics* physics;
    pkit::Material* material;
};

void BM_PhysicsKitRaycastBatch(benchmark::State& state)
{
    Kit kit;
    InlineDispatcher dispatcher;
    pkit::SceneDesc desc(kit.physics->getTolerancesScale());
    desc.filterShader = &SolveShader;
    desc.cpuDispatcher = &dispatcher;
    pkit::Scene* scene = kit.physics->createScene(desc);
    std::vector<pkit::RigidStatic*> actors;
    for (const Box& b : Boxes())
    {
        const pkit::Transform pose(
            pkit::Vec3(b.centre.x(), b.centre.y(), b.centre.z()),
            pkit::Quat(b.rotation.x(), b.rotation.y(), b.rotation.z(), b.rotation.w()));
        pkit::RigidStatic* a = kit.physics->createRigidStatic(pose);
        pkit::Shape* s = a->createShape(pkit::BoxGeometry(b.half.x(), b.half.y(), b.half.z()), *kit.material);
        // The size is read before the push below, so boxes 0, 1, 2, 3 get layers 0, 1, 2, 0.
        s->setQueryFilterData(pkit::FilterData(uint32_t(actors.size() % 3), 0, 0, 0));
        scene->addActor(*a);
        actors.push_back(a);
    }
    // One step is run and waited for before timing starts, so work the scene does for newly added
    // actors in that step is not charged to the rays.
    scene->simulate(0.02f);
    scene->fetchResults(true);
    const std::vector<Ray> rays = Rays();
    LayerFilter filter;
    // The two filter flags are what make the query call LayerFilter; passing the callback alone is
    // not enough.
    const pkit::QueryFilterData flags(pkit::QueryFlag::eSTATIC | pkit::QueryFlag::eDYNAMIC |
                                      pkit::QueryFlag::ePREFILTER | pkit::QueryFlag::ePOSTFILTER);
    double sum = 0;
    int hits = 0;
    for (auto _ : state)
    {
        // Both totals restart with each pass, so the counters describe one batch of rays however
        // many iterations the library chooses to run.
        sum = 0;
        hits = 0;
        for (const Ray& r : rays)
        {
            pkit::RaycastBuffer hit;
            if (scene->raycast(pkit::Vec3(r.origin.x(), r.origin.y(), r.origin.z()),
                               pkit::Vec3(r.dir.x(), r.dir.y(), r.dir.z()), kRayLength, hit, 0xF, flags,
                               &filter))
            {
                ++hits;
                sum += hit.block.distance;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["hits"] = hits;
    state.counters["distance_sum"] = sum;
    for (pkit::RigidStatic* a : actors)
        a->release();
    scene->release();
}
BENCHMARK(BM_PhysicsKitRaycastBatch)->Unit(benchmark::kMillisecond);

void BM_PhysicsKitRaycastBatch_Reference(benchmark::State& state)
{
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    // The world keeps pointers to the three objects above, so it is declared after them and
    // destroyed before them.
    btCollisionWorld world(&dispatcher, &broadphase, &config);
    std::vector<btBoxShape*> shapes;
    std::vector<btCollisionObject*> objects;
    for (const Box& b : Boxes())
    {
        btBoxShape* shape = new btBoxShape(b.half);
        // The margin is limited to half of the smallest half extent, so it stays well inside the
        // box. For a half extent of 0.3 the limit is 0.15, and a smaller margin is kept as it is.
        shape->setMargin(std::min(shape->getMargin(),
                                  btScalar(0.5f * std::min(b.half.x(), std::min(b.half.y(), b.half.z())))));
        btCollisionObject* o = new btCollisionObject();
        o->setCollisionShape(shape);
        o->setWorldTransform(btTransform(b.rotation, b.centre));
        world.addCollisionObject(o);
        shapes.push_back(shape);
        objects.push_back(o);
    }
    // Brings the bounding boxes in the broadphase up to date before timing, since rayTest searches
    // the broadphase to find candidate boxes.
    world.performDiscreteCollisionDetection();
    const std::vector<Ray> rays = Rays();
    double sum = 0;
    int hits = 0;
    for (auto _ : state)
    {
        sum = 0;
        hits = 0;
        for (const Ray& r : rays)
        {
            // Bullet casts a segment between two points and reports a fraction of it. With a unit
            // direction, a fraction of 0.25 means a distance of 50.
            const btVector3 to = r.origin + r.dir * kRayLength;
            btCollisionWorld::ClosestRayResultCallback closest(r.origin, to);
            world.rayTest(r.origin, to, closest);
            if (closest.hasHit())
            {
                ++hits;
                sum += closest.m_closestHitFraction * kRayLength;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["hits"] = hits;
    state.counters["distance_sum"] = sum;
    // Objects leave the world before they are deleted, and the shapes go last because the objects
    // point to them.
    for (btCollisionObject* o : objects)
    {
        world.removeCollisionObject(o);
        delete o;
    }
    for (btBoxShape* s : shapes)
        delete s;
}
// reference: Bullet's rayTest with a closest-hit callback
BENCHMARK(BM_PhysicsKitRaycastBatch_Reference)->Unit(benchmark::kMillisecond);

// The highest index is 65,024, which fits in 16 bits. At 257 a side there would be 66,049 vertices
// and the casts in GridMesh would wrap.
constexpr int kGrid = 255; // 65,025 vertices

/// A rolling grid, each vertex once.
void GridMesh(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices)
{
    // The order of the pushes fixes vertex (i, j) at index i * kGrid + j, which the index loop
    // relies on. Both arrays are appended to, so they must arrive empty.
    for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j)
            positions.push_back(
                Vector3f(float(i), std::sin(float(i) * 0.2f) * std::cos(float(j) * 0.3f), float(j)));
    for (int i = 0; i + 1 < kGrid; ++i)
        for (int j = 0; j + 1 < kGrid; ++j)
        {
            // The first cell has a = 0, b = 1, c = 255, d = 256 and gives triangles 0, 1, 256 and
            // 0, 256, 255, which share the diagonal. Stopping one short of the edge keeps b, c and
            // d on the grid; 254 by 254 cells make 129,032 triangles.
            const uint16_t a = uint16_t(i * kGrid + j), b = uint16_t(a + 1), c = uint16_t(a + kGrid),
                           d = uint16_t(c + 1);
            for (uint16_t v : {a, b, d, a, d, c})
                indices.push_back(v);
        }
}

/// A fresh copy of the grid, welded as the mesh collider welds before cooking.
void WeldedCopy(const dynamic_array<Vector3f>& source, const dynamic_array<uint16_t>& sourceIndices,
                dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices)
{
    // The weld works on the copies, so the source stays as it was and each iteration starts from
    // the same input.
    positions = source;
    indices = sourceIndices;
    dynamic_array<int> remap;
    WeldVertexArray(positions, nullptr, indices, remap);
}

// A memory buffer that cooking writes and createTriangleMesh then reads. Writes go to the end
// while reads advance their own position, so no rewind is needed between the two.
struct Bytes : pkit::OutputStream, pkit::InputStream
{
    std::vector<uint8_t> data;
    size_t at = 0;
    uint32_t write(const void* src, uint32_t count) override
    {
        data.insert(data.end(), static_cast<const uint8_t*>(src), static_cast<const uint8_t*>(src) + count);
        return count;
    }
    uint32_t read(void* dest, uint32_t count) override
    {
        // A read past the end is cut to what remains: with 10 bytes held and 8 read, asking for 4
        // copies 2 and returns 2, and the next read returns 0.
        const size_t n = std::min<size_t>(count, data.size() - at);
        std::copy(data.begin() + long(at), data.begin() + long(at + n), static_cast<uint8_t*>(dest));
        at += n;
        return uint32_t(n);
    }
};

void BM_PhysicsKitCookTriangleMesh(benchmark::State& state)
{
    Kit kit;
    pkit::Cooking* cooking = pkit::PxCreateCooking(pkit::PX_PHYSICS_VERSION, *kit.foundation,
                                                   pkit::CookingParams(pkit::TolerancesScale()));
    dynamic_array<Vector3f> source;
    dynamic_array<uint16_t> sourceIndices;
    GridMesh(source, sourceIndices);
    uint32_t triangles = 0;
    for (auto _ : state)
    {
        dynamic_array<Vector3f> positions;
        dynamic_array<uint16_t> indices;
        WeldedCopy(source, sourceIndices, positions, indices);
        // The description only points into the two arrays, so they must stay alive and unresized
        // until cooking returns.
        pkit::TriangleMeshDesc desc;
        desc.points.count = uint32_t(positions.size());
        desc.points.stride = sizeof(Vector3f);
        desc.points.data = positions.data();
        desc.triangles.count = uint32_t(indices.size() / 3);
        // Three 16-bit indices take 6 bytes. The flag below has to agree, or the indices would be
        // read as 32-bit values.
        desc.triangles.stride = 6;
        desc.triangles.data = indices.data();
        desc.flags = pkit::MeshFlag::e16_BIT_INDICES;
        Bytes bytes;
        cooking->cookTriangleMesh(desc, bytes);
        pkit::TriangleMesh* mesh = kit.physics->createTriangleMesh(bytes);
        // Asked of the finished mesh, so it shows what cooking kept, while the Bullet side reports
        // the count it was given.
        triangles = mesh->getNbTriangles();
        mesh->release();
    }
    state.counters["triangles"] = triangles;
    cooking->release();
}
BENCHMARK(BM_PhysicsKitCookTriangleMesh)->Unit(benchmark::kMillisecond);

void BM_PhysicsKitCookTriangleMesh_Reference(benchmark::State& state)
{
    Kit kit; // Bullet allocates through the same host allocator
    dynamic_array<Vector3f> source;
    dynamic_array<uint16_t> sourceIndices;
    GridMesh(source, sourceIndices);
    uint32_t triangles = 0;
    for (auto _ : state)
    {
        dynamic_array<Vector3f> positions;
        dynamic_array<uint16_t> indices;
        WeldedCopy(source, sourceIndices, positions, indices);
        btIndexedMesh part;
        part.m_numTriangles = int(indices.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
        part.m_triangleIndexStride = 6;
        part.m_numVertices = int(positions.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(positions.data());
        part.m_vertexStride = sizeof(Vector3f);
        part.m_indexType = PHY_SHORT;
        part.m_vertexType = PHY_FLOAT;
        btTriangleIndexVertexArray* array = new btTriangleIndexVertexArray();
        // The index type is passed again because addIndexedMesh overwrites the one in the part,
        // and its default is 32-bit.
        array->addIndexedMesh(part, PHY_SHORT);
        // The two flags ask for quantized bounds and for the tree to be built in the constructor,
        // which is the work being timed.
        btBvhTriangleMeshShape* shape = new btBvhTriangleMeshShape(array, true, true);
        triangles = uint32_t(part.m_numTriangles);
        benchmark::DoNotOptimize(shape);
        // The shape refers to the array and the array to the welded data, so they are torn down in
        // that order.
        delete shape;
        delete array;
    }
    state.counters["triangles"] = triangles;
}
// reference: the same weld, then Bullet's BVH triangle mesh built
BENCHMARK(BM_PhysicsKitCookTriangleMesh_Reference)->Unit(benchmark::kMillisecond);
} // namespace

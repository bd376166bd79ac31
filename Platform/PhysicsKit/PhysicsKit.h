#pragma once
// The 3D physics kit over Bullet: foundation, physics object, scenes, rigid actors, shapes,
// materials, per-shape pair filtering, contact and trigger reports, tasks and the geometry
// helpers. Operations keep the names engine code calls them by; the types are ours.
// Bullet stays behind this header: only the kit's own .cpp files include it.
//
// Index: math records · errors and allocation · tasks · filtering and reports · geometry ·
// materials and shapes · actors · scene · physics object and start-up · extensions.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class btCollisionShape;
class btCollisionObject;
class btRigidBody;
class btCompoundShape;
class btDiscreteDynamicsWorld;

namespace pkit
{
class Scene;
class Shape;
struct PairRecord;
class Material;
class RigidActor;
class RigidDynamic;
class Physics;
class Foundation;

constexpr uint32_t PX_PHYSICS_VERSION = 0x03030100;

// ---- math records ------------------------------------------------------------------------
struct Vec3
{
    float x = 0, y = 0, z = 0;
    Vec3() = default;
    Vec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
};

struct Quat // w last
{
    float x = 0, y = 0, z = 0, w = 1;
    Quat() = default;
    Quat(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
};

struct Transform
{
    Quat q;
    Vec3 p;
    Transform() = default;
    explicit Transform(const Vec3& position) : p(position) {}
    Transform(const Vec3& position, const Quat& rotation) : q(rotation), p(position) {}
    Transform operator*(const Transform& local) const; ///< this then local, as poses compose
    Transform getInverse() const;
    Vec3 transform(const Vec3& v) const;
    Vec3 rotate(const Vec3& v) const;
};

struct Bounds3
{
    Vec3 minimum, maximum;
};

// ---- errors and allocation ------------------------------------------------------------------
/// Single bits, so that an error level can mask them.
enum ErrorCode : int32_t
{
    eNO_ERROR = 0,
    eDEBUG_INFO = 0x1,
    eDEBUG_WARNING = 0x2,
    eINVALID_PARAMETER = 0x4,
    eINVALID_OPERATION = 0x8,
    eOUT_OF_MEMORY = 0x10,
    eINTERNAL_ERROR = 0x20,
    eABORT = 0x40,
    ePERF_WARNING = 0x80,
    eMASK_ALL = -1,
};

class AllocatorCallback
{
public:
    virtual ~AllocatorCallback() = default;
    /// size bytes aligned to 16.
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

class ErrorCallback
{
public:
    virtual ~ErrorCallback() = default;
    virtual void reportError(ErrorCode code, const char* message, const char* file, int line) = 0;
};

class Foundation
{
public:
    void setErrorLevel(uint32_t mask) { m_ErrorLevel = mask; }
    uint32_t getErrorLevel() const { return m_ErrorLevel; }
    AllocatorCallback& getAllocator() const { return *m_Allocator; }
    /// Reports through the error callback when the code passes the error level.
    void error(ErrorCode code, const char* file, int line, const char* message) const;
    void release();

private:
    friend Foundation* PxCreateFoundation(uint32_t, AllocatorCallback&, ErrorCallback&);
    Foundation(AllocatorCallback& allocator, ErrorCallback& errors) : m_Allocator(&allocator), m_Errors(&errors) {}
    AllocatorCallback* m_Allocator;
    ErrorCallback* m_Errors;
    uint32_t m_ErrorLevel = 0xFFFFFFFFu;
};

// ---- tasks ---------------------------------------------------------------------------------------
class TaskManager;

class BaseTask
{
public:
    virtual ~BaseTask() = default;
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    /// Called by the dispatcher's job after run.
    virtual void release() = 0;
    TaskManager* getTaskManager() const { return mTm; }

protected:
    TaskManager* mTm = nullptr;
};

/// A task with a reference count and an optional continuation: when the count reaches zero the
/// task goes to the task manager's dispatcher; its release drops the continuation's reference.
class LightCpuTask : public BaseTask
{
public:
    /// The count becomes 1; the continuation, when given, gains a reference.
    void setContinuation(TaskManager& tm, BaseTask* continuation);
    void addReference() { mRefCount.fetch_add(1, std::memory_order_acq_rel); }
    void removeReference();
    int32_t getReference() const { return mRefCount.load(std::memory_order_acquire); }
    void release() override;
    BaseTask* getContinuation() const { return mCont.load(std::memory_order_acquire); }

protected:
    // Atomic: the dispatcher's job releases a task after its run, when its owner may
    // already be preparing it again.
    std::atomic<BaseTask*> mCont{nullptr};
    std::atomic<int32_t> mRefCount{0};
};

/// The host's side of task running.
class CpuDispatcher
{
public:
    virtual ~CpuDispatcher() = default;
    virtual void submitTask(BaseTask& task) = 0;
    virtual uint32_t getWorkerCount() const = 0;
};

class TaskManager
{
public:
    explicit TaskManager(CpuDispatcher* dispatcher) : m_Dispatcher(dispatcher) {}
    CpuDispatcher* getCpuDispatcher() const { return m_Dispatcher; }

private:
    CpuDispatcher* m_Dispatcher;
};

// ---- filtering and reports --------------------------------------------------------------------
struct FilterData
{
    uint32_t word0 = 0, word1 = 0, word2 = 0, word3 = 0;
    FilterData() = default;
    FilterData(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    bool operator==(const FilterData& o) const
    {
        return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3;
    }
};

/// Attribute bits the filter shader is given per shape.
struct FilterObjectFlag
{
    enum Enum : uint32_t
    {
        eRIGID_STATIC = 0,
        eRIGID_DYNAMIC = 0x1,
        eKINEMATIC = 0x10,
        eTRIGGER = 0x20,
    };
};
typedef uint32_t FilterObjectAttributes;

struct FilterFlag
{
    enum Enum : uint16_t
    {
        eKEEP = 0,
        eKILL = 0x1,
        eSUPPRESS = 0x2,
    };
};
typedef uint16_t FilterFlags;

struct PairFlag
{
    enum Enum : uint16_t
    {
        eSOLVE_CONTACT = 0x1,
        eMODIFY_CONTACTS = 0x2,
        eNOTIFY_TOUCH_FOUND = 0x4,
        eNOTIFY_TOUCH_PERSISTS = 0x8,
        eNOTIFY_TOUCH_LOST = 0x10,
        eNOTIFY_CONTACT_POINTS = 0x200,
        eDETECT_DISCRETE_CONTACT = 0x400,
        eDETECT_CCD_CONTACT = 0x800,
    };
};
typedef uint16_t PairFlags;

/// Called once per new shape pair, the earlier-created shape first. Pairs without
/// eSOLVE_CONTACT get no response; unless a trigger is involved they produce no contacts.
typedef FilterFlags (*SimulationFilterShader)(FilterObjectAttributes attributes0, FilterData filterData0,
                                              FilterObjectAttributes attributes1, FilterData filterData1,
                                              PairFlags& pairFlags, const void* constantBlock,
                                              uint32_t constantBlockSize);

struct ContactPairPoint
{
    Vec3 position;
    float separation = 0;
    Vec3 normal; ///< towards the pair's first shape
    uint32_t internalFaceIndex0 = 0xFFFFFFFFu, internalFaceIndex1 = 0xFFFFFFFFu;
    Vec3 impulse; ///< normal × the impulse the solver applied in the step
};

struct ContactPairHeaderFlag
{
    enum Enum : uint16_t
    {
        eDELETED_ACTOR_0 = 0x1,
        eDELETED_ACTOR_1 = 0x2,
    };
};

struct ContactPairHeader
{
    RigidActor* actors[2] = {nullptr, nullptr};
    uint16_t flags = 0;
    /// Actor 0's linear velocity minus actor 1's as the step began, before the solver parted
    /// them; an actor that is not dynamic counts as still.
    Vec3 relativeVelocity;
};

struct ContactPairFlag
{
    enum Enum : uint16_t
    {
        eREMOVED_SHAPE_0 = 0x1,
        eREMOVED_SHAPE_1 = 0x2,
    };
};

struct ContactPair
{
    Shape* shapes[2] = {nullptr, nullptr};
    uint32_t contactCount = 0;
    uint16_t flags = 0;
    PairFlags events = 0; ///< eNOTIFY_TOUCH_FOUND, _PERSISTS, _LOST
    const ContactPairPoint* points = nullptr;
    /// Copies at most bufferSize points; answers how many.
    uint32_t extractContacts(ContactPairPoint* userBuffer, uint32_t bufferSize) const;
};

struct TriggerPairFlag
{
    enum Enum : uint8_t
    {
        eREMOVED_SHAPE_TRIGGER = 0x1,
        eREMOVED_SHAPE_OTHER = 0x2,
    };
};

struct TriggerPair
{
    Shape* triggerShape = nullptr;
    RigidActor* triggerActor = nullptr;
    Shape* otherShape = nullptr;
    RigidActor* otherActor = nullptr;
    PairFlag::Enum status = PairFlag::eNOTIFY_TOUCH_FOUND; ///< found or lost
    uint8_t flags = 0;
};

struct ConstraintInfo
{
    void* constraint = nullptr;
    void* externalReference = nullptr;
    uint32_t type = 0;
};

class Actor;

class SimulationEventCallback
{
public:
    virtual ~SimulationEventCallback() = default;
    virtual void onConstraintBreak(ConstraintInfo* constraints, uint32_t count) {}
    virtual void onWake(Actor** actors, uint32_t count) {}
    virtual void onSleep(Actor** actors, uint32_t count) {}
    virtual void onContact(const ContactPairHeader& pairHeader, const ContactPair* pairs, uint32_t nbPairs) {}
    virtual void onTrigger(TriggerPair* pairs, uint32_t count) {}
};

// ---- geometry -------------------------------------------------------------------------------
enum class GeometryType : int32_t
{
    eSPHERE,
    ePLANE,
    eCAPSULE,
    eBOX,
    eCONVEXMESH,
    eTRIANGLEMESH,
    eHEIGHTFIELD,
    eINVALID = -1,
};

class Geometry
{
public:
    GeometryType getType() const { return mType; }

protected:
    explicit Geometry(GeometryType type) : mType(type) {}
    GeometryType mType;
};

class BoxGeometry : public Geometry
{
public:
    BoxGeometry() : Geometry(GeometryType::eBOX) {}
    BoxGeometry(float hx, float hy, float hz) : Geometry(GeometryType::eBOX), halfExtents(hx, hy, hz) {}
    explicit BoxGeometry(const Vec3& h) : Geometry(GeometryType::eBOX), halfExtents(h) {}
    Vec3 halfExtents;
};

class SphereGeometry : public Geometry
{
public:
    explicit SphereGeometry(float r = 0) : Geometry(GeometryType::eSPHERE), radius(r) {}
    float radius;
};

/// Along the X axis: two hemispheres of radius at ±halfHeight.
class CapsuleGeometry : public Geometry
{
public:
    CapsuleGeometry(float r = 0, float hh = 0) : Geometry(GeometryType::eCAPSULE), radius(r), halfHeight(hh) {}
    float radius;
    float halfHeight;
};

/// Refused by every shape: nothing in this system makes height fields.
class HeightFieldGeometry : public Geometry
{
public:
    HeightFieldGeometry() : Geometry(GeometryType::eHEIGHTFIELD) {}
    void* heightField = nullptr;
};

// ---- meshes and cooking ------------------------------------------------------------------
// Meshes are made from cooked bytes in the kit's own checked format, shared by reference
// count: the creator holds one reference, each geometry on a shape another.
class InputStream
{
public:
    virtual ~InputStream() = default;
    /// Answers how many bytes it copied (fewer at the end of the data).
    virtual uint32_t read(void* dest, uint32_t count) = 0;
};

class OutputStream
{
public:
    virtual ~OutputStream() = default;
    virtual uint32_t write(const void* src, uint32_t count) = 0;
};

struct BoundedData
{
    uint32_t count = 0;
    uint32_t stride = 0;
    const void* data = nullptr;
};

struct ConvexFlag
{
    enum Enum : uint16_t
    {
        eCOMPUTE_CONVEX = 0x4, ///< the hull comes from the points (the only way the kit cooks)
    };
};

/// Points only: the hull is computed and cut down to vertexLimit (at most 256) vertices.
struct ConvexMeshDesc
{
    BoundedData points;
    uint16_t flags = 0;
    uint16_t vertexLimit = 256;
};

struct MeshFlag
{
    enum Enum : uint16_t
    {
        eFLIPNORMALS = 0x1,
        e16_BIT_INDICES = 0x2,
    };
};

struct TriangleMeshDesc
{
    BoundedData points;
    BoundedData triangles; ///< three indices per element, 16-bit with e16_BIT_INDICES
    uint16_t flags = 0;
};

class ConvexMesh
{
public:
    uint32_t getNbVertices() const { return uint32_t(m_Vertices.size()); }
    const Vec3* getVertices() const { return m_Vertices.data(); }
    Bounds3 getLocalBounds() const { return m_Bounds; }
    /// Drops the creator's reference; the mesh goes with the last one.
    void release();
    uint32_t getReferenceCount() const { return m_RefCount; }

    // kit internals
    void acquireReference() { ++m_RefCount; }
    /// Outward face planes (normal, offset): n·x <= d inside.
    struct Plane
    {
        Vec3 n;
        float d;
    };
    const std::vector<Plane>& planes() const { return m_Planes; }
    static ConvexMesh* create(std::vector<Vec3>&& vertices);

private:
    ConvexMesh() = default;
    std::vector<Vec3> m_Vertices;
    std::vector<Plane> m_Planes;
    Bounds3 m_Bounds;
    uint32_t m_RefCount = 1;
};

class TriangleMeshImpl;

class TriangleMesh
{
public:
    uint32_t getNbVertices() const;
    const Vec3* getVertices() const;
    uint32_t getNbTriangles() const;
    /// Three 32-bit indices per triangle.
    const uint32_t* getTriangles() const;
    /// Kit triangle → the source triangle it was cooked from.
    const uint32_t* getTrianglesRemap() const;
    /// MeshFlag::eFLIPNORMALS when the winding was flipped at cooking.
    uint16_t getTriangleMeshFlags() const;
    Bounds3 getLocalBounds() const;
    void release();
    uint32_t getReferenceCount() const { return m_RefCount; }

    // kit internals
    void acquireReference() { ++m_RefCount; }
    TriangleMeshImpl& impl() const { return *m_Impl; }
    explicit TriangleMesh(TriangleMeshImpl* impl) : m_Impl(impl) {}

private:
    ~TriangleMesh();
    TriangleMeshImpl* m_Impl;
    uint32_t m_RefCount = 1;
};

/// A per-axis scale of a mesh on a shape.
struct MeshScale
{
    Vec3 scale{1, 1, 1};
    MeshScale() = default;
    explicit MeshScale(const Vec3& s) : scale(s) {}
};

class ConvexMeshGeometry : public Geometry
{
public:
    ConvexMeshGeometry() : Geometry(GeometryType::eCONVEXMESH) {}
    explicit ConvexMeshGeometry(ConvexMesh* mesh, const MeshScale& s = MeshScale())
        : Geometry(GeometryType::eCONVEXMESH), scale(s), convexMesh(mesh)
    {
    }
    MeshScale scale;
    ConvexMesh* convexMesh = nullptr;
};

class TriangleMeshGeometry : public Geometry
{
public:
    TriangleMeshGeometry() : Geometry(GeometryType::eTRIANGLEMESH) {}
    explicit TriangleMeshGeometry(TriangleMesh* mesh, const MeshScale& s = MeshScale(), uint8_t flags = 0)
        : Geometry(GeometryType::eTRIANGLEMESH), scale(s), meshFlags(flags), triangleMesh(mesh)
    {
    }
    MeshScale scale;
    uint8_t meshFlags = 0;
    TriangleMesh* triangleMesh = nullptr;
};

/// A copy of any geometry a shape can hold; a mesh geometry holds a reference to its mesh.
class GeometryHolder
{
public:
    GeometryHolder() = default;
    explicit GeometryHolder(const Geometry& g) { store(g); }
    GeometryHolder(const GeometryHolder& o) { *this = o; }
    GeometryHolder& operator=(const GeometryHolder& o);
    ~GeometryHolder() { clear(); }
    GeometryType getType() const { return m_Type; }
    const Geometry& any() const;
    const BoxGeometry& box() const { return m_Box; }
    const SphereGeometry& sphere() const { return m_Sphere; }
    const CapsuleGeometry& capsule() const { return m_Capsule; }
    const ConvexMeshGeometry& convexMesh() const { return m_Convex; }
    const TriangleMeshGeometry& triangleMesh() const { return m_Triangles; }
    bool store(const Geometry& g); ///< false for geometries the kit cannot hold

private:
    void clear();
    GeometryType m_Type = GeometryType::eINVALID;
    BoxGeometry m_Box;
    SphereGeometry m_Sphere;
    CapsuleGeometry m_Capsule;
    ConvexMeshGeometry m_Convex;
    TriangleMeshGeometry m_Triangles;
};

// ---- scene queries --------------------------------------------------------------------------
struct QueryHit
{
    Shape* shape = nullptr;
    RigidActor* actor = nullptr;
    uint32_t faceIndex = 0xFFFFFFFFu; ///< the kit triangle of a triangle mesh
};

struct LocationHit : QueryHit
{
    uint16_t flags = 0;
    Vec3 position;
    Vec3 normal;
    float distance = 0;
};

/// u, v: the hit point is (1 − u − v)·p0 + u·p1 + v·p2 of the hit triangle.
struct RaycastHit : LocationHit
{
    float u = 0, v = 0;
};

struct SweepHit : LocationHit
{
};

struct OverlapHit : QueryHit
{
};

struct HitFlag
{
    enum Enum : uint16_t
    {
        ePOSITION = 0x1,
        eNORMAL = 0x2,
        eDISTANCE = 0x4,
        eUV = 0x8,
    };
};

struct QueryFlag
{
    enum Enum : uint16_t
    {
        eSTATIC = 0x1,
        eDYNAMIC = 0x2,
        ePREFILTER = 0x4,
        ePOSTFILTER = 0x8,
    };
};

struct QueryHitType
{
    enum Enum : uint32_t
    {
        eNONE = 0,
        eTOUCH = 1,
        eBLOCK = 2,
    };
};

struct QueryFilterData
{
    QueryFilterData() = default;
    explicit QueryFilterData(uint16_t f) : flags(f) {}
    QueryFilterData(const FilterData& d, uint16_t f) : data(d), flags(f) {}
    FilterData data;
    uint16_t flags = QueryFlag::eSTATIC | QueryFlag::eDYNAMIC;
};

/// Per candidate shape before the exact test, and per hit after it (with ePOSTFILTER). For
/// raycasts and sweeps the post-filter's hit is a RaycastHit or SweepHit.
class QueryFilterCallback
{
public:
    virtual ~QueryFilterCallback() = default;
    virtual QueryHitType::Enum preFilter(const FilterData& filterData, const Shape* shape, const RigidActor* actor,
                                         uint16_t& hitFlags) = 0;
    virtual QueryHitType::Enum postFilter(const FilterData& filterData, const QueryHit& hit) = 0;
};

/// The closest blocking hit, and touches nearer than it delivered through processTouches in
/// batches of the buffer's size (the last, partial batch too, which nbTouches then counts).
/// Without a pre-filter every shape blocks.
template <class Hit>
class HitCallback
{
public:
    HitCallback(Hit* touchBuffer, uint32_t touchCapacity) : touches(touchBuffer), maxNbTouches(touchCapacity) {}
    virtual ~HitCallback() = default;
    /// True to go on with the query.
    virtual bool processTouches(const Hit* buffer, uint32_t nbHits) = 0;
    virtual void finalizeQuery() {}
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }

    Hit block;
    bool hasBlock = false;
    Hit* touches;
    uint32_t maxNbTouches;
    uint32_t nbTouches = 0;
};

/// Touches land in the buffer; when it is full the query ends.
template <class Hit>
class HitBuffer : public HitCallback<Hit>
{
public:
    explicit HitBuffer(Hit* touchBuffer = nullptr, uint32_t touchCapacity = 0)
        : HitCallback<Hit>(touchBuffer, touchCapacity)
    {
    }
    bool processTouches(const Hit*, uint32_t) override { return false; }
};

typedef HitCallback<RaycastHit> RaycastCallback;
typedef HitCallback<SweepHit> SweepCallback;
typedef HitCallback<OverlapHit> OverlapCallback;
typedef HitBuffer<RaycastHit> RaycastBuffer;
typedef HitBuffer<SweepHit> SweepBuffer;
typedef HitBuffer<OverlapHit> OverlapBuffer;

struct GeometryQuery
{
    /// World bounds of the geometry at pose, grown by inflation around their centre.
    static Bounds3 getWorldBounds(const Geometry& geometry, const Transform& pose, float inflation = 1.01f);
    /// At most one hit; a ray starting inside a primitive or a convex mesh reports distance 0.
    /// Triangle meshes are hit from the front only, with the kit face index and u, v.
    static uint32_t raycast(const Vec3& origin, const Vec3& unitDir, const Geometry& geometry,
                            const Transform& pose, float maxDist, uint16_t hitFlags, uint32_t maxHits,
                            RaycastHit* rayHits, bool anyHit = false);
};

// ---- materials and shapes ----------------------------------------------------------------
enum class CombineMode : int32_t
{
    eAVERAGE = 0,
    eMIN = 1,
    eMULTIPLY = 2,
    eMAX = 3,
};

class Material
{
public:
    void setStaticFriction(float f) { m_StaticFriction = f; }
    float getStaticFriction() const { return m_StaticFriction; }
    void setDynamicFriction(float f) { m_DynamicFriction = f; }
    float getDynamicFriction() const { return m_DynamicFriction; }
    void setRestitution(float r) { m_Restitution = r; }
    float getRestitution() const { return m_Restitution; }
    void setFrictionCombineMode(CombineMode m) { m_FrictionCombine = m; }
    CombineMode getFrictionCombineMode() const { return m_FrictionCombine; }
    void setRestitutionCombineMode(CombineMode m) { m_RestitutionCombine = m; }
    CombineMode getRestitutionCombineMode() const { return m_RestitutionCombine; }
    void release();
    void* userData = nullptr;

    /// The per-contact values of two materials: the higher combine mode of the two wins.
    static float combine(float a, float b, CombineMode ma, CombineMode mb);

private:
    friend class Physics;
    Material(Physics& physics, float sf, float df, float r)
        : m_Physics(&physics), m_StaticFriction(sf), m_DynamicFriction(df), m_Restitution(r)
    {
    }
    Physics* m_Physics;
    float m_StaticFriction, m_DynamicFriction, m_Restitution;
    CombineMode m_FrictionCombine = CombineMode::eAVERAGE;
    CombineMode m_RestitutionCombine = CombineMode::eAVERAGE;
};

struct ShapeFlag
{
    enum Enum : uint8_t
    {
        eSIMULATION_SHAPE = 0x1,
        eSCENE_QUERY_SHAPE = 0x2,
        eTRIGGER_SHAPE = 0x4,
        eVISUALIZATION = 0x8,
    };
};
typedef uint8_t ShapeFlags;

class Shape
{
public:
    GeometryType getGeometryType() const { return m_Geometry.getType(); }
    const GeometryHolder& getGeometry() const { return m_Geometry; }
    bool getBoxGeometry(BoxGeometry& out) const;
    bool getSphereGeometry(SphereGeometry& out) const;
    bool getCapsuleGeometry(CapsuleGeometry& out) const;
    bool getConvexMeshGeometry(ConvexMeshGeometry& out) const;
    bool getTriangleMeshGeometry(TriangleMeshGeometry& out) const;
    /// Replaces the geometry in place; a geometry of another kind is refused with an error.
    void setGeometry(const Geometry& geometry);

    void setLocalPose(const Transform& pose);
    Transform getLocalPose() const { return m_LocalPose; }

    void setSimulationFilterData(const FilterData& data);
    FilterData getSimulationFilterData() const { return m_SimFilter; }
    void setQueryFilterData(const FilterData& data) { m_QueryFilter = data; }
    FilterData getQueryFilterData() const { return m_QueryFilter; }

    void setFlags(ShapeFlags flags);
    void setFlag(ShapeFlag::Enum flag, bool value);
    ShapeFlags getFlags() const { return m_Flags; }

    void setMaterials(Material* const* materials, uint16_t count);
    uint16_t getNbMaterials() const { return 1; }
    uint32_t getMaterials(Material** buffer, uint32_t size) const;
    Material* getMaterial() const { return m_Material; }

    void setContactOffset(float offset);
    float getContactOffset() const { return m_ContactOffset; }
    void setRestOffset(float offset) { m_RestOffset = offset; }
    float getRestOffset() const { return m_RestOffset; }

    RigidActor* getActor() const { return m_Actor; }
    void* userData = nullptr;

    // kit internals
    enum class Role : uint8_t
    {
        Simulation, ///< a child of its actor's body
        Trigger,    ///< its own no-response object that reports overlaps
        Query,      ///< its own object that never pairs
    };
    Role getRole() const;
    uint64_t getSerial() const { return m_Serial; }
    uint32_t getFilterVersion() const { return m_FilterVersion; }
    void bumpFilterVersion();
    btCollisionShape* getBulletShape() const { return m_BulletShape; }
    btCollisionObject* getOwnObject() const { return m_Object; }
    /// The first of the scene's pair records that name this shape.
    PairRecord*& pairList() { return m_Pairs; }
    Shape(RigidActor& actor, const GeometryHolder& geometry, Material& material, ShapeFlags flags);
    ~Shape();

private:
    friend class RigidActor;
    void rebuildBulletShape();
    void updateOwnObject();

    RigidActor* m_Actor;
    GeometryHolder m_Geometry;
    Transform m_LocalPose;
    FilterData m_SimFilter, m_QueryFilter;
    Material* m_Material;
    ShapeFlags m_Flags;
    float m_ContactOffset = 0.02f;
    float m_RestOffset = 0;
    uint64_t m_Serial;
    uint32_t m_FilterVersion = 0;
    btCollisionShape* m_BulletShape = nullptr;
    btCollisionObject* m_Object = nullptr; ///< trigger and query shapes only
    PairRecord* m_Pairs = nullptr;
};

// ---- actors ---------------------------------------------------------------------------------
enum class ActorType : int32_t
{
    eRIGID_STATIC,
    eRIGID_DYNAMIC,
};

struct ActorFlag
{
    enum Enum : uint8_t
    {
        eVISUALIZATION = 0x1,
        eDISABLE_GRAVITY = 0x2,
        eSEND_SLEEP_NOTIFIES = 0x4,
        eDISABLE_SIMULATION = 0x8,
    };
};

struct RigidBodyFlag
{
    enum Enum : uint8_t
    {
        eKINEMATIC = 0x1,
        eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = 0x2,
        eENABLE_CCD = 0x4,
    };
};

enum class ForceMode : int32_t
{
    eFORCE = 0,
    eIMPULSE = 1,
    eVELOCITY_CHANGE = 2,
    eACCELERATION = 3,
};

class Actor
{
public:
    virtual ~Actor();
    ActorType getType() const { return m_Type; }
    Scene* getScene() const { return m_Scene; }
    /// Leaves its scene, releases its shapes and itself.
    void release();
    void* userData = nullptr;

protected:
    Actor(Physics& physics, ActorType type) : m_Physics(&physics), m_Type(type) {}
    friend class Scene;
    Physics* m_Physics;
    ActorType m_Type;
    Scene* m_Scene = nullptr;
};

class RigidActor : public Actor
{
public:
    ~RigidActor() override;
    Transform getGlobalPose() const
    {
        if (m_PoseStale)
            pullPose();
        return m_Pose;
    }
    void setGlobalPose(const Transform& pose, bool autowake = true);

    /// One material; flags default to simulation, query and visualisation. Null with an error
    /// for geometry the kit cannot hold.
    Shape* createShape(const Geometry& geometry, Material& material,
                       ShapeFlags flags = ShapeFlag::eSIMULATION_SHAPE | ShapeFlag::eSCENE_QUERY_SHAPE | ShapeFlag::eVISUALIZATION);
    /// The shape is gone afterwards; touching pairs report it lost as a removed shape.
    void detachShape(Shape& shape, bool wakeOnLostTouch = true);
    uint32_t getNbShapes() const { return uint32_t(m_Shapes.size()); }
    uint32_t getShapes(Shape** buffer, uint32_t bufferSize, uint32_t startIndex = 0) const;

    void setActorFlag(ActorFlag::Enum flag, bool value);
    uint8_t getActorFlags() const { return m_ActorFlags; }

    // kit internals
    btRigidBody* getBody() const { return m_Body; }
    /// The Bullet body's transform: pose × centre-of-mass local pose.
    Transform getBodyTransform() const;
    void shapeChanged(Shape& shape, bool structure);
    void placeOwnObjects();
    void placeOwnObjects(const Transform& pose);
    /// Whether any shape has its own object (a trigger or a query shape) to place after a step.
    bool hasOwnObjects() const { return m_HasOwnObjects; }
    /// After a shape gains or loses its own object, or joins or leaves the actor.
    void ownObjectsChanged();
    /// Pose back from Bullet, when a step has moved the body.
    void pullPose() const;
    bool isDynamic() const { return m_Type == ActorType::eRIGID_DYNAMIC; }
    bool isKinematic() const { return m_Kinematic; }
    const std::vector<Shape*>& shapes() const { return m_Shapes; }

protected:
    RigidActor(Physics& physics, ActorType type, const Transform& pose);
    void rebuildCollisionShape();
    virtual void bodyShapeRebuilt() {}

    // What waking reads (type, scene, body, kinematic) shares the actor's first cache line.
    btRigidBody* m_Body = nullptr;
    bool m_Kinematic = false;
    bool m_CMassIsIdentity = true;
    uint8_t m_ActorFlags = ActorFlag::eVISUALIZATION;
    mutable bool m_PoseStale = false;
    // Kept so that a step need not read each awake body's shapes.
    bool m_HasOwnObjects = false;
    btCompoundShape* m_Compound = nullptr;
    btCollisionShape* m_EmptyShape = nullptr;
    mutable Transform m_Pose;
    Transform m_CMassLocalPose;
    std::vector<Shape*> m_Shapes;
};

class RigidStatic : public RigidActor
{
private:
    friend class Physics;
    RigidStatic(Physics& physics, const Transform& pose);
};

class RigidBody : public RigidActor
{
public:
    void setMass(float mass);
    float getMass() const { return m_Mass; }
    float getInvMass() const { return m_Mass > 0 ? 1.0f / m_Mass : 0.0f; }
    void setMassSpaceInertiaTensor(const Vec3& m);
    Vec3 getMassSpaceInertiaTensor() const { return m_Inertia; }
    void setCMassLocalPose(const Transform& pose);
    Transform getCMassLocalPose() const { return m_CMassLocalPose; }

    Vec3 getLinearVelocity() const;
    void setLinearVelocity(const Vec3& v, bool autowake = true);
    Vec3 getAngularVelocity() const;
    void setAngularVelocity(const Vec3& w, bool autowake = true);
    void addForce(const Vec3& force, ForceMode mode = ForceMode::eFORCE, bool autowake = true);
    void addTorque(const Vec3& torque, ForceMode mode = ForceMode::eFORCE, bool autowake = true);
    /// A force and a torque as one motion: one wake and one velocity record for the two.
    void addForceAndTorque(const Vec3& force, const Vec3& torque, ForceMode mode = ForceMode::eFORCE,
                           bool autowake = true);
    void clearForce();
    void clearTorque();

    void setRigidBodyFlag(RigidBodyFlag::Enum flag, bool value);
    uint8_t getRigidBodyFlags() const { return m_BodyFlags; }

protected:
    RigidBody(Physics& physics, const Transform& pose);
    void applyMassProps();
    void bodyShapeRebuilt() override;
    void applyMotion(const Vec3& amount, ForceMode mode, bool autowake, bool linear);
    void applyAmount(const Vec3& amount, ForceMode mode, bool linear);
    void motionApplied(bool autowake);

    float m_Mass = 1;
    Vec3 m_Inertia{1, 1, 1};
    uint8_t m_BodyFlags = 0;

    // What a contact report gives as the body's velocity in a step.
    void velocitySet();
    Vec3 m_StepVelocity;
    uint32_t m_MovingStep = 0;      ///< the last step that moved it (awake or kinematic at its start)
    uint32_t m_VelocitySetStep = 0; ///< the step after which a setter last changed its velocity

public:
    // kit internals
    /// The linear velocity it met others with in the step: preStep's for a moving body.
    Vec3 getStepLinearVelocity(uint32_t step) const;
};

class RigidDynamic : public RigidBody
{
public:
    void setKinematicTarget(const Transform& destination);
    bool getKinematicTarget(Transform& target) const;

    void setLinearDamping(float d) { m_LinearDamping = d; }
    float getLinearDamping() const { return m_LinearDamping; }
    void setAngularDamping(float d) { m_AngularDamping = d; }
    float getAngularDamping() const { return m_AngularDamping; }
    void setMaxAngularVelocity(float w) { m_MaxAngularVelocity = w; }
    float getMaxAngularVelocity() const { return m_MaxAngularVelocity; }
    void setSleepThreshold(float threshold);
    float getSleepThreshold() const { return m_SleepThreshold; }
    void setSolverIterationCounts(uint32_t minPositionIters, uint32_t minVelocityIters = 1);
    void getSolverIterationCounts(uint32_t& minPositionIters, uint32_t& minVelocityIters) const;

    bool isSleeping() const;
    void wakeUp();
    void putToSleep();

    // kit internals
    /// Before the step, for bodies awake or kinematic at its start: damping and the angular
    /// clamp. True when the body did not move in the last step.
    bool preStep(float dt, uint32_t step);
    /// After it: the angular clamp again and the pose back from Bullet.
    void postStep();

private:
    friend class Physics;
    RigidDynamic(Physics& physics, const Transform& pose);
    float m_LinearDamping = 0;
    float m_AngularDamping = 0.05f;
    float m_MaxAngularVelocity = 7;
    float m_SleepThreshold = 0.005f;
    uint32_t m_PositionIters = 4, m_VelocityIters = 1;
    bool m_HasTarget = false;
    Transform m_Target;
};

// ---- scene ---------------------------------------------------------------------------------
struct SceneFlag
{
    enum Enum : uint32_t
    {
        eENABLE_ACTIVETRANSFORMS = 0x2,
        eENABLE_CCD = 0x4,
        eADAPTIVE_FORCE = 0x10,
    };
};

struct TolerancesScale
{
    float length = 1;
    float mass = 1000;
    float speed = 10;
};

struct SceneDesc
{
    explicit SceneDesc(const TolerancesScale& scale) : bounceThresholdVelocity(0.2f * scale.speed) {}
    bool isValid() const { return filterShader != nullptr && cpuDispatcher != nullptr; }

    Vec3 gravity;
    SimulationEventCallback* simulationEventCallback = nullptr;
    SimulationFilterShader filterShader = nullptr;
    const void* filterShaderData = nullptr;
    uint32_t filterShaderDataSize = 0;
    CpuDispatcher* cpuDispatcher = nullptr;
    uint32_t flags = 0;
    float bounceThresholdVelocity;
};

struct ActorTypeSelection
{
    enum Enum : uint32_t
    {
        eRIGID_STATIC = 0x1,
        eRIGID_DYNAMIC = 0x2,
    };
};

class SceneImpl;
struct JointRegistry;

class Scene
{
public:
    void addActor(Actor& actor);
    /// Touching pairs of its shapes report lost, as removed shapes, at the next results.
    void removeActor(Actor& actor, bool wakeOnLostTouch = true);
    uint32_t getNbActors(uint32_t typeSelection) const;
    /// Dynamic actors first, then static ones, in the order they were added.
    uint32_t getActors(uint32_t typeSelection, Actor** buffer, uint32_t bufferSize, uint32_t startIndex = 0) const;

    void setSimulationEventCallback(SimulationEventCallback* callback);
    SimulationEventCallback* getSimulationEventCallback() const;
    void setGravity(const Vec3& gravity);
    Vec3 getGravity() const;
    void setBounceThresholdVelocity(float v);
    float getBounceThresholdVelocity() const;
    uint32_t getFlags() const;
    TaskManager* getTaskManager() const;

    /// Returns at once: one task runs one Bullet step of elapsedTime through the dispatcher.
    /// The completion task, when given, holds a reference until the step is done.
    void simulate(float elapsedTime, BaseTask* completionTask = nullptr);
    bool checkResults(bool block = false);
    /// Waits for the step (when block), then calls the event callbacks on this thread.
    bool fetchResults(bool block = false);

    void release();

    // Queries: the broadphase finds candidate objects, then each query shape of theirs is
    // tested at actor pose × local pose. Each answers whether any hit was found; refused
    // (false, with an error) while the scene simulates.
    bool raycast(const Vec3& origin, const Vec3& unitDir, float distance, RaycastCallback& hitCall,
                 uint16_t hitFlags = HitFlag::ePOSITION | HitFlag::eNORMAL | HitFlag::eDISTANCE,
                 const QueryFilterData& filterData = QueryFilterData(), QueryFilterCallback* filterCall = nullptr) const;
    /// A capsule or a sphere, grown by inflation. A shape it overlaps at the start is hit at
    /// distance 0 with the normal against the direction.
    bool sweep(const Geometry& geometry, const Transform& pose, const Vec3& unitDir, float distance,
               SweepCallback& hitCall, uint16_t hitFlags = HitFlag::ePOSITION | HitFlag::eNORMAL | HitFlag::eDISTANCE,
               const QueryFilterData& filterData = QueryFilterData(), QueryFilterCallback* filterCall = nullptr,
               float inflation = 0) const;
    /// A sphere or a box.
    bool overlap(const Geometry& geometry, const Transform& pose, OverlapCallback& hitCall,
                 const QueryFilterData& filterData = QueryFilterData(), QueryFilterCallback* filterCall = nullptr) const;

    // kit internals
    SceneImpl& impl() const { return *m_Impl; }
    btDiscreteDynamicsWorld& getBulletWorld() const;
    bool isSimulating() const;
    JointRegistry& getJoints() const;
    Physics& getPhysics() const;

private:
    friend class Physics;
    explicit Scene(Physics& physics, const SceneDesc& desc);
    ~Scene();
    SceneImpl* m_Impl;
};

// ---- physics object and start-up ---------------------------------------------------------------
class HeightField;
struct HeightFieldDesc
{
};

class Physics
{
public:
    const TolerancesScale& getTolerancesScale() const { return m_Scale; }
    Foundation& getFoundation() const { return *m_Foundation; }
    /// Null with an error for an invalid description.
    Scene* createScene(const SceneDesc& desc);
    RigidDynamic* createRigidDynamic(const Transform& pose);
    RigidStatic* createRigidStatic(const Transform& pose);
    Material* createMaterial(float staticFriction, float dynamicFriction, float restitution);
    /// From cooked bytes; null, with "Cooked collision mesh data is invalid: ..." through the
    /// error callback, when they fail a check.
    ConvexMesh* createConvexMesh(InputStream& stream);
    TriangleMesh* createTriangleMesh(InputStream& stream);
    uint32_t getNbMaterials() const { return uint32_t(m_Materials.size()); }
    uint32_t getMaterials(Material** buffer, uint32_t bufferSize) const;
    /// Always null with an error: the kit makes no height fields.
    HeightField* createHeightField(const HeightFieldDesc& desc);
    void release();

    // kit internals
    void materialReleased(Material* material);
    uint32_t getNbScenes() const { return m_SceneCount; }

private:
    friend Physics* PxCreateBasePhysics(uint32_t, Foundation&, const TolerancesScale&, bool, void*);
    friend class Scene;
    Physics(Foundation& foundation, const TolerancesScale& scale) : m_Foundation(&foundation), m_Scale(scale) {}
    Foundation* m_Foundation;
    TolerancesScale m_Scale;
    std::vector<Material*> m_Materials;
    uint32_t m_SceneCount = 0;
};

enum class PlatformTarget : int32_t
{
    ePC = 0,
    eXENON = 1,
    ePLAYSTATION3 = 2,
    eARM = 3,
};

/// Stored only: the cooked format is the same for every target.
struct CookingParams
{
    explicit CookingParams(const TolerancesScale& s) : scale(s) {}
    TolerancesScale scale;
    PlatformTarget targetPlatform = PlatformTarget::ePC;
};

/// Writes the kit's cooked format: little-endian, "PKCM", version 1 (u16), kind (u8: 1
/// convex, 2 triangles), flags (u8: 1 16-bit indices, 2 flipped normals), vertex and
/// triangle counts (u32), the vertices (3 floats), then for triangles the indices and the
/// face remap (u32 per triangle).
class Cooking
{
public:
    const CookingParams& getParams() const { return m_Params; }
    void setParams(const CookingParams& params) { m_Params = params; }
    /// False, with an error, for a description without usable points.
    bool cookConvexMesh(const ConvexMeshDesc& desc, OutputStream& stream) const;
    /// False, with an error, for bad points or an index outside them.
    bool cookTriangleMesh(const TriangleMeshDesc& desc, OutputStream& stream) const;
    void release();

private:
    friend Cooking* PxCreateCooking(uint32_t, Foundation&, const CookingParams&);
    Cooking(Foundation& foundation, const CookingParams& params) : m_Foundation(&foundation), m_Params(params) {}
    Foundation* m_Foundation;
    CookingParams m_Params;
};

/// Null for another version or when the kit is already started.
Foundation* PxCreateFoundation(uint32_t version, AllocatorCallback& allocator, ErrorCallback& errorCallback);
Foundation* PxGetFoundation(); ///< the live foundation or null
Physics* PxCreateBasePhysics(uint32_t version, Foundation& foundation, const TolerancesScale& scale,
                             bool trackOutstandingAllocations = false, void* profileZoneManager = nullptr);
void PxRegisterArticulations(Physics& physics);
void PxRegisterHeightFields(Physics& physics);
void PxRegisterCloth(Physics& physics);
void PxRegisterParticles(Physics& physics);
bool PxInitExtensions(Physics& physics);
void PxCloseExtensions();
Cooking* PxCreateCooking(uint32_t version, Foundation& foundation, const CookingParams& params);
bool PxInitVehicleSDK(Physics& physics, void* serializationRegistry = nullptr);
void PxCloseVehicleSDK(void* serializationRegistry = nullptr);

/// Test-only: makes the next creations of the chosen object fail.
enum class KitFault : int32_t
{
    None,
    Foundation,
    Physics,
    Extensions,
};
void SetKitFaultForTests(KitFault fault);

// ---- extensions ------------------------------------------------------------------------------
struct RigidBodyExt
{
    /// Mass spread over the simulation shapes by volume; the centre of mass is theirs unless
    /// massLocalPose is given; the inertia is the compound's, diagonalised.
    static bool setMassAndUpdateInertia(RigidBody& body, float mass, const Vec3* massLocalPose = nullptr,
                                        bool includeNonSimShapes = false);
    /// The two a script calls per point of a body, every step: vectors by value, so that they
    /// arrive in registers rather than through the caller's stack.
    static void addForceAtPos(RigidBody& body, Vec3 force, Vec3 pos, ForceMode mode = ForceMode::eFORCE,
                              bool wakeup = true);
    static Vec3 getVelocityAtPos(const RigidBody& body, Vec3 pos);
};

// ---- joints ------------------------------------------------------------------------------------
// Both kinds run on one Bullet six-degree spring constraint built from the two local poses; a
// null actor is the world. Angles and velocities are those of actor 1 relative to actor 0
// about the frame's X axis, right-handed.
struct JointActorIndex
{
    enum Enum : uint32_t
    {
        eACTOR0 = 0,
        eACTOR1 = 1,
    };
};

struct ConstraintFlag
{
    enum Enum : uint16_t
    {
        eBROKEN = 0x1,
        ePROJECT_TO_ACTOR0 = 0x2,
        ePROJECT_TO_ACTOR1 = 0x4,
        ePROJECTION = 0x6,
        eCOLLISION_ENABLED = 0x8,
        eVISUALIZATION = 0x20,
        eDISABLE_PREPROCESSING = 0x200,
    };
};

enum class JointConcreteType : uint32_t
{
    eREVOLUTE = 2,
    eD6 = 5,
};

/// The ConstraintInfo type of a joint's break report.
constexpr uint32_t kJointConstraintType = 1;

struct JointAngularLimitPair
{
    JointAngularLimitPair() = default;
    JointAngularLimitPair(float lo, float hi, float contact = 0.1f) : lower(lo), upper(hi), contactDistance(contact) {}
    float lower = 0, upper = 0;
    float restitution = 0, bounceThreshold = 0;
    float stiffness = 0, damping = 0;
    float contactDistance = 0.1f;
};

struct JointLinearLimit
{
    JointLinearLimit() = default;
    explicit JointLinearLimit(float extent, float contact = 0.01f) : value(extent), contactDistance(contact) {}
    float value = 0;
    float restitution = 0, bounceThreshold = 0;
    float stiffness = 0, damping = 0;
    float contactDistance = 0.01f;
};

/// Swing half-angles about Y and Z. The cone is held as two independent limits.
struct JointLimitCone
{
    JointLimitCone() = default;
    JointLimitCone(float y, float z, float contact = 0.1f) : yAngle(y), zAngle(z), contactDistance(contact) {}
    float yAngle = 0, zAngle = 0;
    float restitution = 0, bounceThreshold = 0;
    float stiffness = 0, damping = 0;
    float contactDistance = 0.1f;
};

struct RevoluteJointFlag
{
    enum Enum : uint16_t
    {
        eLIMIT_ENABLED = 0x1,
        eDRIVE_ENABLED = 0x2,
        eDRIVE_FREESPIN = 0x4,
    };
};

struct D6Axis
{
    enum Enum : uint32_t
    {
        eX = 0,
        eY = 1,
        eZ = 2,
        eTWIST = 3,
        eSWING1 = 4,
        eSWING2 = 5,
        eCOUNT = 6,
    };
};

struct D6Motion
{
    enum Enum : uint32_t
    {
        eLOCKED = 0,
        eLIMITED = 1,
        eFREE = 2,
    };
};

struct D6Drive
{
    enum Enum : uint32_t
    {
        eX = 0,
        eY = 1,
        eZ = 2,
        eSWING = 3,
        eTWIST = 4,
        eSLERP = 5,
        eCOUNT = 6,
    };
};

struct D6JointDrive
{
    D6JointDrive() = default;
    D6JointDrive(float k, float d, float limit, uint32_t f = 0) : stiffness(k), damping(d), forceLimit(limit), flags(f) {}
    float stiffness = 0, damping = 0;
    float forceLimit = 3.4028235e38f;
    uint32_t flags = 0;
};

class JointImpl;

/// Kit internals: what the joint setters' no-change paths read, at the start of the joint's
/// record, so that a machine setting its motors every frame costs a few loads per joint.
struct JointHotState
{
    const std::atomic<uint32_t>* m_Activity = nullptr; ///< its scene's sleep activity; null outside one
    uint32_t m_WokenAt = 0; ///< the activity when the actors were last woken
    float m_DriveVelocity = 0, m_DriveForceLimit = 3.4028235e38f;
    uint16_t m_RevoluteFlags = 0;
    bool m_Coasting = false; ///< free spin: the drive is off for this step
};

class Joint
{
public:
    void setActors(RigidActor* actor0, RigidActor* actor1);
    void getActors(RigidActor*& actor0, RigidActor*& actor1) const;
    /// The joint frame in the actor's space (in world space for the world); X is the joint axis.
    void setLocalPose(JointActorIndex::Enum actor, const Transform& pose);
    Transform getLocalPose(JointActorIndex::Enum actor) const;
    void setBreakForce(float force, float torque);
    void getBreakForce(float& force, float& torque) const;
    void setConstraintFlag(ConstraintFlag::Enum flag, bool value);
    uint16_t getConstraintFlags() const;
    void setMinResponseThreshold(float threshold);
    float getMinResponseThreshold() const;
    /// The linear force and the torque (about the joint point) the joint applied to actor 0 in
    /// the last step.
    void getForce(Vec3& linear, Vec3& angular) const;
    JointConcreteType getConcreteType() const;
    Scene* getScene() const;
    /// Wakes each actor that can sleep (dynamic, not kinematic, in a scene), as wakeUp does.
    void wakeActors()
    {
        // Between two steps or sleep requests a second wake-up has nothing to do.
        const JointHotState& h = hot();
        if (h.m_Activity == nullptr || h.m_WokenAt != h.m_Activity->load(std::memory_order_relaxed))
            wakeActorsNow();
    }
    void release();
    void* userData = nullptr;

    // kit internals
    /// Whether the step has more to do after solving than the reactions every joint has:
    /// break limits to test, a twist limit's restitution, projection.
    bool hasAfterStepWork() const;
    // The record sits in the joint's own block, right behind it.
    static constexpr size_t kImplOffset = 16;
    JointImpl& impl() const
    {
        return *reinterpret_cast<JointImpl*>(reinterpret_cast<uintptr_t>(this) + kImplOffset);
    }
    /// The record's first part (its base).
    JointHotState& hot() const
    {
        return *reinterpret_cast<JointHotState*>(reinterpret_cast<uintptr_t>(this) + kImplOffset);
    }

protected:
    Joint() = default;
    ~Joint();
    void wakeActorsNow();
};

class RevoluteJoint : public Joint
{
public:
    void setLimit(const JointAngularLimitPair& limit);
    JointAngularLimitPair getLimit() const;
    // Machines set their motors every frame, mostly to what they already hold.
    void setDriveVelocity(float velocity)
    {
        if (hot().m_DriveVelocity != velocity)
            changeDriveVelocity(velocity);
    }
    float getDriveVelocity() const { return hot().m_DriveVelocity; }
    void setDriveForceLimit(float limit)
    {
        if (hot().m_DriveForceLimit != limit)
            changeDriveForceLimit(limit);
    }
    float getDriveForceLimit() const { return hot().m_DriveForceLimit; }
    /// Setting a flag again ends coasting.
    void setRevoluteJointFlag(RevoluteJointFlag::Enum flag, bool value)
    {
        const uint16_t before = hot().m_RevoluteFlags;
        const uint16_t after = uint16_t(value ? before | flag : before & ~flag);
        if (after != before || hot().m_Coasting)
            changeRevoluteJointFlags(after);
    }
    uint16_t getRevoluteJointFlags() const { return hot().m_RevoluteFlags; }
    /// Actor 1 relative to actor 0 about the axis, from the last step.
    float getAngle() const;
    float getVelocity() const;

private:
    friend RevoluteJoint* PxRevoluteJointCreate(Physics&, RigidActor*, const Transform&, RigidActor*, const Transform&);
    RevoluteJoint() = default;
    void changeDriveVelocity(float velocity);
    void changeDriveForceLimit(float limit);
    void changeRevoluteJointFlags(uint16_t flags);
};

class D6Joint : public Joint
{
public:
    void setMotion(D6Axis::Enum axis, D6Motion::Enum motion);
    D6Motion::Enum getMotion(D6Axis::Enum axis) const;
    /// The same extent on every limited linear axis.
    void setLinearLimit(const JointLinearLimit& limit);
    JointLinearLimit getLinearLimit() const;
    void setTwistLimit(const JointAngularLimitPair& limit);
    JointAngularLimitPair getTwistLimit() const;
    void setSwingLimit(const JointLimitCone& limit);
    JointLimitCone getSwingLimit() const;
    /// Slerp drives the three angular axes with equal springs.
    void setDrive(D6Drive::Enum drive, const D6JointDrive& value);
    D6JointDrive getDrive(D6Drive::Enum drive) const;
    /// Actor 1's target frame relative to actor 0's.
    void setDrivePosition(const Transform& pose);
    Transform getDrivePosition() const;
    void setDriveVelocity(const Vec3& linear, const Vec3& angular);
    void getDriveVelocity(Vec3& linear, Vec3& angular) const;
    void setProjectionLinearTolerance(float tolerance);
    float getProjectionLinearTolerance() const;
    void setProjectionAngularTolerance(float tolerance);
    float getProjectionAngularTolerance() const;

private:
    friend D6Joint* PxD6JointCreate(Physics&, RigidActor*, const Transform&, RigidActor*, const Transform&);
    D6Joint() = default;
};

/// Null with an error when both actors are the world, or actors of two scenes.
RevoluteJoint* PxRevoluteJointCreate(Physics& physics, RigidActor* actor0, const Transform& localFrame0,
                                     RigidActor* actor1, const Transform& localFrame1);
D6Joint* PxD6JointCreate(Physics& physics, RigidActor* actor0, const Transform& localFrame0, RigidActor* actor1,
                         const Transform& localFrame1);

} // namespace pkit

// The kit over Bullet.
//
// Index: Bullet bridging (math, tags, allocation hooks, material and child-pair callbacks) ·
// start-up and foundation · tasks · materials · shapes · actors · the scene (dispatcher and
// world subclasses, pair records, the step task, the manifold diff, results) · physics object.
//
// Bodies: one btRigidBody per actor over a compound of its simulation shapes (a lone shape at
// identity stands alone); Bullet's transform is the pose × the centre-of-mass local pose.
// Trigger and query shapes are objects of their own that follow the actor.
// Pairs: one record per (shape, shape), the earlier-created shape first, holding the cached
// filter answer and the touch state from which found / persists / lost are diffed.
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/KitJoints.h"
#include "Platform/PhysicsKit/KitBlocks.h"
#include "Platform/PhysicsKit/KitMeshes.h"
#include "Platform/PhysicsKit/KitPoints.h"
#include "Platform/PhysicsKit/KitVectors.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

namespace pkit
{
namespace
{
// ---- Bullet bridging ---------------------------------------------------------------------
// The shared ones join the overloads below rather than hide behind them.
using pkit::FromBt;
using pkit::ToBt;
inline btQuaternion ToBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat FromBt(const btQuaternion& q) { return Quat(float(q.x()), float(q.y()), float(q.z()), float(q.w())); }
inline btTransform ToBt(const Transform& t) { return btTransform(ToBt(t.q), ToBt(t.p)); }
inline Transform FromBt(const btTransform& t) { return Transform(FromBt(t.getOrigin()), FromBt(t.getRotation())); }

constexpr int kBodyGroup = 1;
// Static bodies never pair with one another: each such pair would only cost broadphase work,
// and on removal a static would walk them all.
constexpr int kStaticGroup = 2;
constexpr int kQueryGroup = 0x40;

Foundation* g_Foundation = nullptr;
KitFault g_Fault = KitFault::None;
bool g_ExtensionsOpen = false;
int g_PhysicsCount = 0;
btScalar g_SavedDeactivationTime = 2;
std::atomic<uint64_t> g_ShapeSerial{0};

void* KitAlignedAlloc(size_t size, int alignment)
{
    // The host's allocator answers 16-aligned blocks; one header slot keeps the block start.
    const size_t align = alignment > 16 ? size_t(alignment) : 16;
    char* raw = static_cast<char*>(g_Foundation->getAllocator().allocate(size + align, "bullet", __FILE__, __LINE__));
    if (raw == nullptr)
        return nullptr;
    char* p = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + align) & ~(uintptr_t(align) - 1));
    reinterpret_cast<void**>(p)[-1] = raw;
    return p;
}

void KitAlignedFree(void* p)
{
    if (p != nullptr)
        g_Foundation->getAllocator().deallocate(reinterpret_cast<void**>(p)[-1]);
}

void* KitAlloc(size_t size) { return KitAlignedAlloc(size, 16); }

KitBlockStorage<btRigidBody> g_BodyStorage;

Shape* TaggedShape(const btCollisionShape* s)
{
    return s != nullptr && s->getUserIndex() == kShapeTag ? static_cast<Shape*>(s->getUserPointer()) : nullptr;
}

/// The kit shape behind a contact point's side: the child of a compound body, the lone shape
/// of a body, or a trigger or query shape's own object.
Shape* ShapeOfPoint(const btCollisionObject* o, int childIndex)
{
    if (o->getUserIndex() == kShapeObject)
        return static_cast<Shape*>(o->getUserPointer());
    const btCollisionShape* s = o->getCollisionShape();
    if (s->isCompound())
    {
        const btCompoundShape* c = static_cast<const btCompoundShape*>(s);
        if (childIndex < 0 || childIndex >= c->getNumChildShapes())
            return nullptr;
        s = c->getChildShape(childIndex);
    }
    return TaggedShape(s);
}

RigidActor* ActorOfObject(const btCollisionObject* o)
{
    if (o->getUserIndex() == kBodyObject)
        return static_cast<RigidActor*>(o->getUserPointer());
    if (o->getUserIndex() == kShapeObject)
        return static_cast<Shape*>(o->getUserPointer())->getActor();
    return nullptr;
}

/// Materials combined per contact, whichever children meet.
/// A mesh triangle's wrapper has its mesh's wrapper above it.
const Shape* WrappedShape(const btCollisionObjectWrapper* w)
{
    for (; w != nullptr; w = w->m_parent)
        if (const Shape* s = TaggedShape(w->getCollisionShape()))
            return s;
    return nullptr;
}

bool KitContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                     const btCollisionObjectWrapper* w1, int, int)
{
    const Shape* s0 = WrappedShape(w0);
    const Shape* s1 = WrappedShape(w1);
    if (s0 == nullptr || s1 == nullptr)
        return false;
    const Material* m0 = s0->getMaterial();
    const Material* m1 = s1->getMaterial();
    cp.m_combinedFriction = Material::combine(m0->getDynamicFriction(), m1->getDynamicFriction(),
                                              m0->getFrictionCombineMode(), m1->getFrictionCombineMode());
    cp.m_combinedRestitution = Material::combine(m0->getRestitution(), m1->getRestitution(),
                                                 m0->getRestitutionCombineMode(), m1->getRestitutionCombineMode());
    return false;
}

bool KitChildPair(const btCollisionShape* c0, const btCollisionShape* c1);

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
} // namespace

// ---- math records -----------------------------------------------------------------------------
Transform Transform::operator*(const Transform& local) const
{
    return FromBt(ToBt(*this) * ToBt(local));
}

Transform Transform::getInverse() const { return FromBt(ToBt(*this).inverse()); }
Vec3 Transform::transform(const Vec3& v) const { return FromBt(ToBt(*this) * ToBt(v)); }
Vec3 Transform::rotate(const Vec3& v) const { return FromBt(quatRotate(ToBt(q), ToBt(v))); }

// ---- start-up and foundation ----------------------------------------------------------------
void SetKitFaultForTests(KitFault fault) { g_Fault = fault; }

Foundation* PxCreateFoundation(uint32_t version, AllocatorCallback& allocator, ErrorCallback& errorCallback)
{
    if (version != PX_PHYSICS_VERSION)
    {
        errorCallback.reportError(eINVALID_PARAMETER, "Wrong version: the physics kit answers 0x03030100 only.",
                                  __FILE__, __LINE__);
        return nullptr;
    }
    if (g_Foundation != nullptr)
    {
        errorCallback.reportError(eINVALID_OPERATION, "The physics foundation already exists.", __FILE__, __LINE__);
        return nullptr;
    }
    if (g_Fault == KitFault::Foundation)
        return nullptr;
    g_Foundation = new Foundation(allocator, errorCallback);
    // Every Bullet allocation from here on is the host's until the foundation goes.
    btAlignedAllocSetCustom(&KitAlloc, &KitAlignedFree);
    btAlignedAllocSetCustomAligned(&KitAlignedAlloc, &KitAlignedFree);
    gContactAddedCallback = &KitContactAdded;
    gCompoundChildShapePairCallback = &KitChildPair;
    g_SavedDeactivationTime = gDeactivationTime;
    gDeactivationTime = 0.4f;
    return g_Foundation;
}

Foundation* PxGetFoundation() { return g_Foundation; }

void Foundation::error(ErrorCode code, const char* file, int line, const char* message) const
{
    if ((uint32_t(code) & m_ErrorLevel) != 0)
        m_Errors->reportError(code, message, file, line);
}

void Foundation::release()
{
    if (g_Foundation != this)
        return;
    if (g_PhysicsCount > 0)
    {
        // Bullet's memory is the host's until every object made from it is gone.
        error(eINVALID_OPERATION, __FILE__, __LINE__, "Foundation::release: release the physics object first.");
        return;
    }
    btAlignedAllocSetCustom(nullptr, nullptr);
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    gContactAddedCallback = nullptr;
    gCompoundChildShapePairCallback = nullptr;
    gDeactivationTime = g_SavedDeactivationTime;
    g_Foundation = nullptr;
    delete this;
}

Physics* PxCreateBasePhysics(uint32_t version, Foundation& foundation, const TolerancesScale& scale, bool, void*)
{
    if (version != PX_PHYSICS_VERSION)
    {
        foundation.error(eINVALID_PARAMETER, __FILE__, __LINE__, "Wrong version of the physics kit.");
        return nullptr;
    }
    if (g_Fault == KitFault::Physics)
        return nullptr;
    ++g_PhysicsCount;
    return new Physics(foundation, scale);
}

// Articulations, height fields, cloth and particles are never made here: registering them
// has nothing to set up.
void PxRegisterArticulations(Physics&) {}
void PxRegisterHeightFields(Physics&) {}
void PxRegisterCloth(Physics&) {}
void PxRegisterParticles(Physics&) {}

bool PxInitExtensions(Physics&)
{
    if (g_Fault == KitFault::Extensions)
        return false;
    g_ExtensionsOpen = true;
    return true;
}

void PxCloseExtensions() { g_ExtensionsOpen = false; }

Cooking* PxCreateCooking(uint32_t version, Foundation& foundation, const CookingParams& params)
{
    if (version != PX_PHYSICS_VERSION)
    {
        foundation.error(eINVALID_PARAMETER, __FILE__, __LINE__, "Wrong version of the physics kit.");
        return nullptr;
    }
    return new Cooking(foundation, params);
}

void Cooking::release() { delete this; }

// No vehicle is ever simulated: the vehicle calls only keep their place in start-up.
bool PxInitVehicleSDK(Physics&, void*) { return true; }
void PxCloseVehicleSDK(void*) {}

// ---- tasks ----------------------------------------------------------------------------------
void LightCpuTask::setContinuation(TaskManager& tm, BaseTask* continuation)
{
    mTm = &tm;
    mCont.store(continuation, std::memory_order_release);
    mRefCount.store(1, std::memory_order_release);
    if (LightCpuTask* light = dynamic_cast<LightCpuTask*>(continuation))
        light->addReference();
}

void LightCpuTask::removeReference()
{
    if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && mTm != nullptr && mTm->getCpuDispatcher())
        mTm->getCpuDispatcher()->submitTask(*this);
}

void LightCpuTask::release()
{
    BaseTask* cont = mCont.exchange(nullptr, std::memory_order_acq_rel);
    if (cont == nullptr)
        return;
    if (LightCpuTask* light = dynamic_cast<LightCpuTask*>(cont))
        light->removeReference();
    else if (cont != nullptr && mTm != nullptr && mTm->getCpuDispatcher())
        mTm->getCpuDispatcher()->submitTask(*cont);
}

// ---- materials ----------------------------------------------------------------------------
float Material::combine(float a, float b, CombineMode ma, CombineMode mb)
{
    switch (std::max(ma, mb))
    {
    case CombineMode::eMIN:
        return std::min(a, b);
    case CombineMode::eMULTIPLY:
        return a * b;
    case CombineMode::eMAX:
        return std::max(a, b);
    default:
        return 0.5f * (a + b);
    }
}

void Material::release()
{
    m_Physics->materialReleased(this);
    delete this;
}

uint32_t ContactPair::extractContacts(ContactPairPoint* userBuffer, uint32_t bufferSize) const
{
    const uint32_t n = std::min(contactCount, bufferSize);
    if (points != nullptr)
        std::copy(points, points + n, userBuffer);
    return points != nullptr ? n : 0;
}

// ---- the scene's inner side ------------------------------------------------------------------
/// One shape pair: the cached filter answer and the touch state. Each record sits in a list
/// of either shape, so that a shape leaving finds its pairs without a walk over them all.
/// Two cache lines, aligned: the first holds the shapes, the filter answer, the touch state
/// and the cached objects, which the pair lookup, the contact diff and the broadphase pair's
/// cached answer read first; the second the cached shapes (read once the objects matched),
/// the run of the step's points and the list links.
struct alignas(64) PairRecord
{
    Shape* a; ///< created first
    Shape* b;
    uint32_t versionA, versionB;
    PairFlags pairFlags;
    PairFlags events = 0;
    bool process;     ///< contacts are generated
    bool trigger;     ///< one side is a trigger
    bool touching = false;
    bool free = false; ///< erased; a live list of the last step may still name it
    uint32_t seenStep = 0;
    uint32_t touchStep = 0;
    uint32_t liveStep = 0; ///< the step whose live list holds it
    uint32_t filterEpoch = 0; ///< the scene's filter epoch when its broadphase pair cached it
    const btCollisionObject* cachedObjects[2] = {nullptr, nullptr};
    const btCollisionShape* cachedShapes[2] = {nullptr, nullptr};
    PointRun points;
    bool cachedFirstIsA = false; ///< cachedObjects[0] carries shape a
    PairRecord* next[2] = {nullptr, nullptr};   ///< in a's list, in b's
    PairRecord** back[2] = {nullptr, nullptr}; ///< the link that points here, in each list

    int side(const Shape* s) const { return s == a ? 0 : 1; }
    void link(int i, Shape* s)
    {
        PairRecord*& head = s->pairList();
        next[i] = head;
        if (head != nullptr)
            head->back[head->side(s)] = &next[i];
        head = this;
        back[i] = &head;
    }
    void unlink(int i)
    {
        *back[i] = next[i];
        if (next[i] != nullptr)
            next[i]->back[next[i]->side(i == 0 ? a : b)] = back[i];
    }
};

static_assert(sizeof(PairRecord) == 128, "a pair record fills two cache lines");
static_assert(offsetof(PairRecord, cachedShapes) == 64, "the first line ends with the cached objects");

/// Records by shape pair: open addressing over a power-of-two table, records in a pool so
/// that their addresses hold while others come and go. The pair lookup runs for every
/// overlapping pair in every step. A slot keeps the pair's hash and its record only: half
/// the bytes of one holding both shapes, so more of the table stays in cache, and a hash
/// that matches is confirmed on the record, which the caller reads next anyway.
class PairTable
{
public:
    PairRecord* findOrInsert(Shape* a, Shape* b, bool& inserted)
    {
        if ((m_Used + 1) * 4 > m_Slots.size() * 3)
            grow(m_Count + 1);
        const uint64_t key = Key(a, b);
        const size_t mask = m_Slots.size() - 1;
        size_t i = size_t(key) & mask;
        Slot* tomb = nullptr;
        for (;; i = (i + 1) & mask)
        {
            Slot& slot = m_Slots[i];
            if (slot.record == nullptr)
            {
                if (slot.key == 0)
                    break; // never used: the key is absent
                if (tomb == nullptr)
                    tomb = &slot;
            }
            else if (slot.key == key && slot.record->a == a && slot.record->b == b)
            {
                inserted = false;
                return slot.record;
            }
        }
        Slot& target = tomb != nullptr ? *tomb : m_Slots[i];
        if (tomb == nullptr)
            ++m_Used;
        PairRecord* r;
        if (!m_Free.empty())
        {
            r = m_Free.back();
            m_Free.pop_back();
            *r = PairRecord();
        }
        else
            r = newRecord();
        r->a = a;
        r->b = b;
        r->link(0, a);
        r->link(1, b);
        target = Slot{key, r};
        ++m_Count;
        inserted = true;
        return r;
    }

    /// Starts the load of the slot where the pair's search begins: the table is far larger
    /// than the cache in a scene of many pairs, and a pair met for the first time misses it.
    void prefetch(const Shape* a, const Shape* b) const
    {
        if (!m_Slots.empty())
            __builtin_prefetch(&m_Slots[size_t(Key(a, b)) & (m_Slots.size() - 1)]);
    }

    /// Room for the given number of records without a rehash on the way.
    void reserve(size_t records)
    {
        if ((m_Used - m_Count + records + 1) * 4 > m_Slots.size() * 3)
            grow(std::max(records, m_Count) + 1);
    }

    void erase(PairRecord* r)
    {
        const size_t mask = m_Slots.size() - 1;
        for (size_t i = size_t(Key(r->a, r->b)) & mask;; i = (i + 1) & mask)
        {
            Slot& slot = m_Slots[i];
            if (slot.record == r)
            {
                slot.record = nullptr; // a tombstone: the key still set
                r->unlink(0);
                r->unlink(1);
                r->free = true;
                m_Free.push_back(r);
                --m_Count;
                return;
            }
            if (slot.record == nullptr && slot.key == 0)
                return;
        }
    }

    /// Visits every record; the visitor may erase the one it is given.
    template <class F>
    void forEach(F&& visit)
    {
        for (size_t i = 0; i < m_Slots.size(); ++i)
            if (PairRecord* r = m_Slots[i].record)
                visit(r);
    }

private:
    struct Slot
    {
        uint64_t key = 0; ///< 0 never used; a tombstone keeps its key with no record
        PairRecord* record = nullptr;
    };

    /// The pair's hash, never 0.
    static uint64_t Key(const Shape* a, const Shape* b)
    {
        const uint64_t x = reinterpret_cast<uintptr_t>(a) * 0x9E3779B97F4A7C15ull;
        const uint64_t y = reinterpret_cast<uintptr_t>(b) * 0xC2B2AE3D27D4EB4Full;
        const uint64_t h = x ^ (y + (x >> 29));
        const uint64_t key = h ^ (h >> 32);
        return key != 0 ? key : 1;
    }

    void grow(size_t records)
    {
        // Sized by the records alone: tombstones go, and churn does not grow the table. At
        // least twice the records, so churn still runs a while before the next rehash; more
        // made the table of a scene of many pairs outgrow the cache.
        size_t size = 256;
        while (size < records * 2)
            size *= 2;
        std::vector<Slot> old;
        old.swap(m_Slots);
        m_Slots.resize(size);
        m_Used = 0;
        const size_t mask = m_Slots.size() - 1;
        for (const Slot& s : old)
            if (s.record != nullptr)
            {
                size_t i = size_t(s.key) & mask;
                while (m_Slots[i].key != 0)
                    i = (i + 1) & mask;
                m_Slots[i] = s;
                ++m_Used;
            }
    }

    /// A record that never served: blocks of them, so that a scene's first step, which meets
    /// every pair at once, allocates once per block rather than once per few records.
    PairRecord* newRecord()
    {
        if (m_Blocks.empty() || m_BlockUsed == kBlockRecords)
        {
            m_Blocks.emplace_back(new PairRecord[kBlockRecords]()); // value-initialised, as a reused record is
            m_BlockUsed = 0;
        }
        return &m_Blocks.back()[m_BlockUsed++];
    }

    static constexpr size_t kBlockRecords = 256;
    std::vector<Slot> m_Slots;
    size_t m_Used = 0;  ///< slots holding a record or a tombstone
    size_t m_Count = 0; ///< records
    std::vector<std::unique_ptr<PairRecord[]>> m_Blocks;
    size_t m_BlockUsed = 0; ///< records handed out of the last block
    std::vector<PairRecord*> m_Free;
};

struct ContactEvent
{
    ContactPairHeader header;
    ContactPair pair;
    uint32_t firstPoint;
};

class KitDispatcher;
class KitWorld;

class SceneImpl
{
public:
    SceneImpl(Scene& owner, Physics& physics, const SceneDesc& desc);
    ~SceneImpl();

    PairRecord* lookup(Shape* s0, Shape* s1);
    /// lookup's answer, taken from hint when hint is that pair's live record with a current
    /// filter answer.
    PairRecord* lookupWithHint(PairRecord* hint, Shape* s0, Shape* s1);
    void markSeen(PairRecord& r);
    bool pairAllowed(btBroadphasePair& pair, const btCollisionObject* o0, const btCollisionObject* o1);
    void dropRejectedPoints();
    void runStep();
    void diffManifolds();
    void prefetchManifolds(int i, int n) const;
    void deliver();
    void shapeRemoved(Shape& shape, bool actorDeleted);
    void filterChanged()
    {
        m_FilterDirty = true;
        ++m_FilterEpoch;
    }
    void addActor(RigidActor& actor);
    void removeActor(RigidActor& actor, bool deleted);
    void graveShape(Shape* shape) { m_DeadShapes.push_back(shape); }
    void graveActor(Actor* actor) { m_DeadActors.push_back(actor); }
    void freeGraves();
    bool isSimulating() const { return m_Simulating; }
    void emitLost(PairRecord& r, uint16_t removedFlags, uint16_t deletedActors);
    void settle(PairRecord& r);

    Scene& m_Owner;
    Physics& m_Physics;
    SimulationEventCallback* m_Callback;
    SimulationFilterShader m_Shader;
    std::vector<char> m_ShaderData;
    uint32_t m_Flags;
    TaskManager m_TaskManager;

    btDbvtBroadphase* m_Broadphase = nullptr;
    btDefaultCollisionConfiguration* m_Config = nullptr;
    KitDispatcher* m_Dispatcher = nullptr;
    btSequentialImpulseConstraintSolver* m_Solver = nullptr;
    KitWorld* m_World = nullptr;

    std::vector<RigidDynamic*> m_Dynamics;
    std::vector<RigidDynamic*> m_Kinematics; ///< also in m_Dynamics
    std::vector<btRigidBody*> m_DynamicBodies; ///< the Bullet bodies of m_Dynamics, in its order
    std::vector<RigidDynamic*> m_Moving;      ///< awake and not kinematic at the start of the step
    bool m_IterationsDirty = true;
    std::vector<RigidStatic*> m_Statics;
    PairTable m_Pairs;
    // The record of the lone-shape pair each manifold was made for, by the manifold's index
    // in the dispatcher (Bullet's manifold has no room for it): the contact diff starts
    // there instead of searching the table. A hint only, confirmed before use.
    std::vector<PairRecord*> m_ManifoldRecords;
    PairRecord* m_NearRecord = nullptr; ///< the pair the near callback is dispatching, if a lone-shape one
    // The records Bullet looked at in this step and in the last: the others belong to
    // sleeping bodies and wait unvisited until those wake.
    std::vector<PairRecord*> m_Live, m_LiveLast;
    std::vector<PairRecord*> m_Erase;
    bool m_SweepAll = false;
    bool m_FilterDirty = false;
    uint32_t m_FilterEpoch = 1; ///< moves on with every change of a shape's filter inputs
    uint32_t m_Step = 1;
    float m_Dt = 0;

    // Results of the step, delivered by fetchResults.
    std::vector<ContactEvent> m_Contacts;
    std::vector<ContactPairPoint> m_Points;
    std::vector<TriggerPair> m_Triggers;
    std::vector<Shape*> m_DeadShapes;
    std::vector<Actor*> m_DeadActors;
    JointRegistry* m_Joints = nullptr;

    class StepTask : public LightCpuTask
    {
    public:
        explicit StepTask(SceneImpl& scene) : m_Scene(scene) {}
        void run() override { m_Scene.runStep(); }
        const char* getName() const override { return "pkit.simulate"; }
        void release() override;
        SceneImpl& m_Scene;
    };
    StepTask m_StepTask;
    BaseTask* m_Completion = nullptr;
    bool m_Simulating = false;
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_StepDone = false;
};

class KitDispatcher : public btCollisionDispatcher
{
public:
    KitDispatcher(btCollisionConfiguration* config, SceneImpl& scene) : btCollisionDispatcher(config), m_Scene(scene)
    {
        setNearCallback(&NearCallback);
    }

    btPersistentManifold* getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) override
    {
        btPersistentManifold* m = btCollisionDispatcher::getNewManifold(b0, b1);
        std::vector<PairRecord*>& records = m_Scene.m_ManifoldRecords;
        const size_t i = size_t(m->m_index1a);
        if (records.size() <= i)
            records.resize(i + 1, nullptr);
        records[i] = m_Scene.m_NearRecord;
        return m;
    }

    void releaseManifold(btPersistentManifold* m) override
    {
        // Bullet moves its last manifold into the freed index: the hints follow.
        std::vector<PairRecord*>& records = m_Scene.m_ManifoldRecords;
        const size_t i = size_t(m->m_index1a), last = size_t(getNumManifolds() - 1);
        if (i < records.size())
            records[i] = last < records.size() ? records[last] : nullptr;
        if (last < records.size())
            records[last] = nullptr;
        btCollisionDispatcher::releaseManifold(m);
    }

    void dispatchAllCollisionPairs(btOverlappingPairCache* pairCache, const btDispatcherInfo& info,
                                   btDispatcher* dispatcher) override
    {
        // A scene's first step meets every pair at once: room for them all up front spares
        // the pair table its doublings on the way.
        m_Scene.m_Pairs.reserve(size_t(pairCache->getNumOverlappingPairs()));
        btCollisionDispatcher::dispatchAllCollisionPairs(pairCache, info, dispatcher);
    }

private:
    /// The kit's pair rules before Bullet's: a pair that may not meet loses its manifolds at
    /// once, so that no stale point is solved or reported; a sleeping pair keeps them.
    static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
    {
        static_cast<KitDispatcher&>(dispatcher).prefetchAhead(pair);
        const btCollisionObject* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        const btCollisionObject* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        if (!o0->isActive() && !o1->isActive())
            return;
        SceneImpl& scene = static_cast<KitDispatcher&>(dispatcher).m_Scene;
        if (!scene.pairAllowed(pair, o0, o1))
        {
            scene.m_NearRecord = nullptr;
            if (pair.m_algorithm != nullptr)
            {
                scene.m_SweepAll = true;
                pair.m_algorithm->~btCollisionAlgorithm();
                dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
                pair.m_algorithm = nullptr;
            }
            return;
        }
        btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
        scene.m_NearRecord = nullptr;
    }

    /// Pairs are visited in the order of the pair cache's array: the table slot of a pair a
    /// few places on, one with no record cached on it, is loaded while this one is handled.
    void prefetchAhead(const btBroadphasePair& pair) const
    {
        constexpr int kAhead = 8;
        const btBroadphasePairArray& pairs = m_Scene.m_Broadphase->getOverlappingPairCache()->getOverlappingPairArray();
        const int n = pairs.size();
        if (n <= kAhead)
            return;
        const btBroadphasePair* first = &pairs[0];
        // A copy of the array (Bullet's deterministic order) lies elsewhere: nothing ahead is known.
        if (&pair < first || &pair >= first + (n - kAhead))
            return;
        const btBroadphasePair& next = (&pair)[kAhead];
        if (next.m_internalInfo1 != nullptr)
            return;
        const Shape* s0 = PairShape(static_cast<const btCollisionObject*>(next.m_pProxy0->m_clientObject));
        const Shape* s1 = PairShape(static_cast<const btCollisionObject*>(next.m_pProxy1->m_clientObject));
        if (s0 == nullptr || s1 == nullptr)
            return;
        if (s1->getSerial() < s0->getSerial())
            std::swap(s0, s1);
        m_Scene.m_Pairs.prefetch(s0, s1);
    }
    /// The lone shape an object pairs as (its own object's, or its body's only shape), or null.
    static const Shape* PairShape(const btCollisionObject* o)
    {
        return o->getUserIndex() == kShapeObject ? static_cast<const Shape*>(o->getUserPointer())
                                                 : TaggedShape(o->getCollisionShape());
    }

    SceneImpl& m_Scene;
};

class KitWorld : public btDiscreteDynamicsWorld
{
public:
    KitWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s, btCollisionConfiguration* c,
             SceneImpl& scene)
        : btDiscreteDynamicsWorld(d, b, s, c), m_Scene(scene)
    {
    }
    // Between collision detection and solving: points of pairs whose filter answer changed
    // since their manifold was made must not be solved.
    void calculateSimulationIslands() override
    {
        m_Scene.dropRejectedPoints();
        btDiscreteDynamicsWorld::calculateSimulationIslands();
    }

private:
    SceneImpl& m_Scene;
};

namespace
{
bool KitChildPair(const btCollisionShape* c0, const btCollisionShape* c1)
{
    Shape* s0 = TaggedShape(c0);
    Shape* s1 = TaggedShape(c1);
    if (s0 == nullptr || s1 == nullptr)
        return true;
    if (s0->getActor() == s1->getActor())
        return false;
    Scene* scene = s0->getActor()->getScene();
    if (scene == nullptr)
        return false;
    return scene->impl().lookup(s0, s1)->process;
}

void PreTick(btDynamicsWorld* world, btScalar dt)
{
    SceneImpl* scene = static_cast<SceneImpl*>(world->getWorldUserInfo());
    const uint32_t step = scene->m_Step;
    scene->m_Moving.clear();
    // Bullet's own bodies first: a sleeping one costs no look at its actor.
    const size_t n = scene->m_DynamicBodies.size();
    for (size_t i = 0; i < n; ++i)
    {
        if (!scene->m_DynamicBodies[i]->isActive())
            continue;
        RigidDynamic* d = scene->m_Dynamics[i];
        if (d->isKinematic())
            continue;
        if (d->preStep(float(dt), step))
            scene->m_SweepAll = true;
        scene->m_Moving.push_back(d);
    }
    for (RigidDynamic* d : scene->m_Kinematics)
        if (d->preStep(float(dt), step))
            scene->m_SweepAll = true;
    JointsBeforeStep(*scene->m_Joints);
}

void PostTick(btDynamicsWorld* world, btScalar dt)
{
    SceneImpl* scene = static_cast<SceneImpl*>(world->getWorldUserInfo());
    JointsAfterStep(*scene->m_Joints, float(dt));
    // Bodies that slept through the step have nothing to take back from it.
    for (RigidDynamic* d : scene->m_Moving)
        d->postStep();
    for (RigidDynamic* d : scene->m_Kinematics)
        d->postStep();
}

FilterObjectAttributes AttributesOf(const Shape& s)
{
    const RigidActor* a = s.getActor();
    FilterObjectAttributes at = FilterObjectFlag::eRIGID_STATIC;
    if (a->isDynamic())
        at = a->isKinematic() ? (FilterObjectFlag::eRIGID_DYNAMIC | FilterObjectFlag::eKINEMATIC)
                              : FilterObjectFlag::eRIGID_DYNAMIC;
    if (s.getRole() == Shape::Role::Trigger)
        at |= FilterObjectFlag::eTRIGGER;
    return at;
}

bool Moves(const RigidActor* a) { return a->isDynamic() && !a->isKinematic(); }

TriggerPair MakeTriggerPair(const PairRecord& r, PairFlag::Enum status)
{
    const bool aIsTrigger = r.a->getRole() == Shape::Role::Trigger;
    TriggerPair t;
    t.triggerShape = aIsTrigger ? r.a : r.b;
    t.otherShape = aIsTrigger ? r.b : r.a;
    t.triggerActor = t.triggerShape->getActor();
    t.otherActor = t.otherShape->getActor();
    t.status = status;
    return t;
}

Vec3 StepVelocity(const RigidActor* a, uint32_t step)
{
    return a->isDynamic() ? static_cast<const RigidDynamic*>(a)->getStepLinearVelocity(step) : Vec3();
}

ContactEvent MakeContactEvent(const PairRecord& r, PairFlags events, uint32_t firstPoint, uint32_t step)
{
    ContactEvent e;
    e.header.actors[0] = r.a->getActor();
    e.header.actors[1] = r.b->getActor();
    const Vec3 v0 = StepVelocity(e.header.actors[0], step), v1 = StepVelocity(e.header.actors[1], step);
    e.header.relativeVelocity = Vec3(v0.x - v1.x, v0.y - v1.y, v0.z - v1.z);
    e.pair.shapes[0] = r.a;
    e.pair.shapes[1] = r.b;
    e.pair.events = events;
    e.firstPoint = firstPoint;
    return e;
}

/// The line of an object's activation state: Bullet keeps it protected, a few fields after
/// its anisotropic friction.
void PrefetchActivation(const btCollisionObject* o)
{
    __builtin_prefetch(reinterpret_cast<const char*>(&o->getAnisotropicFriction()) + 72);
}

/// Whether the record a broadphase pair of these objects cached still answers for it: no filter
/// input has changed and both objects carry the shapes it was made for.
bool CachedFor(const PairRecord& r, uint32_t filterEpoch, const btCollisionObject* o0, const btCollisionObject* o1)
{
    return !r.free && r.filterEpoch == filterEpoch && r.cachedObjects[0] == o0 && r.cachedObjects[1] == o1 &&
           r.cachedShapes[0] == o0->getCollisionShape() && r.cachedShapes[1] == o1->getCollisionShape();
}

/// Whether Bullet visits the shape's pairs: a sleeping pair is not looked at, and not forgotten.
bool Awake(const Shape* s) { return s->getActor()->getBody()->isActive(); }

/// Query shapes sit in a group that pairs with nothing.
void AddOwnObject(btCollisionWorld& world, Shape& s)
{
    const bool query = s.getRole() == Shape::Role::Query;
    world.addCollisionObject(s.getOwnObject(), query ? kQueryGroup : kBodyGroup, query ? 0 : -1);
}
} // namespace

SceneImpl::SceneImpl(Scene& owner, Physics& physics, const SceneDesc& desc)
    : m_Owner(owner), m_Physics(physics), m_Callback(desc.simulationEventCallback), m_Shader(desc.filterShader),
      m_Flags(desc.flags), m_TaskManager(desc.cpuDispatcher), m_StepTask(*this)
{
    if (desc.filterShaderData != nullptr && desc.filterShaderDataSize > 0)
    {
        const char* data = static_cast<const char*>(desc.filterShaderData);
        m_ShaderData.assign(data, data + desc.filterShaderDataSize);
    }
    m_Broadphase = new btDbvtBroadphase();
    m_Config = new btDefaultCollisionConfiguration();
    m_Dispatcher = new KitDispatcher(m_Config, *this);
    m_Solver = new btSequentialImpulseConstraintSolver();
    m_World = new KitWorld(m_Dispatcher, m_Broadphase, m_Solver, m_Config, *this);
    m_World->setGravity(ToBt(desc.gravity));
    m_World->getSolverInfo().m_restitutionVelocityThreshold = desc.bounceThresholdVelocity;
    // The kit pushes bodies apart in its position iterations and keeps the velocities of its
    // velocity iterations: a body that sank into the ground is moved out, not thrown out.
    // Bullet splits the two only deeper than its threshold of 4 cm, so a box that landed deep
    // flew up at 0.37 m/s as it came within 4 cm of the surface. Splitting at every depth
    // topples stacks, whose boxes rest a few millimetres into each other: Bullet's split pass
    // has no friction. 5 mm keeps stacks standing and a deep landing below 0.05 m/s.
    m_World->getSolverInfo().m_splitImpulsePenetrationThreshold = -0.005f;
    // Only awake objects' boxes are refreshed each step: whatever moves a sleeping or static
    // object (a pose set, a shape changed, an own object placed) refreshes its box itself.
    m_World->setForceUpdateAllAabbs(false);
    m_World->setInternalTickCallback(&PreTick, this, true);
    m_World->setInternalTickCallback(&PostTick, this, false);
}

SceneImpl::~SceneImpl()
{
    freeGraves();
    delete m_World;
    delete m_Solver;
    delete m_Dispatcher;
    delete m_Config;
    delete m_Broadphase;
}

PairRecord* SceneImpl::lookup(Shape* s0, Shape* s1)
{
    if (s1->getSerial() < s0->getSerial())
        std::swap(s0, s1);
    bool inserted = false;
    PairRecord& r = *m_Pairs.findOrInsert(s0, s1, inserted);
    if (inserted || r.versionA != s0->getFilterVersion() || r.versionB != s1->getFilterVersion())
    {
        r.a = s0;
        r.b = s1;
        r.versionA = s0->getFilterVersion();
        r.versionB = s1->getFilterVersion();
        r.trigger = s0->getRole() == Shape::Role::Trigger || s1->getRole() == Shape::Role::Trigger;
        PairFlags flags = 0;
        const FilterFlags answer =
            m_Shader(AttributesOf(*s0), s0->getSimulationFilterData(), AttributesOf(*s1),
                     s1->getSimulationFilterData(), flags, m_ShaderData.empty() ? nullptr : m_ShaderData.data(),
                     uint32_t(m_ShaderData.size()));
        r.pairFlags = flags;
        r.process = (answer & (FilterFlag::eKILL | FilterFlag::eSUPPRESS)) == 0 &&
                    ((flags & PairFlag::eSOLVE_CONTACT) != 0 || r.trigger);
    }
    markSeen(r);
    return &r;
}

PairRecord* SceneImpl::lookupWithHint(PairRecord* hint, Shape* s0, Shape* s1)
{
    if (hint != nullptr && !hint->free &&
        ((hint->a == s0 && hint->b == s1) || (hint->a == s1 && hint->b == s0)) &&
        hint->versionA == hint->a->getFilterVersion() && hint->versionB == hint->b->getFilterVersion())
    {
        markSeen(*hint);
        return hint;
    }
    return lookup(s0, s1);
}

void SceneImpl::markSeen(PairRecord& r)
{
    r.seenStep = m_Step;
    if (r.liveStep != m_Step)
    {
        r.liveStep = m_Step;
        m_Live.push_back(&r);
    }
}

bool SceneImpl::pairAllowed(btBroadphasePair& pair, const btCollisionObject* o0, const btCollisionObject* o1)
{
    // Two lone shapes keep their record on their broadphase pair: while no filter input has
    // changed and both objects still carry the shapes it was made for, it answers as a lookup
    // would. A record erased, or reused for other objects, fails the test.
    m_NearRecord = nullptr;
    if (PairRecord* cached = static_cast<PairRecord*>(pair.m_internalInfo1))
        if (CachedFor(*cached, m_FilterEpoch, o0, o1))
        {
            markSeen(*cached);
            m_NearRecord = cached;
            return cached->process;
        }
    const RigidActor* a0 = ActorOfObject(o0);
    const RigidActor* a1 = ActorOfObject(o1);
    if (a0 == nullptr || a1 == nullptr || a0 == a1)
        return false;
    Shape* own0 = o0->getUserIndex() == kShapeObject ? static_cast<Shape*>(o0->getUserPointer()) : nullptr;
    Shape* own1 = o1->getUserIndex() == kShapeObject ? static_cast<Shape*>(o1->getUserPointer()) : nullptr;
    const bool t0 = own0 != nullptr && own0->getRole() == Shape::Role::Trigger;
    const bool t1 = own1 != nullptr && own1->getRole() == Shape::Role::Trigger;
    if ((own0 != nullptr && !t0) || (own1 != nullptr && !t1) || (t0 && t1))
        return false; // query shapes never pair, nor do two triggers
    if (!Moves(a0) && !Moves(a1) && (!t0 && !t1))
        return false;
    if (!a0->isDynamic() && !a1->isDynamic())
        return false;
    Shape* s0 = own0 != nullptr ? own0 : TaggedShape(o0->getCollisionShape());
    Shape* s1 = own1 != nullptr ? own1 : TaggedShape(o1->getCollisionShape());
    if (s0 == nullptr || s1 == nullptr)
        return true; // a compound: its children are filtered pair by pair
    PairRecord* r = lookup(s0, s1);
    r->filterEpoch = m_FilterEpoch;
    r->cachedObjects[0] = o0;
    r->cachedObjects[1] = o1;
    r->cachedShapes[0] = o0->getCollisionShape();
    r->cachedShapes[1] = o1->getCollisionShape();
    r->cachedFirstIsA = r->a == s0;
    pair.m_internalInfo1 = r;
    m_NearRecord = r;
    return r->process;
}

void SceneImpl::dropRejectedPoints()
{
    if (!m_FilterDirty)
        return;
    m_FilterDirty = false;
    const int n = m_Dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i)
    {
        btPersistentManifold* m = m_Dispatcher->getManifoldByIndexInternal(i);
        for (int j = m->getNumContacts() - 1; j >= 0; --j)
        {
            const btManifoldPoint& pt = m->getContactPoint(j);
            Shape* s0 = ShapeOfPoint(m->getBody0(), pt.m_index0);
            Shape* s1 = ShapeOfPoint(m->getBody1(), pt.m_index1);
            if (s0 != nullptr && s1 != nullptr && !lookup(s0, s1)->process)
                m->removeContactPoint(j);
        }
    }
}

void SceneImpl::StepTask::release()
{
    // The continuation goes first: once the step reads as done the scene may be released.
    LightCpuTask::release();
    std::lock_guard<std::mutex> lock(m_Scene.m_Mutex);
    m_Scene.m_StepDone = true;
    m_Scene.m_Done.notify_all();
}

void SceneImpl::runStep()
{
    ++m_Step;
    if (m_IterationsDirty)
    {
        int iterations = 1;
        for (RigidDynamic* d : m_Dynamics)
        {
            uint32_t pos, vel;
            d->getSolverIterationCounts(pos, vel);
            iterations = std::max(iterations, int(pos));
        }
        m_World->getSolverInfo().m_numIterations = iterations;
        m_IterationsDirty = false;
    }
    for (RigidDynamic* d : m_Kinematics)
    {
        Transform target;
        if (d->getKinematicTarget(target))
        {
            // Bullet derives the kinematic velocity from the last transform to this one.
            d->getBody()->setWorldTransform(ToBt(target * d->getCMassLocalPose()));
            d->placeOwnObjects(target);
        }
    }
    m_World->stepSimulation(m_Dt, 0, m_Dt);
    diffManifolds();
}

void SceneImpl::diffManifolds()
{
    const int n = m_Dispatcher->getNumManifolds();
    PairRecord* last = nullptr;
    const Shape* lastS0 = nullptr;
    const Shape* lastS1 = nullptr;
    for (int i = 0; i < n; ++i)
    {
        prefetchManifolds(i, n);
        btPersistentManifold* m = m_Dispatcher->getManifoldByIndexInternal(i);
        const int count = m->getNumContacts();
        if (count == 0)
            continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (!o0->isActive() && !o1->isActive())
            continue; // a sleeping pair keeps its state and reports nothing
        PairRecord* hint = size_t(i) < m_ManifoldRecords.size() ? m_ManifoldRecords[size_t(i)] : nullptr;
        // The record of two lone shapes, still cached for these objects: every point names
        // its pair, which is known without reading the objects' shapes.
        Shape* lone0 = nullptr;
        Shape* lone1 = nullptr;
        if (hint != nullptr)
        {
            const bool straight = CachedFor(*hint, m_FilterEpoch, o0, o1);
            if (straight || CachedFor(*hint, m_FilterEpoch, o1, o0))
            {
                const bool aFirst = hint->cachedFirstIsA == straight;
                lone0 = aFirst ? hint->a : hint->b;
                lone1 = aFirst ? hint->b : hint->a;
            }
        }
        for (int j = 0; j < count; ++j)
        {
            const btManifoldPoint& pt = m->getContactPoint(j);
            Shape* s0 = lone0 != nullptr ? lone0 : ShapeOfPoint(o0, pt.m_index0);
            Shape* s1 = lone0 != nullptr ? lone1 : ShapeOfPoint(o1, pt.m_index1);
            if (s0 == nullptr || s1 == nullptr)
                continue;
            PairRecord* r = last;
            if (r == nullptr || s0 != lastS0 || s1 != lastS1)
            {
                if (lone0 != nullptr)
                {
                    markSeen(*hint); // what the lookup would do: its filter inputs are unchanged
                    r = hint;
                }
                else
                    r = lookupWithHint(hint, s0, s1);
                last = r;
                lastS0 = s0;
                lastS1 = s1;
            }
            // Solids touch within their contact offsets, triggers only when they overlap.
            const btScalar reach = r->trigger ? 0 : s0->getContactOffset() + s1->getContactOffset();
            if (!r->process || pt.getDistance() > reach)
                continue;
            if (r->touchStep != m_Step)
            {
                r->touchStep = m_Step;
                StartRun(r->points, m_Points);
                if (!r->touching)
                {
                    r->touching = true;
                    r->events = PairFlag::eNOTIFY_TOUCH_FOUND;
                }
                else
                    r->events = PairFlag::eNOTIFY_TOUCH_PERSISTS;
                r->events &= r->pairFlags;
            }
            if (!r->trigger && (r->pairFlags & PairFlag::eNOTIFY_CONTACT_POINTS) != 0)
            {
                // Bullet's normal points from body 1 to body 0; reports point towards the first shape.
                const bool firstIsBody0 = r->a == s0;
                ContactPairPoint p;
                p.position = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * btScalar(0.5));
                p.separation = float(pt.getDistance());
                const btVector3 normal = firstIsBody0 ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
                p.normal = FromBt(normal);
                p.impulse = FromBt(normal * pt.getAppliedImpulse());
                AddToRun(r->points, m_Points, p);
            }
        }
    }

    for (PairRecord* r : m_Live)
        settle(*r);
    if (m_SweepAll)
    {
        // A body woke or a pair was cut: records that waited unvisited may have ended.
        m_Pairs.forEach([this](PairRecord* r) {
            if (r->liveStep != m_Step)
                settle(*r);
        });
        m_SweepAll = false;
    }
    else
        for (PairRecord* r : m_LiveLast)
            if (r->liveStep != m_Step && !r->free)
                settle(*r);
    for (PairRecord* r : m_Erase)
        m_Pairs.erase(r); // out of reach: a new pair when they meet again
    m_Erase.clear();
    m_LiveLast.swap(m_Live);
    m_Live.clear();
}

/// The manifolds lie scattered and the solver touched them last, so the diff would wait on
/// memory at each one: the one a few places on is loaded while this one is read, in stages,
/// each reading only what the one before loaded: its count and bodies, then the bodies'
/// activation, then, unless both sleep (the diff passes over such a pair), its points and
/// its pair record.
void SceneImpl::prefetchManifolds(int i, int n) const
{
    constexpr int kFar = 9, kMiddle = 6, kNear = 3;
    if (i + kFar < n)
    {
        const char* tail = reinterpret_cast<const char*>(&m_Dispatcher->getManifoldByIndexInternal(i + kFar)->m_index1a);
        __builtin_prefetch(tail - 40); // the bodies and the count, just before
        __builtin_prefetch(tail);
    }
    if (i + kMiddle < n)
    {
        const btPersistentManifold* m = m_Dispatcher->getManifoldByIndexInternal(i + kMiddle);
        PrefetchActivation(m->getBody0());
        PrefetchActivation(m->getBody1());
    }
    if (i + kNear >= n)
        return;
    const btPersistentManifold* m = m_Dispatcher->getManifoldByIndexInternal(i + kNear);
    const int count = m->getNumContacts();
    if (count == 0 || (!m->getBody0()->isActive() && !m->getBody1()->isActive()))
        return;
    // Of each point the diff reads its positions, normal, distance, child indices and impulse.
    const char* first = reinterpret_cast<const char*>(&m->getContactPoint(0));
    const char* end = reinterpret_cast<const char*>(&m->getContactPoint(count - 1)) + offsetof(btManifoldPoint, m_lifeTime);
    for (const char* p = first + offsetof(btManifoldPoint, m_positionWorldOnB); p < end; p += 64)
        __builtin_prefetch(p);
    __builtin_prefetch(end - 1);
    if (size_t(i + kNear) < m_ManifoldRecords.size())
        if (const PairRecord* hint = m_ManifoldRecords[size_t(i + kNear)])
            __builtin_prefetch(hint);
}

/// Found, persists and lost from the record's touch state after the step.
void SceneImpl::settle(PairRecord& r)
{
    // Pairs of sleeping bodies (also those that fell asleep in this step) keep their state.
    const bool stale = r.touching ? r.touchStep != m_Step : r.seenStep != m_Step;
    const bool visited = stale && (Awake(r.a) || Awake(r.b));
    if (r.touching && stale && visited)
    {
        r.touching = false;
        if ((r.pairFlags & PairFlag::eNOTIFY_TOUCH_LOST) != 0)
            emitLost(r, 0, 0);
    }
    else if (r.touching && r.touchStep == m_Step && r.events != 0)
    {
        if (r.trigger)
        {
            // Triggers report found and lost only.
            if ((r.events & PairFlag::eNOTIFY_TOUCH_FOUND) != 0)
                m_Triggers.push_back(MakeTriggerPair(r, PairFlag::eNOTIFY_TOUCH_FOUND));
        }
        else
        {
            ContactEvent e = MakeContactEvent(r, r.events, r.points.first, m_Step);
            e.pair.contactCount = r.points.count;
            m_Contacts.push_back(e);
        }
    }
    if (!r.touching && stale && visited && r.liveStep != m_Step)
        m_Erase.push_back(&r);
}

void SceneImpl::emitLost(PairRecord& r, uint16_t removedFlags, uint16_t deletedActors)
{
    if (r.trigger)
    {
        const bool aIsTrigger = r.a->getRole() == Shape::Role::Trigger;
        TriggerPair t = MakeTriggerPair(r, PairFlag::eNOTIFY_TOUCH_LOST);
        // Flags of the pair (a, b) become trigger/other flags.
        const uint8_t removedA = (removedFlags & ContactPairFlag::eREMOVED_SHAPE_0) ? 1 : 0;
        const uint8_t removedB = (removedFlags & ContactPairFlag::eREMOVED_SHAPE_1) ? 1 : 0;
        const uint8_t removedTrigger = aIsTrigger ? removedA : removedB;
        const uint8_t removedOther = aIsTrigger ? removedB : removedA;
        t.flags = uint8_t((removedTrigger ? TriggerPairFlag::eREMOVED_SHAPE_TRIGGER : 0) |
                          (removedOther ? TriggerPairFlag::eREMOVED_SHAPE_OTHER : 0));
        m_Triggers.push_back(t);
        return;
    }
    ContactEvent e = MakeContactEvent(r, PairFlag::eNOTIFY_TOUCH_LOST, uint32_t(m_Points.size()), m_Step);
    e.header.flags = deletedActors;
    e.pair.flags = removedFlags;
    m_Contacts.push_back(e);
}

void SceneImpl::shapeRemoved(Shape& shape, bool actorDeleted)
{
    while (PairRecord* record = shape.pairList())
    {
        PairRecord& r = *record;
        if (r.touching && (r.pairFlags & PairFlag::eNOTIFY_TOUCH_LOST) != 0)
        {
            const bool isA = r.a == &shape;
            const uint16_t removed = isA ? ContactPairFlag::eREMOVED_SHAPE_0 : ContactPairFlag::eREMOVED_SHAPE_1;
            const uint16_t deleted =
                actorDeleted ? (isA ? ContactPairHeaderFlag::eDELETED_ACTOR_0 : ContactPairHeaderFlag::eDELETED_ACTOR_1) : 0;
            emitLost(r, removed, deleted);
        }
        m_Pairs.erase(&r); // off both shapes' lists
    }
}

void SceneImpl::deliver()
{
    JointsDeliver(*m_Joints, m_Callback);
    if (m_Callback != nullptr)
    {
        if (!m_Triggers.empty())
            m_Callback->onTrigger(m_Triggers.data(), uint32_t(m_Triggers.size()));
        for (ContactEvent& e : m_Contacts)
        {
            e.pair.points = e.pair.contactCount > 0 ? &m_Points[e.firstPoint] : nullptr;
            m_Callback->onContact(e.header, &e.pair, 1);
        }
    }
    m_Triggers.clear();
    m_Contacts.clear();
    m_Points.clear();
    freeGraves();
}

void SceneImpl::freeGraves()
{
    for (Shape* s : m_DeadShapes)
        delete s;
    m_DeadShapes.clear();
    for (Actor* a : m_DeadActors)
        delete a;
    m_DeadActors.clear();
}

void SceneImpl::addActor(RigidActor& actor)
{
    if (m_Joints != nullptr)
        JointsActivityChanged(*m_Joints);
    btRigidBody* body = actor.getBody();
    if (actor.isDynamic())
        m_World->addRigidBody(body, kBodyGroup, -1);
    else
        m_World->addRigidBody(body, kStaticGroup, ~kStaticGroup);
    if (actor.isDynamic())
    {
        m_Dynamics.push_back(static_cast<RigidDynamic*>(&actor));
        m_DynamicBodies.push_back(body);
        if (actor.isKinematic())
            m_Kinematics.push_back(static_cast<RigidDynamic*>(&actor));
        m_IterationsDirty = true;
        if ((actor.getActorFlags() & ActorFlag::eDISABLE_GRAVITY) != 0)
            body->setGravity(btVector3(0, 0, 0));
    }
    else
        m_Statics.push_back(static_cast<RigidStatic*>(&actor));
    for (Shape* s : actor.shapes())
        if (s->getOwnObject() != nullptr)
            AddOwnObject(*m_World, *s);
}

void SceneImpl::removeActor(RigidActor& actor, bool deleted)
{
    if (m_Joints != nullptr)
        JointsActorRemoved(*m_Joints, actor, deleted);
    for (Shape* s : actor.shapes())
    {
        shapeRemoved(*s, deleted);
        if (btCollisionObject* o = s->getOwnObject())
            m_World->removeCollisionObject(o);
    }
    m_World->removeRigidBody(actor.getBody());
    if (actor.isDynamic())
    {
        const auto at = std::find(m_Dynamics.begin(), m_Dynamics.end(), &actor);
        m_DynamicBodies.erase(m_DynamicBodies.begin() + (at - m_Dynamics.begin()));
        m_Dynamics.erase(at);
        m_Kinematics.erase(std::remove(m_Kinematics.begin(), m_Kinematics.end(), &actor), m_Kinematics.end());
        m_IterationsDirty = true;
    }
    else
        m_Statics.erase(std::find(m_Statics.begin(), m_Statics.end(), &actor));
}

// ---- scene -----------------------------------------------------------------------------------
Scene::Scene(Physics& physics, const SceneDesc& desc) : m_Impl(new SceneImpl(*this, physics, desc))
{
    m_Impl->m_Joints = CreateJointRegistry(*this);
}

btDiscreteDynamicsWorld& Scene::getBulletWorld() const { return *m_Impl->m_World; }
bool Scene::isSimulating() const { return m_Impl->m_Simulating; }
JointRegistry& Scene::getJoints() const { return *m_Impl->m_Joints; }
Physics& Scene::getPhysics() const { return m_Impl->m_Physics; }

Scene::~Scene()
{
    DestroyJointRegistry(m_Impl->m_Joints);
    m_Impl->m_Joints = nullptr;
    // Actors still in the scene leave it and stay alive, as their owners expect.
    while (!m_Impl->m_Dynamics.empty() || !m_Impl->m_Statics.empty())
    {
        RigidActor* a = m_Impl->m_Dynamics.empty() ? static_cast<RigidActor*>(m_Impl->m_Statics.back())
                                                   : m_Impl->m_Dynamics.back();
        m_Impl->removeActor(*a, false);
        a->m_Scene = nullptr;
    }
    delete m_Impl;
}

namespace
{
/// Actors stay as they are while a step runs: the step's task reads them.
bool RefusedWhileSimulating(const SceneImpl& scene, const char* message)
{
    if (!scene.isSimulating())
        return false;
    scene.m_Physics.getFoundation().error(eINVALID_OPERATION, __FILE__, __LINE__, message);
    return true;
}
} // namespace

void Scene::addActor(Actor& actor)
{
    if (RefusedWhileSimulating(*m_Impl, "addActor: not while the scene simulates."))
        return;
    if (actor.m_Scene != nullptr)
    {
        m_Impl->m_Physics.getFoundation().error(eINVALID_OPERATION, __FILE__, __LINE__,
                                                "addActor: the actor is already in a scene.");
        return;
    }
    actor.m_Scene = this;
    m_Impl->addActor(static_cast<RigidActor&>(actor));
}

void Scene::removeActor(Actor& actor, bool wakeOnLostTouch)
{
    if (actor.m_Scene != this || RefusedWhileSimulating(*m_Impl, "removeActor: not while the scene simulates."))
        return;
    RigidActor& rigid = static_cast<RigidActor&>(actor);
    if (wakeOnLostTouch)
        rigid.getBody()->activate(true);
    m_Impl->removeActor(rigid, false);
    actor.m_Scene = nullptr;
}

uint32_t Scene::getNbActors(uint32_t typeSelection) const
{
    uint32_t n = 0;
    if ((typeSelection & ActorTypeSelection::eRIGID_DYNAMIC) != 0)
        n += uint32_t(m_Impl->m_Dynamics.size());
    if ((typeSelection & ActorTypeSelection::eRIGID_STATIC) != 0)
        n += uint32_t(m_Impl->m_Statics.size());
    return n;
}

uint32_t Scene::getActors(uint32_t typeSelection, Actor** buffer, uint32_t bufferSize, uint32_t startIndex) const
{
    std::vector<Actor*> all;
    if ((typeSelection & ActorTypeSelection::eRIGID_DYNAMIC) != 0)
        all.insert(all.end(), m_Impl->m_Dynamics.begin(), m_Impl->m_Dynamics.end());
    if ((typeSelection & ActorTypeSelection::eRIGID_STATIC) != 0)
        all.insert(all.end(), m_Impl->m_Statics.begin(), m_Impl->m_Statics.end());
    uint32_t n = 0;
    for (uint32_t i = startIndex; i < all.size() && n < bufferSize; ++i)
        buffer[n++] = all[i];
    return n;
}

void Scene::setSimulationEventCallback(SimulationEventCallback* callback) { m_Impl->m_Callback = callback; }
SimulationEventCallback* Scene::getSimulationEventCallback() const { return m_Impl->m_Callback; }
void Scene::setGravity(const Vec3& gravity) { m_Impl->m_World->setGravity(ToBt(gravity)); }
Vec3 Scene::getGravity() const { return FromBt(m_Impl->m_World->getGravity()); }

void Scene::setBounceThresholdVelocity(float v)
{
    m_Impl->m_World->getSolverInfo().m_restitutionVelocityThreshold = v;
}

float Scene::getBounceThresholdVelocity() const
{
    return float(m_Impl->m_World->getSolverInfo().m_restitutionVelocityThreshold);
}

uint32_t Scene::getFlags() const { return m_Impl->m_Flags; }
TaskManager* Scene::getTaskManager() const { return &m_Impl->m_TaskManager; }

void Scene::simulate(float elapsedTime, BaseTask* completionTask)
{
    SceneImpl& s = *m_Impl;
    if (s.m_Simulating)
    {
        s.m_Physics.getFoundation().error(eINVALID_OPERATION, __FILE__, __LINE__,
                                          "simulate: the previous step's results were not fetched.");
        return;
    }
    s.m_Simulating = true;
    s.m_StepDone = false;
    s.m_Dt = elapsedTime;
    s.m_Completion = completionTask;
    // The step holds the completion task until it is done; the dispatcher gets the step.
    s.m_StepTask.setContinuation(s.m_TaskManager, completionTask);
    s.m_StepTask.removeReference();
}

bool Scene::checkResults(bool block)
{
    SceneImpl& s = *m_Impl;
    if (!s.m_Simulating)
        return true;
    std::unique_lock<std::mutex> lock(s.m_Mutex);
    if (block)
        s.m_Done.wait(lock, [&s] { return s.m_StepDone; });
    return s.m_StepDone;
}

bool Scene::fetchResults(bool block)
{
    SceneImpl& s = *m_Impl;
    if (!s.m_Simulating)
        return false;
    if (!checkResults(block))
        return false;
    s.m_Simulating = false;
    s.m_Completion = nullptr;
    s.deliver();
    return true;
}

void Scene::release()
{
    if (m_Impl->m_Simulating)
        fetchResults(true);
    m_Impl->m_Physics.m_SceneCount--;
    delete this;
}

// ---- shapes -------------------------------------------------------------------------------------
Shape::Shape(RigidActor& actor, const GeometryHolder& geometry, Material& material, ShapeFlags flags)
    : m_Actor(&actor), m_Geometry(geometry), m_Material(&material), m_Flags(flags),
      m_Serial(g_ShapeSerial.fetch_add(1, std::memory_order_relaxed) + 1)
{
    rebuildBulletShape();
    updateOwnObject();
}

Shape::~Shape()
{
    delete m_Object;
    delete m_BulletShape;
}

Shape::Role Shape::getRole() const
{
    if ((m_Flags & ShapeFlag::eTRIGGER_SHAPE) != 0)
        return Role::Trigger;
    if ((m_Flags & ShapeFlag::eSIMULATION_SHAPE) != 0)
        return Role::Simulation;
    return Role::Query;
}

void Shape::bumpFilterVersion()
{
    ++m_FilterVersion;
    if (Scene* scene = m_Actor->getScene())
        scene->impl().filterChanged();
}

void Shape::rebuildBulletShape()
{
    btCollisionShape* shape = nullptr;
    switch (m_Geometry.getType())
    {
    case GeometryType::eSPHERE:
        shape = new btSphereShape(m_Geometry.sphere().radius);
        break;
    case GeometryType::eCAPSULE:
        shape = new btCapsuleShapeX(m_Geometry.capsule().radius, 2 * m_Geometry.capsule().halfHeight);
        break;
    case GeometryType::eCONVEXMESH:
    case GeometryType::eTRIANGLEMESH:
        shape = CreateMeshBulletShape(m_Geometry);
        break;
    default:
    {
        const Vec3& h = m_Geometry.box().halfExtents;
        // Bullet's box margin sits inside the extents; the box keeps its size.
        btBoxShape* box = new btBoxShape(btVector3(h.x, h.y, h.z));
        box->setMargin(std::min(box->getMargin(), btScalar(0.5f * std::min(h.x, std::min(h.y, h.z)))));
        shape = box;
        break;
    }
    }
    shape->setUserIndex(kShapeTag);
    shape->setUserPointer(this);
    btCollisionShape* old = m_BulletShape;
    m_BulletShape = shape;
    if (m_Object != nullptr)
    {
        m_Object->setCollisionShape(shape);
        if (Scene* scene = m_Actor->getScene())
        {
            SceneImpl& impl = scene->impl();
            impl.m_World->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(
                m_Object->getBroadphaseHandle(), impl.m_Dispatcher);
            impl.m_World->updateSingleAabb(m_Object);
        }
    }
    if (old != nullptr)
    {
        m_Actor->shapeChanged(*this, true);
        delete old;
    }
}

void Shape::updateOwnObject()
{
    if (getRole() == Role::Simulation || m_Object != nullptr)
        return;
    m_Object = new btCollisionObject();
    m_Object->setCollisionShape(m_BulletShape);
    m_Object->setUserIndex(kShapeObject);
    m_Object->setUserPointer(this);
    m_Object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
    m_Object->setWorldTransform(ToBt(m_Actor->getGlobalPose() * m_LocalPose));
    if (Scene* scene = m_Actor->getScene())
        AddOwnObject(*scene->impl().m_World, *this);
}

bool Shape::getBoxGeometry(BoxGeometry& out) const
{
    if (m_Geometry.getType() != GeometryType::eBOX)
        return false;
    out = m_Geometry.box();
    return true;
}

bool Shape::getSphereGeometry(SphereGeometry& out) const
{
    if (m_Geometry.getType() != GeometryType::eSPHERE)
        return false;
    out = m_Geometry.sphere();
    return true;
}

bool Shape::getCapsuleGeometry(CapsuleGeometry& out) const
{
    if (m_Geometry.getType() != GeometryType::eCAPSULE)
        return false;
    out = m_Geometry.capsule();
    return true;
}

void Shape::setGeometry(const Geometry& geometry)
{
    if (geometry.getType() != m_Geometry.getType())
    {
        if (Foundation* f = PxGetFoundation())
            f->error(eINVALID_PARAMETER, __FILE__, __LINE__, "Shape::setGeometry: the geometry type cannot change.");
        return;
    }
    m_Geometry.store(geometry);
    rebuildBulletShape();
}

void Shape::setLocalPose(const Transform& pose)
{
    m_LocalPose = pose;
    if (m_Object != nullptr)
        m_Actor->placeOwnObjects();
    else
        m_Actor->shapeChanged(*this, false);
}

void Shape::setSimulationFilterData(const FilterData& data)
{
    if (data == m_SimFilter)
        return;
    m_SimFilter = data;
    bumpFilterVersion();
}

void Shape::setFlags(ShapeFlags flags)
{
    if ((flags & ShapeFlag::eTRIGGER_SHAPE) != 0)
        flags &= ShapeFlags(~ShapeFlag::eSIMULATION_SHAPE); // a trigger is never simulated
    if (flags == m_Flags)
        return;
    const Role before = getRole();
    m_Flags = flags;
    bumpFilterVersion();
    if (getRole() == before)
        return;
    // Another role is another Bullet object: the old one's pairs end here.
    Scene* scene = m_Actor->getScene();
    if (scene != nullptr)
        scene->impl().shapeRemoved(*this, false);
    if (m_Object != nullptr)
    {
        if (scene != nullptr)
            scene->impl().m_World->removeCollisionObject(m_Object);
        delete m_Object;
        m_Object = nullptr;
    }
    updateOwnObject();
    m_Actor->ownObjectsChanged();
    if (before == Role::Simulation || getRole() == Role::Simulation)
        m_Actor->shapeChanged(*this, true);
}

void Shape::setFlag(ShapeFlag::Enum flag, bool value)
{
    setFlags(value ? ShapeFlags(m_Flags | flag) : ShapeFlags(m_Flags & ~flag));
}

void Shape::setMaterials(Material* const* materials, uint16_t count)
{
    if (count > 0 && materials[0] != nullptr)
        m_Material = materials[0];
}

uint32_t Shape::getMaterials(Material** buffer, uint32_t size) const
{
    if (size == 0)
        return 0;
    buffer[0] = m_Material;
    return 1;
}

void Shape::setContactOffset(float offset)
{
    m_ContactOffset = offset;
}

// ---- actors -------------------------------------------------------------------------------------
Actor::~Actor() = default;

void Actor::release()
{
    if (m_Scene != nullptr && RefusedWhileSimulating(m_Scene->impl(), "release: not while the scene simulates."))
        return;
    if (m_Scene != nullptr)
    {
        RigidActor& rigid = static_cast<RigidActor&>(*this);
        rigid.getBody()->activate(true);
        SceneImpl& impl = m_Scene->impl();
        impl.removeActor(rigid, true);
        m_Scene = nullptr;
        // Kept until the removal has been reported, so its address names no other actor.
        impl.graveActor(this);
        return;
    }
    delete this;
}

RigidActor::RigidActor(Physics& physics, ActorType type, const Transform& pose) : Actor(physics, type), m_Pose(pose)
{
    // Bullet only reads an empty shape: every actor shares one.
    static btEmptyShape s_Empty;
    m_EmptyShape = &s_Empty;
    btRigidBody::btRigidBodyConstructionInfo info(type == ActorType::eRIGID_DYNAMIC ? 1 : 0, nullptr, m_EmptyShape,
                                                  btVector3(1, 1, 1));
    info.m_linearDamping = 0;
    info.m_angularDamping = 0;
    info.m_startWorldTransform = ToBt(pose);
    m_Body = new (g_BodyStorage.take()) btRigidBody(info);
    m_Body->setUserIndex(kBodyObject);
    m_Body->setUserPointer(this);
    m_Body->setCollisionFlags(m_Body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
}

RigidActor::~RigidActor()
{
    for (Shape* s : m_Shapes)
        delete s;
    g_BodyStorage.release(m_Body);
    delete m_Compound;
}

Transform RigidActor::getBodyTransform() const { return getGlobalPose() * m_CMassLocalPose; }

void RigidActor::setGlobalPose(const Transform& pose, bool autowake)
{
    m_Pose = pose;
    m_PoseStale = false;
    const btTransform t = ToBt(getBodyTransform());
    m_Body->setWorldTransform(t);
    m_Body->setInterpolationWorldTransform(t);
    if (m_Scene != nullptr)
    {
        m_Scene->impl().m_World->updateSingleAabb(m_Body);
        if (autowake && isDynamic())
            m_Body->activate(true);
    }
    placeOwnObjects();
}

void RigidActor::placeOwnObjects() { placeOwnObjects(getGlobalPose()); }

void RigidActor::placeOwnObjects(const Transform& pose)
{
    for (Shape* s : m_Shapes)
        if (btCollisionObject* o = s->getOwnObject())
        {
            o->setWorldTransform(ToBt(pose * s->getLocalPose()));
            // Queries read the broadphase boxes between steps.
            if (m_Scene != nullptr && o->getBroadphaseHandle() != nullptr)
                m_Scene->impl().m_World->updateSingleAabb(o);
        }
}

void RigidActor::ownObjectsChanged()
{
    m_HasOwnObjects = std::any_of(m_Shapes.begin(), m_Shapes.end(),
                                  [](const Shape* s) { return s->getOwnObject() != nullptr; });
}

void RigidActor::pullPose() const
{
    m_PoseStale = false;
    const btTransform& t = m_Body->getWorldTransform();
    if (m_CMassIsIdentity)
        m_Pose = Transform(FromBt(t.getOrigin()), FromBt(t.getRotation()));
    else
        m_Pose = FromBt(t * ToBt(m_CMassLocalPose).inverse());
}

Shape* RigidActor::createShape(const Geometry& geometry, Material& material, ShapeFlags flags)
{
    GeometryHolder holder;
    if (!holder.store(geometry))
    {
        m_Physics->getFoundation().error(eINVALID_PARAMETER, __FILE__, __LINE__,
                                         geometry.getType() == GeometryType::eHEIGHTFIELD
                                             ? "createShape: height fields are not supported."
                                             : "createShape: this geometry is not supported.");
        return nullptr;
    }
    if ((flags & ShapeFlag::eTRIGGER_SHAPE) != 0 && (flags & ShapeFlag::eSIMULATION_SHAPE) != 0)
        flags &= ShapeFlags(~ShapeFlag::eSIMULATION_SHAPE); // a trigger is never simulated
    Shape* shape = new Shape(*this, holder, material, flags);
    m_Shapes.push_back(shape);
    ownObjectsChanged();
    if (shape->getRole() == Shape::Role::Simulation)
        rebuildCollisionShape();
    return shape;
}

void RigidActor::detachShape(Shape& shape, bool wakeOnLostTouch)
{
    auto it = std::find(m_Shapes.begin(), m_Shapes.end(), &shape);
    if (it == m_Shapes.end())
        return;
    m_Shapes.erase(it);
    ownObjectsChanged();
    if (m_Scene != nullptr)
    {
        SceneImpl& impl = m_Scene->impl();
        impl.shapeRemoved(shape, false);
        if (btCollisionObject* o = shape.getOwnObject())
            impl.m_World->removeCollisionObject(o);
        if (wakeOnLostTouch)
            m_Body->activate(true);
    }
    if (shape.getRole() == Shape::Role::Simulation)
        rebuildCollisionShape();
    if (m_Scene != nullptr)
        m_Scene->impl().graveShape(&shape);
    else
        delete &shape;
}

uint32_t RigidActor::getShapes(Shape** buffer, uint32_t bufferSize, uint32_t startIndex) const
{
    uint32_t n = 0;
    for (uint32_t i = startIndex; i < m_Shapes.size() && n < bufferSize; ++i)
        buffer[n++] = m_Shapes[i];
    return n;
}

void RigidActor::setActorFlag(ActorFlag::Enum flag, bool value)
{
    m_ActorFlags = value ? uint8_t(m_ActorFlags | flag) : uint8_t(m_ActorFlags & ~flag);
    if (flag == ActorFlag::eDISABLE_GRAVITY && isDynamic())
    {
        if (value)
        {
            m_Body->setFlags(m_Body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            m_Body->setGravity(btVector3(0, 0, 0));
        }
        else
        {
            m_Body->setFlags(m_Body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            if (m_Scene != nullptr)
                m_Body->setGravity(m_Scene->impl().m_World->getGravity());
        }
    }
}

void RigidActor::shapeChanged(Shape& shape, bool structure)
{
    if (structure)
    {
        rebuildCollisionShape();
        return;
    }
    if (shape.getRole() != Shape::Role::Simulation)
        return;
    if (m_Compound != nullptr)
    {
        // A moved child keeps its place, its pairs and their warm-started contacts.
        for (int i = 0; i < m_Compound->getNumChildShapes(); ++i)
            if (m_Compound->getChildShape(i) == shape.getBulletShape())
            {
                m_Compound->updateChildTransform(i, ToBt(m_CMassLocalPose.getInverse() * shape.getLocalPose()));
                if (m_Scene != nullptr)
                    m_Scene->impl().m_World->updateSingleAabb(m_Body);
                return;
            }
    }
    rebuildCollisionShape();
}

void RigidActor::rebuildCollisionShape()
{
    int simulated = 0;
    Shape* last = nullptr;
    for (Shape* s : m_Shapes)
        if (s->getRole() == Shape::Role::Simulation)
        {
            ++simulated;
            last = s;
        }
    btCompoundShape* oldCompound = m_Compound;
    m_Compound = nullptr;
    btCollisionShape* shape = m_EmptyShape;
    const btTransform toBody = ToBt(m_CMassLocalPose.getInverse());
    if (simulated == 1)
    {
        const btTransform child = toBody * ToBt(last->getLocalPose());
        if ((child.getOrigin().length2() < btScalar(1e-12)) &&
            std::fabs(std::fabs(child.getRotation().w()) - 1) < btScalar(1e-7))
            shape = last->getBulletShape();
    }
    if (shape == m_EmptyShape && simulated > 0)
    {
        m_Compound = new btCompoundShape(simulated > 4, simulated);
        for (Shape* s : m_Shapes)
            if (s->getRole() == Shape::Role::Simulation)
                m_Compound->addChildShape(toBody * ToBt(s->getLocalPose()), s->getBulletShape());
        shape = m_Compound;
    }
    m_Body->setCollisionShape(shape);
    if (m_Scene != nullptr && m_Body->getBroadphaseHandle() != nullptr)
    {
        SceneImpl& impl = m_Scene->impl();
        // Manifolds name compound children by index: none may outlive the old layout.
        impl.m_World->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(m_Body->getBroadphaseHandle(),
                                                                                      impl.m_Dispatcher);
        impl.m_World->updateSingleAabb(m_Body);
    }
    delete oldCompound;
    bodyShapeRebuilt();
}

RigidStatic::RigidStatic(Physics& physics, const Transform& pose) : RigidActor(physics, ActorType::eRIGID_STATIC, pose)
{
}

RigidBody::RigidBody(Physics& physics, const Transform& pose) : RigidActor(physics, ActorType::eRIGID_DYNAMIC, pose)
{
    applyMassProps();
}

void RigidBody::applyMassProps()
{
    if (m_Kinematic)
        m_Body->setMassProps(0, btVector3(0, 0, 0));
    else
        m_Body->setMassProps(m_Mass, ToBt(m_Inertia));
    // A zero mass marks the body static, which a kinematic body must not be: Bullet would
    // leave it out of its moving bodies.
    m_Body->setCollisionFlags(m_Body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
    m_Body->updateInertiaTensor();
    if (!m_Kinematic && (m_ActorFlags & ActorFlag::eDISABLE_GRAVITY) == 0 && m_Scene != nullptr)
        m_Body->setGravity(m_Scene->impl().m_World->getGravity());
}

void RigidBody::bodyShapeRebuilt()
{
    // Continuous detection sizes its sweep by the body's current shape.
    if ((m_BodyFlags & RigidBodyFlag::eENABLE_CCD) != 0)
        setRigidBodyFlag(RigidBodyFlag::eENABLE_CCD, true);
}

void RigidBody::setMass(float mass)
{
    m_Mass = mass;
    applyMassProps();
}

void RigidBody::setMassSpaceInertiaTensor(const Vec3& m)
{
    m_Inertia = m;
    applyMassProps();
}

void RigidBody::setCMassLocalPose(const Transform& pose)
{
    getGlobalPose(); // taken through the old centre of mass
    m_CMassLocalPose = pose;
    m_CMassIsIdentity = pose.p.x == 0 && pose.p.y == 0 && pose.p.z == 0 && pose.q.x == 0 && pose.q.y == 0 &&
                        pose.q.z == 0 && pose.q.w == 1;
    const btTransform t = ToBt(getBodyTransform());
    m_Body->setWorldTransform(t);
    m_Body->setInterpolationWorldTransform(t);
    rebuildCollisionShape();
    m_Body->updateInertiaTensor();
}

Vec3 RigidBody::getLinearVelocity() const { return FromBt(m_Body->getLinearVelocity()); }
Vec3 RigidBody::getAngularVelocity() const { return FromBt(m_Body->getAngularVelocity()); }

void RigidBody::setLinearVelocity(const Vec3& v, bool autowake)
{
    m_Body->setLinearVelocity(ToBt(v));
    // The record first: waking reads and writes neither, and the wake, last, needs no frame.
    velocitySet();
    // A forced activation of an awake body with no time towards sleep changes nothing: skip
    // the library call for the many forces of one step.
    if (autowake && m_Scene != nullptr &&
        (m_Body->getActivationState() != ACTIVE_TAG || m_Body->getDeactivationTime() != btScalar(0)))
        m_Body->activate(true);
}

void RigidBody::velocitySet()
{
    if (m_Scene == nullptr)
        return;
    m_StepVelocity = FromBt(m_Body->getLinearVelocity());
    m_VelocitySetStep = m_Scene->impl().m_Step;
}

Vec3 RigidBody::getStepLinearVelocity(uint32_t step) const
{
    if (m_MovingStep == step)
        return m_StepVelocity;
    // Bullet ends every step with a sleeping body's velocity at zero: one asleep when the step
    // began has none unless a setter gave it one since the last step.
    return m_VelocitySetStep + 1 == step ? m_StepVelocity : Vec3();
}

void RigidBody::setAngularVelocity(const Vec3& w, bool autowake)
{
    m_Body->setAngularVelocity(ToBt(w));
    if (autowake && m_Scene != nullptr)
        m_Body->activate(true);
}

void RigidBody::addForce(const Vec3& force, ForceMode mode, bool autowake) { applyMotion(force, mode, autowake, true); }

void RigidBody::addTorque(const Vec3& torque, ForceMode mode, bool autowake)
{
    applyMotion(torque, mode, autowake, false);
}

void RigidBody::applyMotion(const Vec3& amount, ForceMode mode, bool autowake, bool linear)
{
    if (m_Kinematic)
        return;
    applyAmount(amount, mode, linear);
    motionApplied(autowake);
}

void RigidBody::addForceAndTorque(const Vec3& force, const Vec3& torque, ForceMode mode, bool autowake)
{
    if (m_Kinematic)
        return;
    if (mode == ForceMode::eFORCE) [[likely]]
    {
        // The common case, a force at a point every step, without the per-mode dispatch.
        m_Body->applyCentralForce(ToBt(force));
        m_Body->applyTorque(ToBt(torque));
    }
    else
    {
        applyAmount(force, mode, true);
        applyAmount(torque, mode, false);
    }
    motionApplied(autowake);
}

namespace
{
/// The centre of mass in world space: the Bullet body's origin, which stands there; else only
/// the local pose's point turned, not the whole pose composed (whose rotation these callers
/// never read).
[[gnu::noinline]] btVector3 WorldCentreOfMassWithoutBody(const RigidBody& body)
{
    const Transform pose = body.getGlobalPose();
    return ToBt(pose.p) + ToBt(pose.rotate(body.getCMassLocalPose().p));
}
btVector3 WorldCentreOfMass(const RigidBody& body)
{
    if (const btRigidBody* bullet = body.getBody()) [[likely]]
        return bullet->getCenterOfMassPosition();
    return WorldCentreOfMassWithoutBody(body);
}
} // namespace

// The two extensions scripts call per point of a body live beside addForceAndTorque, so that
// it compiles into them and the torque stays in registers.
void RigidBodyExt::addForceAtPos(RigidBody& body, Vec3 force, Vec3 pos, ForceMode mode, bool wakeup)
{
    const btVector3 arm = ToBt(pos) - WorldCentreOfMass(body);
    body.addForceAndTorque(force, FromBt(arm.cross(ToBt(force))), mode, wakeup);
}

Vec3 RigidBodyExt::getVelocityAtPos(const RigidBody& body, Vec3 pos)
{
    if (const btRigidBody* bullet = body.getBody())
        return FromBt(bullet->getVelocityInLocalPoint(ToBt(pos) - bullet->getCenterOfMassPosition()));
    const btVector3 arm = ToBt(pos) - WorldCentreOfMass(body);
    return FromBt(ToBt(body.getLinearVelocity()) + ToBt(body.getAngularVelocity()).cross(arm));
}

void RigidBody::applyAmount(const Vec3& amount, ForceMode mode, bool linear)
{
    btVector3 a = ToBt(amount);
    if (mode == ForceMode::eVELOCITY_CHANGE)
    {
        if (linear)
            m_Body->setLinearVelocity(m_Body->getLinearVelocity() + a);
        else
            m_Body->setAngularVelocity(m_Body->getAngularVelocity() + a);
        return;
    }
    // An acceleration is the force that gives it; an impulse acts at once.
    if (mode == ForceMode::eACCELERATION)
        a = linear ? a * m_Mass : m_Body->getInvInertiaTensorWorld().inverse() * a;
    if (mode == ForceMode::eIMPULSE)
        linear ? m_Body->applyCentralImpulse(a) : m_Body->applyTorqueImpulse(a);
    else
        linear ? m_Body->applyCentralForce(a) : m_Body->applyTorque(a);
}

void RigidBody::motionApplied(bool autowake)
{
    // The record first: waking reads and writes neither, and the wake, last, needs no frame.
    velocitySet();
    // A forced activation of an awake body with no time towards sleep changes nothing: skip
    // the library call for the many forces of one step.
    if (autowake && m_Scene != nullptr &&
        (m_Body->getActivationState() != ACTIVE_TAG || m_Body->getDeactivationTime() != btScalar(0)))
        m_Body->activate(true);
}

void RigidBody::clearForce() { m_Body->applyCentralForce(-m_Body->getTotalForce()); }
void RigidBody::clearTorque() { m_Body->applyTorque(-m_Body->getTotalTorque()); }

void RigidBody::setRigidBodyFlag(RigidBodyFlag::Enum flag, bool value)
{
    m_BodyFlags = value ? uint8_t(m_BodyFlags | flag) : uint8_t(m_BodyFlags & ~flag);
    if (flag == RigidBodyFlag::eKINEMATIC && value != m_Kinematic)
    {
        m_Kinematic = value;
        if (m_Scene != nullptr)
            JointsActivityChanged(m_Scene->getJoints());
        int flags = m_Body->getCollisionFlags();
        if (value)
        {
            m_Body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
            m_Body->setLinearVelocity(btVector3(0, 0, 0));
            m_Body->setAngularVelocity(btVector3(0, 0, 0));
            m_Body->forceActivationState(DISABLE_DEACTIVATION);
        }
        else
        {
            m_Body->setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            m_Body->forceActivationState(ACTIVE_TAG);
            m_Body->setDeactivationTime(0);
        }
        applyMassProps();
        velocitySet();
        if (m_Scene != nullptr)
        {
            std::vector<RigidDynamic*>& kinematics = m_Scene->impl().m_Kinematics;
            RigidDynamic* self = static_cast<RigidDynamic*>(this);
            if (value)
                kinematics.push_back(self);
            else
                kinematics.erase(std::remove(kinematics.begin(), kinematics.end(), self), kinematics.end());
        }
        // The filter's attributes of every shape have changed.
        for (Shape* s : m_Shapes)
            s->bumpFilterVersion();
    }
    if (flag == RigidBodyFlag::eENABLE_CCD)
    {
        const bool on = value && m_Scene != nullptr ? (m_Scene->getFlags() & SceneFlag::eENABLE_CCD) != 0 : value;
        btVector3 centre;
        btScalar radius = 0;
        m_Body->getCollisionShape()->getBoundingSphere(centre, radius);
        m_Body->setCcdMotionThreshold(on ? radius * btScalar(0.5) : 0);
        m_Body->setCcdSweptSphereRadius(on ? radius * btScalar(0.4) : 0);
    }
}

RigidDynamic::RigidDynamic(Physics& physics, const Transform& pose) : RigidBody(physics, pose)
{
    setSleepThreshold(m_SleepThreshold);
}

void RigidDynamic::setKinematicTarget(const Transform& destination)
{
    if (!m_Kinematic)
    {
        m_Physics->getFoundation().error(eINVALID_OPERATION, __FILE__, __LINE__,
                                         "setKinematicTarget: the body is not kinematic.");
        return;
    }
    m_Target = destination;
    m_HasTarget = true;
}

bool RigidDynamic::getKinematicTarget(Transform& target) const
{
    if (!m_Kinematic || !m_HasTarget)
        return false;
    target = m_Target;
    return true;
}

void RigidDynamic::setSleepThreshold(float threshold)
{
    // The kit's threshold is a kinetic energy per unit mass, Bullet's a speed.
    m_SleepThreshold = threshold;
    const btScalar speed = std::sqrt(btScalar(2) * std::max(threshold, 0.0f));
    m_Body->setSleepingThresholds(speed, speed);
}

void RigidDynamic::setSolverIterationCounts(uint32_t minPositionIters, uint32_t minVelocityIters)
{
    m_PositionIters = std::clamp<uint32_t>(minPositionIters, 1, 255);
    m_VelocityIters = std::clamp<uint32_t>(minVelocityIters, 1, 255);
    if (m_Scene != nullptr)
        m_Scene->impl().m_IterationsDirty = true;
}

void RigidDynamic::getSolverIterationCounts(uint32_t& minPositionIters, uint32_t& minVelocityIters) const
{
    minPositionIters = m_PositionIters;
    minVelocityIters = m_VelocityIters;
}

bool RigidDynamic::isSleeping() const
{
    return m_Scene == nullptr || m_Body->getActivationState() == ISLAND_SLEEPING;
}

void RigidDynamic::wakeUp()
{
    // Setters wake both bodies on every call; an awake body whose timer is already reset
    // needs nothing from Bullet.
    if (m_Scene != nullptr &&
        (m_Body->getActivationState() != ACTIVE_TAG || m_Body->getDeactivationTime() != 0))
        m_Body->activate(true);
}

void RigidDynamic::putToSleep()
{
    if (m_Kinematic)
        return;
    if (m_Scene != nullptr)
        JointsActivityChanged(m_Scene->getJoints());
    m_Body->setLinearVelocity(btVector3(0, 0, 0));
    m_Body->setAngularVelocity(btVector3(0, 0, 0));
    m_Body->setActivationState(ISLAND_SLEEPING);
    velocitySet();
}

bool RigidDynamic::preStep(float dt, uint32_t step)
{
    const bool woke = m_MovingStep + 1 != step;
    m_MovingStep = step;
    if (m_Kinematic)
    {
        // Bullet's velocity, from its last pose to its target.
        m_StepVelocity = FromBt(m_Body->getLinearVelocity());
        return woke;
    }
    btVector3 v = m_Body->getLinearVelocity();
    btVector3 w = m_Body->getAngularVelocity();
    if (m_LinearDamping > 0)
        v /= btScalar(1) + m_LinearDamping * dt;
    if (m_AngularDamping > 0)
        w /= btScalar(1) + m_AngularDamping * dt;
    const btScalar w2 = w.length2();
    if (w2 > btScalar(m_MaxAngularVelocity) * m_MaxAngularVelocity)
        w *= m_MaxAngularVelocity / std::sqrt(w2);
    m_Body->setLinearVelocity(v);
    m_Body->setAngularVelocity(w);
    m_StepVelocity = FromBt(v);
    return woke;
}

void RigidDynamic::postStep()
{
    if (m_Kinematic)
    {
        if (m_HasTarget)
        {
            m_Pose = m_Target; // exactly, not through the centre-of-mass frame
            m_PoseStale = false;
            m_HasTarget = false;
            m_Body->setInterpolationWorldTransform(m_Body->getWorldTransform());
        }
        return;
    }
    btVector3 w = m_Body->getAngularVelocity();
    const btScalar w2 = w.length2();
    if (w2 > btScalar(m_MaxAngularVelocity) * m_MaxAngularVelocity)
        m_Body->setAngularVelocity(w * (m_MaxAngularVelocity / std::sqrt(w2)));
    // Also a body that fell asleep in this step moved in it; its pose is read when asked for.
    m_PoseStale = true;
    if (m_HasOwnObjects)
        placeOwnObjects();
}

// ---- physics object -------------------------------------------------------------------------
Scene* Physics::createScene(const SceneDesc& desc)
{
    if (!desc.isValid())
    {
        m_Foundation->error(eINVALID_PARAMETER, __FILE__, __LINE__,
                            "createScene: the description needs a filter shader and a CPU dispatcher.");
        return nullptr;
    }
    ++m_SceneCount;
    return new Scene(*this, desc);
}

RigidDynamic* Physics::createRigidDynamic(const Transform& pose) { return new RigidDynamic(*this, pose); }
RigidStatic* Physics::createRigidStatic(const Transform& pose) { return new RigidStatic(*this, pose); }

Material* Physics::createMaterial(float staticFriction, float dynamicFriction, float restitution)
{
    Material* m = new Material(*this, staticFriction, dynamicFriction, Clamp01(restitution));
    m_Materials.push_back(m);
    return m;
}

uint32_t Physics::getMaterials(Material** buffer, uint32_t bufferSize) const
{
    const uint32_t n = std::min(bufferSize, uint32_t(m_Materials.size()));
    std::copy(m_Materials.begin(), m_Materials.begin() + n, buffer);
    return n;
}

void Physics::materialReleased(Material* material)
{
    m_Materials.erase(std::remove(m_Materials.begin(), m_Materials.end(), material), m_Materials.end());
}

HeightField* Physics::createHeightField(const HeightFieldDesc&)
{
    m_Foundation->error(eINVALID_OPERATION, __FILE__, __LINE__, "createHeightField: height fields are not supported.");
    return nullptr;
}

void Physics::release()
{
    if (m_SceneCount > 0)
    {
        m_Foundation->error(eINVALID_OPERATION, __FILE__, __LINE__, "Physics::release: release its scenes first.");
        return;
    }
    for (Material* m : std::vector<Material*>(m_Materials))
        m->release();
    --g_PhysicsCount;
    delete this;
}

} // namespace pkit

#pragma once
// A kit started with counting host callbacks, one scene whose tasks run at once on the
// submitting thread, a filter shader that records its calls, and an event recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"

namespace kittest
{
struct CountingAllocator : pkit::AllocatorCallback
{
    long live = 0, total = 0;
    void* allocate(size_t size, const char*, const char*, int) override
    {
        ++live;
        ++total;
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* p) override
    {
        if (p != nullptr)
            --live;
        std::free(p);
    }
};

struct RecordingErrors : pkit::ErrorCallback
{
    std::vector<std::string> messages;
    void reportError(pkit::ErrorCode, const char* message, const char*, int) override { messages.push_back(message); }
};

/// Runs each task on the spot, as a job queue with a thread to spare would, only sooner.
struct InlineDispatcher : pkit::CpuDispatcher
{
    int submitted = 0;
    void submitTask(pkit::BaseTask& task) override
    {
        ++submitted;
        task.run();
        task.release();
    }
    uint32_t getWorkerCount() const override { return 0; }
};

/// Filter words used by the tests: word0 bit 0 marks "passes through the ground", bit 1 the
/// ground; word0 bits 8 and up are pair flags to request; word3 is the shape's test id.
constexpr uint32_t kGhost = 0x1, kGround = 0x2;

struct ShaderCall
{
    uint32_t id0, id1;
};

std::vector<ShaderCall>& ShaderCalls();

pkit::FilterFlags TestShader(pkit::FilterObjectAttributes a0, pkit::FilterData d0, pkit::FilterObjectAttributes a1,
                             pkit::FilterData d1, pkit::PairFlags& flags, const void*, uint32_t);

struct ContactRecord
{
    pkit::Shape* s0;
    pkit::Shape* s1;
    uint16_t events;
    uint16_t flags;
    uint16_t headerFlags;
    pkit::Vec3 relativeVelocity;
    std::vector<pkit::ContactPairPoint> points;
};

struct Recorder : pkit::SimulationEventCallback
{
    std::vector<ContactRecord> contacts;
    std::vector<pkit::TriggerPair> triggers;
    void onContact(const pkit::ContactPairHeader& header, const pkit::ContactPair* pairs, uint32_t n) override
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            ContactRecord r{pairs[i].shapes[0], pairs[i].shapes[1], pairs[i].events, pairs[i].flags, header.flags,
                            header.relativeVelocity, {}};
            r.points.resize(pairs[i].contactCount);
            r.points.resize(pairs[i].extractContacts(r.points.data(), uint32_t(r.points.size())));
            contacts.push_back(r);
        }
    }
    void onTrigger(pkit::TriggerPair* pairs, uint32_t n) override { triggers.insert(triggers.end(), pairs, pairs + n); }
    int Count(const pkit::Shape* a, const pkit::Shape* b, uint16_t event) const
    {
        int n = 0;
        for (const ContactRecord& r : contacts)
            if (((r.s0 == a && r.s1 == b) || (r.s0 == b && r.s1 == a)) && (r.events & event) != 0)
                ++n;
        return n;
    }
    void Clear()
    {
        contacts.clear();
        triggers.clear();
    }
};

constexpr uint32_t kReportAll =
    (pkit::PairFlag::eNOTIFY_TOUCH_FOUND | pkit::PairFlag::eNOTIFY_TOUCH_PERSISTS | pkit::PairFlag::eNOTIFY_TOUCH_LOST |
     pkit::PairFlag::eNOTIFY_CONTACT_POINTS)
    << 8;

class KitScene : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    pkit::Shape* AddBox(pkit::RigidActor& actor, const pkit::Vec3& half, const pkit::Transform& local,
                        uint32_t word0 = kReportAll);
    pkit::RigidDynamic* DynamicBox(const pkit::Vec3& position, float half = 0.5f, uint32_t word0 = kReportAll);
    pkit::RigidStatic* Ground(uint32_t word0 = kGround | kReportAll);
    /// One step: simulate and fetch.
    void Step(float dt = 0.02f);

    CountingAllocator allocator;
    RecordingErrors errors;
    InlineDispatcher dispatcher;
    Recorder recorder;
    pkit::Foundation* foundation = nullptr;
    pkit::Physics* physics = nullptr;
    pkit::Material* material = nullptr;
    pkit::Scene* scene = nullptr;
    pkit::Shape* groundShape = nullptr;
    uint32_t nextId = 1;
};
} // namespace kittest

namespace kittest
{
/// Cooked bytes in memory, written and read back as the kit's streams.
struct ByteStream : pkit::OutputStream, pkit::InputStream
{
    std::vector<uint8_t> bytes;
    size_t at = 0;
    uint32_t write(const void* src, uint32_t count) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(src);
        bytes.insert(bytes.end(), p, p + count);
        return count;
    }
    uint32_t read(void* dest, uint32_t count) override
    {
        const size_t n = std::min<size_t>(count, bytes.size() - at);
        std::copy(bytes.begin() + long(at), bytes.begin() + long(at + n), static_cast<uint8_t*>(dest));
        at += n;
        return uint32_t(n);
    }
};

/// A box of half extents h as 8 corners and 12 counter-clockwise triangles (outward).
struct BoxMesh
{
    explicit BoxMesh(const pkit::Vec3& h);
    std::vector<pkit::Vec3> points;
    std::vector<uint16_t> indices;
};

pkit::TriangleMeshDesc TriangleDesc(const std::vector<pkit::Vec3>& points, const std::vector<uint16_t>& indices,
                                    uint16_t extraFlags = 0);
pkit::ConvexMeshDesc ConvexDesc(const std::vector<pkit::Vec3>& points);
} // namespace kittest

// A 60-node generic avatar with a root-motion skeleton read from its stream into the blob,
// beside the same stream read field by field into plain vector-based records.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Kinevo/AvatarConstant.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Tools/AnimatorBuilder/AvatarBuilder.h"
#include "Tools/AnimatorBuilder/BlobSizing.h"
#include "bench/StreamCursor.h"

using namespace kinevo;

namespace
{
// Compares reading into one blob with reading into many small vectors. AvatarStream builds the
// avatar and serializes it once; both benchmarks then parse that buffer from its first byte in
// each iteration and build a new result. The blob side goes through the engine's reader and a
// chained allocator, while the reference walks a cursor through hand-written records, whose Read
// methods must follow the stream's field order exactly because the cursor just moves forward.
constexpr int kNodes = 60;

struct AvatarStream
{
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    AvatarStream()
    {
        RegisterClass_Avatar();
        Object::BuildDerivationTable();
        Avatar* avatar =
            static_cast<Avatar*>(Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kCreateObjectDefault));
        // A spine of twelve with four limbs of twelve hanging off it, as a creature would be.
        std::vector<animatorbuilder::AvatarNodeDesc> nodes(kNodes);
        for (int i = 1; i < kNodes; ++i)
        {
            nodes[i].name = "Bone" + std::to_string(i);
            // From 12 on, every twelfth node starts a limb on the spine: 12 hangs from node 2, 24
            // from 4, 36 from 6 and 48 from 8. Other nodes follow their predecessor, so a parent's
            // index is always below its child's.
            nodes[i].parent = i % 12 == 0 ? (i / 12) * 2 : i - 1;
            nodes[i].local.t = {0.1f, 0.25f, 0, 0};
        }
        animatorbuilder::BuildGenericAvatar(nodes, 5, *avatar);
        AvatarConstant* constant = avatar->GetAvatarConstant();
        bytes = animatorbuilder::WriteBlobStream<StreamedBinaryWriter>(constant, "m_Avatar", avatar->GetAvatarSize(),
                                                                       "m_AvatarSize", avatar->GetBlobAllocator());
    }
};

// Built on the first call, which both benchmarks make before their timed loops.
const AvatarStream& GetAvatarStream()
{
    static const AvatarStream s_Stream;
    return s_Stream;
}

void BM_AvatarConstantRead(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = GetAvatarStream().bytes;
    for (auto _ : state)
    {
        // A new allocator in each iteration, so no read starts with memory left by the one before;
        // the reference likewise makes a new Avatar each time.
        memory::ChainedAllocator allocator;
        MemoryCacheReader source(bytes.data(), bytes.size());
        StreamedBinaryReader reader(0);
        reader.SetBlobAllocator(&allocator);
        reader.GetCachedReader().Attach(&source, 0, bytes.size());
        AvatarConstant* avatar = nullptr;
        uint32_t size = 0;
        TransferBlobRoot(avatar, "m_Avatar", size, "m_AvatarSize", reader);
        reader.GetCachedReader().Detach();
        benchmark::DoNotOptimize(avatar);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
// target: <= 0.7x
BENCHMARK(BM_AvatarConstantRead);

namespace reference
{
using benchstream::Cursor;

struct Vec
{
    float v[4];
};
struct Xform
{
    Vec t, q, s;
};
// Braced initializers are evaluated left to right, so the four floats land in stream order; the
// same rule orders the parts of X and of Axes.
Vec V(Cursor& c)
{
    return Vec{{c.F(), c.F(), c.F(), c.F()}};
}
Xform X(Cursor& c)
{
    return Xform{V(c), V(c), V(c)};
}

struct Axes
{
    Vec preQ, postQ, sgn, min, max;
    float length;
    uint32_t type;
};

struct Skeleton
{
    std::vector<std::pair<int32_t, int32_t>> nodes;
    std::vector<uint32_t> ids;
    std::vector<Axes> axes;
    void Read(Cursor& c)
    {
        c.List(nodes, 8, [&] { return std::pair<int32_t, int32_t>(c.I(), c.I()); });
        c.List(ids, 4, [&] { return c.U(); });
        // The number is an element's size in the stream: five vectors of 16 bytes, a float and an
        // integer make 5 * 16 + 4 + 4 = 88.
        c.List(axes, 88, [&] { return Axes{V(c), V(c), V(c), V(c), V(c), c.F(), c.U()}; });
    }
};

struct Pose
{
    std::vector<Xform> x;
    void Read(Cursor& c) { c.List(x, 48, [&] { return X(c); }); }
};

struct Human
{
    Xform root;
    Skeleton skeleton;
    Pose pose;
    std::vector<int32_t> leftHand, rightHand;
    std::vector<std::pair<Xform, std::pair<int32_t, uint32_t>>> handles;
    std::vector<std::pair<Xform, std::vector<float>>> colliders;
    std::vector<int32_t> boneIndex, colliderIndex;
    std::vector<float> boneMass;
    float values[8];
    bool hasLeftHand, hasRightHand, hasTDoF;
    // The calls follow the stream, not the declarations: boneMass is read between boneIndex and
    // colliderIndex.
    void Read(Cursor& c)
    {
        root = X(c);
        skeleton.Read(c);
        pose.Read(c);
        c.List(leftHand, 4, [&] { return c.I(); });
        c.List(rightHand, 4, [&] { return c.I(); });
        c.List(handles, 56, [&] { return std::make_pair(X(c), std::make_pair(c.I(), c.U())); });
        // A collider takes 80 bytes: an Xform of 48 and eight floats kept as one list, 48 + 8 * 4.
        c.List(colliders, 80, [&] {
            const Xform x = X(c);
            std::vector<float> rest(8);
            for (float& f : rest)
                f = c.F();
            return std::make_pair(x, std::move(rest));
        });
        c.List(boneIndex, 4, [&] { return c.I(); });
        c.List(boneMass, 4, [&] { return c.F(); });
        c.List(colliderIndex, 4, [&] { return c.I(); });
        for (float& v : values)
            v = c.F();
        hasLeftHand = c.B();
        hasRightHand = c.B();
        hasTDoF = c.B();
        c.Align();
    }
};

struct Avatar
{
    Skeleton skeleton;
    Pose pose, defaultPose;
    std::vector<uint32_t> nameIDs;
    std::unique_ptr<Human> human;
    std::vector<int32_t> humanIndex, humanReverseIndex;
    int32_t rootMotionBone;
    Xform rootMotionX;
    Skeleton rootMotionSkeleton;
    Pose rootMotionPose;
    std::vector<int32_t> rootMotionIndex;
    void Read(Cursor& c)
    {
        // Read only to step past it, as the vectors below size themselves from their own lists.
        c.U(); // the stored size
        skeleton.Read(c);
        pose.Read(c);
        defaultPose.Read(c);
        c.List(nameIDs, 4, [&] { return c.U(); });
        // Made unconditionally: the stream holds a human record even for this generic avatar.
        human = std::make_unique<Human>();
        human->Read(c);
        c.List(humanIndex, 4, [&] { return c.I(); });
        c.List(humanReverseIndex, 4, [&] { return c.I(); });
        rootMotionBone = c.I();
        rootMotionX = X(c);
        rootMotionSkeleton.Read(c);
        rootMotionPose.Read(c);
        c.List(rootMotionIndex, 4, [&] { return c.I(); });
        c.Align();
    }
};
} // namespace reference

void BM_AvatarConstantRead_Reference(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = GetAvatarStream().bytes;
    for (auto _ : state)
    {
        reference::Cursor cursor{bytes.data(), 0, bytes.size()};
        auto avatar = std::make_unique<reference::Avatar>();
        avatar->Read(cursor);
        // A wrong field order or size would time the wrong work, so the read must end exactly at
        // the last byte, without a cursor error and with all 60 nodes.
        if (!cursor.ok || cursor.at != bytes.size() || avatar->skeleton.nodes.size() != size_t(kNodes))
            state.SkipWithError("the reference misread the stream");
        benchmark::DoNotOptimize(avatar.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_AvatarConstantRead_Reference);
} // namespace

/*
 * Covers the mesh beyond its simple setters: shared data, skinning, bounds, user messages,
 * collision meshes and serialization. It also defines the shared parts of the fixture, namely the
 * one-time class and message registration and the quad. Messages sent by a mesh reach the handlers
 * here, which write counts into the MeshUserProbe that received them; the tests then read those
 * counts.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Serialize/SerializedObjectBuffer.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(MeshUserProbe, NamedObject)

namespace
{
// The unchecked cast holds because the handlers below are registered for the MeshUserProbe class.
MeshUserProbe& Probe(Object* receiver)
{
    return *static_cast<MeshUserProbe*>(receiver);
}
void OnModified(Object* receiver, int, MessageData& data)
{
    Probe(receiver).modified++;
    Probe(receiver).lastMesh = data.GetData<Object*>();
}
void OnBounds(Object* receiver, int, MessageData&)
{
    Probe(receiver).boundsChanged++;
}
// Unlinking happens inside the handler on purpose: it changes the user list at the moment the mesh
// is sending to it.
void OnDeleted(Object* receiver, int, MessageData& data)
{
    MeshUserProbe& probe = Probe(receiver);
    probe.deleted++;
    probe.lastMesh = data.GetData<Object*>();
    if (probe.unlinkOnDelete)
        probe.node.RemoveFromList();
}

// Stores 1 for a change and 0 for a delete, so one vector shows both the number of events and
// their order.
class RecordingIntermediate : public IntermediateRenderer
{
public:
    void Render(int, const ChannelAssigns&) override {}
    void OnMeshChanged() override { events.push_back(1); }
    void OnMeshDeleted() override { events.push_back(0); }
    std::vector<int> events;
};

// Fills the first two slots only; any others keep what BoneInfluence starts with.
BoneInfluence Influence(int bone0, float w0, int bone1, float w1)
{
    BoneInfluence b;
    b.boneIndex[0] = bone0, b.weight[0] = w0;
    b.boneIndex[1] = bone1, b.weight[1] = w1;
    return b;
}
} // namespace

// Registration is global, while this runs once for every test suite derived from MeshTest, so the
// check for a known Mesh class turns later calls into no-ops. Classes are registered before the
// derivation table is built, and callbacks are resolved last, when all handlers are in place.
void MeshTest::SetUpTestSuite()
{
    if (Object::GetClassRTTI(ClassID(Mesh)))
        return;
    RegisterClass_Mesh();
    RegisterClass_MeshUserProbe();
    Object::BuildDerivationTable();
    MessageHandler::Initialize();
    RegisterMessageHandler(MeshUserProbe::kClassIDStatic, kDidModifyMesh, OnModified, 0);
    RegisterMessageHandler(MeshUserProbe::kClassIDStatic, kDidModifyBounds, OnBounds, 0);
    RegisterMessageHandler(MeshUserProbe::kClassIDStatic, kDidDeleteMesh, OnDeleted, ClassID(Mesh));
    GetMessageHandler().ResolveCallbacks();
}

// Vertices go in first because SetTriangles refuses indices that exceed the vertex count. A failed
// assertion leaves only this helper, so the calling test would still continue.
void MeshTest::MakeQuad(Mesh& mesh)
{
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh.SetVertices(positions, 4);
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh.SetTriangles(indices, 6, 0));
}

// A new mesh is usable without any setup: one empty sub-mesh, zero boxes and both dirty bits set.
// Its handle comes only with the first AwakeAfterLoad, and a second call must not take another.
TEST_F(MeshTest, NewMeshHasOneZeroSubMeshAndIsReadableAndDirty)
{
    Mesh& mesh = Make();
    ASSERT_EQ(mesh.GetSubMeshCount(), 1);
    const SubMesh& sub = mesh.GetSubMesh(0);
    EXPECT_EQ(sub.indexCount, 0u);
    EXPECT_EQ(sub.firstByte, 0u);
    EXPECT_TRUE(sub.localAABB == AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    EXPECT_TRUE(mesh.GetLocalAABB() == AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    EXPECT_TRUE(mesh.GetIsReadable());
    EXPECT_EQ(mesh.GetStateBits(), Mesh::kVertexDataDirty | Mesh::kIndexDataDirty);
    EXPECT_EQ(mesh.GetVertexCount(), 0u);
    EXPECT_EQ(mesh.GetSubMeshIndexData(0), nullptr);
    EXPECT_EQ(mesh.GetClassID(), 43);
    EXPECT_STREQ(Object::ClassIDToString(43), "Mesh");

    mesh.AwakeAfterLoad(4);
    const uint32_t handle = mesh.GetMeshHandle();
    EXPECT_NE(handle, 0u);
    mesh.AwakeAfterLoad(4);
    EXPECT_EQ(mesh.GetMeshHandle(), handle) << "a handle is taken once";

    // An index handed out again comes with the next version; the mesh keeps only the index.
    Forget(&mesh);
    DeleteObject(&mesh);
    Mesh& next = Make();
    next.AwakeAfterLoad(4);
    EXPECT_EQ(next.GetMeshHandle(), handle);
}

// Shared mesh data is copied on write. A holder that acquired the record keeps seeing the old
// geometry, while the mesh moves on to a private copy at the first edit.
TEST_F(MeshTest, EditingSharedDataLeavesTheOtherHolderUnchanged)
{
    Mesh& mesh = Make();
    MakeQuad(mesh);
    SharedMeshData* held = mesh.AcquireSharedMeshData();
    // One reference belongs to the mesh and one to this test.
    EXPECT_EQ(held->GetRefCount(), 2);

    const Vector3f moved[4] = {{5, 5, 5}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh.SetVertices(moved, 4);
    const uint32_t indices[3] = {3, 2, 1};
    mesh.SetTriangles(indices, 3, 0);

    EXPECT_NE(&mesh.GetSharedMeshData(), held);
    // The mesh has given up its reference, so the test is now the sole holder of the old record.
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(GetChannelBegin<Vector3f>(held->vertexData, kShaderChannelVertex)[0], Vector3f(0, 0, 0));
    // Still the quad's six 16-bit indices, although the mesh itself now has three.
    EXPECT_EQ(held->indexBuffer.size(), 12u);
    EXPECT_EQ(held->subMeshes[0].indexCount, 6u);
    EXPECT_EQ(GetChannelBegin<Vector3f>(mesh.GetVertexData(), kShaderChannelVertex)[0], Vector3f(5, 5, 5));
    // This drops the last reference, so `held` must not be used after it.
    held->Release(kMemVertexData);

    // A private record is edited in place.
    const SharedMeshData* own = &mesh.GetSharedMeshData();
    mesh.SetVertices(moved, 4);
    EXPECT_EQ(&mesh.GetSharedMeshData(), own);
}

// Setting bone weights moves the UVs to a stream of their own, and the lower qualities are derived
// from the four-bone records on request.
TEST_F(MeshTest, BoneWeightsSplitStreamsAndDeriveLowerQualities)
{
    Mesh& mesh = Make();
    MakeQuad(mesh);
    const Vector2f uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh.SetUV(0, uv, 4);
    EXPECT_EQ(mesh.GetVertexData().GetStream(0).channelMask, kShaderChannelVertexMask | kShaderChannelTexCoord0Mask);
    EXPECT_EQ(mesh.GetBoneWeights(4), nullptr);

    // Vertex 0 has weights that do not add up to 1, and vertex 3 has a tie; both matter for the
    // reduced forms checked below.
    const BoneInfluence weights[4] = {Influence(0, 0.5f, 1, 0.25f), Influence(1, 1, 0, 0), Influence(0, 1, 0, 0),
                                      Influence(1, 0.2f, 0, 0.2f)};
    mesh.SetBoneWeights(weights, 4);
    const VertexData& data = mesh.GetVertexData();
    EXPECT_EQ(data.GetStream(0).channelMask, kShaderChannelVertexMask);
    EXPECT_EQ(data.GetStream(1).channelMask, kShaderChannelTexCoord0Mask);
    // Values are read again after the split to show that the data moved along with the layout.
    EXPECT_EQ(GetChannelBegin<Vector3f>(data, kShaderChannelVertex)[2], Vector3f(1, 1, 0));
    EXPECT_EQ(GetChannelBegin<Vector2f>(data, kShaderChannelTexCoord0)[3], Vector2f(0, 1));
    EXPECT_EQ(mesh.GetStreamsLayout().masks[0], 0x83u);

    // Four bones per vertex is the stored form, so the array itself is returned without a copy.
    // Three is not an available quality and gives null.
    EXPECT_EQ(mesh.GetBoneWeights(4), mesh.GetBoneWeightsArray().data());
    EXPECT_EQ(mesh.GetBoneWeights(3), nullptr);
    const auto* two = static_cast<const BoneInfluence2*>(mesh.GetBoneWeights(2));
    ASSERT_NE(two, nullptr);
    // Keeping two bones rescales the weights to add up to 1: 0.5 / (0.5 + 0.25) = 2/3, and 0.25 /
    // 0.75 = 1/3.
    EXPECT_FLOAT_EQ(two[0].weight[0], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 1.0f / 3.0f);
    EXPECT_EQ(two[0].boneIndex[1], 1);
    EXPECT_EQ(mesh.GetBoneWeights(2), two) << "built once";
    // One bone per vertex needs no weight, so this form is a plain array of bone indices. Vertex 3
    // weighs bones 1 and 0 equally, and the first slot wins.
    const auto* first = static_cast<const int32_t*>(mesh.GetBoneWeights(1));
    EXPECT_EQ(first[1], 1);
    EXPECT_EQ(first[3], 1);

    // Every vertex-count change keeps one record per vertex, new ones zero.
    const Vector3f five[5] = {};
    mesh.SetVertices(five, 5);
    ASSERT_EQ(mesh.GetBoneWeightsArray().size(), 5u);
    EXPECT_EQ(mesh.GetBoneWeightsArray()[4].weight[0], 0.0f);
}

// A bone's box encloses the vertices it influences, after they are moved by its bind pose.
// Changing weights or blend shapes has to invalidate the cached boxes.
TEST_F(MeshTest, BoneBoundsAndBadBoneIndices)
{
    Mesh& mesh = Make();
    MakeQuad(mesh);
    Matrix4x4f poses[2];
    // Pose 0 stays as constructed and leaves points in place; pose 1 shifts x by 10.
    poses[1].SetPosition(Vector3f(10, 0, 0));
    mesh.SetBindPoses(poses, 2);
    // Bone 0 influences vertices 0, 2 and 3, and bone 1 influences 1 and 2. Vertex 0 also names
    // bone 1 but with weight 0, which must not count: it would pull that box's minimum x from 11
    // down to 10.
    const BoneInfluence weights[4] = {Influence(0, 1, 1, 0), Influence(1, 1, 0, 0), Influence(0, 0.5f, 1, 0.5f),
                                      Influence(0, 1, 0, 0)};
    mesh.SetBoneWeights(weights, 4);
    EXPECT_TRUE(mesh.VerifyBoneIndices(2));
    // Index 1 is in use, so a skeleton of one bone is too small.
    EXPECT_FALSE(mesh.VerifyBoneIndices(1));

    const dynamic_array<MinMaxAABB>& bounds = mesh.GetCachedBonesBounds();
    ASSERT_EQ(bounds.size(), 2u);
    EXPECT_EQ(bounds[0].m_Min, Vector3f(0, 0, 0));
    EXPECT_EQ(bounds[0].m_Max, Vector3f(1, 1, 0));
    EXPECT_EQ(bounds[1].m_Min, Vector3f(11, 0, 0)) << "vertices 1 and 2 in bone 1's space";
    EXPECT_EQ(bounds[1].m_Max, Vector3f(11, 1, 0));

    // A blend shape grows each targeted vertex's box before the pose.
    BlendShapeData shapes;
    BlendShapeVertex delta;
    delta.vertex = Vector3f(0, 0, 2);
    // The delta lifts vertex 1, which belongs to bone 1, by 2 in z. That bone's box therefore
    // grows from z = 0 to z = 2.
    delta.index = 1;
    shapes.vertices.push_back(delta);
    shapes.channels.push_back(MeshBlendShapeChannel());
    mesh.SetBlendShapes(shapes);
    EXPECT_EQ(mesh.GetCachedBonesBounds()[1].m_Max, Vector3f(11, 1, 2));
    mesh.RecalculateBounds();
    // The local bounds include the blend shape's reach too, though no vertex of the base quad
    // leaves z = 0.
    EXPECT_EQ(mesh.GetLocalAABB().GetMax(), Vector3f(1, 1, 2));

    BoneInfluence negative[4] = {weights[0], weights[1], weights[2], Influence(-1, 1, 0, 0)};
    mesh.SetBoneWeights(negative, 4);
    ConsoleCapture console;
    EXPECT_TRUE(mesh.GetCachedBonesBounds().empty());
    // Asking twice is deliberate: a failed result is not remembered, so each request checks the
    // indices and logs again.
    EXPECT_TRUE(mesh.GetCachedBonesBounds().empty());
    EXPECT_EQ(console.Count("Bone influences index is not within the number of bones."), 2u) << "on every request";
    // A negative index is invalid however many bones there are.
    EXPECT_FALSE(mesh.VerifyBoneIndices(100));
}

// Users hear of edits while the mesh lives and exactly once of its deletion. The mesh must cope
// with users leaving the list during that last round.
TEST_F(MeshTest, UsersHearOfChangesAndOfTheDeleteEvenWhenUnlinking)
{
    Mesh& mesh = Make();
    MeshUserProbe& a = AddUser(mesh);
    MeshUserProbe& b = AddUser(mesh);
    MeshUserProbe& c = AddUser(mesh);
    RecordingIntermediate intermediate;
    mesh.AddIntermediateUser(intermediate);

    MakeQuad(mesh);
    // Only a lower bound, since the number of modified messages per edit is not fixed here; the
    // bounds messages are counted exactly.
    EXPECT_GE(a.modified, 2);
    EXPECT_EQ(a.boundsChanged, 2) << "vertex count change and the new triangles";
    EXPECT_EQ(a.lastMesh, &mesh);
    EXPECT_EQ(intermediate.events, (std::vector<int>{1, 1}));

    // The first two users unlink themselves while being told and the third does not. All three
    // must be reached, and the mesh has to unlink the one that stayed.
    a.unlinkOnDelete = b.unlinkOnDelete = true;
    Forget(&mesh);
    DeleteObject(&mesh);
    EXPECT_EQ(intermediate.events, (std::vector<int>{1, 1, 0})) << "told of the delete";
    EXPECT_FALSE(intermediate.GetMeshNode().IsInList());
    for (MeshUserProbe* user : {&a, &b, &c})
    {
        EXPECT_EQ(user->deleted, 1);
        EXPECT_FALSE(user->node.IsInList());
    }
    EXPECT_EQ(intermediate.events.back(), 0);
    EXPECT_FALSE(intermediate.GetMeshNode().IsInList());
}

// Waking a mesh with the usage flags builds both collision forms, getters then reuse them, and
// deletion releases them. Geometry edits only mark the data as dirty.
TEST_F(MeshTest, CollisionMeshesAreCachedMarkedDirtyAndReleased)
{
    Mesh& idle = Make();
    EXPECT_EQ(idle.GetTriangleCollisionMesh(), nullptr) << "no physics module: skipped";

    RecordingPhysics physics;
    SetIPhysics(&physics);
    Mesh& mesh = Make();
    mesh.SetMeshUsageFlags(Mesh::kBuildConvexCollisionMesh | Mesh::kBuildTriangleCollisionMesh);
    mesh.AwakeAfterLoadThreaded();
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"create triangle", "create convex"}));
    EXPECT_EQ(mesh.GetConvexCollisionMesh(), &physics.handles[1]);
    // The getter made no further physics call, so the result came from the cache.
    EXPECT_EQ(physics.calls.size(), 2u);

    EXPECT_EQ(mesh.GetCollisionData().dirty, 0);
    const Vector3f normals[1] = {};
    // The mesh still has no vertices, so a count of 0 matches and the call is not refused for its
    // size.
    mesh.SetNormals(normals, 0);
    EXPECT_EQ(mesh.GetCollisionData().dirty, 0) << "normals leave collision data alone";
    MakeQuad(mesh);
    EXPECT_EQ(mesh.GetCollisionData().dirty, 1);

    // The mesh has to go while `physics` is in scope, because the release calls are recorded there
    // and the local is gone by the time TearDown runs.
    Forget(&mesh);
    DeleteObject(&mesh);
    EXPECT_EQ(physics.calls,
              (std::vector<std::string>{"create triangle", "create convex", "release triangle", "release convex"}));
}

// Compares a copy with its source field by field, then reads the stored bytes with two readers.
// Writing the result again and comparing bytes covers stored fields that have no check of their
// own.
TEST_F(MeshTest, SerializedCopyCarriesTheGeometry)
{
    Mesh& mesh = Make();
    mesh.SetName("Rock");
    MakeQuad(mesh);
    const ColorRGBA32 colours[4] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12),
                                    ColorRGBA32(13, 14, 15, 16)};
    mesh.SetColors(colours, 4);

    Mesh& copy = Make();
    CopyObjectState(mesh, copy);
    EXPECT_STREQ(copy.GetName(), "Rock");
    EXPECT_EQ(copy.GetVertexCount(), 4u);
    EXPECT_EQ(copy.GetVertexData().GetChannelMask(), mesh.GetVertexData().GetChannelMask());
    EXPECT_EQ(std::memcmp(copy.GetVertexData().GetDataPtr(), mesh.GetVertexData().GetDataPtr(),
                          mesh.GetVertexData().GetDataSize()),
              0);
    std::vector<uint32_t> indices;
    copy.GetIndices(indices, 0);
    EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_TRUE(copy.GetSubMesh(0).localAABB == mesh.GetSubMesh(0).localAABB);

    // The stored form round-trips byte for byte through the streamed and the tree-driven reader.
    using namespace transfertest;
    const Bytes bytes = Write(mesh);
    Mesh& streamed = Make();
    ASSERT_TRUE(Read<StreamedBinaryReader>(bytes, streamed));
    EXPECT_EQ(Write(streamed), bytes);
    Mesh& safe = Make();
    // This reader is guided by the type tree of the source mesh, so it takes another path than the
    // streamed one but must arrive at the same state.
    ASSERT_TRUE(SafeRead(TreeOf(mesh, "Mesh"), bytes, safe));
    EXPECT_EQ(Write(safe), bytes);
}

// The bytes are written in the machine's own order and read as if they had the other one. Whatever
// the mesh turns around therefore shows up reversed, which makes the swap visible.
TEST_F(MeshTest, ReadFromTheOtherByteOrderTurnsVertexElementsAndIndices)
{
    Mesh& mesh = Make();
    MakeQuad(mesh);
    const ColorRGBA32 colours[4] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12),
                                    ColorRGBA32(13, 14, 15, 16)};
    mesh.SetColors(colours, 4);
    const transfertest::Bytes bytes = transfertest::Write(mesh);

    // Scalars of the other order are the reader's job; the raw arrays are the mesh's.
    Mesh& turned = Make();
    MemoryCacheReader source(bytes.data(), bytes.size());
    StreamedBinaryReader reader(kSwapEndianess);
    reader.GetCachedReader().Attach(&source, 0, bytes.size());
    turned.Transfer(reader);
    // The reader lets go of `source` before either of them is destroyed.
    reader.GetCachedReader().Detach();

    const uint16_t* indices = turned.GetSubMeshIndexData(0);
    ASSERT_NE(indices, nullptr);
    // The quad's second index is 1, stored as 0x0001, so swapping its two bytes gives 0x0100.
    EXPECT_EQ(indices[1], 0x0100u);
    float x;
    const VertexData& data = turned.GetVertexData();
    // One stride past the channel's start is vertex 1, whose x is 1.0f, or 0x3F800000. Copying the
    // bytes out avoids reading them through a mismatched pointer type.
    std::memcpy(&x, data.GetChannelDataPtr(kShaderChannelVertex) + data.GetChannelStride(kShaderChannelVertex), 4);
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    EXPECT_EQ(bits, 0x0000803Fu) << "1.0f with its bytes reversed";
    ColorRGBA32 turnedColours[4];
    turned.GetColors(turnedColours);
    // A colour is four separate bytes, so there is nothing to turn; swapping it as a 32-bit value
    // would exchange red and alpha.
    EXPECT_EQ(turnedColours[3], colours[3]) << "colour bytes keep their order";
}

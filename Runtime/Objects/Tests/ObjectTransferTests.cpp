// The transfer routines of GameObject, Component and Transform through the six transfer
// kinds: a small scene written as a file would hold it and read back into objects produced
// through the class registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/PersistentObjectHooks.h"
#include "Runtime/Objects/Tests/HierarchyTestFixtures.h"
#include "Runtime/Objects/TransferDirectReference.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/Tests/ObjectStreamTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// Every helper below passes whole object streams as this type, and positions in it are counted
// from the first byte of the object, which is what the 4-byte padding is measured against.
typedef dynamic_array<uint8_t> Bytes;

/// Object numbers of a pretend file: written objects get numbers 1, 2, ...; reading turns
/// each number into the instance ID of the object produced for it.
struct PretendFile
{
    // Static because the two hooks are plain function pointers and have no object to carry state.
    // SetUp clears both maps, so numbers from one test do not leak into the next.
    static inline std::map<int, int64_t> s_Numbers;
    static inline std::map<int64_t, int> s_ReadTargets;

    static void ToLocal(int instanceID, LocalSerializedObjectIdentifier& result)
    {
        // An instance ID without a number leaves the result exactly as the caller passed it in.
        auto it = s_Numbers.find(instanceID);
        if (it != s_Numbers.end())
            result.localIdentifierInFile = it->second;
    }
    static int ToInstanceID(const LocalSerializedObjectIdentifier& identifier)
    {
        // A number that was not registered gives instance ID 0. A test that reads file streams
        // without calling ProduceCopies first therefore gets null for its references.
        auto it = s_ReadTargets.find(identifier.localIdentifierInFile);
        return it == s_ReadTargets.end() ? 0 : it->second;
    }
};

// The default flags send references through the hooks, so a link is stored as an object number.
// Tests that pass 0 store the instance ID itself instead, and reading such a stream links to the
// live originals rather than to copies.
Bytes Write(Object& object, uint32_t flags = kReadWriteFromSerializedFile)
{
    return sertest::WriteObject(object, flags);
}

// Takes a bare pointer and size so that a test can offer a prefix of a stream; the overload below
// forwards a whole buffer to it.
template <class Reader>
bool Read(Object& object, const uint8_t* data, size_t size, uint32_t flags = kReadWriteFromSerializedFile)
{
    return sertest::ReadObject<Reader>(object, data, size, flags);
}

template <class Reader>
bool Read(Object& object, const Bytes& bytes, uint32_t flags = kReadWriteFromSerializedFile)
{
    return Read<Reader>(object, bytes.data(), bytes.size(), flags);
}

// Reads by the layout in the given tree instead of the current one, so a test can rename a field
// or lower the version while the bytes stay the same. The tree has to be built with the flags the
// bytes were written with, because the flags decide which fields exist.
bool ReadWithTree(Object& object, const TypeTree& tree, const Bytes& bytes,
                  uint32_t flags = kReadWriteFromSerializedFile)
{
    return sertest::ReadObjectWithTree(object, tree, bytes, flags);
}

/// The other byte order of a stream, made by walking its type tree: every 2-, 4- and 8-byte
/// leaf and every array count is reversed, one-byte data is left alone. A tree that does
/// not describe the stream runs off its end, which the caller sees in the final position.
void SwapNode(const TypeTreeIterator& it, const Bytes& in, Bytes& out, size_t& position)
{
    const TypeTreeNode& node = it.GetNode();
    if (node.m_IsArray)
    {
        int32_t count = 0;
        // A fatal assertion needs a void function and leaves this call alone: the callers carry on
        // with their remaining children. The position stays where it was.
        ASSERT_LE(position + 4, in.size());
        std::memcpy(&count, in.data() + position, 4);
        std::reverse(out.data() + position, out.data() + position + 4);
        position += 4;
        // An array node has two children, the size and one element description. The element
        // subtree is walked once per stored element, so a count of 0 leaves the position just
        // behind the count.
        const TypeTreeIterator element = it.FirstChild().NextSibling();
        for (int32_t i = 0; i < count; ++i)
            SwapNode(element, in, out, position);
    }
    else if (it.FirstChild().IsNull())
    {
        ASSERT_LE(position + size_t(node.m_ByteSize), in.size());
        if (node.m_ByteSize > 1)
            std::reverse(out.data() + position, out.data() + position + node.m_ByteSize);
        position += size_t(node.m_ByteSize);
    }
    else
    {
        for (TypeTreeIterator child = it.FirstChild(); !child.IsNull(); child = child.NextSibling())
            SwapNode(child, in, out, position);
    }
    // Padding comes after the whole node, array contents included. In the stream of Child the
    // name's length sits at 24 and its five characters at 28 to 32, so the position 33 becomes 36.
    // A position that is already a multiple of 4 does not move.
    if (node.m_MetaFlag & kMetaFlagAlignBytes)
        position = (position + 3) & ~size_t(3);
}

Bytes SwapByTree(const TypeTree& tree, const Bytes& in)
{
    // Starting from a full copy means padding and one-byte values are already in place, and the
    // walk has to touch just the wider values.
    Bytes out(in);
    size_t position = 0;
    SwapNode(tree.Root(), in, out, position);
    // The function returns a value, so the non-fatal form is needed here. A position short of the
    // end means the tree leaves out something the stream holds.
    EXPECT_EQ(position, in.size());
    return out;
}

/// Records every reference it is shown and answers from a replacement table.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    // With an empty table each ID comes back unchanged, which makes the functor a pure observer.
    // The flags are kept beside the ID so that a test can check which kind of field led to the
    // reference.
    int32_t MapInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        seen.push_back({instanceID, metaFlags});
        auto it = replacements.find(instanceID);
        return it == replacements.end() ? instanceID : it->second;
    }
    std::vector<std::pair<int, uint32_t>> seen;
    std::map<int, int> replacements;
};

struct NodeRow
{
    int level;
    std::string type;
    std::string name;
    bool operator==(const NodeRow& o) const { return level == o.level && type == o.type && name == o.name; }
};
// Lets a failed comparison of two row lists print level, type and name instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const NodeRow& r)
{
    return os << r.level << " " << r.type << " " << r.name;
}

// Goes by node index rather than by following child links, so comparing the result also pins the
// order in which the tree stores its nodes.
std::vector<NodeRow> Rows(const TypeTree& tree)
{
    std::vector<NodeRow> rows;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        rows.push_back({int(it.GetNode().m_Level), it.TypeName(), it.Name()});
    }
    return rows;
}

// Gives null when the path leads nowhere, which the in-memory copy test uses to show that a field
// is absent. The pointer refers to a node of the tree and must not outlive it.
const TypeTreeNode* FindField(const TypeTree& tree, const char* name)
{
    const TypeTreeIterator it = FindChildByPath(tree.Root(), name);
    return it.IsNull() ? nullptr : &it.GetNode();
}
} // namespace

// Builds the two-object scene, installs the pretend file as the persistent-object hooks and offers
// the two halves of a round trip: ProduceCopies makes the empty targets, and ExpectSameScene
// checks them after the test has read every stream into its target.
class ObjectTransferTest : public HierarchyTest
{
protected:
    void SetUp() override
    {
        HierarchyTest::SetUp();
        // The hooks are global, so the previous ones are kept here and put back in TearDown,
        // before the base class takes the scene down.
        m_SavedHooks = GetPersistentObjectHooks();
        PersistentObjectHooks hooks;
        hooks.instanceIDToLocalFileID = &PretendFile::ToLocal;
        hooks.localFileIDToInstanceID = &PretendFile::ToInstanceID;
        SetPersistentObjectHooks(&hooks);
        PretendFile::s_Numbers.clear();
        PretendFile::s_ReadTargets.clear();

        // Root (layer 5, tag 3, active) with a Transform and a recorder; Child (own switch
        // off) with a Transform under Root.
        m_Root = &MakeGameObject("Root");
        m_Root->SetLayer(5);
        m_Root->SetTag(3);
        m_Recorder = &AddRecorder(*m_Root);
        m_Child = &MakeGameObject("Child", false);
        // Parenting comes before the poses are set, so the local values below are the final ones
        // whatever SetParent does to a pose.
        TransformOf(*m_Child).SetParent(&TransformOf(*m_Root), 0);
        // Both rotations have unit length (0.36 + 0.64 = 1) and turn about different axes. This
        // scale is uniform while the child's is uneven and mirrored, so a mixed-up field or a
        // scale kind that was not recomputed shows in the comparison.
        TransformOf(*m_Root).SetLocalPose(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f),
                                          Vector3f(2, 2, 2));
        TransformOf(*m_Child).SetLocalPose(Vector3f(-4, 0.5f, 9), Quaternionf(0.6f, 0, 0, 0.8f),
                                           Vector3f(1, -3, 1));
        // The order is part of the contract: index i gets number i + 1, so Root is 1 and the
        // Transform of Child is 5. ExpectSameScene picks the copies by these indices and the
        // layout test expects the 5 in the stream.
        m_Originals = {m_Root, &TransformOf(*m_Root), m_Recorder, m_Child, &TransformOf(*m_Child)};
        for (size_t i = 0; i < m_Originals.size(); ++i)
            PretendFile::s_Numbers[m_Originals[i]->GetInstanceID()] = int64_t(i + 1);
    }
    void TearDown() override
    {
        SetPersistentObjectHooks(&m_SavedHooks);
        HierarchyTest::TearDown();
    }

    /// One new object per original, of the same class, answering the original's number.
    std::vector<Object*> ProduceCopies()
    {
        // All copies have to exist before the first read. The stream of Root names objects 2 and
        // 3, which are read after it, and a number without a target would turn into a null link.
        std::vector<Object*> copies;
        for (size_t i = 0; i < m_Originals.size(); ++i)
        {
            Object* copy =
                Object::Produce(m_Originals[i]->GetCachedClassID(), 0, kMemBaseObject, kCreateObjectDefault);
            copies.push_back(copy);
            PretendFile::s_ReadTargets[int64_t(i + 1)] = copy->GetInstanceID();
            // Component copies are not entered in m_Made. They become reachable through the
            // component lists of the copied GameObjects once the streams have been read.
            if (copy->IsDerivedFrom(ClassID(GameObject)))
                m_Made.push_back(static_cast<GameObject*>(copy));
        }
        return copies;
    }

    /// The copies hold what the originals hold, with every link pointing among the copies.
    void ExpectSameScene(const std::vector<Object*>& copies)
    {
        auto& root = *static_cast<GameObject*>(copies[0]);
        auto& rootTransform = *static_cast<Transform*>(copies[1]);
        auto& child = *static_cast<GameObject*>(copies[3]);
        auto& childTransform = *static_cast<Transform*>(copies[4]);

        EXPECT_STREQ(root.GetName(), "Root");
        EXPECT_STREQ(child.GetName(), "Child");
        EXPECT_EQ(root.GetLayer(), 5u);
        EXPECT_EQ(root.GetTag(), 3);
        EXPECT_TRUE(root.IsSelfActive());
        EXPECT_FALSE(child.IsSelfActive());

        // Fatal, because the lines after it index into the list and would run past its end if an
        // entry were missing.
        ASSERT_EQ(root.GetComponentCount(), 2);
        EXPECT_EQ(root.GetComponentClassIDAtIndex(0), ClassID(Transform));
        EXPECT_EQ(&root.GetComponentAtIndex(0), &rootTransform);
        // 33 is the class ID of the recorder; later tests pass the same number to Produce to make
        // one.
        EXPECT_EQ(root.GetComponentClassIDAtIndex(1), 33);
        EXPECT_EQ(&root.GetComponentAtIndex(1), copies[2]);
        ASSERT_EQ(child.GetComponentCount(), 1);
        EXPECT_EQ(&child.GetComponentAtIndex(0), &childTransform);
        EXPECT_EQ(rootTransform.GetGameObjectPtr(), &root);
        EXPECT_EQ(static_cast<Component*>(copies[2])->GetGameObjectPtr(), &root);
        EXPECT_EQ(childTransform.GetGameObjectPtr(), &child);

        EXPECT_EQ(rootTransform.GetParent(), nullptr);
        ASSERT_EQ(rootTransform.GetChildrenCount(), 1);
        EXPECT_EQ(&rootTransform.GetChild(0), &childTransform);
        EXPECT_EQ(childTransform.GetParent(), &rootTransform);

        // 1 and 4 are the positions of the two Transforms in m_Originals. The cached matrix must
        // be invalid after a read, since one computed from the earlier pose would no longer match
        // the new fields.
        for (int i : {1, 4})
        {
            auto& original = *static_cast<Transform*>(m_Originals[size_t(i)]);
            auto& copy = *static_cast<Transform*>(copies[size_t(i)]);
            EXPECT_EQ(copy.GetLocalPosition(), original.GetLocalPosition());
            EXPECT_EQ(copy.GetLocalRotation(), original.GetLocalRotation());
            EXPECT_EQ(copy.GetLocalScale(), original.GetLocalScale());
            EXPECT_EQ(copy.GetLocalScaleKind(), original.GetLocalScaleKind());
            EXPECT_FALSE(copy.IsMatrixCacheValid());
            // Made plain, read turned: points go through the rotation read.
            EXPECT_FALSE(copy.IsPlain()) << i;
        }
        // Compares two routes to the same point, TransformPoint and the full matrix, on the copied
        // child. The parent's pose takes part in both, so this also exercises the link that was
        // read. The tolerance covers rounding that differs between the routes.
        const Vector3f point(3, -2, 5);
        const Vector3f mapped = childTransform.TransformPoint(point);
        const Vector3f expected = childTransform.GetLocalToWorldMatrix().MultiplyPoint3(point);
        EXPECT_NEAR(mapped.x, expected.x, 1e-4f);
        EXPECT_NEAR(mapped.y, expected.y, 1e-4f);
        EXPECT_NEAR(mapped.z, expected.z, 1e-4f);
    }

    PersistentObjectHooks m_SavedHooks;
    GameObject* m_Root = nullptr;
    GameObject* m_Child = nullptr;
    RecordingComponent* m_Recorder = nullptr;
    std::vector<Object*> m_Originals;
};

TEST_F(ObjectTransferTest, StreamedRoundTripKeepsTheSceneAndItsLinks)
{
    std::vector<Bytes> streams;
    for (Object* original : m_Originals)
        streams.push_back(Write(*original));
    std::vector<Object*> copies = ProduceCopies();
    // The reading order does not matter for the links: a reference needs its target to exist, not
    // to be filled in yet.
    for (size_t i = 0; i < copies.size(); ++i)
        EXPECT_TRUE(Read<StreamedBinaryReader>(*copies[i], streams[i])) << i;
    ExpectSameScene(copies);
}

TEST_F(ObjectTransferTest, GameObjectStreamLayout)
{
    // count, {class ID, file ID, path ID} per entry, layer, name padded to 4, tag, active.
    const Bytes bytes = Write(*m_Child);
    // The sum is 39 bytes. The entry takes 4 to 19, the layer 20 to 23, the name's length 24 to
    // 27, its characters 28 to 32, the padding 33 to 35, the tag 36 and 37, and the active switch
    // is byte 38.
    ASSERT_EQ(bytes.size(), size_t(4 + 16 + 4 + (4 + 5 + 3) + 2 + 1));
    int32_t count, classID, fileID;
    int64_t pathID;
    std::memcpy(&count, &bytes[0], 4);
    std::memcpy(&classID, &bytes[4], 4);
    std::memcpy(&fileID, &bytes[8], 4);
    std::memcpy(&pathID, &bytes[12], 8);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(classID, ClassID(Transform));
    EXPECT_EQ(fileID, 0);
    // The path ID is the number SetUp gave the Transform of Child, fifth in m_Originals.
    EXPECT_EQ(pathID, 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[28]), 5), "Child");
    EXPECT_EQ(bytes[33] | bytes[34] | bytes[35], 0);
    EXPECT_EQ(bytes[38], 0); // own switch off
}

TEST_F(ObjectTransferTest, SwappedReaderReadsTheOtherByteOrder)
{
    std::vector<Bytes> streams;
    for (Object* original : m_Originals)
    {
        TypeTree tree(kMemTypeTree);
        // Built with the same flags as the write below. With other flags the tree could list
        // different fields, and the swap would reverse bytes at the wrong places.
        BuildTypeTreeOfObject(*original, tree, kReadWriteFromSerializedFile);
        const Bytes native = Write(*original);
        streams.push_back(SwapByTree(tree, native));
        // Guards the test itself: if the swap changed nothing, the reader would be given native
        // data. Root holds a count, class IDs and a layer that differ when reversed, so one object
        // is enough for the check.
        if (original == m_Root)
        {
            EXPECT_NE(std::vector<uint8_t>(native.begin(), native.end()),
                      std::vector<uint8_t>(streams.back().begin(), streams.back().end()));
        }
    }
    std::vector<Object*> copies = ProduceCopies();
    for (size_t i = 0; i < copies.size(); ++i)
        EXPECT_TRUE(Read<SwappingStreamedBinaryReader>(*copies[i], streams[i])) << i;
    ExpectSameScene(copies);
}

TEST_F(ObjectTransferTest, TransformTypeTreeNamesEveryFieldInOrder)
{
    TypeTree tree(kMemTypeTree);
    BuildTypeTreeOfObject(TransformOf(*m_Root), tree, 0);
    // Rows are in depth-first order with the nesting level in front. The child array is described
    // by a single element even though its count varies, so the list is the same for any number of
    // children.
    const std::vector<NodeRow> expected = {
        {0, "Transform", "Base"},
        {1, "PPtr<GameObject>", "m_GameObject"},
        {2, "int", "m_FileID"},
        {2, "SInt64", "m_PathID"},
        {1, "Quaternionf", "m_LocalRotation"},
        {2, "float", "x"},
        {2, "float", "y"},
        {2, "float", "z"},
        {2, "float", "w"},
        {1, "Vector3f", "m_LocalPosition"},
        {2, "float", "x"},
        {2, "float", "y"},
        {2, "float", "z"},
        {1, "Vector3f", "m_LocalScale"},
        {2, "float", "x"},
        {2, "float", "y"},
        {2, "float", "z"},
        {1, "vector", "m_Children"},
        {2, "Array", "Array"},
        {3, "int", "size"},
        {3, "PPtr<Transform>", "data"},
        {4, "int", "m_FileID"},
        {4, "SInt64", "m_PathID"},
        {1, "PPtr<Transform>", "m_Father"},
        {2, "int", "m_FileID"},
        {2, "SInt64", "m_PathID"},
    };
    EXPECT_EQ(Rows(tree), expected);

    struct FlagRow
    {
        const char* field;
        uint32_t metaFlags;
    };
    // m_Father differs from m_GameObject and m_Children by the missing 0x40 bit, so the flags
    // cannot be checked with one shared value for all three references.
    for (const FlagRow& row : {FlagRow{"m_GameObject", 0x10041}, FlagRow{"m_LocalRotation", 0x800},
                               FlagRow{"m_LocalPosition", 0x800}, FlagRow{"m_LocalScale", 0x800},
                               FlagRow{"m_Children", 0x10041}, FlagRow{"m_Father", 0x10001}})
    {
        const TypeTreeNode* node = FindField(tree, row.field);
        ASSERT_NE(node, nullptr) << row.field;
        EXPECT_EQ(node->m_MetaFlag, row.metaFlags) << row.field;
    }
    // Three floats of 4 bytes give 12. The root node below has no fixed size because the length of
    // the child array depends on the object, and -1 marks that.
    EXPECT_EQ(FindField(tree, "m_LocalScale")->m_ByteSize, 12);
    EXPECT_EQ(tree.GetNode(0).m_ByteSize, -1); // the child array
    // The fields sit inside the object: their offsets are recorded.
    EXPECT_GE(TypeTreeIterator(&tree, 1).ByteOffset(), 0);
}

TEST_F(ObjectTransferTest, GameObjectTypeTreeVersionAlignmentAndPairs)
{
    TypeTree tree(kMemTypeTree);
    BuildTypeTreeOfObject(*m_Root, tree, 0);
    EXPECT_EQ(tree.GetNode(0).m_Version, 4);
    // The alignment is declared on m_Name, and the root has to report that something beneath it
    // aligns.
    EXPECT_NE(tree.GetNode(0).m_MetaFlag & kMetaFlagAnyChildAlignsBytes, 0u);

    std::vector<std::string> fields;
    for (TypeTreeIterator it = tree.Root().FirstChild(); !it.IsNull(); it = it.NextSibling())
        fields.push_back(std::string(it.TypeName()) + " " + it.Name());
    EXPECT_EQ(fields, (std::vector<std::string>{"vector m_Component", "unsigned int m_Layer", "string m_Name",
                                                "UInt16 m_Tag", "bool m_IsActive"}));
    EXPECT_NE(FindField(tree, "m_Name")->m_MetaFlag & kMetaFlagAlignBytes, 0u);
    EXPECT_EQ(FindField(tree, "m_Component")->m_MetaFlag, 0x10041u);

    // The dotted path descends through the array to its element. The pair's first member is the
    // class ID and its second the reference, the same order in which the stream layout test finds
    // them.
    const TypeTreeIterator pair = FindChildByPath(tree.Root(), "m_Component.Array.data");
    ASSERT_FALSE(pair.IsNull());
    EXPECT_STREQ(pair.TypeName(), "pair");
    EXPECT_STREQ(pair.FirstChild().Name(), "first");
    EXPECT_STREQ(pair.FirstChild().TypeName(), "int");
    EXPECT_STREQ(pair.FirstChild().NextSibling().Name(), "second");
    EXPECT_STREQ(pair.FirstChild().NextSibling().TypeName(), "PPtr<Component>");
}

TEST_F(ObjectTransferTest, InMemoryCopyLeavesHierarchyLinksOut)
{
    // Neither declared, written nor read: the copy keeps its own links.
    TypeTree goTree(kMemTypeTree), transformTree(kMemTypeTree);
    // The trees are built with the flag that the writes and reads below use, so the absence of a
    // field here matches its absence in the bytes.
    BuildTypeTreeOfObject(*m_Root, goTree, kPerformCopyInMemory);
    BuildTypeTreeOfObject(TransformOf(*m_Root), transformTree, kPerformCopyInMemory);
    EXPECT_EQ(FindField(goTree, "m_Component"), nullptr);
    EXPECT_NE(FindField(goTree, "m_Layer"), nullptr);
    for (const char* name : {"m_GameObject", "m_Children", "m_Father"})
        EXPECT_EQ(FindField(transformTree, name), nullptr) << name;
    EXPECT_NE(FindField(transformTree, "m_LocalScale"), nullptr);

    GameObject& other = MakeGameObject("Other");
    Transform& source = TransformOf(*m_Root);
    Transform& destination = TransformOf(other);
    // Writer and reader must agree on the flag. If one side used another value, it would expect
    // links the other left out and take the pose from the wrong bytes.
    EXPECT_TRUE(
        Read<StreamedBinaryReader>(destination, Write(source, kPerformCopyInMemory), kPerformCopyInMemory));
    EXPECT_TRUE(
        Read<StreamedBinaryReader>(other, Write(*m_Root, kPerformCopyInMemory), kPerformCopyInMemory));
    EXPECT_EQ(destination.GetLocalPosition(), source.GetLocalPosition());
    EXPECT_FALSE(destination.IsPlain()) << "the copied rotation and scale count";
    // The destination still belongs to Other and has no children, while the source keeps its one
    // child. A link copied here would leave two Transforms claiming the same child or the same
    // GameObject.
    EXPECT_EQ(destination.GetGameObjectPtr(), &other);
    EXPECT_EQ(destination.GetChildrenCount(), 0);
    EXPECT_EQ(source.GetChildrenCount(), 1);
    EXPECT_STREQ(other.GetName(), "Root");
    // Root has two components, yet Other keeps its single Transform, although its name has become
    // "Root".
    ASSERT_EQ(other.GetComponentCount(), 1);
    EXPECT_EQ(&other.GetComponentAtIndex(0), &destination);
}

TEST_F(ObjectTransferTest, SafeReaderAgainstTheGeneratedTreeGivesTheSameScene)
{
    std::vector<Object*> copies = ProduceCopies();
    for (size_t i = 0; i < copies.size(); ++i)
    {
        // Each object gets its own tree, because the reader matches the stored fields of that
        // object's class against the ones it asks for.
        TypeTree tree(kMemTypeTree);
        BuildTypeTreeOfObject(*m_Originals[i], tree, kReadWriteFromSerializedFile);
        EXPECT_TRUE(ReadWithTree(*copies[i], tree, Write(*m_Originals[i]))) << i;
    }
    ExpectSameScene(copies);
}

TEST_F(ObjectTransferTest, ComponentPairStoredWithoutItsReferenceReadsAsNullEntries)
{
    // The stored pair names its reference "semond": each entry keeps its default, a null
    // component, and never what the list's storage held before (here another object's
    // Transform; in a fresh object, heap garbage that the class-ID fix-up would follow).
    TypeTree tree(kMemTypeTree);
    BuildTypeTreeOfObject(*m_Root, tree, kReadWriteFromSerializedFile);
    // Renaming touches the description alone, so the bytes still hold valid references; the reader
    // just finds no stored field called "second".
    tree.SetFieldName(FindChildByPath(tree.Root(), "m_Component.Array.data.second"), "semond");
    auto* copy = static_cast<GameObject*>(
        Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
    m_Made.push_back(copy);
    // A reference to the copy's own list, so the checks after the read see what the read put
    // there.
    GameObject::Container& list = copy->GetComponentContainerInternal();
    list.push_back({ClassID(Transform), &TransformOf(*m_Child)});
    list.push_back({ClassID(Transform), &TransformOf(*m_Child)});
    list.clear();
    EXPECT_TRUE(ReadWithTree(*copy, tree, Write(*m_Root)));
    ASSERT_EQ(copy->GetComponentCount(), 2);
    EXPECT_EQ(list[0].component, nullptr);
    EXPECT_EQ(list[1].component, nullptr);
    // The class IDs still arrive, since "first" kept its name. With a null component there is no
    // object to correct them from, so the stored values stand.
    EXPECT_EQ(list[0].classID, ClassID(Transform));
    EXPECT_EQ(list[1].classID, 33);
    EXPECT_STREQ(copy->GetName(), "Root");
    // Removes the two null entries before teardown reaches the copy.
    list.clear();
}

TEST_F(ObjectTransferTest, OldGameObjectLayoutSwitchesPersistentObjectsOn)
{
    struct Case
    {
        int storedVersion;
        bool persistent;
        bool activeAfter;
    };
    // Child is stored with its switch off, so an active copy can come from the upgrade step alone.
    // Version 3 with a persistent object switches it on, version 3 without persistence leaves it
    // off, and version 4 keeps the stored value even for a persistent object.
    for (const Case& c : {Case{3, true, true}, Case{3, false, false}, Case{4, true, false}})
    {
        TypeTree tree(kMemTypeTree);
        BuildTypeTreeOfObject(*m_Child, tree, 0);
        // Lowering the version in the tree makes current bytes pass for an older layout; the
        // fields themselves are unchanged.
        tree.GetNode(0).m_Version = int16_t(c.storedVersion);
        auto* copy = static_cast<GameObject*>(
            Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(copy);
        copy->SetIsPersistent(c.persistent);
        EXPECT_TRUE(ReadWithTree(*copy, tree, Write(*m_Child, 0), 0));
        EXPECT_EQ(copy->IsSelfActive(), c.activeAfter) << c.storedVersion << " " << c.persistent;
        // The persistent mark served the read and is taken off again before teardown deals with
        // the copy.
        copy->SetIsPersistent(false);
        copy->GetComponentContainerInternal().clear(); // the Transform read belongs to Child
    }
}

TEST_F(ObjectTransferTest, RemapperVisitsComponentAndHierarchyReferences)
{
    Transform& rootTransform = TransformOf(*m_Root);
    Transform& childTransform = TransformOf(*m_Child);

    RecordingFunctor onGameObject;
    // The second argument is the write-back switch. With false the walk shows each reference to
    // the functor and leaves the object as it is.
    PPtrRemapper observe(0, false);
    observe.SetGenerateIDFunctor(&onGameObject);
    m_Root->SerializeWith(observe);
    EXPECT_EQ(onGameObject.seen,
              (std::vector<std::pair<int, uint32_t>>{{rootTransform.GetInstanceID(), 0x10041},
                                                     {m_Recorder->GetInstanceID(), 0x10041}}));

    RecordingFunctor onTransform;
    PPtrRemapper observeTransform(0, false);
    observeTransform.SetGenerateIDFunctor(&onTransform);
    childTransform.SerializeWith(observeTransform);
    // Child has no children of its own, so the list between the two references contributes nothing
    // and exactly two entries appear, in field order.
    EXPECT_EQ(onTransform.seen,
              (std::vector<std::pair<int, uint32_t>>{{m_Child->GetInstanceID(), 0x10041},
                                                     {rootTransform.GetInstanceID(), 0x10001}}));

    // Without write-back an answer changes nothing; with it the pointer follows the answer.
    GameObject& other = MakeGameObject("Other");
    Transform& otherTransform = TransformOf(other);
    RecordingFunctor replace;
    // The table covers two of the root Transform's links, its child and its GameObject. Its parent
    // is null and has no entry, so it has to stay null after the write-back.
    replace.replacements[childTransform.GetInstanceID()] = otherTransform.GetInstanceID();
    replace.replacements[m_Root->GetInstanceID()] = other.GetInstanceID();
    PPtrRemapper dryRun(0, false);
    dryRun.SetGenerateIDFunctor(&replace);
    rootTransform.SerializeWith(dryRun);
    EXPECT_EQ(&rootTransform.GetChild(0), &childTransform);
    EXPECT_EQ(rootTransform.GetGameObjectPtr(), m_Root);

    PPtrRemapper writeBack(0, true);
    writeBack.SetGenerateIDFunctor(&replace);
    // The remapper changes the pointers of the object it walks and nothing on the far side: the
    // child still names the root Transform as its parent, which is why restoring two fields is
    // enough afterwards.
    rootTransform.SerializeWith(writeBack);
    EXPECT_EQ(&rootTransform.GetChild(0), &otherTransform);
    EXPECT_EQ(rootTransform.GetGameObjectPtr(), &other);
    EXPECT_EQ(rootTransform.GetParent(), nullptr);
    // Put the scene back as it was so that it is freed as built.
    rootTransform.GetChildrenInternal()[0] = &childTransform;
    rootTransform.SetGameObjectInternal(m_Root);
}

TEST_F(ObjectTransferTest, ReadReferencesOfTheWrongClassBecomeNull)
{
    // A component list entry claims to be the Transform but names the recorder, and the
    // recorder's GameObject reference names a Transform.
    m_Root->GetComponentContainerInternal()[1].classID = ClassID(Transform);
    // Swapping puts the mislabelled recorder first, where a search by stored class ID would meet
    // it before the real Transform. The swap and the class ID are undone right after the write, so
    // the scene is intact for the reads.
    std::swap(m_Root->GetComponentContainerInternal()[0], m_Root->GetComponentContainerInternal()[1]);
    const Bytes goBytes = Write(*m_Root, 0);
    std::swap(m_Root->GetComponentContainerInternal()[0], m_Root->GetComponentContainerInternal()[1]);
    m_Root->GetComponentContainerInternal()[1].classID = 33;

    auto* copy = static_cast<GameObject*>(
        Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(Read<StreamedBinaryReader>(*copy, goBytes, 0));
    ASSERT_EQ(copy->GetComponentCount(), 2);
    // The entry is kept, but its class ID is corrected from the object it names, 33 instead of the
    // Transform's. GetTransformPtr then passes over it and finds the Transform in the second
    // entry.
    EXPECT_EQ(copy->GetComponentClassIDAtIndex(0), 33);
    EXPECT_EQ(copy->GetTransformPtr(), &TransformOf(*m_Root));
    copy->GetComponentContainerInternal().clear(); // the components belong to Root
    DeleteObject(copy);

    Transform& rootTransform = TransformOf(*m_Root);
    // The cast plants a Transform in a GameObject slot just long enough for Write to store its
    // reference; the correct owner is set again on the line after the write.
    m_Recorder->SetGameObjectInternal(reinterpret_cast<GameObject*>(&rootTransform));
    const Bytes recorderBytes = Write(*m_Recorder, 0);
    m_Recorder->SetGameObjectInternal(m_Root);
    auto* recorderCopy =
        static_cast<Component*>(Object::Produce(33, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(Read<StreamedBinaryReader>(*recorderCopy, recorderBytes, 0));
    // Unlike the component list, this field has a fixed target class, so a mismatch cannot be
    // corrected and the reference is dropped.
    EXPECT_EQ(recorderCopy->GetGameObjectPtr(), nullptr);
    DeleteObject(recorderCopy);
}

TEST_F(ObjectTransferTest, TruncatedStreamsFailCleanly)
{
    // Every prefix of each object's stream: the cursor fails, nothing is read past the end
    // and missing references are null.
    for (Object* original : m_Originals)
    {
        const Bytes full = Write(*original);
        // Runs from the empty prefix to one byte short of the full stream. For Child, with 39
        // bytes, that is 39 reads with lengths 0 to 38, so a cut falls inside every field as well
        // as between them.
        for (size_t length = 0; length < full.size(); ++length)
        {
            Object* copy =
                Object::Produce(original->GetCachedClassID(), 0, kMemBaseObject, kCreateObjectDefault);
            // Created anew for each length, so the message counted below belongs to this read and
            // not to an earlier one.
            sertest::ConsoleCapture console;
            EXPECT_FALSE(Read<StreamedBinaryReader>(*copy, full.data(), length))
                << original->GetClassName() << " " << length;
            EXPECT_NE(console.Count("is corrupted"), 0u);
            if (copy->IsDerivedFrom(ClassID(GameObject)))
                static_cast<GameObject*>(copy)->GetComponentContainerInternal().clear();
            if (copy->IsDerivedFrom(ClassID(Transform)))
            {
                // The links are emptied directly, so that deleting a half-read copy has no entries
                // to follow.
                static_cast<Transform*>(copy)->GetChildrenInternal().clear();
                static_cast<Transform*>(copy)->SetParentInternal(nullptr);
            }
            DeleteObject(copy);
        }
    }
}

namespace
{
// Counts calls of the read hook. Each case resets it, because the hook is a plain function and
// cannot hold a counter of its own.
int s_NestedReads = 0;
Object* CountingRead(int)
{
    ++s_NestedReads;
    return nullptr;
}
} // namespace

TEST_F(ObjectTransferTest, PendingReferenceReadsNeverStartANestedLoad)
{
    // A reference to an object of a file that is not in memory: the plain read loads it,
    // a read on the loading thread (pending references) must not.
    PersistentObjectHooks hooks = GetPersistentObjectHooks();
    hooks.readObject = &CountingRead;
    SetPersistentObjectHooks(&hooks);
    m_Recorder->SetGameObjectInternal(nullptr);
    Bytes bytes = Write(*m_Recorder, 0);
    m_Recorder->SetGameObjectInternal(m_Root);
    const int32_t unloadedID = 12345;
    // With flags 0 the GameObject reference is the first field and begins with the instance ID, so
    // overwriting four bytes redirects it. The recorder was written with a null owner and gets
    // Root back before the scene is used again.
    std::memcpy(bytes.data(), &unloadedID, 4);

    struct Case
    {
        uint32_t flags;
        int nestedReads;
    };
    // The hook returns null, so the pointer ends up null in both cases and cannot tell them apart.
    // The difference lies in the counter: one load attempt with flags 0, none with pending
    // references.
    for (const Case& c : {Case{0, 1}, Case{kResolvePendingReferences, 0}})
    {
        s_NestedReads = 0;
        auto* copy = static_cast<Component*>(Object::Produce(33, 0, kMemBaseObject, kCreateObjectDefault));
        EXPECT_TRUE(Read<StreamedBinaryReader>(*copy, bytes, c.flags));
        EXPECT_EQ(copy->GetGameObjectPtr(), nullptr);
        EXPECT_EQ(s_NestedReads, c.nestedReads) << c.flags;
        DeleteObject(copy);
    }
}

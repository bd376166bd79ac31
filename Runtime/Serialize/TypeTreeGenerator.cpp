/*
 * Turns the declarations of a transfer routine into type tree nodes. Each BeginTransfer adds a
 * node below the current one and makes it current, and the matching EndTransfer adds its size to
 * the parent and steps back up, so the calls must be strictly paired. Align acts on the child
 * closed last and therefore has to follow its EndTransfer. BuildTypeTreeOfObject drives the whole
 * run for one object, starting from a cleared tree.
 */
#include "Runtime/Serialize/TypeTreeGenerator.h"

#include "Runtime/Objects/Object.h"
#include "Runtime/Serialize/ScriptComponentSerializeHooks.h"

TypeTreeGenerator::TypeTreeGenerator(TypeTree& tree, uint32_t flags, const void* object, size_t objectSize,
                                     MemLabelIdentifier label)
    : TransferBase(flags, label), m_Tree(tree), m_Object(static_cast<const uint8_t*>(object)),
      m_ObjectSize(objectSize)
{
}

void TypeTreeGenerator::BeginTransfer(const char* name, const char* typeName, const void* address,
                                      uint32_t metaFlags)
{
    TypeTreeIterator node;
    // With no node open, the declaration takes over the root the tree already has instead of
    // adding one.
    if (m_Current.IsNull())
    {
        node = m_Tree.Root();
        m_Tree.GetNode(0).m_MetaFlag = metaFlags;
    }
    else
    {
        // Children inherit the parent's flags, except the mark that some child aligns: it
        // describes nodes already closed and would be wrong on a new one.
        const uint32_t inherited = m_Tree.GetNode(m_Current.GetIndex()).m_MetaFlag;
        node = m_Tree.AddChild(m_Current);
        m_Tree.GetNode(node.GetIndex()).m_MetaFlag = (metaFlags | inherited) & ~uint32_t(kMetaFlagAnyChildAlignsBytes);
    }
    m_Tree.SetTypeName(node, typeName);
    m_Tree.SetFieldName(node, name);
    TypeTreeNode& n = m_Tree.GetNode(node.GetIndex());
    // Starts at 0 because EndTransfer of each child adds to it; basic fields overwrite it with
    // their own size.
    n.m_ByteSize = 0;
    // Tests the merged flags, so it also covers children of a flagged node. Such nodes use up no
    // number: a plain, a flagged and a plain field after root 0 get 1, -1 and 2.
    if ((n.m_MetaFlag & kMetaFlagNoFieldIndex) && (m_Flags & kDontAssignFieldIndexToFlaggedNodes))
        n.m_Index = -1;
    else
        n.m_Index = m_NextIndex++;

    const uint8_t* at = static_cast<const uint8_t*>(address);
    // Addresses outside both ranges, such as those of temporary array elements, record no offset.
    if (at && m_Object && at >= m_Object && at < m_Object + m_ObjectSize)
        m_Tree.SetByteOffset(node, int32_t(at - m_Object));
    else if (at && m_ScriptData && at >= m_ScriptData && at < m_ScriptData + m_ScriptDataSize)
        m_Tree.SetByteOffset(node, int32_t(uint32_t(at - m_ScriptData) | 0x80000000u));
    m_Current = node;
}

void TypeTreeGenerator::EndTransfer()
{
    // A copy, taken before the parent is changed.
    const TypeTreeNode child = m_Tree.GetNode(m_Current.GetIndex());
    TypeTreeIterator parent = m_Current.Parent();
    if (parent.IsNull())
    {
        // The root closed: the next declaration would start a new root.
        m_Current = TypeTreeIterator();
        return;
    }
    TypeTreeNode& p = m_Tree.GetNode(parent.GetIndex());
    // -1 means variable and sticks: three floats give 4 + 4 + 4 = 12, but one string among them
    // makes the parent -1, and so on up to the root.
    p.m_ByteSize = (p.m_ByteSize == -1 || child.m_ByteSize == -1) ? -1 : p.m_ByteSize + child.m_ByteSize;
    if (child.m_MetaFlag & kMetaFlagAnyChildAlignsBytes)
        p.m_MetaFlag |= kMetaFlagAnyChildAlignsBytes;
    m_Current = parent;
}

void TypeTreeGenerator::BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress,
                                           uint32_t metaFlags)
{
    BeginTransfer(name, typeName, sizeAddress, metaFlags);
    CurrentNode().m_IsArray = 1;
    BeginTransfer("size", "int", sizeAddress, 0);
    CurrentNode().m_ByteSize = 4;
    EndTransfer();
}

void TypeTreeGenerator::EndArrayTransfer()
{
    // Replaces the sum of the size field and one element, since the real length depends on the
    // element count.
    CurrentNode().m_ByteSize = -1;
    EndTransfer();
}

void TypeTreeGenerator::Align()
{
    if (m_Current.IsNull())
        return;
    TypeTreeIterator last = m_Current.LastChild();
    if (last.IsNull())
        return;
    // The alignment mark goes on the field just closed, while the current node only notes that a
    // child aligns; EndTransfer carries that note upwards.
    m_Tree.GetNode(last.GetIndex()).m_MetaFlag |= kMetaFlagAlignBytes;
    CurrentNode().m_MetaFlag |= kMetaFlagAnyChildAlignsBytes;
}

void TypeTreeGenerator::SetVersion(int version)
{
    if (!m_Current.IsNull())
        CurrentNode().m_Version = int16_t(version);
}

void TypeTreeGenerator::DeclareCharArray()
{
    BeginArrayTransfer("Array", "Array", nullptr, kMetaFlagInternal);
    char c = 0;
    Transfer(c, "data");
    EndArrayTransfer();
}

void TypeTreeGenerator::TransferTypelessData(uint32_t& byteCount, void* data, uint32_t metaFlags, const char* name)
{
    BeginArrayTransfer(name ? name : kTypelessDataName, "TypelessData", &byteCount, metaFlags);
    uint8_t byte = 0;
    Transfer(byte, "data");
    EndArrayTransfer();
    // The array is closed by now, so it is the last child that gets the mark.
    Align();
    m_InTypelessData = true;
}

void TypeTreeGenerator::TransferStreamingInfo(StreamingInfo& info, const char* name)
{
    BeginTransfer(name, "StreamingInfo", &info, 0);
    Transfer(info.offset, "offset");
    Transfer(info.size, "size");
    BeginTransfer("path", "string", &info.path, 0);
    DeclareCharArray();
    Align();
    EndTransfer();
    EndTransfer();
}

void TypeTreeGenerator::TransferInstanceID(int& instanceID)
{
    // Locals serve only to declare the types; they lie outside the object, so these two nodes get
    // no byte offset.
    int32_t fileID = 0;
    int64_t pathID = 0;
    Transfer(fileID, "m_FileID", kMetaFlagInternal);
    Transfer(pathID, "m_PathID", kMetaFlagInternal);
}

void TransferPPtr(int& instanceID, TypeTreeGenerator& transfer)
{
    transfer.TransferInstanceID(instanceID);
}

void BuildTypeTreeOfObject(Object& object, TypeTree& tree, uint32_t flags)
{
    tree.Clear();
    const Object::RTTI* rtti = Object::GetClassRTTI(object.GetCachedClassID());
    // Without type information the size is 0, the address range is empty and no field offsets into
    // the object are recorded.
    const size_t size = rtti ? size_t(rtti->size) : 0;
    TypeTreeGenerator generator(tree, flags, &object, size);
    // The script data range must be set before the fields are declared, because offsets are
    // recorded as each node opens.
    if (object.IsDerivedFrom(CLASS_MonoBehaviour))
    {
        const void* data = nullptr;
        size_t dataSize = 0;
        const auto getData = GetScriptComponentSerializeHooks().getScriptInstanceData;
        if (getData && getData(object, data, dataSize))
            generator.SetScriptData(data, dataSize);
    }
    generator.BeginTransfer("Base", object.GetClassName(), &object, 0);
    object.SerializeWith(generator);
    generator.EndTransfer();
}

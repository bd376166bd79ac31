#include "Runtime/Serialize/SafeBinaryReader.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Objects/PersistentObjectHooks.h"
#include "Runtime/Serialize/TypeTreeCommonStrings.h"

namespace
{
const uint32_t kAnyAlignFlags = kMetaFlagAlignBytes | kMetaFlagAnyChildAlignsBytes;

bool IsFixedWithoutAlign(const TypeTreeNode& node)
{
    return node.m_ByteSize >= 0 && (node.m_MetaFlag & kAnyAlignFlags) == 0;
}

int64_t AlignUp(int64_t position)
{
    return (position + 3) & ~int64_t(3);
}

bool SameTypeName(const char* stored, const char* wanted)
{
    if (stored == wanted)
        return true;
    if (IsTypeTreeCommonString(stored) && IsTypeTreeCommonString(wanted))
        return false;
    return std::strcmp(stored, wanted) == 0;
}

bool IsFormerName(const FieldNameSet* names, const char* stored)
{
    return names && names->find(stored) != names->end();
}
} // namespace

SafeBinaryReader::SafeBinaryReader(uint32_t flags, MemLabelIdentifier label)
    : TransferBase(flags, label), m_FieldStack(kMemTempAlloc), m_ArrayStack(kMemTempAlloc)
{
    m_FieldStack.reserve(64);
    m_ArrayStack.reserve(64);
}

SafeBinaryReader::~SafeBinaryReader()
{
    if (m_Attached)
        m_Cache.Detach();
}

void SafeBinaryReader::Begin(const TypeTree& storedTree, CacheReaderBase* source, size_t start, size_t size)
{
    m_Root = storedTree.Root();
    m_Start = uint32_t(start);
    m_Size = uint32_t(size);
    m_FurthestRead = int64_t(start);
    m_Cache.Attach(source, start, size);
    m_Attached = true;
}

size_t SafeBinaryReader::End()
{
    if (m_Attached)
    {
        m_Cache.Detach();
        m_Attached = false;
    }
    return size_t(m_FurthestRead - int64_t(m_Start));
}

void SafeBinaryReader::ReadBytesAt(void* destination, size_t count, int64_t position)
{
    const int64_t end = position + int64_t(count);
    if (end > m_FurthestRead)
        m_FurthestRead = end;
    if (position < int64_t(m_Start) || end > ObjectEnd() || !m_Cache.CheckRange(size_t(position), count))
    {
        // Out of the object: zeros, and the cursor remembers the corruption.
        std::memset(destination, 0, count);
        if (!m_Cache.HasFailed())
            m_Cache.CheckRange(m_Cache.GetMaximumPosition() + 1, 0);
        return;
    }
    m_Cache.SetPosition(size_t(position));
    m_Cache.Read(destination, count);
}

int32_t SafeBinaryReader::ReadCountAt(int64_t position)
{
    int32_t count = 0;
    ReadBasicAt(count, position);
    return count;
}

void SafeBinaryReader::PushField(const TypeTreeIterator& node, const char* typeName, int64_t position)
{
    FieldRecord record;
    record.node = node;
    record.typeName = typeName;
    record.position = int32_t(position);
    record.version = 1;
    record.child = node.FirstChild();
    record.childPosition = int32_t(position);
    m_FieldStack.push_back(record);
    m_FieldStackTop = &m_FieldStack[m_FieldStack.size() - 1];
}

int64_t SafeBinaryReader::SkipNode(const TypeTreeIterator& it, int64_t position)
{
    const TypeTreeNode& node = it.GetNode();
    // Any negative size from damaged data counts as variable, so positions only move forward.
    if (node.m_ByteSize >= 0 && !(node.m_MetaFlag & kMetaFlagAnyChildAlignsBytes))
        position += node.m_ByteSize;
    else if (node.m_IsArray)
    {
        int32_t count = ReadCountAt(position);
        position += 4;
        TypeTreeIterator element = it.FirstChild();
        if (!element.IsNull())
            element = element.NextSibling();
        if (count < 0 || element.IsNull())
            count = 0;
        const TypeTreeNode* e = element.IsNull() ? nullptr : &element.GetNode();
        if (e && IsFixedWithoutAlign(*e))
            position += int64_t(count) * e->m_ByteSize;
        else
        {
            // A damaged count must not walk forever: stop at the object's end or when an
            // element takes no bytes (every later one would start at the same place).
            for (int32_t i = 0; i < count; i++)
            {
                const int64_t next = SkipNode(element, position);
                if (next <= position)
                    break;
                position = next;
                if (position > ObjectEnd() || m_Cache.HasFailed())
                    break;
            }
        }
    }
    else
    {
        for (TypeTreeIterator child = it.FirstChild(); !child.IsNull(); child = child.NextSibling())
        {
            position = SkipNode(child, position);
            if (position > ObjectEnd())
                break;
        }
    }
    if (node.m_MetaFlag & kMetaFlagAlignBytes)
        position = AlignUp(position);
    return position;
}

int SafeBinaryReader::BeginTransfer(const char* name, const char* typeName, TypeConverterFunction* converter,
                                    bool anyType)
{
    if (converter)
        *converter = nullptr;
    m_DidReadLastProperty = false;

    if (!m_FieldStackTop)
    {
        if (m_Root.IsNull())
            return kNotFound;
        if (std::strcmp(m_Root.Name(), name) != 0)
            LogMessage("name != m_OldBaseType.Name ()", 0, "", __LINE__, kError, 0);
        PushField(m_Root, typeName, m_Start);
        return kMatchesType;
    }

    FieldRecord& top = *m_FieldStackTop;
    TypeTreeIterator match;
    int64_t position = top.childPosition;

    // Fields normally come in stored order: continue where the last search stopped.
    for (TypeTreeIterator child = top.child; !child.IsNull(); child = child.NextSibling())
    {
        if (std::strcmp(child.Name(), name) == 0)
        {
            match = child;
            break;
        }
        position = SkipNode(child, position);
    }
    if (match.IsNull())
    {
        const FieldNameSet* former = FindFieldRenames(top.typeName, name);
        position = top.position;
        for (TypeTreeIterator child = top.node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        {
            const char* stored = child.Name();
            if (std::strcmp(stored, name) == 0 || IsFormerName(former, stored))
            {
                match = child;
                break;
            }
            position = SkipNode(child, position);
        }
        if (match.IsNull())
            return kNotFound;
    }
    top.child = match;
    top.childPosition = int32_t(position);

    if (top.node.GetNode().m_IsArray && match != top.node.FirstChild() && m_ArrayStackTop)
    {
        ArrayRecord& array = *m_ArrayStackTop;
        const int32_t n = array.elementIndex;
        const TypeTreeNode& element = match.GetNode();
        if (IsFixedWithoutAlign(element))
            position += int64_t(n) * element.m_ByteSize;
        else
        {
            int32_t index = 0;
            if (n >= array.cachedIndex && array.cachedPosition >= 0)
            {
                position = array.cachedPosition;
                index = array.cachedIndex;
            }
            for (; index < n && position <= ObjectEnd(); index++)
            {
                const int64_t next = SkipNode(match, position);
                if (next <= position)
                    break; // elements that take no bytes all start here
                position = next;
            }
            array.cachedPosition = int32_t(position);
            array.cachedIndex = n;
        }
        array.elementIndex++;
    }
    if (position > ObjectEnd())
        position = ObjectEnd(); // reads there fail cleanly

    PushField(match, typeName, position);
    const TypeTreeNode& node = match.GetNode();
    if (anyType || SameTypeName(match.TypeName(), typeName))
    {
        if (node.m_ByteSize < 0)
            return kMatchesType;
        return (node.m_MetaFlag & kAnyAlignFlags) ? kMatchesType : kFastPathMatchesType;
    }
    if (converter)
        *converter = FindTypeConverter(match.TypeName(), typeName);
    return kNeedConversion;
}

void SafeBinaryReader::EndTransfer()
{
    m_FieldStack.pop_back();
    m_FieldStackTop = m_FieldStack.empty() ? nullptr : &m_FieldStack[m_FieldStack.size() - 1];
    m_DidReadLastProperty = true;
}

bool SafeBinaryReader::BeginArrayTransfer(const char* name, const char* typeName, int32_t& count)
{
    const int result = BeginTransfer(name, typeName, nullptr, false);
    if (result == kNotFound)
        return false;
    if (result == kNeedConversion)
    {
        EndTransfer();
        return false;
    }
    TypeConverterFunction converter = nullptr;
    const int sizeResult = BeginTransfer("size", "int", &converter, false);
    if (sizeResult == kNotFound)
    {
        EndTransfer();
        return false;
    }
    if (sizeResult > 0)
        ReadBasicAt(count, m_FieldStackTop->position);
    else if (converter)
        converter(&count, *this);
    EndTransfer();

    m_ArrayStack.push_back(ArrayRecord{0, -1, INT_MAX});
    m_ArrayStackTop = &m_ArrayStack[m_ArrayStack.size() - 1];
    return true;
}

void SafeBinaryReader::EndArrayTransfer()
{
    m_ArrayStack.pop_back();
    m_ArrayStackTop = m_ArrayStack.empty() ? nullptr : &m_ArrayStack[m_ArrayStack.size() - 1];
    EndTransfer();
}

bool SafeBinaryReader::CountFits(int32_t count, size_t minimumElementSize)
{
    const int64_t room = ObjectEnd() - m_FieldStackTop->childPosition;
    if (count >= 0 && int64_t(count) * int64_t(minimumElementSize) <= room)
        return true;
    // Corrupted count: the cursor logs it once and fails.
    if (!m_Cache.HasFailed())
        m_Cache.CheckRange(m_Cache.GetMaximumPosition() + 1, 0);
    return false;
}

int64_t SafeBinaryReader::ElementZeroPosition(const char* elementType, int32_t count, size_t elementSize)
{
    // The array record is on top; its stored element follows "size".
    TypeTreeIterator element = m_FieldStackTop->node.FirstChild();
    if (!element.IsNull())
        element = element.NextSibling();
    if (element.IsNull())
        return -1;
    const TypeTreeNode& node = element.GetNode();
    if (!IsFixedWithoutAlign(node) || size_t(node.m_ByteSize) != elementSize ||
        !SameTypeName(element.TypeName(), elementType))
        return -1;
    const int64_t at = m_FieldStackTop->position + 4;
    if (count < 0 || int64_t(count) * int64_t(elementSize) > ObjectEnd() - at)
    {
        CountFits(-1, 1);
        return -1;
    }
    return at;
}

void SafeBinaryReader::SetVersion(int version)
{
    if (m_FieldStackTop)
        m_FieldStackTop->version = version;
}

bool SafeBinaryReader::IsCurrentVersion() const
{
    return m_FieldStackTop && m_FieldStackTop->node.GetNode().m_Version == m_FieldStackTop->version;
}

bool SafeBinaryReader::IsVersion(int version) const
{
    return m_FieldStackTop && m_FieldStackTop->node.GetNode().m_Version == version;
}

bool SafeBinaryReader::IsVersionAtMost(int version) const
{
    return m_FieldStackTop && m_FieldStackTop->node.GetNode().m_Version <= version;
}

void SafeBinaryReader::TransferTypelessData(uint32_t& byteCount, void* data, uint32_t metaFlags, const char* name)
{
    int32_t count = 0;
    byteCount = 0;
    if (!BeginArrayTransfer(name ? name : "_typelessdata", "TypelessData", count))
        return;
    m_TypelessPosition = int64_t(m_FieldStackTop->position) + 4;
    if (count > 0 && int64_t(count) <= ObjectEnd() - m_TypelessPosition)
        byteCount = uint32_t(count);
    else if (count != 0)
        CountFits(-1, 1);
    EndArrayTransfer();
}

void SafeBinaryReader::TransferTypelessDataContent(uint32_t byteCount, void* data)
{
    if (byteCount && data)
        ReadBytesAt(data, byteCount, m_TypelessPosition);
}

void SafeBinaryReader::TransferStreamingInfo(StreamingInfo& info, const char* name)
{
    TypeConverterFunction converter = nullptr;
    const int result = BeginTransfer(name, "StreamingInfo", &converter, true);
    if (result == kNotFound)
        return;
    if (result == kNeedConversion)
    {
        if (converter)
            converter(&info, *this);
    }
    else
    {
        Transfer(info.offset, "offset");
        Transfer(info.size, "size");
        Transfer(info.path, "path");
    }
    EndTransfer();
}

void SafeBinaryReader::TransferInstanceID(int& instanceID)
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    Transfer(fileID, "m_FileID");
    Transfer(pathID, "m_PathID");
    if (NeedsInstanceIDRemapping())
    {
        LocalSerializedObjectIdentifier identifier;
        identifier.localSerializedFileIndex = fileID;
        identifier.localIdentifierInFile = pathID;
        instanceID = FileIDAndPathIDToInstanceID(identifier);
    }
    else
        instanceID = fileID;
}

void TransferPPtr(int& instanceID, SafeBinaryReader& transfer)
{
    transfer.TransferInstanceID(instanceID);
}

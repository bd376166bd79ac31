/*
 * Hands visited references to the functor with the meta flags in force, which a stack accumulates
 * on the way into nested fields and restores on the way out.
 */
#include "Runtime/Serialize/PPtrRemapper.h"

#include "Runtime/Core/Log/LogAssert.h"

PPtrRemapper::PPtrRemapper(uint32_t flags, bool writeBack)
    : TransferBase(flags), m_MetaFlagStack(kMemSerialization), m_WriteBack(writeBack)
{
    // This bottom entry is the state PopMetaFlag returns to after the outermost field.
    m_MetaFlagStack.push_back(0u);
}

void PPtrRemapper::PushMetaFlag(uint32_t flags)
{
    // Flags add up: pushing 2 inside 1 stores 3, and the pop brings back 1.
    m_CurrentMetaFlags = flags | m_CurrentMetaFlags;
    m_MetaFlagStack.push_back(m_CurrentMetaFlags);
}

void PPtrRemapper::PopMetaFlag()
{
    // The bottom entry stays: an unbalanced pop is a programming error.
    Assert(m_MetaFlagStack.size() > 1);
    if (m_MetaFlagStack.size() > 1)
        m_MetaFlagStack.pop_back();
    m_CurrentMetaFlags = m_MetaFlagStack.back();
}

void PPtrRemapper::TransferInstanceID(int& instanceID)
{
    if (!m_Functor)
        return;
    const int32_t mapped = m_Functor->MapInstanceID(instanceID, m_CurrentMetaFlags);
    if (m_WriteBack)
        instanceID = mapped;
}

void PPtrRemapper::TransferInstanceIDArray(int* instanceIDs, size_t count)
{
    for (size_t i = 0; i < count; i++)
        TransferInstanceID(instanceIDs[i]);
}

void TransferPPtr(int& instanceID, PPtrRemapper& transfer)
{
    transfer.TransferInstanceID(instanceID);
}

/*
 * Copies a holder's names into its own fixed arrays, so registration keeps no pointer to the
 * caller's strings.
 */
#include "Runtime/Core/Startup/StaticContainerHolder.h"

namespace
{
void CopyName(char (&dst)[StaticContainerHolderBase::kNameLength], const char* src)
{
    int i = 0;
    if (src)
    {
        for (; i < StaticContainerHolderBase::kNameLength - 1 && src[i]; ++i)
            dst[i] = src[i];
    }
    // Zeroing the whole tail terminates the name; a null source gives an empty one.
    for (; i < StaticContainerHolderBase::kNameLength; ++i)
        dst[i] = '\0';
}
} // namespace

void StaticContainerHolderBase::SetNames(const char* name, const char* areaName, StaticContainerCreationMode mode)
{
    CopyName(m_Name, name);
    CopyName(m_AreaName, areaName);
    m_Mode = mode;
}

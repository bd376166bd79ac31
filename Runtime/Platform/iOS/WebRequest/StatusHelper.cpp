/*
 * Sorts a status into redirect or body-carrying; 304 is no redirect, so HasBody accepts it.
 */
#include "Runtime/Platform/iOS/WebRequest/StatusHelper.h"

bool StatusHelper::IsRedirect() const
{
    return m_Status >= 300 && m_Status <= 307 && m_Status != 304 && m_Status != 306;
}

bool StatusHelper::HasBody() const
{
    if (IsRedirect())
        return false;
    return m_Status != 100 && m_Status != 101;
}

/*
 * Registers the managed WWW class with one private field, m_Ptr.
 */
#include "Managed/OrvexEngine/WWW.h"

namespace OrvexEngine
{
void DeclareWWW(QuarnImage* image)
{
    QuarnDeclareClass<WWW>(image, "OrvexEngine", "WWW").Field("m_Ptr", &WWW::m_Ptr, kQuarnFieldPrivate);
}
} // namespace OrvexEngine

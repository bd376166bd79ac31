/*
 * Registers a yield instruction whose constructor stores the given seconds in a private field as
 * they are, so zero or negative values are kept.
 */
#include "Managed/OrvexEngine/WaitForSeconds.h"

namespace OrvexEngine
{
namespace
{
void WaitForSeconds_ctor(WaitForSeconds* self, float seconds)
{
    self->m_Seconds = seconds;
}
} // namespace

void DeclareWaitForSeconds(QuarnImage* image)
{
    QuarnDeclareClass<WaitForSeconds>(image, "OrvexEngine", "WaitForSeconds")
        .Parent(QuarnClassOf<YieldInstruction>)
        .Field("m_Seconds", &WaitForSeconds::m_Seconds, kQuarnFieldPrivate)
        .Method(".ctor", &WaitForSeconds_ctor);
}
} // namespace OrvexEngine

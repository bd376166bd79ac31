#include "Managed/OrvexEngine/Coroutine.h"

namespace OrvexEngine
{
void DeclareCoroutine(QuarnImage* image)
{
    QuarnDeclareClass<Coroutine>(image, "OrvexEngine", "Coroutine")
        .Parent(QuarnClassOf<YieldInstruction>)
        .Field("m_Ptr", &Coroutine::m_Ptr, kQuarnFieldPrivate);
}
} // namespace OrvexEngine

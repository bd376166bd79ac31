#include "Managed/OrvexEngine/AsyncOperation.h"

namespace OrvexEngine
{
void DeclareAsyncOperation(QuarnImage* image)
{
    QuarnDeclareClass<AsyncOperation>(image, "OrvexEngine", "AsyncOperation")
        .Parent(QuarnClassOf<YieldInstruction>)
        .Field("m_Ptr", &AsyncOperation::m_Ptr, kQuarnFieldPrivate);
}
} // namespace OrvexEngine

/*
 * Registers WaitForFixedUpdate as a managed class with YieldInstruction as parent and no members.
 */
#include "Managed/OrvexEngine/WaitForFixedUpdate.h"

namespace OrvexEngine
{
void DeclareWaitForFixedUpdate(QuarnImage* image)
{
    QuarnDeclareClass<WaitForFixedUpdate>(image, "OrvexEngine", "WaitForFixedUpdate")
        .Parent(QuarnClassOf<YieldInstruction>);
}
} // namespace OrvexEngine

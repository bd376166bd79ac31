/*
 * Registers WaitForEndOfFrame as a managed class with YieldInstruction as parent and no members.
 */
#include "Managed/OrvexEngine/WaitForEndOfFrame.h"

namespace OrvexEngine
{
void DeclareWaitForEndOfFrame(QuarnImage* image)
{
    QuarnDeclareClass<WaitForEndOfFrame>(image, "OrvexEngine", "WaitForEndOfFrame")
        .Parent(QuarnClassOf<YieldInstruction>);
}
} // namespace OrvexEngine

/*
 * Registers YieldInstruction, the parent class named by the wait instructions' registrations.
 */
#include "Managed/OrvexEngine/YieldInstruction.h"

namespace OrvexEngine
{
void DeclareYieldInstruction(QuarnImage* image)
{
    QuarnDeclareClass<YieldInstruction>(image, "OrvexEngine", "YieldInstruction");
}
} // namespace OrvexEngine

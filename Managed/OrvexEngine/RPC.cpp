/*
 * Registers RPC with the core library's attribute class as its parent.
 */
#include "Managed/OrvexEngine/RPC.h"

#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
void DeclareRPC(QuarnImage* image)
{
    QuarnDeclareClass<RPC>(image, "OrvexEngine", "RPC").Parent(quarn_corlib().attributeClass);
}
} // namespace OrvexEngine

#include "Managed/OrvexEngine/OrvexException.h"

#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
namespace
{
void OrvexException_ctor(OrvexException*) {}
} // namespace

void DeclareOrvexException(QuarnImage* image)
{
    QuarnDeclareClass<OrvexException>(image, "OrvexEngine", "OrvexException")
        .Parent(quarn_corlib().systemExceptionClass)
        .Method(".ctor", &OrvexException_ctor);
}
} // namespace OrvexEngine

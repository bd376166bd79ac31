#include "Managed/OrvexEngine/UnhandledExceptionHandler.h"

namespace OrvexEngine
{
namespace
{
void UnhandledExceptionHandler_RegisterUECatcher() {}
} // namespace

void DeclareUnhandledExceptionHandler(QuarnImage* image)
{
    QuarnDeclareClass<UnhandledExceptionHandler>(image, "OrvexEngine", "UnhandledExceptionHandler")
        .StaticMethod("RegisterUECatcher", &UnhandledExceptionHandler_RegisterUECatcher);
}
} // namespace OrvexEngine

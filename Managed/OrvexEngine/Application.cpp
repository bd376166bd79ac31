#include "Managed/OrvexEngine/Application.h"

namespace OrvexEngine
{
namespace
{
void Application_CallLogCallback(QuarnString*, QuarnString*, int32_t, bool) {}
} // namespace

void DeclareApplication(QuarnImage* image)
{
    QuarnDeclareClass<Application>(image, "OrvexEngine", "Application")
        .StaticMethod("CallLogCallback", &Application_CallLogCallback);
}
} // namespace OrvexEngine

#include "Managed/OrvexEngine/SendMouseEvents.h"

namespace OrvexEngine
{
namespace
{
void SendMouseEvents_DoSendMouseEvents(int32_t) {}
void SendMouseEvents_SetMouseMoved() {}
} // namespace

void DeclareSendMouseEvents(QuarnImage* image)
{
    QuarnDeclareClass<SendMouseEvents>(image, "OrvexEngine", "SendMouseEvents")
        .StaticMethod("DoSendMouseEvents", &SendMouseEvents_DoSendMouseEvents)
        .StaticMethod("SetMouseMoved", &SendMouseEvents_SetMouseMoved);
}
} // namespace OrvexEngine

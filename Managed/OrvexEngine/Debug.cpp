#include "Managed/OrvexEngine/Debug.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
namespace
{
QuarnStringLiteral s_Null("Null");

QuarnString* MessageText(QuarnObject* message)
{
    if (!message)
        return s_Null.Get();
    if (quarn_object_class(message) == quarn_corlib().stringClass)
        return static_cast<QuarnString*>(message);
    static const int32_t s_ToString = quarn_virtual_slot(quarn_corlib().objectClass, "ToString", 0);
    QuarnString* text = quarn_call_virtual<QuarnString*>(s_ToString, message);
    return text ? text : s_Null.Get();
}
} // namespace

void Debug_Log(QuarnObject* message)
{
    static InternalCallSlot<void (*)(int32_t, QuarnString*, Object*)> s_Log;
    s_Log.Get(
        "OrvexEngine.DebugLogHandler::Internal_Log(OrvexEngine.LogType,System.String,OrvexEngine.Object)")(
        kLogTypeLog, MessageText(message), nullptr);
}

void DeclareDebug(QuarnImage* image)
{
    s_Null.Declare();
    QuarnDeclareClass<Debug>(image, "OrvexEngine", "Debug").StaticMethod("Log", &Debug_Log);
}
} // namespace OrvexEngine

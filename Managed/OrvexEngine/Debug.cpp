#include "Managed/OrvexEngine/Debug.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
namespace
{
QuarnString* MessageText(QuarnObject* message)
{
    if (!message)
        return quarn_string_new("Null");
    if (quarn_object_class(message) == quarn_corlib().stringClass)
        return static_cast<QuarnString*>(message);
    const QuarnMethod* toString = quarn_class_method_from_name(quarn_corlib().objectClass, "ToString", 0);
    QuarnObject* text =
        quarn_invoke(quarn_object_virtual_method(message, toString), message, nullptr, nullptr);
    return text ? static_cast<QuarnString*>(text) : quarn_string_new("Null");
}

void Debug_Log(QuarnObject* message)
{
    static InternalCallSlot<void (*)(int32_t, QuarnString*, Object*)> s_Log;
    s_Log.Get(
        "OrvexEngine.DebugLogHandler::Internal_Log(OrvexEngine.LogType,System.String,OrvexEngine.Object)")(
        kLogTypeLog, MessageText(message), nullptr);
}
} // namespace

void DeclareDebug(QuarnImage* image)
{
    QuarnDeclareClass<Debug>(image, "OrvexEngine", "Debug").StaticMethod("Log", &Debug_Log);
}
} // namespace OrvexEngine

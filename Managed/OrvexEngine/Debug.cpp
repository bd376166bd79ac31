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

void DebugLogHandler_Internal_Log(int32_t logType, QuarnString* message, Object* context)
{
    static InternalCallSlot<void (*)(int32_t, QuarnString*, Object*)> s_Log;
    s_Log.Get("OrvexEngine.DebugLogHandler::Internal_Log(OrvexEngine.LogType,System.String,OrvexEngine.Object)")(
        logType, message, context);
}

void DebugLogHandler_Internal_LogException(QuarnException* exception, Object* context)
{
    static InternalCallSlot<void (*)(QuarnException*, Object*)> s_Log;
    s_Log.Get("OrvexEngine.DebugLogHandler::Internal_LogException(System.Exception,OrvexEngine.Object)")(exception,
                                                                                                       context);
}

void Debug_Log(QuarnObject* message)
{
    DebugLogHandler_Internal_Log(kLogTypeLog, MessageText(message), nullptr);
}

void Debug_LogException(QuarnException* exception)
{
    DebugLogHandler_Internal_LogException(exception, nullptr);
}

void Debug_LogException(QuarnException* exception, Object* context)
{
    DebugLogHandler_Internal_LogException(exception, context);
}

void Debug_DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
{
    static InternalCallSlot<void (*)(Vector3*, Vector3*, Color*, float, bool)> s_Call;
    s_Call.Get("OrvexEngine.Debug::INTERNAL_CALL_DrawLine(OrvexEngine.Vector3&,OrvexEngine.Vector3&,"
               "OrvexEngine.Color&,System.Single,System.Boolean)")(&start, &end, &color, duration, depthTest);
}

void Debug_DrawLine(Vector3 start, Vector3 end)
{
    Debug_DrawLine(start, end, Color{1, 1, 1, 1}, 0.0f, true);
}

namespace
{
void Debug_LogExceptionAlone(QuarnException* exception)
{
    Debug_LogException(exception);
}
void Debug_LogExceptionWithContext(QuarnException* exception, Object* context)
{
    Debug_LogException(exception, context);
}
void Debug_DrawLineFull(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
{
    Debug_DrawLine(start, end, color, duration, depthTest);
}
void Debug_DrawLineShort(Vector3 start, Vector3 end)
{
    Debug_DrawLine(start, end);
}
} // namespace

void DeclareDebug(QuarnImage* image)
{
    s_Null.Declare();
    QuarnDeclareClass<Debug>(image, "OrvexEngine", "Debug")
        .StaticMethod("Log", &Debug_Log)
        .StaticMethod("LogException", &Debug_LogExceptionAlone)
        .StaticMethod("LogException", &Debug_LogExceptionWithContext)
        .StaticMethod("DrawLine", &Debug_DrawLineFull)
        .StaticMethod("DrawLine", &Debug_DrawLineShort);
    QuarnDeclareClass<DebugLogHandler>(image, "OrvexEngine", "DebugLogHandler")
        .StaticMethod("Internal_Log", &DebugLogHandler_Internal_Log, kQuarnMethodPrivate)
        .StaticMethod("Internal_LogException", &DebugLogHandler_Internal_LogException, kQuarnMethodPrivate);
}
} // namespace OrvexEngine

/*
 * Routes script logging through one shared logger and hands debug lines to a native call. The
 * logging functions fetch the logger through Debug_get_logger, which has the static constructor
 * run first, and differ in the log type and context they pass on. At the far end DebugLogHandler
 * turns a format and its arguments into finished text for its internal calls. The ray functions
 * compute an end point and reduce to the five-argument Debug_DrawLine, where the drawing call is
 * made.
 */
#include "Managed/OrvexEngine/Debug.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnStringBuilder.h"

namespace OrvexEngine
{
namespace
{
// Writes straight to the static data: going through Statics() would ask for this same constructor
// while it is still running.
void Debug_cctor()
{
    QuarnStatics<DebugStatics>(QuarnClassOf<Debug>)->s_Logger = NewLogger(NewDebugLogHandler());
}

// The constructor is requested before the data is read because s_Logger is filled in there. The
// request is repeated on each call, unlike in ReadyStatics, which keeps the address.
DebugStatics* Statics()
{
    quarn_run_class_constructor(QuarnClassOf<Debug>);
    return QuarnStatics<DebugStatics>(QuarnClassOf<Debug>);
}

// Overloads as the runtime sees them: one function per parameter list.
void Debug_LogErrorAlone(QuarnObject* message)
{
    // Debug_LogError is an overloaded name, so its address alone would not tell the registration
    // which version is meant. The separately named wrappers settle that.
    Debug_LogError(message);
}
void Debug_LogErrorWithContext(QuarnObject* message, Object* context)
{
    Debug_LogError(message, context);
}
void Debug_LogWarningAlone(QuarnObject* message)
{
    Debug_LogWarning(message);
}
void Debug_LogWarningWithContext(QuarnObject* message, Object* context)
{
    Debug_LogWarning(message, context);
}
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
// Registered with two parameters, so the colour, duration and depth test come from the C++
// overload called here.
void Debug_DrawLineShort(Vector3 start, Vector3 end)
{
    Debug_DrawLine(start, end);
}
void Debug_DrawRayFull(Vector3 start, Vector3 dir, Color color, float duration, bool depthTest)
{
    Debug_DrawRay(start, dir, color, duration, depthTest);
}
void Debug_DrawRayNoDepth(Vector3 start, Vector3 dir, Color color, float duration)
{
    Debug_DrawRay(start, dir, color, duration);
}
} // namespace

Logger* Debug_get_logger()
{
    return Statics()->s_Logger;
}

void Debug_Log(QuarnObject* message)
{
    ILogger_Log(Debug_get_logger(), LogType::Log, message);
}

void Debug_LogError(QuarnObject* message)
{
    ILogger_Log(Debug_get_logger(), LogType::Error, message);
}

void Debug_LogError(QuarnObject* message, Object* context)
{
    ILogger_Log(Debug_get_logger(), LogType::Error, message, context);
}

void Debug_LogWarning(QuarnObject* message)
{
    ILogger_Log(Debug_get_logger(), LogType::Warning, message);
}

void Debug_LogWarning(QuarnObject* message, Object* context)
{
    ILogger_Log(Debug_get_logger(), LogType::Warning, message, context);
}

void Debug_LogException(QuarnException* exception)
{
    // Exceptions go through the handler interface of the logger, not ILogger_Log, so no log type
    // is passed; the null means no context object.
    ILogHandler_LogException(Debug_get_logger(), exception, nullptr);
}

void Debug_LogException(QuarnException* exception, Object* context)
{
    ILogHandler_LogException(Debug_get_logger(), exception, context);
}

void Debug_DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
{
    static InternalCallSlot<void (*)(Vector3*, Vector3*, Color*, float, bool)> s_Call;
    // The native signature takes the two points and the colour by reference. The addresses are
    // those of this function's own by-value parameters, so they are valid only during the call and
    // the caller's values cannot be changed through them.
    s_Call.Get("OrvexEngine.Debug::INTERNAL_CALL_DrawLine(OrvexEngine.Vector3&,OrvexEngine.Vector3&,"
               "OrvexEngine.Color&,System.Single,System.Boolean)")(&start, &end, &color, duration, depthTest);
}

void Debug_DrawLine(Vector3 start, Vector3 end)
{
    Debug_DrawLine(start, end, Color{1, 1, 1, 1}, 0.0f, true);
}

void Debug_DrawRay(Vector3 start, Vector3 dir, Color color, float duration, bool depthTest)
{
    // The direction is an offset from the start, not an end point: start (1, 0, 0) with dir (0, 2,
    // 0) draws a line to (1, 2, 0).
    Debug_DrawLine(start, Vector3_op_Addition(start, dir), color, duration, depthTest);
}

void Debug_DrawRay(Vector3 start, Vector3 dir, Color color, float duration)
{
    Debug_DrawRay(start, dir, color, duration, true);
}

DebugLogHandler* NewDebugLogHandler()
{
    // The handler has no fields, so the bare allocation is complete and no constructor call
    // follows.
    return static_cast<DebugLogHandler*>(quarn_object_new(QuarnClassOf<DebugLogHandler>));
}

void DebugLogHandler_LogFormat(DebugLogHandler*, LogType logType, Object* context, QuarnString* format,
                               QuarnArray* args)
{
    // The text is composed here, so the native side receives one finished string. The argument
    // order changes on the way: the context comes before the format in LogFormat but after the
    // message in Internal_Log.
    DebugLogHandler_Internal_Log(int32_t(logType), quarn_string_format(format, args), context);
}

void DebugLogHandler_LogException(DebugLogHandler*, QuarnException* exception, Object* context)
{
    DebugLogHandler_Internal_LogException(exception, context);
}

void DebugLogHandler_Internal_Log(int32_t logType, QuarnString* message, Object* context)
{
    static InternalCallSlot<void (*)(int32_t, QuarnString*, Object*)> s_Log;
    // The signature text names the LogType enum while the C++ pointer takes int32_t, so the log
    // type travels as its 32-bit number. The two descriptions have to be kept in step by hand,
    // since the compiler cannot compare them.
    s_Log.Get("OrvexEngine.DebugLogHandler::Internal_Log(OrvexEngine.LogType,System.String,OrvexEngine.Object)")(
        logType, message, context);
}

void DebugLogHandler_Internal_LogException(QuarnException* exception, Object* context)
{
    static InternalCallSlot<void (*)(QuarnException*, Object*)> s_Log;
    s_Log.Get("OrvexEngine.DebugLogHandler::Internal_LogException(System.Exception,OrvexEngine.Object)")(exception,
                                                                                                       context);
}

void DeclareDebug(QuarnImage* image)
{
    // Debug's static constructor creates a DebugLogHandler, so this class must be declared before
    // that constructor runs.
    QuarnDeclareClass<DebugLogHandler>(image, "OrvexEngine", "DebugLogHandler")
        .Interface(QuarnClassOf<ILogHandler>)
        .Virtual("LogFormat", &DebugLogHandler_LogFormat)
        .Virtual("LogException", &DebugLogHandler_LogException)
        .StaticMethod("Internal_Log", &DebugLogHandler_Internal_Log, kQuarnMethodPrivate)
        .StaticMethod("Internal_LogException", &DebugLogHandler_Internal_LogException, kQuarnMethodPrivate);
    // Methods registered twice under one name are overloads told apart by their parameter lists,
    // which come from the wrapper functions' types.
    QuarnDeclareClass<Debug>(image, "OrvexEngine", "Debug")
        .StaticField("s_Logger", &DebugStatics::s_Logger, kQuarnFieldPrivate)
        .StaticConstructor(&Debug_cctor)
        .StaticMethod("get_logger", &Debug_get_logger)
        .StaticMethod("Log", &Debug_Log)
        .StaticMethod("LogError", &Debug_LogErrorAlone)
        .StaticMethod("LogError", &Debug_LogErrorWithContext)
        .StaticMethod("LogWarning", &Debug_LogWarningAlone)
        .StaticMethod("LogWarning", &Debug_LogWarningWithContext)
        .StaticMethod("LogException", &Debug_LogExceptionAlone)
        .StaticMethod("LogException", &Debug_LogExceptionWithContext)
        .StaticMethod("DrawLine", &Debug_DrawLineFull)
        .StaticMethod("DrawLine", &Debug_DrawLineShort)
        .StaticMethod("DrawRay", &Debug_DrawRayFull)
        .StaticMethod("DrawRay", &Debug_DrawRayNoDepth);
}
} // namespace OrvexEngine

/*
 * Forwards application queries and actions to native functions and delivers log messages to script
 * callbacks. Each forwarding function keeps its own static slot and asks it for the function by
 * its managed signature. Log messages arrive through Application_CallLogCallback, which reads the
 * two handlers from the class statics and invokes those that are set. An invocation walks the
 * delegate's parts, and each part is called either as managed code or as a native function
 * pointer.
 */
#include "Managed/OrvexEngine/Application.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
namespace
{
struct LogCallbackTag;

// Runs one part of a callback. A part with method data is invoked with the managed strings as they
// are; a part without it holds a bare native function pointer and needs converted arguments.
void LogCallbackPart(QuarnDelegate* part, QuarnString* condition, QuarnString* stackTrace, LogType type)
{
    if (part->method)
    {
        quarn_detail::InvokeDelegatePart<void, QuarnString*, QuarnString*, LogType>(part, condition, stackTrace,
                                                                                     type);
        // Leaves before the native path, which would otherwise call the same part again with the
        // wrong kind of arguments.
        return;
    }
    char* conditionText = quarn_marshal_string_to_utf8(condition);
    char* stackTraceText = quarn_marshal_string_to_utf8(stackTrace);
    // The texts live just for the length of this call, so a native callback that wants to keep
    // them must copy them. The log type crosses as a 32-bit integer.
    reinterpret_cast<NativeLogCallback>(part->methodPointer)(conditionText, stackTraceText, int32_t(type));
    quarn_marshal_free(conditionText);
    quarn_marshal_free(stackTraceText);
}


// This function and the next give the two CaptureScreenshot overloads distinct names, so that
// registration can take an address without ambiguity.
void Application_CaptureScreenshotDefault(QuarnString* filename)
{
    Application_CaptureScreenshot(filename);
}
void Application_CaptureScreenshotSized(QuarnString* filename, int32_t superSize)
{
    Application_CaptureScreenshot(filename, superSize);
}
} // namespace

ApplicationStatics* Application_Statics()
{
    // Initialisation comes before the statics are handed out, so callers of this function need not
    // trigger it themselves.
    quarn_class_init(QuarnClassOf<Application>);
    return QuarnStatics<ApplicationStatics>(QuarnClassOf<Application>);
}

void LogCallback_Invoke(LogCallback* self, QuarnString* condition, QuarnString* stackTrace, LogType type)
{
    if (!self)
        quarn_throw_null_reference();
    QuarnArray* list = self->invocationList;
    // A delegate without an invocation list is its own single part.
    if (!list)
        return LogCallbackPart(self, condition, stackTrace, type);
    // Parts run in list order on the calling thread, each receiving the same strings and type.
    for (int32_t i = 0; i < list->length; ++i)
        LogCallbackPart(list->Data<QuarnDelegate*>()[i], condition, stackTrace, type);
}

QuarnAsyncResult* LogCallback_BeginInvoke(LogCallback* self, QuarnString* condition, QuarnString* stackTrace,
                                          LogType type, QuarnDelegate* callback, QuarnObject* state)
{
    // The helper takes the completion callback and state ahead of the log arguments, whereas the
    // delegate's own signature puts them last.
    return QuarnDelegateBeginInvoke(self, callback, state, condition, stackTrace, type);
}

void LogCallback_EndInvoke(LogCallback* self, QuarnAsyncResult* result)
{
    quarn_delegate_end_invoke(self, result);
}

void Application_CallLogCallback(QuarnString* logString, QuarnString* stackTrace, LogType type, bool invokedOnMainThread)
{
    ApplicationStatics* statics = Application_Statics();
    // Each handler is loaded once into a local, so the null test and the call see the same pointer
    // even if another thread clears the field in between. A message from a worker thread, with the
    // flag false, skips this handler and goes to the threaded one; a message on the main thread
    // can reach both, this one first.
    if (invokedOnMainThread)
        if (LogCallback* handler = statics->s_LogCallbackHandler.load(std::memory_order_acquire))
            LogCallback_Invoke(handler, logString, stackTrace, type);
    if (LogCallback* handler = statics->s_LogCallbackHandlerThreaded.load(std::memory_order_acquire))
        LogCallback_Invoke(handler, logString, stackTrace, type);
}

bool Application_get_isPlaying()
{
    // The slot is a function-local static, so it persists between calls. Its function type must
    // agree with the signature text by hand, here and in the functions below.
    static InternalCallSlot<bool (*)()> s_Call;
    return s_Call.Get("OrvexEngine.Application::get_isPlaying()")();
}

bool Application_get_isEditor()
{
    static InternalCallSlot<bool (*)()> s_Call;
    return s_Call.Get("OrvexEngine.Application::get_isEditor()")();
}

int32_t Application_get_platform()
{
    static InternalCallSlot<int32_t (*)()> s_Call;
    return s_Call.Get("OrvexEngine.Application::get_platform()")();
}

QuarnString* Application_get_persistentDataPath()
{
    static InternalCallSlot<QuarnString* (*)()> s_Call;
    return s_Call.Get("OrvexEngine.Application::get_persistentDataPath()")();
}

int32_t Application_get_systemLanguage()
{
    static InternalCallSlot<int32_t (*)()> s_Call;
    return s_Call.Get("OrvexEngine.Application::get_systemLanguage()")();
}

void Application_CaptureScreenshot(QuarnString* filename, int32_t superSize)
{
    static InternalCallSlot<void (*)(QuarnString*, int32_t)> s_Call;
    s_Call.Get("OrvexEngine.Application::CaptureScreenshot(System.String,System.Int32)")(filename, superSize);
}

void Application_CaptureScreenshot(QuarnString* filename)
{
    Application_CaptureScreenshot(filename, 0);
}

void Application_OpenURL(QuarnString* url)
{
    static InternalCallSlot<void (*)(QuarnString*)> s_Call;
    s_Call.Get("OrvexEngine.Application::OpenURL(System.String)")(url);
}

void DeclareApplication(QuarnImage* image)
{
    // The builder is kept in a variable because the nested LogCallback names it as declaring class
    // before Application's own members are added.
    QuarnClassBuilder application = QuarnDeclareClass<Application>(image, "OrvexEngine", "Application");
    QuarnDeclareClassRaw(image, "OrvexEngine", "LogCallback", &QuarnClassOf<LogCallback>,
                         kQuarnShapeReference, sizeof(LogCallback))
        .DeclaringClass(application)
        .Parent(quarn_corlib().multicastDelegateClass)
        .Flags(kQuarnTypeNestedPublic | kQuarnTypeSealed)
        .Virtual("Invoke", &LogCallback_Invoke)
        .Virtual("BeginInvoke", &LogCallback_BeginInvoke)
        .Virtual("EndInvoke", &LogCallback_EndInvoke);
    // Both CaptureScreenshot entries share one script name and differ in their parameters, as
    // overloads do.
    application.StaticField("s_LogCallbackHandler", &ApplicationStatics::s_LogCallbackHandler, kQuarnFieldPrivate)
        .StaticField("s_LogCallbackHandlerThreaded", &ApplicationStatics::s_LogCallbackHandlerThreaded,
                     kQuarnFieldPrivate)
        .StaticMethod("CallLogCallback", &Application_CallLogCallback)
        .StaticMethod("get_isPlaying", &Application_get_isPlaying)
        .StaticMethod("get_isEditor", &Application_get_isEditor)
        .StaticMethod("get_platform", &Application_get_platform)
        .StaticMethod("get_persistentDataPath", &Application_get_persistentDataPath)
        .StaticMethod("get_systemLanguage", &Application_get_systemLanguage)
        .StaticMethod("CaptureScreenshot", &Application_CaptureScreenshotDefault)
        .StaticMethod("CaptureScreenshot", &Application_CaptureScreenshotSized)
        .StaticMethod("OpenURL", &Application_OpenURL);
}
} // namespace OrvexEngine

/*
 * Routes exceptions that nothing caught to the log and then to the engine's native handler.
 * Registration wraps HandleUnhandledException in a delegate on the current domain; when the event
 * fires, that method passes exception objects to PrintException, which walks the inner chain and
 * logs one joined string per link. The declaration must run before registration, because the
 * handler is looked up by its registered name.
 */
#include "Managed/OrvexEngine/UnhandledExceptionHandler.h"

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnStringBuilder.h"

namespace OrvexEngine
{
namespace
{
QuarnStringLiteral s_Title("Unhandled exception: ");
QuarnStringLiteral s_InnerTitle("Inner exception: ");

QuarnString* Joined(QuarnString* title, QuarnObject* exception)
{
    // The slot is looked up once on the object class; calling through it still reaches the
    // override of the exception's own class.
    static const int32_t s_ToString = quarn_virtual_slot(quarn_corlib().objectClass, "ToString", 0);
    QuarnStringBuilder* text = quarn_string_builder_new(128);
    quarn_string_builder_append(text, title);
    quarn_string_builder_append(text, quarn_call_virtual<QuarnString*>(s_ToString, exception));
    return quarn_string_builder_to_string(text);
}
} // namespace

void UnhandledExceptionHandler_RegisterUECatcher()
{
    // Name and parameter count must match the StaticMethod entry in
    // DeclareUnhandledExceptionHandler. The handler is static, hence the null delegate target
    // below.
    const QuarnMethod* handler = quarn_class_method_from_name(QuarnClassOf<UnhandledExceptionHandler>,
                                                              "HandleUnhandledException", 2);
    QuarnClass* handlerType = quarn_class_from_name(quarn_corlib_image(), "System", "UnhandledExceptionEventHandler");
    quarn_app_domain_add_unhandled_exception(quarn_app_domain_current(),
                                             quarn_delegate_new(handlerType, nullptr, handler));
}

void UnhandledExceptionHandler_HandleUnhandledException(QuarnObject*, QuarnUnhandledExceptionEventArgs* args)
{
    QuarnObject* thrown = args ? args->exceptionObject : nullptr;
    // The class test makes the downcast valid. Null args, a null object or a thrown object of
    // another class logs nothing.
    if (thrown && quarn_object_is_instance(thrown, quarn_corlib().exceptionClass))
        UnhandledExceptionHandler_PrintException(s_Title.Get(), static_cast<QuarnException*>(thrown));
    UnhandledExceptionHandler_NativeUnhandledExceptionHandler();
}

void UnhandledExceptionHandler_PrintException(QuarnString* title, QuarnException* exception)
{
    // For A with inner B with inner C, three errors are logged: A under the caller's title, then B
    // and C each under the inner title. A null exception logs nothing.
    for (QuarnException* e = exception; e; e = e->innerException)
    {
        Debug_LogError(Joined(title, e));
        title = s_InnerTitle.Get();
    }
}

void UnhandledExceptionHandler_NativeUnhandledExceptionHandler()
{
    static InternalCallSlot<void (*)()> s_Call;
    s_Call.Get("OrvexEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler()")();
}

void DeclareUnhandledExceptionHandler(QuarnImage* image)
{
    s_Title.Declare();
    s_InnerTitle.Declare();
    QuarnDeclareClass<UnhandledExceptionHandler>(image, "OrvexEngine", "UnhandledExceptionHandler")
        .Flags(kQuarnTypeAbstract | kQuarnTypeSealed)
        .StaticMethod("RegisterUECatcher", &UnhandledExceptionHandler_RegisterUECatcher)
        .StaticMethod("HandleUnhandledException", &UnhandledExceptionHandler_HandleUnhandledException,
                      kQuarnMethodPrivate)
        .StaticMethod("PrintException", &UnhandledExceptionHandler_PrintException, kQuarnMethodPrivate)
        .StaticMethod("NativeUnhandledExceptionHandler", &UnhandledExceptionHandler_NativeUnhandledExceptionHandler,
                      kQuarnMethodPrivate);
}
} // namespace OrvexEngine

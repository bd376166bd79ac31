/*
 * Holds the process's unhandled-exception handlers on a single domain object and calls them on
 * demand. Adding and removing replace the delegate in the domain's field under one mutex, while
 * raising copies that field under the same mutex and calls the copy after letting go of it. The
 * small adapters at the top are bound to managed method names by the registration at the end, so
 * managed and native callers share the same functions. Registration has to come first, because the
 * domain and the event arguments are created from the classes it declares.
 */
#include "Platform/Quarn/QuarnAppDomain.h"

#include <mutex>
#include <string>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Core/Log/LogAssert.h"

namespace
{
// Never defined: it only gives the handler delegate class a QuarnClassOf slot of its own, as that
// class has no C++ struct and uses QuarnDelegate's size.
struct HandlerTag;

std::mutex& EventMutex()
{
    // Never deleted, so a thread still running during static destruction can lock it.
    static auto* mutex = new std::mutex();
    return *mutex;
}

QuarnAppDomain* AppDomain_get_CurrentDomain()
{
    return quarn_app_domain_current();
}
void AppDomain_add_UnhandledException(QuarnAppDomain* self, QuarnDelegate* handler)
{
    quarn_app_domain_add_unhandled_exception(self, handler);
}
void AppDomain_remove_UnhandledException(QuarnAppDomain* self, QuarnDelegate* handler)
{
    quarn_app_domain_remove_unhandled_exception(self, handler);
}
QuarnObject* Args_get_ExceptionObject(QuarnUnhandledExceptionEventArgs* self)
{
    return self->exceptionObject;
}
bool Args_get_IsTerminating(QuarnUnhandledExceptionEventArgs* self)
{
    return self->isTerminating;
}
void Args_ctor(QuarnUnhandledExceptionEventArgs* self, QuarnObject* exception, bool isTerminating)
{
    self->exceptionObject = exception;
    self->isTerminating = isTerminating;
}
void Handler_Invoke(QuarnDelegate* self, QuarnObject* sender, QuarnUnhandledExceptionEventArgs* args)
{
    QuarnDelegateInvoke<void, QuarnObject*, QuarnUnhandledExceptionEventArgs*>(self, sender, args);
}
} // namespace

QuarnAppDomain* quarn_app_domain_current()
{
    // Initialization of a function-local static runs once even when several threads arrive
    // together, so there is one domain object. A GC handle is stored rather than a pointer: it
    // keeps the object alive, and the target is looked up on each call.
    static const uint32_t s_Handle = [] {
        return quarn_gc_handle_new(quarn_object_new(QuarnClassOf<QuarnAppDomain>), false);
    }();
    return static_cast<QuarnAppDomain*>(quarn_gc_handle_target(s_Handle));
}

void quarn_app_domain_add_unhandled_exception(QuarnAppDomain* domain, QuarnDelegate* handler)
{
    if (!domain)
        quarn_throw_null_reference();
    // Combining reads the old list and stores a new one. Without the lock, two threads adding at
    // once could start from the same list and one handler would be lost.
    std::lock_guard<std::mutex> lock(EventMutex());
    domain->unhandledException = quarn_delegate_combine(domain->unhandledException, handler);
}

void quarn_app_domain_remove_unhandled_exception(QuarnAppDomain* domain, QuarnDelegate* handler)
{
    if (!domain)
        quarn_throw_null_reference();
    // The same lock as for adding, since this is also a read followed by a store. Once the field
    // is null again, raising reports that there is no handler.
    std::lock_guard<std::mutex> lock(EventMutex());
    domain->unhandledException = quarn_delegate_remove(domain->unhandledException, handler);
}

bool quarn_raise_unhandled_exception(QuarnObject* exception, bool isTerminating)
{
    QuarnAppDomain* domain = quarn_app_domain_current();
    QuarnDelegate* handlers;
    {
        // Only the pointer is copied under the lock. The handlers run outside it, so a handler may
        // add or remove handlers without deadlocking on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(EventMutex());
        handlers = domain->unhandledException;
    }
    if (!handlers)
        return false;
    auto* args = static_cast<QuarnUnhandledExceptionEventArgs*>(
        quarn_object_new(QuarnClassOf<QuarnUnhandledExceptionEventArgs>));
    Args_ctor(args, exception, isTerminating);
    try
    {
        Handler_Invoke(handlers, domain, args);
    }
    catch (const QuarnExceptionWrapper& w)
    {
        // A handler's exception ends here and is not raised as unhandled again, which could call
        // the same failing handler without end.
        char* message = quarn_string_to_utf8(quarn_exception_message(w.GetException()));
        LogMessage((std::string("An unhandled-exception handler raised: ") + (message ? message : "")).c_str(), 0,
                   "", __LINE__, kError, 0);
        quarn_free(message);
    }
    // True means that handlers were present, even if one of them raised.
    return true;
}

namespace quarn
{
void RegisterAppDomainClasses()
{
    QuarnImage* image = quarn_corlib_image();
    const QuarnCorlib& c = quarn_corlib();
    QuarnDeclareClass<QuarnUnhandledExceptionEventArgs>(image, "System", "UnhandledExceptionEventArgs")
        .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
        .Field("exception", &QuarnUnhandledExceptionEventArgs::exceptionObject, kQuarnFieldPrivate)
        .Field("m_isTerminating", &QuarnUnhandledExceptionEventArgs::isTerminating, kQuarnFieldPrivate)
        .Method(".ctor", &Args_ctor)
        .Method("get_ExceptionObject", &Args_get_ExceptionObject)
        .Method("get_IsTerminating", &Args_get_IsTerminating);
    // Declared before the domain class, whose event field takes this class as its type.
    QuarnClass* handler = QuarnDeclareClassRaw(image, "System", "UnhandledExceptionEventHandler",
                                               &QuarnClassOf<HandlerTag>, kQuarnShapeReference, sizeof(QuarnDelegate))
                              .Parent(c.multicastDelegateClass)
                              .Flags(kQuarnTypePublic | kQuarnTypeSealed | kQuarnTypeSerializable)
                              .Virtual("Invoke", &Handler_Invoke);
    QuarnDeclareClass<QuarnAppDomain>(image, "System", "AppDomain")
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
        .Field("UnhandledException", QUARN_OFFSETOF(QuarnAppDomain, unhandledException), QuarnTypeRefOfClass(handler),
               kQuarnFieldPrivate)
        .StaticMethod("get_CurrentDomain", &AppDomain_get_CurrentDomain)
        .Method("add_UnhandledException", &AppDomain_add_UnhandledException)
        .Method("remove_UnhandledException", &AppDomain_remove_UnhandledException);
}
} // namespace quarn

#pragma once
// System.AppDomain.CurrentDomain with its UnhandledException event, and the event's
// arguments: raised for a managed exception that escapes a thread the runtime runs.
#include "Platform/Quarn/QuarnDelegate.h"

/// System.AppDomain: one object, the current domain's.
struct QuarnAppDomain : QuarnObject
{
    QuarnDelegate* unhandledException; ///< System.UnhandledExceptionEventHandler, or null
};

/// System.UnhandledExceptionEventArgs.
struct QuarnUnhandledExceptionEventArgs : QuarnObject
{
    QuarnObject* exceptionObject;
    bool isTerminating;
};

/// AppDomain.CurrentDomain, made on first use and kept for the process.
QuarnAppDomain* quarn_app_domain_current();
/// The event's add and remove accessors (safe from any thread).
void quarn_app_domain_add_unhandled_exception(QuarnAppDomain* domain, QuarnDelegate* handler);
void quarn_app_domain_remove_unhandled_exception(QuarnAppDomain* domain, QuarnDelegate* handler);
/// Calls the handlers (sender: the domain) on the calling thread; a handler that raises is
/// logged. False when no handler was registered.
bool quarn_raise_unhandled_exception(QuarnObject* exception, bool isTerminating);

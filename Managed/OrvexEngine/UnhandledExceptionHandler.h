#pragma once
// OrvexEngine.UnhandledExceptionHandler: hears the domain's unhandled exceptions, logs each
// with its inner exceptions, then hands over to the native handler.
#include <cstdint>

#include "Platform/Quarn/QuarnAppDomain.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct UnhandledExceptionHandler : QuarnObject
{
};

/// Adds the handler to AppDomain.CurrentDomain's UnhandledException event.
void UnhandledExceptionHandler_RegisterUECatcher();
/// Logs an exception object, then calls NativeUnhandledExceptionHandler in every case.
void UnhandledExceptionHandler_HandleUnhandledException(QuarnObject* sender, QuarnUnhandledExceptionEventArgs* args);
/// One LogError per exception: the title with the first, the inner title with each inner one.
void UnhandledExceptionHandler_PrintException(QuarnString* title, QuarnException* exception);
void UnhandledExceptionHandler_NativeUnhandledExceptionHandler();

void DeclareUnhandledExceptionHandler(QuarnImage* image);
} // namespace OrvexEngine

#include "Managed/OrvexEngine/StackTraceUtility.h"

#include "Platform/Quarn/QuarnException.h"

namespace OrvexEngine
{
namespace
{
QuarnString* StackTraceUtility_ExtractStackTrace()
{
    char* text = quarn_stack_trace_text();
    QuarnString* trace = quarn_string_new(text ? text : "");
    quarn_free(text);
    return trace;
}
QuarnString* StackTraceUtility_PostprocessStacktrace(QuarnString* raw, bool)
{
    return raw ? raw : quarn_string_empty();
}
void StackTraceUtility_ExtractStringFromExceptionInternal(QuarnObject* exception, QuarnString** message,
                                                          QuarnString** stackTrace)
{
    if (!exception)
        quarn_raise_exception(quarn_argument_exception(
            "exception", "ExtractStringFromExceptionInternal called with null exception"));
    auto* ex = static_cast<QuarnException*>(exception);
    *message = ex->message ? ex->message : quarn_string_empty();
    *stackTrace = ex->stackTrace ? ex->stackTrace : quarn_string_empty();
}
// The player keeps no project folder: traces name their files as they are.
void StackTraceUtility_SetProjectFolder(QuarnString*) {}

// The message and the trace are out parameters: strings passed by reference.
quarn_detail::MethodSignature ExtractStringSignature()
{
    static const QuarnTypeRef kParams[] = {
        QuarnTypeRefOf<QuarnObject*>(), QuarnTypeRef{&QuarnClassOf<QuarnString>, nullptr, true},
        QuarnTypeRef{&QuarnClassOf<QuarnString>, nullptr, true}, QuarnTypeRef{}};
    quarn_detail::MethodSignature signature =
        quarn_detail::StaticSignature(&StackTraceUtility_ExtractStringFromExceptionInternal);
    signature.params = kParams;
    return signature;
}
} // namespace

void DeclareStackTraceUtility(QuarnImage* image)
{
    QuarnDeclareClass<StackTraceUtility>(image, "OrvexEngine", "StackTraceUtility")
        .StaticMethod("ExtractStackTrace", &StackTraceUtility_ExtractStackTrace)
        .StaticMethod("PostprocessStacktrace", &StackTraceUtility_PostprocessStacktrace)
        .AddMethod("ExtractStringFromExceptionInternal", ExtractStringSignature(),
                   kQuarnMethodPublic | kQuarnMethodStatic)
        .StaticMethod("SetProjectFolder", &StackTraceUtility_SetProjectFolder);
}
} // namespace OrvexEngine

// Raising managed exceptions through native frames and the exception factories.
#include <cstdlib>
#include <cstring>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Runtime/Core/Log/LogAssert.h"

// Builds managed exception objects and carries them through native frames as C++ throws. The
// factories take a class from the corlib table or look one up by name and end in NewException,
// which can return null. quarn_raise_exception accepts that null, records a stack trace if there
// is none yet and throws a wrapper. The wrapper owns a GC handle, not a bare pointer, so the
// object stays reachable while the stack unwinds and until the wrapper is destroyed.
QuarnExceptionWrapper::QuarnExceptionWrapper(QuarnException* exception)
    : m_Handle(quarn_gc_handle_new(exception, false))
{
}

// Takes a second handle to the same object. Sharing the number would let the first destructor free
// the handle the other copy still reads.
QuarnExceptionWrapper::QuarnExceptionWrapper(const QuarnExceptionWrapper& other)
    : m_Handle(quarn_gc_handle_new(other.GetException(), false))
{
}

QuarnExceptionWrapper::~QuarnExceptionWrapper() { quarn_gc_handle_free(m_Handle); }

// Null when the handle is 0, which quarn_gc_handle_new returns if it cannot supply a slot.
QuarnException* QuarnExceptionWrapper::GetException() const
{
    return static_cast<QuarnException*>(quarn_gc_handle_target(m_Handle));
}

void quarn_raise_exception(QuarnException* exception)
{
    // A factory that failed passes null here; a null reference exception takes its place, though
    // that can be null too, hence the second test below.
    if (!exception)
        exception = quarn_null_reference_exception(nullptr);
    // The trace of the first raise stays; a rethrow keeps where the exception began.
    if (exception && !exception->stackTrace)
    {
        char* trace = quarn_stack_trace_text();
        exception->stackTrace = quarn_string_new(trace ? trace : "");
        quarn_free(trace);
    }
    throw QuarnExceptionWrapper(exception);
}

void quarn_throw_null_reference() { quarn_raise_exception(quarn_null_reference_exception(nullptr)); }

namespace
{
QuarnException* NewException(QuarnClass* klass, const char* message)
{
    if (!klass)
        return nullptr;
    auto* ex = static_cast<QuarnException*>(quarn_object_new_or_null(klass));
    if (!ex)
        return nullptr;
    QuarnException* thrown = nullptr;
    // An exception from the constructor lands in thrown and is dropped, so building one exception
    // does not raise another.
    quarn_object_init_catch(ex, &thrown);
    // Set after the constructor has run, so this text wins over one the constructor stored. A null
    // message leaves the constructor's.
    if (message)
        ex->message = quarn_string_new(message);
    return ex;
}
} // namespace

namespace quarn
{
void RaiseCorlib(QuarnClass* klass, const char* message) { quarn_raise_exception(NewException(klass, message)); }
} // namespace quarn

QuarnException* quarn_exception_from_name(QuarnImage* image, const char* namespaceName, const char* name,
                                          const char* message)
{
    QuarnClass* klass = quarn_class_from_name(image, namespaceName, name);
    // The parent test matters because NewException casts the object to QuarnException and writes
    // its message field. A class of another kind is logged as not found too.
    if (!klass || !quarn_class_has_parent(klass, quarn_corlib().exceptionClass))
    {
        LogMessage(("Exception class " + std::string(namespaceName ? namespaceName : "") + "." + (name ? name : "") +
                    " not found")
                       .c_str(),
                   0, "", __LINE__, kError, 0);
        return nullptr;
    }
    return NewException(klass, message ? message : "");
}

QuarnException* quarn_null_reference_exception(const char* message)
{
    return NewException(quarn_corlib().nullReferenceExceptionClass,
                        message ? message : "Object reference not set to an instance of an object.");
}

QuarnException* quarn_argument_exception(const char* paramName, const char* message)
{
    auto* ex = static_cast<QuarnArgumentException*>(
        NewException(quarn_corlib().argumentExceptionClass, message ? message : "Value does not fall within the expected range."));
    // The object may be null here, since NewException's failure passes through the cast unchanged.
    if (ex && paramName)
        ex->paramName = quarn_string_new(paramName);
    return ex;
}

QuarnException* quarn_index_out_of_range_exception()
{
    return NewException(quarn_corlib().indexOutOfRangeExceptionClass, "Index was outside the bounds of the array.");
}

QuarnException* quarn_invalid_cast_exception(const char* message)
{
    return NewException(quarn_corlib().invalidCastExceptionClass, message ? message : "Specified cast is not valid.");
}

char* quarn_invalid_cast_message(QuarnClass* source, QuarnClass* target)
{
    const std::string text = "Unable to cast object of type '" + quarn::ClassFullName(source) + "' to type '" +
                             quarn::ClassFullName(target) + "'.";
    // The caller owns this buffer and must free it. The extra byte holds the terminator, and a
    // failed allocation returns null.
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

QuarnException* quarn_array_type_mismatch_exception()
{
    return NewException(quarn_corlib().arrayTypeMismatchExceptionClass,
                        "Attempted to access an element as a type incompatible with the array.");
}

QuarnException* quarn_not_supported_exception(const char* message)
{
    return NewException(quarn_corlib().notSupportedExceptionClass, message ? message : "Specified method is not supported.");
}

QuarnException* quarn_overflow_exception(const char* message)
{
    return NewException(quarn_corlib().overflowExceptionClass,
                        message ? message : "Arithmetic operation resulted in an overflow.");
}

QuarnString* quarn_exception_message(QuarnException* exception) { return exception ? exception->message : nullptr; }
QuarnString* quarn_exception_stack_trace(QuarnException* exception) { return exception ? exception->stackTrace : nullptr; }

/*
 * Supplies the parts of the callback support that need no template: combining or removing event
 * handlers with a check on the result's type, and raising the error for types that cannot be
 * marshalled.
 */
#include "Managed/OrvexEngine/EngineCallback.h"

#include <string>

namespace OrvexEngine
{
QuarnDelegate* CombineEventHandler(QuarnClass* eventType, QuarnDelegate* current, QuarnDelegate* value, bool remove)
{
    QuarnDelegate* result = remove ? quarn_delegate_remove(current, value) : quarn_delegate_combine(current, value);
    // A null result, as when the last handler is removed, passes.
    if (result && quarn_object_class(result) != eventType)
    {
        char* message = quarn_invalid_cast_message(quarn_object_class(result), eventType);
        QuarnException* e = quarn_invalid_cast_exception(message);
        // Freed before the raise, which does not return.
        quarn_free(message);
        quarn_raise_exception(e);
    }
    return result;
}

void RaiseCannotMarshal(const char* typeName)
{
    const std::string message = std::string("Cannot marshal type '") + typeName + "'.";
    quarn_raise_exception(quarn_not_supported_exception(message.c_str()));
}
} // namespace OrvexEngine

/*
 * Builds the engine's managed exception and registers its class with the runtime. The three
 * constructors differ in which fields they fill, and C++ code reaches the fullest one through
 * NewOrvexException, which allocates and returns the object without raising it.
 * DeclareOrvexException has to run first, since it declares both the class and the default
 * message.
 */
#include "Managed/OrvexEngine/OrvexException.h"

#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
namespace
{
QuarnStringLiteral s_DefaultMessage("An engine operation failed.");

void OrvexException_ctor(OrvexException* self)
{
    self->message = s_DefaultMessage.Get();
    self->hresult = kOrvexExceptionResult;
}
void OrvexException_ctorMessage(OrvexException* self, QuarnString* message)
{
    // Stored as passed: a null message stays null and does not fall back to the default text.
    self->message = message;
    self->hresult = kOrvexExceptionResult;
}
void OrvexException_ctorInner(OrvexException* self, QuarnString* message, QuarnException* innerException)
{
    self->message = message;
    self->innerException = innerException;
    self->hresult = kOrvexExceptionResult;
}
} // namespace

OrvexException* NewOrvexException(QuarnString* message, QuarnException* innerException)
{
    auto* e = static_cast<OrvexException*>(quarn_object_new(QuarnClassOf<OrvexException>));
    OrvexException_ctorInner(e, message, innerException);
    return e;
}

void DeclareOrvexException(QuarnImage* image)
{
    s_DefaultMessage.Declare();
    // All three overloads are named ".ctor" and differ only in their parameters, so they share one
    // set of flags.
    const uint32_t ctor = kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName;
    QuarnDeclareClass<OrvexException>(image, "OrvexEngine", "OrvexException")
        .Parent(quarn_corlib().systemExceptionClass)
        .Flags(kQuarnTypePublic | kQuarnTypeSealed | kQuarnTypeSerializable)
        .Method(".ctor", &OrvexException_ctor, ctor)
        .Method(".ctor", &OrvexException_ctorMessage, ctor)
        .Method(".ctor", &OrvexException_ctorInner, ctor);
}
} // namespace OrvexEngine

/*
 * Opens and drives the on-screen keyboard through engine functions, each bound by signature in a
 * static slot of the function that calls it. The Open overloads fill in the options they lack and
 * end in TouchScreenKeyboard_ctor, which allocates the object and passes it to Construct; that
 * packs the options into a record for the engine's constructor helper. The finalizer and the
 * managed Destroy share one release function. Platform support is decided by a list of numbers
 * kept here.
 */
#include "Managed/OrvexEngine/TouchScreenKeyboard.h"

#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Finalizer.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
namespace
{
using Arguments = TouchScreenKeyboard_InternalConstructorHelperArguments;

// The instance leads the function type but is absent from the signature text, which lists the
// record by reference and then the two strings.
void InternalConstructorHelper(TouchScreenKeyboard* self, Arguments* arguments, QuarnString* text,
                               QuarnString* textPlaceholder)
{
    static InternalCallSlot<void (*)(TouchScreenKeyboard*, Arguments*, QuarnString*, QuarnString*)> s_Call;
    // The two literals are joined into one signature, so a stray space or comma at the seam would
    // change the name being looked up.
    s_Call.Get("OrvexEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper("
               "OrvexEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)")(
        self, arguments, text, textPlaceholder);
}

// Registered as the managed .ctor, so it expects an allocated object and does not create one.
void Construct(TouchScreenKeyboard* self, QuarnString* text, TouchScreenKeyboardType keyboardType,
               bool autocorrection, bool multiline, bool secure, bool alert, QuarnString* textPlaceholder)
{
    // The values are matched to the record's words by position, so two swapped flags would still
    // compile. A number pad with only secure set becomes 4, 0, 0, 1, 0. Each bool is widened to a
    // full 32-bit word because that is the layout the record declares.
    Arguments arguments{static_cast<uint32_t>(keyboardType), autocorrection ? 1u : 0u, multiline ? 1u : 0u,
                        secure ? 1u : 0u, alert ? 1u : 0u};
    // The record lives on this stack frame, so its address is valid only for the duration of the
    // call.
    InternalConstructorHelper(self, &arguments, text, textPlaceholder);
}

// TouchScreenKeyboard_Open is overloaded, so its bare address would be ambiguous at registration.
// This function and the next two give each parameter list a name of its own.
TouchScreenKeyboard* OpenAll(QuarnString* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                             bool multiline, bool secure, bool alert, QuarnString* textPlaceholder)
{
    return TouchScreenKeyboard_Open(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder);
}
TouchScreenKeyboard* OpenSecure(QuarnString* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                bool multiline, bool secure)
{
    return TouchScreenKeyboard_Open(text, keyboardType, autocorrection, multiline, secure);
}
TouchScreenKeyboard* OpenMultiline(QuarnString* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                   bool multiline)
{
    return TouchScreenKeyboard_Open(text, keyboardType, autocorrection, multiline);
}

void TouchScreenKeyboard_Finalize(TouchScreenKeyboard* self)
{
    // Passing the same release function that Destroy registers keeps one way of freeing the
    // keyboard. An object destroyed earlier can still be finalized, because releasing a zero
    // pointer is harmless.
    FinalizeAfterRelease(self, &TouchScreenKeyboard_Destroy);
}
} // namespace

TouchScreenKeyboard* TouchScreenKeyboard_ctor(QuarnString* text, TouchScreenKeyboardType keyboardType,
                                              bool autocorrection, bool multiline, bool secure, bool alert,
                                              QuarnString* textPlaceholder)
{
    // Allocation has to come first, since Construct passes the object on to the engine helper.
    auto* self = static_cast<TouchScreenKeyboard*>(quarn_object_new(QuarnClassOf<TouchScreenKeyboard>));
    Construct(self, text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder);
    return self;
}

TouchScreenKeyboard* TouchScreenKeyboard_Open(QuarnString* text, TouchScreenKeyboardType keyboardType,
                                              bool autocorrection, bool multiline, bool secure, bool alert,
                                              QuarnString* textPlaceholder)
{
    return TouchScreenKeyboard_ctor(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder);
}

TouchScreenKeyboard* TouchScreenKeyboard_Open(QuarnString* text, TouchScreenKeyboardType keyboardType,
                                              bool autocorrection, bool multiline, bool secure)
{
    // The false is the alert flag. The placeholder is an empty string object and not null, as the
    // full overload passes it straight through to the engine.
    return TouchScreenKeyboard_Open(text, keyboardType, autocorrection, multiline, secure, false,
                                    quarn_string_empty());
}

TouchScreenKeyboard* TouchScreenKeyboard_Open(QuarnString* text, TouchScreenKeyboardType keyboardType,
                                              bool autocorrection, bool multiline)
{
    // The two false values are secure and alert, in that order.
    return TouchScreenKeyboard_Open(text, keyboardType, autocorrection, multiline, false, false,
                                    quarn_string_empty());
}

void TouchScreenKeyboard_Destroy(TouchScreenKeyboard* self)
{
    static InternalCallSlot<void (*)(TouchScreenKeyboard*)> s_Call;
    s_Call.Get("OrvexEngine.TouchScreenKeyboard::Destroy()")(self);
}

bool TouchScreenKeyboard_get_isSupported()
{
    switch (Application_get_platform())
    {
    // Eight platform numbers count as supported, and a number not listed gives false: 11 answers
    // true, 12 answers false. A new platform with a keyboard must therefore be added here.
    case 8: case 11: case 21: case 22: case 23: case 26: case 30: case 31:
        return true;
    default:
        return false;
    }
}

QuarnString* TouchScreenKeyboard_get_text(TouchScreenKeyboard* self)
{
    static InternalCallSlot<QuarnString* (*)(TouchScreenKeyboard*)> s_Call;
    return s_Call.Get("OrvexEngine.TouchScreenKeyboard::get_text()")(self);
}

void TouchScreenKeyboard_set_text(TouchScreenKeyboard* self, QuarnString* value)
{
    static InternalCallSlot<void (*)(TouchScreenKeyboard*, QuarnString*)> s_Call;
    s_Call.Get("OrvexEngine.TouchScreenKeyboard::set_text(System.String)")(self, value);
}

// There is no instance parameter, so the setting is not tied to one keyboard object.
void TouchScreenKeyboard_set_hideInput(bool value)
{
    static InternalCallSlot<void (*)(bool)> s_Call;
    s_Call.Get("OrvexEngine.TouchScreenKeyboard::set_hideInput(System.Boolean)")(value);
}

bool TouchScreenKeyboard_get_active(TouchScreenKeyboard* self)
{
    static InternalCallSlot<bool (*)(TouchScreenKeyboard*)> s_Call;
    return s_Call.Get("OrvexEngine.TouchScreenKeyboard::get_active()")(self);
}

void TouchScreenKeyboard_set_active(TouchScreenKeyboard* self, bool value)
{
    static InternalCallSlot<void (*)(TouchScreenKeyboard*, bool)> s_Call;
    s_Call.Get("OrvexEngine.TouchScreenKeyboard::set_active(System.Boolean)")(self, value);
}

bool TouchScreenKeyboard_get_done(TouchScreenKeyboard* self)
{
    static InternalCallSlot<bool (*)(TouchScreenKeyboard*)> s_Call;
    return s_Call.Get("OrvexEngine.TouchScreenKeyboard::get_done()")(self);
}

bool TouchScreenKeyboard_get_wasCanceled(TouchScreenKeyboard* self)
{
    static InternalCallSlot<bool (*)(TouchScreenKeyboard*)> s_Call;
    return s_Call.Get("OrvexEngine.TouchScreenKeyboard::get_wasCanceled()")(self);
}

void DeclareTouchScreenKeyboard(QuarnImage* image)
{
    QuarnDeclareEnum<TouchScreenKeyboardType>(image, "OrvexEngine", "TouchScreenKeyboardType");
    // The constructor helper's signature names this record, so it is registered as a value type
    // beside the class.
    QuarnDeclareValueType<Arguments>(image, "OrvexEngine", "TouchScreenKeyboard_InternalConstructorHelperArguments")
        .Field("keyboardType", &Arguments::keyboardType)
        .Field("autocorrection", &Arguments::autocorrection)
        .Field("multiline", &Arguments::multiline)
        .Field("secure", &Arguments::secure)
        .Field("alert", &Arguments::alert);
    // The three Open entries take seven, five and four arguments. Destroy and Finalize are
    // registered as private, which keeps the release step out of the class's public surface.
    QuarnDeclareClass<TouchScreenKeyboard>(image, "OrvexEngine", "TouchScreenKeyboard")
        .Flags(kQuarnTypeSealed)
        .Field("m_Ptr", &TouchScreenKeyboard::m_Ptr, kQuarnFieldPrivate)
        .Method(".ctor", &Construct)
        .StaticMethod("Open", &OpenAll)
        .StaticMethod("Open", &OpenSecure)
        .StaticMethod("Open", &OpenMultiline)
        .Method("Destroy", &TouchScreenKeyboard_Destroy, kQuarnMethodPrivate)
        .Virtual("Finalize", &TouchScreenKeyboard_Finalize, kQuarnMethodPrivate)
        .StaticMethod("get_isSupported", &TouchScreenKeyboard_get_isSupported)
        .Method("get_text", &TouchScreenKeyboard_get_text)
        .Method("set_text", &TouchScreenKeyboard_set_text)
        .StaticMethod("set_hideInput", &TouchScreenKeyboard_set_hideInput)
        .Method("get_active", &TouchScreenKeyboard_get_active)
        .Method("set_active", &TouchScreenKeyboard_set_active)
        .Method("get_done", &TouchScreenKeyboard_get_done)
        .Method("get_wasCanceled", &TouchScreenKeyboard_get_wasCanceled);
}
} // namespace OrvexEngine

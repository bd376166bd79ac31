#pragma once
// OrvexEngine.TouchScreenKeyboard: the managed handle of the platform's on-screen keyboard,
// which native code creates, owns and frees; every member but isSupported is an internal call.
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
/// Passed to the platform keyboard unchanged.
enum class TouchScreenKeyboardType : int32_t
{
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
};

/// The constructor's record, passed by address; the flags are 0 or 1.
struct TouchScreenKeyboard_InternalConstructorHelperArguments
{
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
};
static_assert(sizeof(TouchScreenKeyboard_InternalConstructorHelperArguments) == 20, "five 32-bit words");

struct TouchScreenKeyboard : QuarnObject
{
    QuarnIntPtr m_Ptr; ///< the native keyboard, zero when none
};

TouchScreenKeyboard* TouchScreenKeyboard_ctor(QuarnString* text, TouchScreenKeyboardType keyboardType,
                                              bool autocorrection, bool multiline, bool secure, bool alert,
                                              QuarnString* textPlaceholder);
TouchScreenKeyboard* TouchScreenKeyboard_Open(QuarnString* text, TouchScreenKeyboardType keyboardType,
                                              bool autocorrection, bool multiline, bool secure, bool alert,
                                              QuarnString* textPlaceholder);
/// Alert off, empty placeholder.
TouchScreenKeyboard* TouchScreenKeyboard_Open(QuarnString* text, TouchScreenKeyboardType keyboardType,
                                              bool autocorrection, bool multiline, bool secure);
/// Secure and alert off, empty placeholder.
TouchScreenKeyboard* TouchScreenKeyboard_Open(QuarnString* text, TouchScreenKeyboardType keyboardType,
                                              bool autocorrection, bool multiline);
/// Frees the native keyboard and zeroes the pointer; harmless when already zero.
void TouchScreenKeyboard_Destroy(TouchScreenKeyboard* self);
/// Whether the running platform has an on-screen keyboard.
bool TouchScreenKeyboard_get_isSupported();
QuarnString* TouchScreenKeyboard_get_text(TouchScreenKeyboard* self);
void TouchScreenKeyboard_set_text(TouchScreenKeyboard* self, QuarnString* value);
void TouchScreenKeyboard_set_hideInput(bool value);
bool TouchScreenKeyboard_get_active(TouchScreenKeyboard* self);
void TouchScreenKeyboard_set_active(TouchScreenKeyboard* self, bool value);
bool TouchScreenKeyboard_get_done(TouchScreenKeyboard* self);
bool TouchScreenKeyboard_get_wasCanceled(TouchScreenKeyboard* self);

void DeclareTouchScreenKeyboard(QuarnImage* image);
} // namespace OrvexEngine

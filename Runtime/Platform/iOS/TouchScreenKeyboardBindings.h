#pragma once
// The internal calls of OrvexEngine.TouchScreenKeyboard and OrvexEngine.SystemInfo. A keyboard
// object's first field holds the address of the TouchScreenKeyboardIOS it opened; the text and
// the states live in the single shell keyboard. A missing object or record gives false, "" or
// nothing, never an exception.
#include <cstdint>

#include "Runtime/Mono/InternalCalls.h"

/// The managed TouchScreenKeyboard_InternalConstructorHelperArguments, passed by reference.
struct TouchScreenKeyboardConstructorArguments
{
    uint32_t keyboardType;
    uint32_t autocorrection, multiline, secure, alert; ///< non-zero = true
};

void TouchScreenKeyboard_CUSTOM_TouchScreenKeyboard_InternalConstructorHelper(
    ScriptingObjectPtr self, const TouchScreenKeyboardConstructorArguments* arguments, ScriptingStringArg text,
    ScriptingStringArg placeholder);
/// Frees the record and zeroes the address; the shell keyboard stays as it is.
void TouchScreenKeyboard_CUSTOM_Destroy(ScriptingObjectPtr self);
ScriptingStringPtr TouchScreenKeyboard_Get_Custom_PropText(ScriptingObjectPtr self);
void TouchScreenKeyboard_Set_Custom_PropText(ScriptingObjectPtr self, ScriptingStringArg value);
void TouchScreenKeyboard_Set_Custom_PropHideInput(bool value);
bool TouchScreenKeyboard_Get_Custom_PropActive(ScriptingObjectPtr self);
void TouchScreenKeyboard_Set_Custom_PropActive(ScriptingObjectPtr self, bool value);
bool TouchScreenKeyboard_Get_Custom_PropDone(ScriptingObjectPtr self);
bool TouchScreenKeyboard_Get_Custom_PropWasCanceled(ScriptingObjectPtr self);

bool SystemInfo_Get_Custom_PropSupportsRenderTextures();
/// Raises ArgumentException for a format outside 0..21.
bool SystemInfo_CUSTOM_SupportsRenderTextureFormat(int32_t format);

/*
 * Serves the script side's keyboard and render-texture queries. The constructor helper opens a
 * native keyboard object and puts its address in the managed object's slot; the property calls
 * that take an object read the slot and forward to what they find, and Destroy empties it. So an
 * object has to pass through the constructor helper before its properties give more than their
 * fallbacks. The two SystemInfo calls involve no keyboard and answer from the graphics caps.
 */
#include "Runtime/Platform/iOS/TouchScreenKeyboardBindings.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/InternalCalls/NativeRecordSlot.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Platform/iOS/TouchScreenKeyboardIOS.h"

namespace
{
TouchScreenKeyboardIOS* KeyboardOf(ScriptingObjectPtr self)
{
    return NativeRecordOf<TouchScreenKeyboardIOS>(self);
}
} // namespace

void TouchScreenKeyboard_CUSTOM_TouchScreenKeyboard_InternalConstructorHelper(
    ScriptingObjectPtr self, const TouchScreenKeyboardConstructorArguments* arguments, ScriptingStringArg text,
    ScriptingStringArg placeholder)
{
    if (!self || !arguments)
        return;
    auto* keyboard = new TouchScreenKeyboardIOS();
    // Temporaries from ToUTF8 live until this statement ends, so their pointers hold during Open
    // and not after it.
    keyboard->Open(text.ToUTF8().c_str(), static_cast<int>(arguments->keyboardType), arguments->autocorrection != 0,
                   arguments->multiline != 0, arguments->secure != 0, arguments->alert != 0,
                   placeholder.ToUTF8().c_str());
    // From here the slot owns the keyboard, and Destroy is what deletes it.
    NativeRecordSlot<TouchScreenKeyboardIOS>(self) = keyboard;
}

void TouchScreenKeyboard_CUSTOM_Destroy(ScriptingObjectPtr self)
{
    if (!self)
        return;
    delete NativeRecordSlot<TouchScreenKeyboardIOS>(self);
    // With the slot cleared, a second Destroy deletes null, which does nothing.
    NativeRecordSlot<TouchScreenKeyboardIOS>(self) = nullptr;
}

ScriptingStringPtr TouchScreenKeyboard_Get_Custom_PropText(ScriptingObjectPtr self)
{
    const TouchScreenKeyboardIOS* keyboard = KeyboardOf(self);
    if (!keyboard)
        return NewScriptingStringFromUTF8("");
    const EngineString text = keyboard->GetText();
    return NewScriptingStringFromUTF8Length(text.c_str(), static_cast<int32_t>(text.size()));
}

void TouchScreenKeyboard_Set_Custom_PropText(ScriptingObjectPtr self, ScriptingStringArg value)
{
    if (TouchScreenKeyboardIOS* keyboard = KeyboardOf(self))
        keyboard->SetText(EngineString(value.ToUTF8().c_str()));
}

void TouchScreenKeyboard_Set_Custom_PropHideInput(bool value)
{
    // The option is the shell keyboard's; no opened keyboard is needed to reach it.
    TouchScreenKeyboardIOS().SetInputHidden(value);
}

bool TouchScreenKeyboard_Get_Custom_PropActive(ScriptingObjectPtr self)
{
    const TouchScreenKeyboardIOS* keyboard = KeyboardOf(self);
    return keyboard && keyboard->IsActive();
}

void TouchScreenKeyboard_Set_Custom_PropActive(ScriptingObjectPtr self, bool value)
{
    if (TouchScreenKeyboardIOS* keyboard = KeyboardOf(self))
        keyboard->SetActive(value);
}

bool TouchScreenKeyboard_Get_Custom_PropDone(ScriptingObjectPtr self)
{
    const TouchScreenKeyboardIOS* keyboard = KeyboardOf(self);
    return keyboard && keyboard->IsDone();
}

bool TouchScreenKeyboard_Get_Custom_PropWasCanceled(ScriptingObjectPtr self)
{
    const TouchScreenKeyboardIOS* keyboard = KeyboardOf(self);
    return keyboard && keyboard->WasCanceled();
}

bool SystemInfo_Get_Custom_PropSupportsRenderTextures()
{
    return GetGraphicsCaps().hasRenderTextures;
}

bool SystemInfo_CUSTOM_SupportsRenderTextureFormat(int32_t format)
{
    // The unsigned casts let one comparison refuse both ends of the range: -1 becomes 4294967295,
    // which is as far out as a format equal to the count.
    if (static_cast<uint32_t>(format) >= static_cast<uint32_t>(kRenderTextureFormatCount))
        RaiseArgumentException("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A device without render textures answers false for each valid format, but a format out of
    // range has raised before this point.
    return caps.hasRenderTextures && caps.SupportsRenderTextureFormat(format);
}

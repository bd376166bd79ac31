/*
 * Brackets a GUI pass and keeps the current skin, and adds the window callback and attribute
 * lookup that belong to it. BeginGUI records the skin mode and owner, resets the skin and prepares
 * the layout cache; the GUI code then runs; EndGUI finishes the layout, or EndGUIFromException
 * closes a pass that was left by an exit exception. Skin resolution depends on the stored skin
 * mode, and the owner ID lets EndGUI find its cache again. Public skin access requires a running
 * pass, which is checked against the native GUI depth.
 */
#include "Managed/OrvexEngine/GUIUtility.h"

#include "Managed/OrvexEngine/Event.h"
#include "Managed/OrvexEngine/GUIContent.h"
#include "Managed/OrvexEngine/GUILayoutConstraint.h"
#include "Managed/OrvexEngine/GUILayoutUtility.h"
#include "Managed/OrvexEngine/GUISkin.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnReflection.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_GUIUTILITY_INTERNAL_CALLS(X)                                                                   \
    X(GetHotControl, "OrvexEngine.GUIUtility::Internal_GetHotControl()", int32_t (*)())                      \
    X(GetKeyboardControl, "OrvexEngine.GUIUtility::get_keyboardControl()", int32_t (*)())                    \
    X(GetPixelsPerPoint, "OrvexEngine.GUIUtility::Internal_GetPixelsPerPoint()", float (*)())                \
    X(GetCopyBuffer, "OrvexEngine.GUIUtility::get_systemCopyBuffer()", QuarnString* (*)())                   \
    X(SetCopyBuffer, "OrvexEngine.GUIUtility::set_systemCopyBuffer(System.String)", void (*)(QuarnString*))  \
    X(GetDefaultSkinCall, "OrvexEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)", GUISkin* (*)(int32_t)) \
    X(GetGUIDepth, "OrvexEngine.GUIUtility::Internal_GetGUIDepth()", int32_t (*)())                          \
    X(ExitGUI, "OrvexEngine.GUIUtility::Internal_ExitGUI()", void (*)())                                     \
    X(SetChanged, "OrvexEngine.GUI::set_changed(System.Boolean)", void (*)(bool))

namespace
{
// The last row binds a method of GUI and not of GUIUtility; GUI_set_changed uses it, so the table
// serves both classes.
ORVEX_GUIUTILITY_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

bool IsLayoutEvent() { return Event_get_type(Event_get_current()) == kEventLayout; }
// Accepts null, which lets a caller pass innerException unchecked. The class must be exactly
// GUIExitException; a derived class does not match.
bool IsExit(QuarnException* e) { return e && quarn_object_class(e) == QuarnClassOf<GUIExitException>; }

void ConstructAttribute(GUITargetAttribute* self, int32_t displayMask) { self->displayMask = displayMask; }
void ConstructExit(GUIExitException*) {}
void ConstructEmpty(QuarnObject*) {}
} // namespace

GUIUtilityStatics* GUIUtility_Statics() { return QuarnStatics<GUIUtilityStatics>(QuarnClassOf<GUIUtility>); }
GUIStatics* GUI_Statics() { return QuarnStatics<GUIStatics>(QuarnClassOf<GUI>); }

void GUIUtility_BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout)
{
    GUIUtilityStatics* s = GUIUtility_Statics();
    // The mode must be stored before the skin is reset: a null skin falls back to
    // GUIUtility_GetDefaultSkin, which reads s_SkinMode. Setting it afterwards would pick the
    // default skin of the previous pass's mode.
    s->s_SkinMode = skinMode;
    s->s_OwnerID = instanceID;
    // Goes through the checked setter, so the native depth must already be at least 1 when
    // BeginGUI is called; otherwise this raises.
    GUI_set_skin(nullptr);
    if (useGUILayout != 0)
    {
        GUILayoutUtility_SelectCache(instanceID, false);
        GUILayoutUtility_BeginLayout(instanceID);
    }
    GUI_set_changed(false);
}

void GUIUtility_EndGUI(int32_t layoutType)
{
    try
    {
        if (IsLayoutEvent())
        {
            // Sizes are worked out only in the layout event. Type 1 runs the plain pass and type 2
            // the full-screen one; with another value, such as 0, no layout is run here.
            if (layoutType == 1)
                GUILayoutUtility_LayoutPass();
            else if (layoutType == 2)
                GUILayoutUtility_LayoutFullScreen();
        }
        // A window function may have selected its own cache.
        GUILayoutUtility_SelectCache(GUIUtility_Statics()->s_OwnerID, false);
        GUIContent_ClearTemporaryContents();
    }
    catch (const QuarnExceptionWrapper&)
    {
        // Stands in for a finally block: the native pass is closed even when layout raises, and
        // the bare throw passes the same exception on. The normal call stays outside the try, so
        // an exception from the exit call itself does not trigger a second one.
        GUIUtility_Internal_ExitGUI();
        throw;
    }
    GUIUtility_Internal_ExitGUI();
}

bool GUIUtility_EndGUIFromException(QuarnException* exception)
{
    if (!exception)
        return false;
    // Looks one level deep, so an exit exception wrapped once by another exception still counts,
    // but one wrapped twice does not. On false the pass has not been closed here.
    if (!IsExit(exception) && !IsExit(exception->innerException))
        return false;
    GUIUtility_Internal_ExitGUI();
    return true;
}

void GUIUtility_CheckInsideGUIPass()
{
    // Depth 0 raises, while 1 and deeper nested passes are accepted.
    if (GetGUIDepth()() < 1)
        quarn_raise_exception(quarn_argument_exception(nullptr, "You can only call GUI functions from inside OnGUI."));
}

GUISkin* GUIUtility_GetDefaultSkin() { return GetDefaultSkinCall()(GUIUtility_Statics()->s_SkinMode); }
int32_t GUIUtility_get_hotControl() { return GetHotControl()(); }
int32_t GUIUtility_get_keyboardControl() { return GetKeyboardControl()(); }
float GUIUtility_get_pixelsPerPoint() { return GetPixelsPerPoint()(); }
QuarnString* GUIUtility_get_systemCopyBuffer() { return GetCopyBuffer()(); }
void GUIUtility_set_systemCopyBuffer(QuarnString* value) { SetCopyBuffer()(value); }
void GUIUtility_Internal_ExitGUI() { ExitGUI()(); }

GUISkin* GUI_get_skin()
{
    GUIUtility_CheckInsideGUIPass();
    return GUI_Statics()->s_Skin;
}
void GUI_set_skin(GUISkin* value)
{
    GUIUtility_CheckInsideGUIPass();
    GUI_SetSkinNow(value);
}
// Has no pass check of its own, unlike GUI_set_skin, which performs the check and then comes here.
void GUI_SetSkinNow(GUISkin* skin)
{
    // Uses the engine's own truth test for objects instead of a pointer comparison. The
    // replacement is chosen before the skin is stored and activated, so s_Skin and the activated
    // skin are the same object.
    if (!Object_op_Implicit(skin))
        skin = GUIUtility_GetDefaultSkin();
    GUI_Statics()->s_Skin = skin;
    GUISkin_Activate(skin);
}
void GUI_set_changed(bool value) { SetChanged()(value); }

void GUI_CallWindowDelegate(GUIWindowFunction* func, int32_t id, GUISkin* skin, int32_t forceRect, float width,
                            float height, GUIStyle* style)
{
    // Selected first because the layout calls and the window function below work on the window's
    // cache. It is still selected on return, and EndGUI switches back to the owner's.
    GUILayoutUtility_SelectCache(id, true);
    GUISkin* previous = GUI_get_skin();
    if (IsLayoutEvent())
    {
        QuarnArray* constraints = nullptr;
        // With forceRect set, a width of 200 and a height of 100 give a two-element array that
        // fixes both sizes. With 0 the array stays null and the window layout gets no constraints.
        if (forceRect != 0)
        {
            constraints = quarn_array_new(QuarnClassOf<GUILayoutConstraint>, 2);
            constraints->Data<GUILayoutConstraint*>()[0] = GUILayoutConstraint_Width(width);
            constraints->Data<GUILayoutConstraint*>()[1] = GUILayoutConstraint_Height(height);
        }
        GUILayoutUtility_BeginWindowLayout(id, style, constraints);
    }
    GUI_set_skin(skin);
    QuarnDelegateInvoke<void>(func, id);
    // The event type is read again and not kept from above, so if the window function changed the
    // current event, the new type decides whether layout runs.
    if (IsLayoutEvent())
        GUILayoutUtility_LayoutPass();
    // Puts back the skin that was current on entry, so the window's skin does not carry over to
    // the GUI code after it.
    GUI_set_skin(previous);
}

int32_t GUITargetAttribute_GetGUITargetAttrValue(QuarnObject* type, QuarnString* methodName)
{
    QuarnClass* klass = quarn_class_from_reflection_type(type);
    char* name = quarn_string_to_utf8(methodName);
    const QuarnMethod* method = klass && name ? quarn_class_find_method(klass, name,
                                                                        kQuarnBindingInstance | kQuarnBindingPublic |
                                                                            kQuarnBindingNonPublic,
                                                                        nullptr, -1)
                                              : nullptr;
    // The name is a converted copy needed only for the lookup. Freeing it here, ahead of the first
    // return, covers the case where the method is not found as well.
    quarn_free(name);
    if (!method)
        return -1;
    // No class filter is passed, so attributes of other kinds can be in the array and the loop has
    // to compare classes. The first exact match supplies the mask; -1 stands for no method, no
    // attributes or no match.
    QuarnArray* attributes = quarn_method_get_custom_attributes(method, nullptr, true);
    if (!attributes)
        return -1;
    for (int32_t i = 0; i < attributes->length; ++i)
    {
        QuarnObject* a = attributes->Data<QuarnObject*>()[i];
        if (a && quarn_object_class(a) == QuarnClassOf<GUITargetAttribute>)
            return static_cast<GUITargetAttribute*>(a)->displayMask;
    }
    return -1;
}

void DeclareGUIUtility(QuarnImage* image)
{
    QuarnDeclareClass<GUIUtility>(image, "OrvexEngine", "GUIUtility")
        .StaticField("s_SkinMode", &GUIUtilityStatics::s_SkinMode, kQuarnFieldPrivate)
        .StaticField("s_OwnerID", &GUIUtilityStatics::s_OwnerID, kQuarnFieldPrivate)
        .StaticMethod("BeginGUI", &GUIUtility_BeginGUI, kQuarnMethodPrivate)
        .StaticMethod("EndGUI", &GUIUtility_EndGUI, kQuarnMethodPrivate)
        .StaticMethod("EndGUIFromException", &GUIUtility_EndGUIFromException, kQuarnMethodPrivate)
        .StaticMethod("CheckInsideGUIPass", &GUIUtility_CheckInsideGUIPass, kQuarnMethodAssembly)
        .StaticMethod("GetDefaultSkin", &GUIUtility_GetDefaultSkin, kQuarnMethodAssembly)
        .StaticMethod("get_hotControl", &GUIUtility_get_hotControl)
        .StaticMethod("get_keyboardControl", &GUIUtility_get_keyboardControl)
        .StaticMethod("get_pixelsPerPoint", &GUIUtility_get_pixelsPerPoint, kQuarnMethodAssembly)
        .StaticMethod("get_systemCopyBuffer", &GUIUtility_get_systemCopyBuffer)
        .StaticMethod("set_systemCopyBuffer", &GUIUtility_set_systemCopyBuffer)
        .StaticMethod("Internal_ExitGUI", &GUIUtility_Internal_ExitGUI, kQuarnMethodPrivate);
    QuarnDeclareClass<GUI>(image, "OrvexEngine", "GUI")
        .StaticField("s_Skin", &GUIStatics::s_Skin, kQuarnFieldPrivate)
        .StaticMethod("get_skin", &GUI_get_skin)
        .StaticMethod("set_skin", &GUI_set_skin)
        .StaticMethod("set_changed", &GUI_set_changed)
        .StaticMethod("CallWindowDelegate", &GUI_CallWindowDelegate, kQuarnMethodPrivate);
    QuarnDeclareClass<GUIWindowFunction>(image, "OrvexEngine", "GUIWindowFunction")
        .Parent(quarn_corlib().multicastDelegateClass);
    QuarnDeclareClass<GUITargetAttribute>(image, "OrvexEngine", "GUITargetAttribute")
        .Parent(quarn_corlib().attributeClass)
        .Field("displayMask", &GUITargetAttribute::displayMask, kQuarnFieldPrivate)
        .Method(".ctor", &ConstructAttribute)
        .StaticMethod("GetGUITargetAttrValue", &GUITargetAttribute_GetGUITargetAttrValue, kQuarnMethodPrivate);
    // The exception carries no data and its constructor is empty, because IsExit recognises it by
    // class alone.
    QuarnDeclareClass<GUIExitException>(image, "OrvexEngine", "GUIExitException")
        .Parent(quarn_corlib().exceptionClass)
        .Method(".ctor", &ConstructExit);
    QuarnDeclareClass<SliderState>(image, "OrvexEngine", "SliderState").Method(".ctor", &ConstructEmpty);
}
} // namespace OrvexEngine

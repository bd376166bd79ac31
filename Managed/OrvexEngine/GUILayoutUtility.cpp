/*
 * Keeps one layout tree per layout or window ID and works out its geometry. Beginning a layout
 * selects the cache for the ID and makes it current; a layout event then starts a new tree, while
 * any other event goes on using the stored one. LayoutPass or LayoutFullScreen later measures and
 * places the current tree, width before height, and then the free stacks. The current cache is a
 * separate object that shares its stacks with the selected one, so a begin call must come before
 * work on a tree.
 */
#include "Managed/OrvexEngine/GUILayoutUtility.h"

#include <cstddef>

#include "Managed/OrvexEngine/Event.h"
#include "Managed/OrvexEngine/GUILayoutCache.h"
#include "Managed/OrvexEngine/GUILayoutStack.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Managed/OrvexEngine/GUIUtility.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Screen.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_GUILAYOUTUTILITY_INTERNAL_CALLS(X)                                                             \
    X(GetWindowRect, "OrvexEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect(System.Int32,"      \
                     "OrvexEngine.Rect&)",                                                                   \
      void (*)(int32_t, Rect*))                                                                              \
    X(MoveWindow, "OrvexEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow(System.Int32,"            \
                  "OrvexEngine.Rect&)",                                                                      \
      void (*)(int32_t, Rect*))

namespace
{
// Expands each row of the table into an accessor that returns the engine's function pointer, hence
// the double call in GetWindowRect()(windowID, &r).
ORVEX_GUILAYOUTUTILITY_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

QuarnClass* CacheMapClass() { return quarn_dictionary_class(quarn_corlib().int32Class, QuarnClassOf<GUILayoutCache>); }

void StaticConstructor()
{
    // Reads the statics directly, because GUILayoutUtility_Statics would ask for this very
    // constructor to run.
    auto* s = QuarnStatics<GUILayoutUtilityStatics>(QuarnClassOf<GUILayoutUtility>);
    s->s_StoredLayouts = quarn_dictionary_new(CacheMapClass(), 0);
    s->s_StoredWindows = quarn_dictionary_new(CacheMapClass(), 0);
    s->current = GUILayoutCache_new();
}

bool IsLayoutEvent() { return Event_get_type(Event_get_current()) == kEventLayout; }

/// Builds a fresh tree into cache and the current cache alike.
void BeginFreshTree(GUILayoutCache* cache, GUILayoutStack* top)
{
    // Both caches receive the same new objects, so the tree built through the current cache is
    // found again under its ID at the next event. SelectCache has already made the two share
    // openStacks.
    GUILayoutCache* current = GUILayoutUtility_get_current();
    cache->top = current->top = top;
    GUILayoutCache_ResetOpenStacks(current, top);
    cache->freeStacks = current->freeStacks = GUILayoutStack_new();
}

// Copies three references, not the stacks behind them: items added through the current cache also
// show up in the stored one.
void ReadBack(GUILayoutCache* cache)
{
    GUILayoutCache* current = GUILayoutUtility_get_current();
    current->top = cache->top;
    current->openStacks = cache->openStacks;
    current->freeStacks = cache->freeStacks;
}

// Layout works in points: 1920 pixels at 2 pixels per point give 960.
float ScreenWidthInPoints() { return float(Screen_get_width()) / GUIUtility_get_pixelsPerPoint(); }
float ScreenHeightInPoints() { return float(Screen_get_height()) / GUIUtility_get_pixelsPerPoint(); }
} // namespace

GUILayoutUtilityStatics* GUILayoutUtility_Statics()
{
    quarn_run_class_constructor(QuarnClassOf<GUILayoutUtility>);
    return QuarnStatics<GUILayoutUtilityStatics>(QuarnClassOf<GUILayoutUtility>);
}
GUILayoutCache* GUILayoutUtility_get_current() { return GUILayoutUtility_Statics()->current; }

// One style object is created on first use and shared by all spaces; stacks recognise a space by
// comparing with this pointer. Its stretch flag is switched off again on each call, so a change
// made elsewhere does not last.
GUIStyle* GUILayoutUtility_get_spaceStyle()
{
    GUILayoutUtilityStatics* s = GUILayoutUtility_Statics();
    if (!s->s_SpaceStyle)
        s->s_SpaceStyle = GUIStyle_new();
    GUIStyle_set_stretchWidth(s->s_SpaceStyle, false);
    return s->s_SpaceStyle;
}

// Windows and plain layouts have separate maps, so the same number can be used in both without a
// clash. An unknown ID gets a new cache, and the chosen one becomes current before it is returned.
GUILayoutCache* GUILayoutUtility_SelectCache(int32_t instanceID, bool isWindow)
{
    GUILayoutUtilityStatics* s = GUILayoutUtility_Statics();
    QuarnDictionary* map = isWindow ? s->s_StoredWindows : s->s_StoredLayouts;
    GUILayoutCache* cache = nullptr;
    if (!QuarnDictionaryTryGetValue(map, instanceID, &cache))
    {
        cache = GUILayoutCache_new();
        QuarnDictionarySet(map, instanceID, cache);
    }
    ReadBack(cache);
    return cache;
}

void GUILayoutUtility_BeginLayout(int32_t instanceID)
{
    GUILayoutCache* cache = GUILayoutUtility_SelectCache(instanceID, false);
    if (IsLayoutEvent())
        BeginFreshTree(cache, GUILayoutStack_new());
    else
        ReadBack(cache);
}

void GUILayoutUtility_BeginWindowLayout(int32_t windowID, GUIStyle* style, QuarnArray* constraints)
{
    GUILayoutCache* cache = GUILayoutUtility_SelectCache(windowID, true);
    if (!IsLayoutEvent())
    {
        ReadBack(cache);
        return;
    }
    // The style goes on before the constraints, so the constraints act on a stack that already has
    // its style. Both matter only on a layout event; on others the stored stack is kept as it is.
    GUILayoutStack* top = GUILayoutStack_new();
    GUILayoutItem_set_style(top, style);
    top->windowID = windowID;
    if (constraints)
        GUILayoutItem_ApplyConstraints(top, constraints);
    BeginFreshTree(cache, top);
}

void GUILayoutUtility_LayoutPass()
{
    GUILayoutCache* current = GUILayoutUtility_get_current();
    GUILayoutStack* top = current->top;
    // A top stack without a window gets its maximum size but no more than the screen: with 960
    // points available and a maximum of 300 it is 300 wide. Heights are measured only after widths
    // are placed, so an item may base its height on its final width.
    if (top->windowID == -1)
    {
        GUILayoutItem_CalcWidth(top);
        GUILayoutItem_SetHorizontal(top, 0, Mathf_Min(ScreenWidthInPoints(), top->maxWidth));
        GUILayoutItem_CalcHeight(top);
        GUILayoutItem_SetVertical(top, 0, Mathf_Min(ScreenHeightInPoints(), top->maxHeight));
    }
    else
        GUILayoutUtility_LayoutSingleStack(top);
    GUILayoutUtility_LayoutFreeStacks(current->freeStacks);
}

// Differs from LayoutPass in giving the top stack the whole screen even when its content is
// smaller, and in not looking at windowID.
void GUILayoutUtility_LayoutFullScreen()
{
    GUILayoutCache* current = GUILayoutUtility_get_current();
    GUILayoutStack* top = current->top;
    GUILayoutItem_CalcWidth(top);
    GUILayoutItem_SetHorizontal(top, 0, ScreenWidthInPoints());
    GUILayoutItem_CalcHeight(top);
    GUILayoutItem_SetVertical(top, 0, ScreenHeightInPoints());
    GUILayoutUtility_LayoutFreeStacks(current->freeStacks);
}

void GUILayoutUtility_LayoutFreeStacks(GUILayoutStack* holder)
{
    for (int32_t i = 0; i < GUILayoutStack_Count(holder); ++i)
    {
        GUILayoutItem* item = GUILayoutStack_At(holder, i);
        // The list holds items of the base type, so the class is checked before the static cast
        // that relies on it.
        Object_CastOrRaise(item, QuarnClassOf<GUILayoutStack>);
        GUILayoutUtility_LayoutSingleStack(static_cast<GUILayoutStack*>(item));
    }
    // Puts the holder's cursor back to the start once all its stacks are placed.
    GUILayoutStack_ResetCursor(holder);
}

void GUILayoutUtility_LayoutSingleStack(GUILayoutStack* stack)
{
    if (!stack->isWindow)
    {
        // The clamp takes the limits from before the computation: those the constraints set.
        float min = stack->minWidth, max = stack->maxWidth;
        GUILayoutItem_CalcWidth(stack);
        // With limits of 100 to 300 and children that need 340, measurement raises the maximum to
        // 340, but the clamp still yields 300.
        GUILayoutItem_SetHorizontal(stack, stack->rect.m_XMin, Mathf_Clamp(stack->maxWidth, min, max));
        min = stack->minHeight;
        max = stack->maxHeight;
        GUILayoutItem_CalcHeight(stack);
        GUILayoutItem_SetVertical(stack, stack->rect.m_YMin, Mathf_Clamp(stack->maxHeight, min, max));
        return;
    }
    GUILayoutItem_CalcWidth(stack);
    // The window's rectangle is fetched once and serves both axes. Its size is clamped to the
    // measured limits, which is why each measurement comes before its placement, and the outcome
    // is sent back to the window at the end.
    const Rect r = GUILayoutUtility_Internal_GetWindowRect(stack->windowID);
    GUILayoutItem_SetHorizontal(stack, r.m_XMin, Mathf_Clamp(r.m_Width, stack->minWidth, stack->maxWidth));
    GUILayoutItem_CalcHeight(stack);
    GUILayoutItem_SetVertical(stack, r.m_YMin, Mathf_Clamp(r.m_Height, stack->minHeight, stack->maxHeight));
    GUILayoutUtility_Internal_MoveWindow(stack->windowID, stack->rect);
}

Rect GUILayoutUtility_Internal_GetWindowRect(int32_t windowID)
{
    Rect r{};
    GetWindowRect()(windowID, &r);
    return r;
}
void GUILayoutUtility_Internal_MoveWindow(int32_t windowID, Rect r) { MoveWindow()(windowID, &r); }

// The static constructor registered here is the one GUILayoutUtility_Statics triggers before
// handing out the fields.
void DeclareGUILayoutUtility(QuarnImage* image)
{
    QuarnDeclareClass<GUILayoutUtility>(image, "OrvexEngine", "GUILayoutUtility")
        .StaticField("current", &GUILayoutUtilityStatics::current)
        .StaticField("s_SpaceStyle", &GUILayoutUtilityStatics::s_SpaceStyle, kQuarnFieldPrivate)
        // The maps' static slots lie inside the statics the fields above sized.
        .AddField("s_StoredLayouts", int32_t(offsetof(GUILayoutUtilityStatics, s_StoredLayouts)),
                  QuarnTypeRefOfClass(CacheMapClass()), kQuarnFieldPrivate | kQuarnFieldStatic)
        .AddField("s_StoredWindows", int32_t(offsetof(GUILayoutUtilityStatics, s_StoredWindows)),
                  QuarnTypeRefOfClass(CacheMapClass()), kQuarnFieldPrivate | kQuarnFieldStatic)
        .StaticConstructor(&StaticConstructor)
        .StaticMethod("get_spaceStyle", &GUILayoutUtility_get_spaceStyle, kQuarnMethodAssembly)
        .StaticMethod("SelectCache", &GUILayoutUtility_SelectCache, kQuarnMethodAssembly)
        .StaticMethod("BeginLayout", &GUILayoutUtility_BeginLayout, kQuarnMethodAssembly)
        .StaticMethod("BeginWindowLayout", &GUILayoutUtility_BeginWindowLayout, kQuarnMethodAssembly)
        .StaticMethod("LayoutPass", &GUILayoutUtility_LayoutPass, kQuarnMethodAssembly)
        .StaticMethod("LayoutFullScreen", &GUILayoutUtility_LayoutFullScreen, kQuarnMethodAssembly)
        .StaticMethod("LayoutFreeStacks", &GUILayoutUtility_LayoutFreeStacks, kQuarnMethodAssembly)
        .StaticMethod("LayoutSingleStack", &GUILayoutUtility_LayoutSingleStack, kQuarnMethodAssembly)
        .StaticMethod("Internal_GetWindowRect", &GUILayoutUtility_Internal_GetWindowRect, kQuarnMethodPrivate)
        .StaticMethod("Internal_MoveWindow", &GUILayoutUtility_Internal_MoveWindow, kQuarnMethodPrivate);
}
} // namespace OrvexEngine

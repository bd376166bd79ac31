/*
 * Creates, fills and releases the managed wrappers for one visual state of a style. A wrapper
 * comes about in two ways: GUIStyleState_new has the native side set up a record of its own, while
 * the two From functions attach to a record inside an existing style and then read its background.
 * Which way was taken is remembered only in m_SourceStyle, and the finalizer's release step
 * decides by it.
 */
#include "Managed/OrvexEngine/GUIStyleState.h"

#include "Managed/OrvexEngine/Finalizer.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Texture.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_GUISTYLESTATE_INTERNAL_CALLS(X)                                                                \
    X(InitCall, "OrvexEngine.GUIStyleState::Init()", void (*)(GUIStyleState*))                               \
    X(CleanupCall, "OrvexEngine.GUIStyleState::Cleanup()", void (*)(GUIStyleState*))                         \
    X(GetBackground, "OrvexEngine.GUIStyleState::GetBackgroundInternal()", Texture2D* (*)(GUIStyleState*))  \
    X(GetBackgroundLoading, "OrvexEngine.GUIStyleState::GetBackgroundInternalFromDeserialization()",        \
      Texture2D* (*)(GUIStyleState*))                                                                        \
    X(SetTextColor, "OrvexEngine.GUIStyleState::INTERNAL_set_textColor(OrvexEngine.Color&)",                 \
      void (*)(GUIStyleState*, Color*))

namespace
{
// Turns each table row into an accessor that yields a typed function pointer, hence the double
// call in InitCall()(self): the first fetches, the second runs.
ORVEX_GUISTYLESTATE_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void Construct(GUIStyleState* self) { InitCall()(self); }
void ReleaseOwned(GUIStyleState* self)
{
    // Only an own record is freed; none at all when Init raised.
    if (!self->m_SourceStyle && self->m_Ptr.value)
        CleanupCall()(self);
}
GUIStyleState* Owned(GUIStyle* owner, QuarnIntPtr record)
{
    auto* self = static_cast<GUIStyleState*>(quarn_object_new(QuarnClassOf<GUIStyleState>));
    // Both fields are set before the wrapper is handed out, because the background calls that
    // follow receive nothing but the wrapper and the record must already be in it.
    self->m_SourceStyle = owner;
    self->m_Ptr = record;
    return self;
}
} // namespace

GUIStyleState* GUIStyleState_new()
{
    // m_SourceStyle is not written here, so ownership relies on a new object starting with null
    // fields. Setting it later would make ReleaseOwned skip the record.
    auto* self = static_cast<GUIStyleState*>(quarn_object_new(QuarnClassOf<GUIStyleState>));
    Construct(self);
    return self;
}
GUIStyleState* GUIStyleState_FromStyle(GUIStyle* owner, QuarnIntPtr record)
{
    GUIStyleState* self = Owned(owner, record);
    self->m_Background = GetBackground()(self);
    return self;
}
GUIStyleState* GUIStyleState_FromDeserialization(GUIStyle* owner, QuarnIntPtr record)
{
    GUIStyleState* self = Owned(owner, record);
    self->m_Background = GetBackgroundLoading()(self);
    return self;
}
// The native call takes the colour by reference; value is a local copy, so its address holds only
// until the call returns.
void GUIStyleState_set_textColor(GUIStyleState* self, Color value) { SetTextColor()(self, &value); }
void GUIStyleState_Finalize(GUIStyleState* self) { FinalizeAfterRelease(self, &ReleaseOwned); }

void DeclareGUIStyleState(QuarnImage* image)
{
    QuarnDeclareClass<GUIStyleState>(image, "OrvexEngine", "GUIStyleState")
        .Field("m_Ptr", &GUIStyleState::m_Ptr, kQuarnFieldPrivate)
        .Field("m_SourceStyle", &GUIStyleState::m_SourceStyle, kQuarnFieldPrivate)
        .Field("m_Background", &GUIStyleState::m_Background, kQuarnFieldPrivate)
        .Method(".ctor", &Construct)
        .Method("set_textColor", &GUIStyleState_set_textColor)
        .Virtual("Finalize", &GUIStyleState_Finalize, kQuarnMethodPrivate);
}
} // namespace OrvexEngine

/*
 * Exposes four integer edge offsets to managed code, with the numbers themselves kept in a native
 * record. Getters and setters look up an internal call through a slot accessor and pass it the
 * object, so no edge value is cached on this side. A constructor has to run Init before any edge
 * is written, while an offset made for a style skips Init and borrows the style's record. The
 * m_SourceStyle field carries that difference through to finalisation, where it decides whether
 * Cleanup runs.
 */
#include "Managed/OrvexEngine/RectOffset.h"

#include <cstdio>

#include "Managed/OrvexEngine/Finalizer.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_RECT_OFFSET_INTERNAL_CALLS(X)                                                                  \
    X(InitCall, "OrvexEngine.RectOffset::Init()", void (*)(RectOffset*))                                     \
    X(CleanupCall, "OrvexEngine.RectOffset::Cleanup()", void (*)(RectOffset*))                               \
    X(GetLeft, "OrvexEngine.RectOffset::get_left()", int32_t (*)(RectOffset*))                               \
    X(SetLeft, "OrvexEngine.RectOffset::set_left(System.Int32)", void (*)(RectOffset*, int32_t))             \
    X(GetRight, "OrvexEngine.RectOffset::get_right()", int32_t (*)(RectOffset*))                             \
    X(SetRight, "OrvexEngine.RectOffset::set_right(System.Int32)", void (*)(RectOffset*, int32_t))           \
    X(GetTop, "OrvexEngine.RectOffset::get_top()", int32_t (*)(RectOffset*))                                 \
    X(SetTop, "OrvexEngine.RectOffset::set_top(System.Int32)", void (*)(RectOffset*, int32_t))               \
    X(GetBottom, "OrvexEngine.RectOffset::get_bottom()", int32_t (*)(RectOffset*))                           \
    X(SetBottom, "OrvexEngine.RectOffset::set_bottom(System.Int32)", void (*)(RectOffset*, int32_t))         \
    X(GetHorizontal, "OrvexEngine.RectOffset::get_horizontal()", int32_t (*)(RectOffset*))                   \
    X(GetVertical, "OrvexEngine.RectOffset::get_vertical()", int32_t (*)(RectOffset*))

namespace
{
// Expands each row of the list above into an accessor that returns a typed function pointer, which
// is why calls read as GetLeft()(self): the first pair of brackets fetches the pointer, the second
// calls it.
ORVEX_RECT_OFFSET_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void Construct(RectOffset* self) { InitCall()(self); }
void ConstructWith(RectOffset* self, int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    RectOffset_ctor(self, left, right, top, bottom);
}
// A null m_SourceStyle is the sole mark of ownership. Cleaning up a borrowed record here would
// free memory inside a style that may still be in use.
void ReleaseOwned(RectOffset* self)
{
    if (!self->m_SourceStyle)
        CleanupCall()(self);
}
QuarnString* ToString(RectOffset* self)
{
    // The longest text fits: 24 fixed characters plus four numbers of at most 11 characters, such
    // as -2147483648, make 68, and the terminator makes 69.
    char text[96];
    std::snprintf(text, sizeof text, "RectOffset (l:%d r:%d t:%d b:%d)", RectOffset_get_left(self),
                  RectOffset_get_right(self), RectOffset_get_top(self), RectOffset_get_bottom(self));
    return quarn_string_new(text);
}
} // namespace

// Finalisers run where the player drains them, on the main thread.
void RectOffset_Finalize(RectOffset* self) { FinalizeAfterRelease(self, &ReleaseOwned); }

// Runs no constructor, so Init never makes a record that the assignment of m_Ptr would then lose.
// The address is stored as given and must stay valid as long as the offset is used. With a null
// owner the finaliser would treat the record as its own and clean it up.
RectOffset* RectOffset_newOwned(GUIStyle* owner, QuarnIntPtr record)
{
    auto* self = static_cast<RectOffset*>(quarn_object_new(QuarnClassOf<RectOffset>));
    self->m_SourceStyle = owner;
    self->m_Ptr = record;
    return self;
}

void RectOffset_ctor(RectOffset* self, int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    // Init comes first because the four setters write into the record it prepares.
    InitCall()(self);
    RectOffset_set_left(self, left);
    RectOffset_set_right(self, right);
    RectOffset_set_top(self, top);
    RectOffset_set_bottom(self, bottom);
}
// Allocation and construction in one step for C++ callers. m_SourceStyle is not written here, and
// ReleaseOwned reads null there as ownership.
RectOffset* RectOffset_new()
{
    auto* self = static_cast<RectOffset*>(quarn_object_new(QuarnClassOf<RectOffset>));
    Construct(self);
    return self;
}
// Makes no test of m_SourceStyle, unlike ReleaseOwned, so the caller has to know that the offset
// owns its record.
void RectOffset_Cleanup(RectOffset* self) { CleanupCall()(self); }
int32_t RectOffset_get_left(RectOffset* self) { return GetLeft()(self); }
// On an offset from RectOffset_newOwned the write lands in the owner's record, so it changes the
// style itself and not a private copy.
void RectOffset_set_left(RectOffset* self, int32_t value) { SetLeft()(self, value); }
int32_t RectOffset_get_right(RectOffset* self) { return GetRight()(self); }
void RectOffset_set_right(RectOffset* self, int32_t value) { SetRight()(self, value); }
int32_t RectOffset_get_top(RectOffset* self) { return GetTop()(self); }
void RectOffset_set_top(RectOffset* self, int32_t value) { SetTop()(self, value); }
int32_t RectOffset_get_bottom(RectOffset* self) { return GetBottom()(self); }
void RectOffset_set_bottom(RectOffset* self, int32_t value) { SetBottom()(self, value); }
// Asked of the native side in one call, not worked out here from the left and right getters.
int32_t RectOffset_get_horizontal(RectOffset* self) { return GetHorizontal()(self); }
int32_t RectOffset_get_vertical(RectOffset* self) { return GetVertical()(self); }

void DeclareRectOffset(QuarnImage* image)
{
    // The two .ctor entries are told apart by their parameters: Construct takes the object alone,
    // ConstructWith takes four integers as well. Both receive an object that is already allocated.
    QuarnDeclareClass<RectOffset>(image, "OrvexEngine", "RectOffset")
        .Field("m_Ptr", &RectOffset::m_Ptr, kQuarnFieldPrivate)
        .Field("m_SourceStyle", &RectOffset::m_SourceStyle, kQuarnFieldPrivate)
        .Method(".ctor", &Construct)
        .Method(".ctor", &ConstructWith)
        .Method("get_left", &RectOffset_get_left)
        .Method("set_left", &RectOffset_set_left)
        .Method("get_right", &RectOffset_get_right)
        .Method("set_right", &RectOffset_set_right)
        .Method("get_top", &RectOffset_get_top)
        .Method("set_top", &RectOffset_set_top)
        .Method("get_bottom", &RectOffset_get_bottom)
        .Method("set_bottom", &RectOffset_set_bottom)
        .Method("get_horizontal", &RectOffset_get_horizontal)
        .Method("get_vertical", &RectOffset_get_vertical)
        .Virtual("ToString", &ToString)
        .Virtual("Finalize", &RectOffset_Finalize, kQuarnMethodPrivate);
}
} // namespace OrvexEngine

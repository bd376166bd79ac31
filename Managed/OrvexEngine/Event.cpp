/*
 * Wraps a native input event record held in m_Ptr. Construction has Init make the record, the
 * getters check for null and ask the native side on each call, and the finaliser releases the
 * record through Cleanup. One master event, created on first use and then reused, is made the
 * current event for a given display. Hashing, comparison and text are built on the getters and
 * choose their data by whether the event is a key event, a mouse event or neither.
 */
#include "Managed/OrvexEngine/Event.h"

#include <cstdio>
#include <string>

#include "Managed/OrvexEngine/Finalizer.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/StringUtf8.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_EVENT_INTERNAL_CALLS(X)                                                                        \
    X(InitCall, "OrvexEngine.Event::Init(System.Int32)", void (*)(Event*, int32_t))                          \
    X(CleanupCall, "OrvexEngine.Event::Cleanup()", void (*)(Event*))                                         \
    X(GetRawType, "OrvexEngine.Event::get_rawType()", int32_t (*)(Event*))                                   \
    X(GetType, "OrvexEngine.Event::get_type()", int32_t (*)(Event*))                                         \
    X(GetMousePosition, "OrvexEngine.Event::Internal_GetMousePosition(OrvexEngine.Vector2&)",                \
      void (*)(Event*, Vector2*))                                                                            \
    X(GetModifiers, "OrvexEngine.Event::get_modifiers()", int32_t (*)(Event*))                               \
    X(GetCharacter, "OrvexEngine.Event::get_character()", char16_t (*)(Event*))                              \
    X(GetCommandName, "OrvexEngine.Event::get_commandName()", QuarnString* (*)(Event*))                     \
    X(GetKeyCode, "OrvexEngine.Event::get_keyCode()", int32_t (*)(Event*))                                   \
    X(SetNativeEvent, "OrvexEngine.Event::Internal_SetNativeEvent(System.IntPtr)", void (*)(QuarnIntPtr))    \
    X(SetDisplayIndex, "OrvexEngine.Event::set_displayIndex(System.Int32)", void (*)(Event*, int32_t))       \
    X(PopEventCall, "OrvexEngine.Event::PopEvent(OrvexEngine.Event)", bool (*)(Event*))

namespace
{
// Each row of the table yields an accessor that returns the typed native function, hence the
// double call in InitCall()(self, 0). The pointer type in a row must match its signature text,
// because the compiler cannot check one against the other.
ORVEX_EVENT_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

// Compared events ignore this modifier.
constexpr int32_t kIgnoredModifier = 32;

// The constructor without arguments stands for display 0.
void Construct(Event* self) { InitCall()(self, 0); }
void ConstructForDisplay(Event* self, int32_t displayIndex) { InitCall()(self, displayIndex); }
// An event whose record was never made (its Init raised) has nothing to release.
void Release(Event* self)
{
    if (self->m_Ptr.value)
        CleanupCall()(self);
}

// Allocation does not make the native record, so Init is called explicitly before the event is
// handed out.
Event* NewEvent(int32_t displayIndex)
{
    auto* self = static_cast<Event*>(quarn_object_new(QuarnClassOf<Event>));
    ConstructForDisplay(self, displayIndex);
    return self;
}

// The type number is the index into the table, so the order of the names must not change. Type 6
// gives scrollWheel, while -1 and 17 fall outside the 17 entries and give "unknown".
const char* TypeName(int32_t type)
{
    static const char* const kNames[] = {"mouseDown", "mouseUp",  "mouseMove", "mouseDrag", "keyDown",
                                         "keyUp",     "scrollWheel", "repaint", "layout",    "dragUpdated",
                                         "dragPerform", "ignore",  "used",      "ValidateCommand",
                                         "ExecuteCommand", "dragExited", "ContextClick"};
    return type >= 0 && type < int32_t(sizeof kNames / sizeof kNames[0]) ? kNames[type] : "unknown";
}

} // namespace

// Event declares no static constructor, so the data can be read without asking for one to be run.
EventStatics* Event_Statics() { return QuarnStatics<EventStatics>(QuarnClassOf<Event>); }
Event* Event_new() { return NewEvent(0); }
Event* Event_new(int32_t displayIndex) { return NewEvent(displayIndex); }
Event* Event_get_current() { return Event_Statics()->s_Current; }

void Event_Internal_MakeMasterEventCurrent(int32_t displayIndex)
{
    EventStatics* s = Event_Statics();
    if (!s->s_MasterEvent)
        s->s_MasterEvent = NewEvent(displayIndex);
    // On the first call this repeats the index already given to Init. On later calls it is the
    // step that moves the reused event to another display.
    Event_set_displayIndex(s->s_MasterEvent, displayIndex);
    s->s_Current = s->s_MasterEvent;
    // After this the native side works on the same record that s_Current exposes to scripts.
    SetNativeEvent()(s->s_MasterEvent->m_Ptr);
}

// Expands to an if without braces whose semicolon comes from the place of use, so it has to stand
// as a statement of its own, with no else after it.
#define ORVEX_EVENT_SELF_CHECK(self)                                                                         \
    if (!(self))                                                                                             \
    quarn_throw_null_reference()

int32_t Event_get_type(Event* self)
{
    ORVEX_EVENT_SELF_CHECK(self);
    return GetType()(self);
}
int32_t Event_get_rawType(Event* self)
{
    ORVEX_EVENT_SELF_CHECK(self);
    return GetRawType()(self);
}
int32_t Event_get_modifiers(Event* self)
{
    ORVEX_EVENT_SELF_CHECK(self);
    return GetModifiers()(self);
}
char16_t Event_get_character(Event* self)
{
    ORVEX_EVENT_SELF_CHECK(self);
    return GetCharacter()(self);
}
QuarnString* Event_get_commandName(Event* self)
{
    ORVEX_EVENT_SELF_CHECK(self);
    return GetCommandName()(self);
}
int32_t Event_get_keyCode(Event* self)
{
    ORVEX_EVENT_SELF_CHECK(self);
    return GetKeyCode()(self);
}
Vector2 Event_get_mousePosition(Event* self)
{
    ORVEX_EVENT_SELF_CHECK(self);
    // The native call returns nothing and writes the position through this pointer.
    Vector2 position{};
    GetMousePosition()(self, &position);
    return position;
}
void Event_set_displayIndex(Event* self, int32_t value)
{
    ORVEX_EVENT_SELF_CHECK(self);
    SetDisplayIndex()(self, value);
}
bool Event_get_isKey(Event* self)
{
    // The null check is the one inside Event_get_type, so a null event raises here too.
    const int32_t type = Event_get_type(self);
    return type == kEventKeyDown || type == kEventKeyUp;
}
bool Event_get_isMouse(Event* self)
{
    const int32_t type = Event_get_type(self);
    // The range test relies on the mouse types being consecutive, as in TypeName's table, where
    // mouseDown, mouseUp, mouseMove and mouseDrag come first. A new type placed between them would
    // count as a mouse event.
    return type >= kEventMouseDown && type <= kEventMouseDrag;
}
bool Event_PopEvent(Event* outEvent) { return PopEventCall()(outEvent); }

int32_t Event_GetHashCode(Event* self)
{
    // Events that are neither key nor mouse keep this 1, so their hash is 37 combined with the
    // modifiers.
    int32_t hash = 1;
    if (Event_get_isKey(self))
        hash = Event_get_keyCode(self);
    if (Event_get_isMouse(self))
    {
        Vector2 position = Event_get_mousePosition(self);
        hash = Vector2_GetHashCode(&position);
    }
    // The multiplication is done unsigned so that a large hash wraps instead of overflowing a
    // signed integer. Key code 97 with modifiers 2 gives 97 * 37 = 3589, and 3589 | 2 = 3591.
    return int32_t(uint32_t(hash) * 37u) | Event_get_modifiers(self);
}

bool Event_Equals(Event* self, QuarnObject* other)
{
    if (!other)
        return false;
    if (other == self)
        return true;
    // The exact class match is what makes the cast below valid.
    if (quarn_object_class(other) != quarn_object_class(self))
        return false;
    auto* e = static_cast<Event*>(other);
    if (Event_get_type(self) != Event_get_type(e))
        return false;
    // The ignored bit is masked out on both sides, so modifiers 33 and 1 compare equal.
    if ((Event_get_modifiers(self) & ~kIgnoredModifier) != (Event_get_modifiers(e) & ~kIgnoredModifier))
        return false;
    // The types are known to be equal by now, so testing self is enough to classify both events.
    // Only the key code decides; the character is not compared.
    if (Event_get_isKey(self))
        return Event_get_keyCode(self) == Event_get_keyCode(e);
    if (Event_get_isMouse(self))
    {
        Vector2 a = Event_get_mousePosition(self);
        Vector2 b = Event_get_mousePosition(e);
        // An exact comparison without tolerance: positions that differ by a fraction of a unit are
        // unequal.
        return a.x == b.x && a.y == b.y;
    }
    // Other kinds, such as repaint, carry nothing that is compared, so two separate events of that
    // kind are unequal and one equals only itself.
    return false;
}

QuarnString* Event_ToString(Event* self)
{
    const int32_t type = Event_get_type(self);
    // snprintf never writes past this size and always terminates the text, so a long command name
    // is cut off.
    char text[256];
    if (Event_get_isKey(self))
    {
        // The character is printed as its number: an 'a' appears as Character:97. Zero means there
        // is none, and the field is then left out.
        const int32_t character = Event_get_character(self);
        if (character != 0)
            std::snprintf(text, sizeof text, "Event:%s   Character:%d   Modifiers:%d   KeyCode:%d", TypeName(type),
                          character, Event_get_modifiers(self), Event_get_keyCode(self));
        else
            std::snprintf(text, sizeof text, "Event:%s   Modifiers:%d   KeyCode:%d", TypeName(type),
                          Event_get_modifiers(self), Event_get_keyCode(self));
    }
    else if (Event_get_isMouse(self))
    {
        const Vector2 position = Event_get_mousePosition(self);
        // Coordinates are printed with one decimal, so (10.5, 3) appears as (10.5, 3.0).
        std::snprintf(text, sizeof text, "Event: %s   Position: (%.1f, %.1f) Modifiers: %d", TypeName(type),
                      double(position.x), double(position.y), Event_get_modifiers(self));
    }
    else if (type == kEventValidateCommand || type == kEventExecuteCommand)
        std::snprintf(text, sizeof text, "Event: %s  \"%s\"", TypeName(type),
                      ToUtf8(Event_get_commandName(self)).c_str());
    else
        std::snprintf(text, sizeof text, "%s", TypeName(type));
    return quarn_string_new(text);
}

// Release skips an event without a record; if Cleanup fails, the base finaliser still runs before
// the error is raised again.
void Event_Finalize(Event* self) { FinalizeAfterRelease(self, &Release); }

void Event_MarshalToNative(Event*, void*)
{
    quarn_raise_exception(quarn_not_supported_exception(
        "Cannot marshal field 's_Current' of type 'Event': Reference type field marshaling is not supported."));
}
void Event_MarshalFromNative(const void*, Event*)
{
    // Raises the same exception as the other direction. The arguments are not used there, so null
    // will do.
    Event_MarshalToNative(nullptr, nullptr);
}
// Both conversions raise before producing any native data, so there is nothing to free.
void Event_MarshalCleanup(void*) {}

void DeclareEvent(QuarnImage* image)
{
    // The two .ctor entries differ only in their parameter lists. The accessors are registered
    // under their get_ and set_ names, and set_displayIndex has assembly access only.
    QuarnDeclareClass<Event>(image, "OrvexEngine", "Event")
        .Field("m_Ptr", &Event::m_Ptr, kQuarnFieldPrivate)
        .StaticField("s_Current", &EventStatics::s_Current, kQuarnFieldPrivate)
        .StaticField("s_MasterEvent", &EventStatics::s_MasterEvent, kQuarnFieldPrivate)
        .Method(".ctor", &Construct)
        .Method(".ctor", &ConstructForDisplay)
        .StaticMethod("get_current", &Event_get_current)
        .StaticMethod("Internal_MakeMasterEventCurrent", &Event_Internal_MakeMasterEventCurrent, kQuarnMethodPrivate)
        .Method("get_type", &Event_get_type)
        .Method("get_rawType", &Event_get_rawType)
        .Method("get_modifiers", &Event_get_modifiers)
        .Method("get_character", &Event_get_character)
        .Method("get_commandName", &Event_get_commandName)
        .Method("get_keyCode", &Event_get_keyCode)
        .Method("get_mousePosition", &Event_get_mousePosition)
        .Method("set_displayIndex", &Event_set_displayIndex, kQuarnMethodAssembly)
        .Method("get_isKey", &Event_get_isKey)
        .Method("get_isMouse", &Event_get_isMouse)
        .StaticMethod("PopEvent", &Event_PopEvent)
        .Virtual("GetHashCode", &Event_GetHashCode)
        .Virtual("Equals", &Event_Equals)
        .Virtual("ToString", &Event_ToString)
        .Virtual("Finalize", &Event_Finalize, kQuarnMethodPrivate);
}
} // namespace OrvexEngine

/*
 * Implements the state every engine object carries: a flag word packed by masks, the link to a
 * managed wrapper, and a singly linked list of event callbacks. Event nodes come from one static
 * pool, which a start-up registrar creates and destroys; AddEvent also creates it on demand.
 * StampClassID must run on a fully constructed object, because it asks a virtual method for the
 * class.
 */
#include "Runtime/Objects/Object.h"

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Utilities/MemoryPool.h"
#include "Runtime/Objects/ScriptingObjectHooks.h"

// ---- the "EventManager" pool of event nodes ----

static MemoryPool* s_EventPool = nullptr;

static void CreateEventPool(void*)
{
    if (!s_EventPool)
        s_EventPool =
            ORVEX_NEW(MemoryPool, kMemPoolAlloc)(false, "EventManager", 24, 4096, kMemPoolAlloc, 16);
}

static void DestroyEventPool(void*)
{
    ORVEX_DELETE(s_EventPool, kMemPoolAlloc);
    s_EventPool = nullptr;
}

static InitCleanupRegistrar s_EventPoolRegistrar(CreateEventPool, DestroyEventPool, 0);

// ---- the object ----

Object::Object(MemLabelIdentifier label, ObjectCreationMode)
    : m_InstanceID(0),
      // The class-ID bits are stamped at registration; until then the object reads as Object.
      m_Flags(uint32_t(label) & kMemLabelMask), m_EventIndex(nullptr), m_ScriptingGCHandle(0),
      m_CachedScriptingObject(nullptr)
{
}

Object::~Object() {}

void Object::SetHideFlags(int flags)
{
    // Masking after the shift keeps bits above the six stored ones out of the persistent bit and
    // the class ID: 65 reads back as 1.
    m_Flags = (m_Flags & ~kHideFlagsMask) | ((uint32_t(flags) << kHideFlagsShift) & kHideFlagsMask);
}

void Object::SetIsPersistent(bool persistent)
{
    if (persistent)
        m_Flags |= kPersistentBit;
    else
        m_Flags &= ~kPersistentBit;
}

void Object::StampClassID()
{
    // Eleven bits remain above the shift, so an ID of 2048 would be stored as 0.
    m_Flags = (m_Flags & ~kClassIDMask) | (uint32_t(GetClassID()) << kClassIDShift);
}

void Object::SetCachedScriptingObject(void* wrapper)
{
    const ObjectScriptingHooks& hooks = GetObjectScriptingHooks();
    if (wrapper)
    {
        // Rebinding: release the old handle first, or it would pin the old wrapper forever.
        if (m_CachedScriptingObject && m_CachedScriptingObject != wrapper)
            SetCachedScriptingObject(nullptr);
        // Binding the same wrapper again keeps its handle instead of creating a second one.
        if (m_CachedScriptingObject == wrapper)
            return;
        m_ScriptingGCHandle = hooks.newGCHandle ? hooks.newGCHandle(wrapper) : 0;
        m_CachedScriptingObject = wrapper;
        return;
    }
    if (!m_CachedScriptingObject)
        return;
    // Written while the handle still exists, since the wrapper may be collected once it is freed.
    static_cast<ScriptingWrapperHeader*>(m_CachedScriptingObject)->cachedPtr = nullptr;
    if (hooks.freeGCHandle && m_ScriptingGCHandle)
        hooks.freeGCHandle(uint32_t(m_ScriptingGCHandle));
    m_ScriptingGCHandle = 0;
    m_CachedScriptingObject = nullptr;
}

// ---- events ----

void Object::AddEvent(ObjectEventCallback callback, void* userData)
{
    CreateEventPool(nullptr);
    EventEntry* entry = static_cast<EventEntry*>(s_EventPool->Allocate());
    if (!entry)
        return;
    entry->userData = userData;
    entry->callback = callback;
    // New nodes go to the front and duplicates are not checked, so a pair added twice needs two
    // RemoveEvent calls.
    entry->next = m_EventIndex;
    m_EventIndex = entry;
}

void Object::RemoveEvent(ObjectEventCallback callback, void* userData)
{
    // The link addresses whichever pointer leads to the entry, so unlinking the head needs no
    // special case.
    for (EventEntry** link = &m_EventIndex; *link; link = &(*link)->next)
    {
        EventEntry* entry = *link;
        if (entry->callback == callback && entry->userData == userData)
        {
            *link = entry->next;
            if (s_EventPool)
                s_EventPool->Deallocate(entry);
            return;
        }
    }
}

bool Object::HasEvent(ObjectEventCallback callback, void* userData) const
{
    for (const EventEntry* entry = m_EventIndex; entry; entry = entry->next)
        if (entry->callback == callback && entry->userData == userData)
            return true;
    return false;
}

void Object::InvokeEvent(int eventType)
{
    EventEntry* entry = m_EventIndex;
    while (entry)
    {
        // Read before the call, because the callback may free this entry. Nodes added during the
        // pass go in front and are not visited.
        EventEntry* next = entry->next;
        entry->callback(entry->userData, this, eventType);
        entry = next;
    }
}

void Object::ReleaseAllEvents()
{
    EventEntry* entry = m_EventIndex;
    m_EventIndex = nullptr;
    // After shut-down freed the pool its blocks are gone with it.
    if (!s_EventPool)
        return;
    while (entry)
    {
        EventEntry* next = entry->next;
        s_EventPool->Deallocate(entry);
        entry = next;
    }
}

void RegisterClass_Object()
{
    Object::RegisterClass(ClassID(Object), CLASS_Undefined, "Object", int(sizeof(Object)), nullptr, true);
}

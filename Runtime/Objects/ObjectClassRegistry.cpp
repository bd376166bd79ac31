// The class registry: class ID and class name to Object::RTTI, the derivation bit table,
// Object::Produce, and the creation of the object model's statics.
#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Core/Containers/DynamicBitSet.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Objects/InstanceIDToObjectMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"

namespace
{
struct ClassNameLess
{
    // Orders by text, not by address, so any pointer to an equal name finds the entry.
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// A std::map keeps its nodes in place as it grows, so the base pointers between records and those
// returned by GetClassRTTI stay valid while the registry exists.
typedef std::map<ClassIDType, Object::RTTI, std::less<ClassIDType>,
                 stl_allocator<std::pair<const ClassIDType, Object::RTTI>, kMemPermanent>>
    ClassIDToRTTIMap;
typedef std::map<const char*, ClassIDType, ClassNameLess,
                 stl_allocator<std::pair<const char* const, ClassIDType>, kMemPermanent>>
    StringToClassIDMap;

ClassIDToRTTIMap* s_ClassIDToRTTI = nullptr;
StringToClassIDMap* s_StringToClassID = nullptr;
DynamicBitSet* s_DerivationTable = nullptr;

constexpr uint32_t kTableSize = uint32_t(kClassIDTableSize);
// Object::IsDerivedFromClassID reads the bit set's words as 32-bit words.
static_assert(std::is_same_v<DynamicBitSet::Word, uint32_t> && DynamicBitSet::kBitsPerWord == 32);

inline bool IsInTable(ClassIDType classID)
{
    // The unsigned cast turns a negative ID into a huge value, so one comparison rejects both
    // ends.
    return uint32_t(classID) < kTableSize;
}
} // namespace

// Registered at static construction so that the start-up pass creates the statics before
// any class registers and the shut-down pass frees them after every object is gone.
static void InitializeObjectStaticsCallback(void*)
{
    InitializeObjectStatics();
}
static void CleanupObjectStaticsCallback(void*)
{
    CleanupObjectStatics();
}
static InitCleanupRegistrar s_ObjectStaticsRegistrar(InitializeObjectStaticsCallback,
                                                     CleanupObjectStaticsCallback, 0);

void InitializeObjectStatics()
{
    if (s_ClassIDToRTTI)
        return;
    s_ClassIDToRTTI = ORVEX_NEW(ClassIDToRTTIMap, kMemBaseObject)();
    s_StringToClassID = ORVEX_NEW(StringToClassIDMap, kMemBaseObject)();
    s_DerivationTable = ORVEX_NEW(DynamicBitSet, kMemBaseObject)(kMemBaseObject);
    Object::s_DerivationWords = nullptr;
    CreateInstanceIDToObjectMap();
}

void CleanupObjectStatics()
{
    DestroyInstanceIDToObjectMap();
    // Cleared before the bit set is deleted, since class tests read its words through this
    // pointer.
    Object::s_DerivationWords = nullptr;
    ORVEX_DELETE(s_DerivationTable, kMemBaseObject);
    ORVEX_DELETE(s_StringToClassID, kMemBaseObject);
    ORVEX_DELETE(s_ClassIDToRTTI, kMemBaseObject);
    s_DerivationTable = nullptr;
    s_StringToClassID = nullptr;
    s_ClassIDToRTTI = nullptr;
}

// The base must be registered first, or the record's base stays null and ancestor walks stop
// short; the macro-generated RegisterClass functions see to that order. If two IDs share a name,
// the name leads to the later one.
void Object::RegisterClass(ClassIDType classID, ClassIDType baseClassID, const char* className, int size,
                           FactoryFunction factory, bool isAbstract)
{
    // Outside the derivation table no class test could answer for it.
    Assert(IsInTable(classID));
    if (!s_ClassIDToRTTI || !IsInTable(classID) || !className)
        return;
    if (s_ClassIDToRTTI->count(classID))
        return; // the first registration of an ID wins

    // Looked up before the new record is inserted, so a class naming itself as base gets null
    // instead of a chain that never ends.
    RTTI* base = GetClassRTTI(baseClassID);
    RTTI& rtti = (*s_ClassIDToRTTI)[classID];
    rtti.base = base;
    rtti.factory = factory;
    rtti.classID = classID;
    rtti.className = className;
    rtti.size = size;
    rtti.isAbstract = isAbstract;
    (*s_StringToClassID)[className] = classID;
}

Object::RTTI* Object::GetClassRTTI(ClassIDType classID)
{
    if (!s_ClassIDToRTTI)
        return nullptr;
    ClassIDToRTTIMap::iterator it = s_ClassIDToRTTI->find(classID);
    return it == s_ClassIDToRTTI->end() ? nullptr : &it->second;
}

const char* Object::ClassIDToString(ClassIDType classID)
{
    const RTTI* rtti = GetClassRTTI(classID);
    return rtti ? rtti->className : "";
}

ClassIDType Object::StringToClassID(const char* className)
{
    if (!s_StringToClassID || !className)
        return CLASS_Undefined;
    StringToClassIDMap::const_iterator it = s_StringToClassID->find(className);
    return it == s_StringToClassID->end() ? CLASS_Undefined : it->second;
}

// Answers Object for an unregistered class and for Object itself, so an upward loop must stop at
// Object rather than wait for CLASS_Undefined.
ClassIDType Object::GetSuperClassID(ClassIDType classID)
{
    const RTTI* rtti = GetClassRTTI(classID);
    return rtti && rtti->base ? rtti->base->classID : ClassID(Object);
}

// Turns the base chains into a square bit table, one row per class. With a table size of 100,
// class 4 deriving from 2 and then 0 sets bits 404, 402 and 400; testing 4 against 2 reads bit
// 402, which is bit 18 of word 12. Classes registered later have no bits until this runs again.
void Object::BuildDerivationTable()
{
    if (!s_DerivationTable)
        return;
    s_DerivationTable->resize(size_t(kTableSize) * kTableSize);
    s_DerivationTable->reset_all();
    // Every record on a chain is itself registered, so walking each class's chain sets
    // exactly the bits of registered (class, ancestor) pairs.
    for (const auto& entry : *s_ClassIDToRTTI)
    {
        const size_t row = size_t(entry.first) * kTableSize;
        for (const RTTI* ancestor = &entry.second; ancestor; ancestor = ancestor->base)
            s_DerivationTable->set(row + size_t(ancestor->classID));
    }
    // Published last: during the first build class tests see null and answer false, not a
    // half-filled row.
    Object::s_DerivationWords = s_DerivationTable->words();
}

// Depends on BuildDerivationTable: before it has run, nothing is appended.
void Object::FindAllDerivedClasses(ClassIDType baseClassID, dynamic_array<int>& result, bool onlyNonAbstract)
{
    if (!s_ClassIDToRTTI)
        return;
    for (const auto& entry : *s_ClassIDToRTTI)
    {
        if (onlyNonAbstract && entry.second.isAbstract)
            continue;
        if (IsDerivedFromClassID(entry.first, baseClassID))
            result.push_back(entry.first);
    }
}

Object* Object::Produce(ClassIDType classID, int instanceID, MemLabelIdentifier label,
                        ObjectCreationMode mode)
{
    const RTTI* rtti = GetClassRTTI(classID);
    // Object has a record but no factory, so it ends here; classes declared abstract get null from
    // the factory call.
    if (!rtti || !rtti->factory)
        return nullptr;
    Object* object = rtti->factory(label, mode);
    if (!object)
        return nullptr;

    if (instanceID == 0)
    {
        if (mode == kCreateObjectDefaultNoLockCheck)
        {
            object->m_InstanceID = AllocateRuntimeInstanceID();
            StampClassIDAndRegisterInstanceIDNoLock(object);
        }
        else
        {
            AllocateAndRegisterInstanceID(object);
        }
        return object;
    }

    object->m_InstanceID = instanceID;
    // Stamped before registration, so the object can already answer class tests when it is found
    // in the table.
    object->StampClassID();
    // kCreateObjectFromNonMainThread matches neither branch: the object returns with its ID and
    // class stamped, but stays out of the table until the loader registers it.
    if (mode == kCreateObjectDefault)
        RegisterInstanceID(object);
    else if (mode == kCreateObjectDefaultNoLockCheck)
        RegisterInstanceIDNoLock(object);
    return object;
}

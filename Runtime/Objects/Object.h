#pragma once
// Object: the root of every engine object that is serialized, referenced by instance ID,
// produced from a class ID and destroyed through the object model.
//
// Index of this file
//   - ObjectCreationMode, event callbacks, the transfer kinds (forward declarations)
//   - class Object: flag word, virtual operations, events, class registry, object table
//   - class-declaration macros and the per-class factory/registration helpers
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/ClassIDs.h"

/// How a constructor or factory registers the new object in the ID-to-object table.
enum ObjectCreationMode : int32_t
{
    kCreateObjectDefault = 0,            ///< registered, taking the object-table lock
    kCreateObjectFromNonMainThread = 1,  ///< given an ID: left for the loader to register
    kCreateObjectDefaultNoLockCheck = 2, ///< the caller already holds the object-table lock
};

/// Event types sent through an object's event list.
enum ObjectEventType : int32_t
{
    kObjectEventBecameVisible = 0,
    kObjectEventBecameInvisible = 1,
    kObjectEventWillDestroy = 2,
    kObjectEventAnimator = 3,
};

class Object;
typedef void (*ObjectEventCallback)(void* userData, Object* sender, int eventType);

// The transfer kinds; each class overrides one SerializeWith per kind.
class StreamedBinaryWriter;
class StreamedBinaryReader;
class PPtrRemapper;
class TypeTreeGenerator;
class SwappingStreamedBinaryReader;
class SafeBinaryReader;

class Object
{
public:
    typedef Object* (*FactoryFunction)(MemLabelIdentifier label, ObjectCreationMode mode);

    /// Per-class record of the registry; lives until the registry is destroyed.
    struct RTTI
    {
        RTTI* base;              ///< null for Object and for a class whose base was not registered
        FactoryFunction factory; ///< null for Object itself
        ClassIDType classID;
        const char* className; ///< not copied: must outlive the registry
        int size;
        bool isAbstract;
    };

    // Flag word layout (bit 0 least significant).
    static constexpr uint32_t kMemLabelBits = 12;
    static constexpr uint32_t kMemLabelMask = (1u << kMemLabelBits) - 1;
    /// Free for a pass's temporary marks (the legacy curve binder marks animated Transforms).
    static constexpr uint32_t kTemporaryMarkBit = 1u << 13;
    static constexpr uint32_t kHideFlagsShift = 14;
    static constexpr uint32_t kHideFlagsBits = 6;
    static constexpr uint32_t kHideFlagsMask = ((1u << kHideFlagsBits) - 1) << kHideFlagsShift;
    static constexpr uint32_t kPersistentBit = 1u << 20;
    static constexpr uint32_t kClassIDShift = 21;
    static constexpr uint32_t kClassIDMask = 0xFFFFFFFFu << kClassIDShift;

    typedef void Super;
    static constexpr ClassIDType kClassIDStatic = ClassID(Object);
    static constexpr bool kIsAbstractStatic = true;
    static ClassIDType GetClassIDStatic() { return ClassID(Object); }
    static const char* GetClassStringStatic() { return "Object"; }

    Object(MemLabelIdentifier label, ObjectCreationMode mode);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // ---- virtual operations, in table order ----
    /// Releases nothing: UnregisterAndCleanup has done all releasing before deletion.
    virtual ~Object();
    /// Called after the object left the ID-to-object table; release device and shared data.
    virtual void CleanupBeforeDestroy() {}
    /// The object's data is complete (read, created, cloned or activated).
    virtual void AwakeAfterLoad(int awakeMode) {}
    /// Right after a read, possibly on the loading thread, before AwakeAfterLoad.
    virtual void AwakeAfterLoadThreaded() {}
    /// Repairs broken references after loading.
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void ResetFromContext() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) {}
    virtual bool SkipReferenceScan() const { return false; }
    /// Stores the low 6 bits of the value.
    virtual void SetHideFlags(int flags);
    virtual int GetMemoryUsage() const { return 0; }
    /// Every concrete class answers its own ID; registration stamps it into the flag word.
    virtual ClassIDType GetClassID() const { return ClassID(Object); }
    /// Binds (or with null, releases) the managed wrapper of this object.
    virtual void SetCachedScriptingObject(void* wrapper);
    virtual bool HasPerInstanceLayout() const { return false; }
    virtual void SerializeWith(StreamedBinaryWriter& transfer) {}
    virtual void SerializeWith(StreamedBinaryReader& transfer) {}
    virtual void SerializeWith(PPtrRemapper& transfer) {}
    virtual void SerializeWith(TypeTreeGenerator& transfer) {}
    virtual void SerializeWith(SwappingStreamedBinaryReader& transfer) {}
    virtual void SerializeWith(SafeBinaryReader& transfer) {}

    /// Object's own part of every class's transfer: no fields.
    template <class TransferFunction> void Transfer(TransferFunction& transfer) {}

    // ---- fields ----
    int GetInstanceID() const { return m_InstanceID; }
    /// For producers and the persistent manager; the table is not touched.
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }

    MemLabelIdentifier GetMemoryLabel() const { return MemLabelIdentifier(m_Flags & kMemLabelMask); }
    int GetHideFlags() const { return int((m_Flags & kHideFlagsMask) >> kHideFlagsShift); }
    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    void SetIsPersistent(bool persistent);
    /// The class ID in the flag word: what every class test reads (no virtual call).
    ClassIDType GetCachedClassID() const { return ClassIDType(m_Flags >> kClassIDShift); }
    uint32_t GetFlagWord() const { return m_Flags; }
    bool HasTemporaryMark() const { return (m_Flags & kTemporaryMarkBit) != 0; }
    void SetTemporaryMark(bool marked) { m_Flags = marked ? m_Flags | kTemporaryMarkBit : m_Flags & ~kTemporaryMarkBit; }

    bool IsDerivedFrom(ClassIDType baseClassID) const
    {
        return IsDerivedFromClassID(GetCachedClassID(), baseClassID);
    }
    template <class T> bool IsDerivedFrom() const { return IsDerivedFrom(T::kClassIDStatic); }
    /// Registered name of the class in the flag word; empty when that ID is not registered.
    const char* GetClassName() const { return ClassIDToString(GetCachedClassID()); }

    void* GetCachedScriptingObject() const { return m_CachedScriptingObject; }
    uint32_t GetScriptingGCHandle() const { return uint32_t(m_ScriptingGCHandle); }

    // ---- events (main thread; callback and user data identify a node) ----
    void AddEvent(ObjectEventCallback callback, void* userData);
    void RemoveEvent(ObjectEventCallback callback, void* userData);
    bool HasEvent(ObjectEventCallback callback, void* userData) const;
    /// Front (most recently added) to back; a callback may remove its own node.
    void InvokeEvent(int eventType);

    // ---- class registry (written at start-up, read from any thread afterwards) ----
    static void RegisterClass(ClassIDType classID, ClassIDType baseClassID, const char* className, int size,
                              FactoryFunction factory, bool isAbstract);
    static RTTI* GetClassRTTI(ClassIDType classID);
    static const char* ClassIDToString(ClassIDType classID);
    static ClassIDType StringToClassID(const char* className);
    static ClassIDType StringToClassID(const EngineString& className)
    {
        return StringToClassID(className.c_str());
    }
    static ClassIDType GetSuperClassID(ClassIDType classID);
    /// Inline: every class test of a component walk or of a resolved reference reads the table.
    static bool IsDerivedFromClassID(ClassIDType derivedClassID, ClassIDType baseClassID)
    {
        constexpr uint32_t kRow = uint32_t(kClassIDTableSize);
        const uint32_t* words = s_DerivationWords;
        if (!words || uint32_t(derivedClassID) >= kRow || uint32_t(baseClassID) >= kRow)
            return false;
        const uint32_t bit = uint32_t(baseClassID) + uint32_t(derivedClassID) * kRow;
        return (words[bit / 32] >> (bit % 32)) & 1u;
    }
    /// The derivation table's bits, a row of kClassIDTableSize per class: set by the class
    /// registry when it builds the table, null before and after.
    static inline const uint32_t* s_DerivationWords = nullptr;
    /// Appends, ascending, every registered class deriving from the base (the base included).
    static void FindAllDerivedClasses(ClassIDType baseClassID, dynamic_array<int>& result,
                                      bool onlyNonAbstract);
    /// Fills the derivation table from the registered records; run once after registration.
    static void BuildDerivationTable();
    /// Creates and (as the mode says) registers an object of the class; null on failure.
    static Object* Produce(ClassIDType classID, int instanceID, MemLabelIdentifier label,
                           ObjectCreationMode mode);

    // ---- instance IDs and the object table ----
    static void AllocateAndRegisterInstanceID(Object* object);
    static void RegisterInstanceID(Object* object);
    static void RegisterInstanceIDNoLock(Object* object);
    /// Stamps the class ID from GetClassID, then registers without the lock.
    static void StampClassIDAndRegisterInstanceIDNoLock(Object* object);
    /// Never loads, takes no lock.
    static Object* IDToPointer(int instanceID);
    static Object* IDToPointerThreadSafe(int instanceID, bool threadSafe);
    static void FindInstanceIDsOfType(ClassIDType classID, dynamic_array<int>& result, bool sorted);
    static void FindObjectsOfType(ClassIDType classID, dynamic_array<Object*>& result, bool sorted);
    /// Replaces every ID of the list that is in the table by 0; the caller holds the lock.
    static void ClearLoadedIDs(int* instanceIDs, size_t count);
    /// Entered with the lock held: events, leaves the table, cleanup, releases the wrapper.
    static void UnregisterAndCleanup(Object* object);

private:
    struct EventEntry
    {
        void* userData;
        EventEntry* next;
        ObjectEventCallback callback;
    };
    static_assert(sizeof(EventEntry) == 24, "event nodes are 24-byte pool blocks");

    void StampClassID();
    void ReleaseAllEvents();
    friend void InitializeObjectStatics();
    friend void CleanupObjectStatics();

    int m_InstanceID;
    uint32_t m_Flags;
    EventEntry* m_EventIndex;
    uintptr_t m_ScriptingGCHandle; ///< 32-bit handle in a pointer-sized slot
    void* m_CachedScriptingObject;
};

/// Creates the registry, the derivation table and the object table (idempotent).
void InitializeObjectStatics();
/// Destroys what InitializeObjectStatics created.
void CleanupObjectStatics();

/// Registers Object itself (0, no base, abstract, no factory); called by the first derived class.
void RegisterClass_Object();

/// Allocates T under the label with alignment 16 and constructs it; null for abstract classes.
template <class T> Object* ProduceObjectOfClass(MemLabelIdentifier label, ObjectCreationMode mode)
{
    if constexpr (T::kIsAbstractStatic || std::is_abstract_v<T>)
    {
        return nullptr;
    }
    else
    {
        constexpr size_t kAlign = alignof(T) > 16 ? alignof(T) : 16;
        void* memory = MallocWithLabel(sizeof(T), kAlign, label, 0, "", __LINE__);
        return new (memory) T(label, mode);
    }
}

// Class declaration, inside the class body (leaves the access at public):
//   ORVEX_DECLARE_OBJECT_CLASS(EditorExtension, Object)
// and, in its .cpp, ORVEX_IMPLEMENT_OBJECT_CLASS(EditorExtension, Object), which defines
// Produce_EditorExtension and RegisterClass_EditorExtension. The class must have a
// (MemLabelIdentifier, ObjectCreationMode) constructor.
#define ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(klass, superKlass, classID, isAbstract)                           \
public:                                                                                                      \
    typedef superKlass Super;                                                                                \
    static constexpr ClassIDType kClassIDStatic = (classID);                                                 \
    static constexpr bool kIsAbstractStatic = (isAbstract);                                                  \
    static ClassIDType GetClassIDStatic()                                                                    \
    {                                                                                                        \
        return kClassIDStatic;                                                                               \
    }                                                                                                        \
    static const char* GetClassStringStatic()                                                                \
    {                                                                                                        \
        return #klass;                                                                                       \
    }                                                                                                        \
    ClassIDType GetClassID() const override                                                                  \
    {                                                                                                        \
        return kClassIDStatic;                                                                               \
    }

#define ORVEX_DECLARE_OBJECT_CLASS(klass, superKlass)                                                        \
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(klass, superKlass, ClassID(klass), false)
#define ORVEX_DECLARE_ABSTRACT_OBJECT_CLASS(klass, superKlass)                                               \
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(klass, superKlass, ClassID(klass), true)

#define ORVEX_IMPLEMENT_OBJECT_CLASS(klass, superKlass)                                                      \
    static_assert(std::is_same_v<klass::Super, superKlass>, #klass " is declared with another base");        \
    void RegisterClass_##superKlass();                                                                       \
    Object* Produce_##klass(MemLabelIdentifier label, ObjectCreationMode mode)                               \
    {                                                                                                        \
        return ProduceObjectOfClass<klass>(label, mode);                                                     \
    }                                                                                                        \
    void RegisterClass_##klass()                                                                             \
    {                                                                                                        \
        if (!Object::GetClassRTTI(superKlass::kClassIDStatic))                                               \
            RegisterClass_##superKlass();                                                                    \
        Object::RegisterClass(klass::kClassIDStatic, superKlass::kClassIDStatic, #klass, int(sizeof(klass)), \
                              &Produce_##klass, klass::kIsAbstractStatic);                                   \
    }

// The six SerializeWith overrides of a class, each running the class's Transfer for its
// kind. Declare in the class body; define in the .cpp where the transfer kinds are known.
#define ORVEX_DECLARE_SERIALIZE_WITH()                                                                       \
    void SerializeWith(StreamedBinaryWriter& transfer) override;                                             \
    void SerializeWith(StreamedBinaryReader& transfer) override;                                             \
    void SerializeWith(PPtrRemapper& transfer) override;                                                     \
    void SerializeWith(TypeTreeGenerator& transfer) override;                                                \
    void SerializeWith(SwappingStreamedBinaryReader& transfer) override;                                     \
    void SerializeWith(SafeBinaryReader& transfer) override;

#define ORVEX_IMPLEMENT_SERIALIZE_WITH(klass)                                                                \
    void klass::SerializeWith(StreamedBinaryWriter& transfer)                                                \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }                                                                                                        \
    void klass::SerializeWith(StreamedBinaryReader& transfer)                                                \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }                                                                                                        \
    void klass::SerializeWith(PPtrRemapper& transfer)                                                        \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }                                                                                                        \
    void klass::SerializeWith(TypeTreeGenerator& transfer)                                                   \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }                                                                                                        \
    void klass::SerializeWith(SwappingStreamedBinaryReader& transfer)                                        \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }                                                                                                        \
    void klass::SerializeWith(SafeBinaryReader& transfer)                                                    \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }

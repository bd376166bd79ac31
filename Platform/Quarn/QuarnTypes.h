#pragma once
// Memory layouts of managed objects and the runtime's descriptors of classes, fields,
// methods and types. Engine code computes addresses inside managed objects itself, so
// every layout here is pinned by a static_assert at the end of the file.
//
// Index: object layouts; type kinds and flag words; type references; descriptors.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct QuarnClass;
struct QuarnMethod;
struct QuarnImage;
struct QuarnAssembly;
struct QuarnDomain;

// ---- Object layouts -------------------------------------------------------------------

/// The header of every managed object: its class and the monitor word.
struct QuarnObject
{
    QuarnClass* klass;
    void* monitor;
};

/// UTF-16 text: the length in code units, then the units and a terminating 0.
struct QuarnString : QuarnObject
{
    int32_t length;
    uint16_t chars[1];
};

/// Bounds of one dimension of a multi-rank array.
struct QuarnArrayBounds
{
    int32_t length;
    int32_t lowerBound;
};

/// Arrays: the element count at +24 and the packed elements from +32. Multi-rank arrays
/// keep their bounds behind the elements; one-dimensional arrays have no bounds.
struct QuarnArray : QuarnObject
{
    QuarnArrayBounds* bounds;
    int32_t length;
    int32_t reserved;

    void* GetData() { return reinterpret_cast<char*>(this) + 32; }
    template <class T>
    T* Data() { return static_cast<T*>(GetData()); }
};

struct QuarnException : QuarnObject
{
    QuarnString* message;
    QuarnString* stackTrace;
    QuarnException* innerException;
    int32_t hresult;
    int32_t reserved;
};

struct QuarnArgumentException : QuarnException
{
    QuarnString* paramName;
};

struct QuarnType;

/// System.Type: the reflection object of one type record.
struct QuarnReflectionType : QuarnObject
{
    const QuarnType* type;
};

/// System.Threading.Thread: the managed object of an attached native thread.
struct QuarnThread : QuarnObject
{
    QuarnString* name;
    int32_t managedId;
    int32_t reserved;
    uint64_t nativeId;
};

// ---- Type kinds and flag words (the values of the CLI standard) -----------------------

enum QuarnTypeKind : uint8_t
{
    kQuarnTypeEnd = 0x00,
    kQuarnTypeVoid = 0x01,
    kQuarnTypeBoolean = 0x02,
    kQuarnTypeChar = 0x03,
    kQuarnTypeI1 = 0x04,
    kQuarnTypeU1 = 0x05,
    kQuarnTypeI2 = 0x06,
    kQuarnTypeU2 = 0x07,
    kQuarnTypeI4 = 0x08,
    kQuarnTypeU4 = 0x09,
    kQuarnTypeI8 = 0x0a,
    kQuarnTypeU8 = 0x0b,
    kQuarnTypeR4 = 0x0c,
    kQuarnTypeR8 = 0x0d,
    kQuarnTypeString = 0x0e,
    kQuarnTypePtr = 0x0f,
    kQuarnTypeByRef = 0x10,
    kQuarnTypeValueType = 0x11,
    kQuarnTypeClass = 0x12,
    kQuarnTypeVar = 0x13,
    kQuarnTypeArray = 0x14,
    kQuarnTypeGenericInst = 0x15,
    kQuarnTypeI = 0x18,
    kQuarnTypeU = 0x19,
    kQuarnTypeObject = 0x1c,
    kQuarnTypeSzArray = 0x1d,
    kQuarnTypeMVar = 0x1e,
};

enum QuarnTypeAttributes : uint32_t
{
    kQuarnTypeNotPublic = 0x0,
    kQuarnTypePublic = 0x1,
    kQuarnTypeNestedPublic = 0x2,
    kQuarnTypeInterface = 0x20,
    kQuarnTypeAbstract = 0x80,
    kQuarnTypeSealed = 0x100,
    kQuarnTypeSerializable = 0x2000,
};

enum QuarnFieldAttributes : uint32_t
{
    kQuarnFieldPrivate = 0x1,
    kQuarnFieldPublic = 0x6,
    kQuarnFieldStatic = 0x10,
    kQuarnFieldInitOnly = 0x20,
    kQuarnFieldLiteral = 0x40,
    kQuarnFieldNotSerialized = 0x80,
};

enum QuarnMethodAttributes : uint32_t
{
    kQuarnMethodPrivate = 0x1,
    kQuarnMethodAssembly = 0x3,
    kQuarnMethodFamily = 0x4,
    kQuarnMethodPublic = 0x6,
    kQuarnMethodStatic = 0x10,
    kQuarnMethodFinal = 0x20,
    kQuarnMethodVirtual = 0x40,
    kQuarnMethodHideBySig = 0x80,
    kQuarnMethodNewSlot = 0x100,
    kQuarnMethodAbstract = 0x400,
    kQuarnMethodSpecialName = 0x800,
    kQuarnMethodRTSpecialName = 0x1000,
};

// ---- Type records -----------------------------------------------------------------------

/// The runtime's type record of a class used by value (or by reference for ref/out).
struct QuarnType
{
    QuarnClass* klass;
    uint8_t kind;
    uint8_t byref;
};

/// Where a member's type comes from: a class slot filled when its class is declared (so
/// members may name classes declared later), or a class given directly.
struct QuarnTypeRef
{
    QuarnClass* const* slot;
    QuarnClass* klass;
    bool byref;

    QuarnClass* Resolve() const { return slot ? *slot : klass; }
};

/// Native entry of a managed method and the thunk that calls it with boxed results:
/// arguments are objects for reference types and addresses for value types.
typedef void (*QuarnMethodPointer)();
typedef QuarnObject* (*QuarnInvoker)(QuarnMethodPointer fn, const QuarnMethod* method, void* self, void** args);
/// Fills an attribute instance with its declared arguments after its constructor ran.
typedef void (*QuarnAttributeInit)(QuarnObject* attribute);

// ---- Descriptors ------------------------------------------------------------------------

struct QuarnField
{
    std::string name;
    QuarnClass* parent = nullptr;
    QuarnTypeRef type{};
    int32_t offset = 0; ///< from the object start, header included; static fields: in the static data
    uint32_t flags = 0;
    std::vector<QuarnClass*> attributes;
    std::vector<QuarnAttributeInit> attributeInits; ///< parallel to attributes; null: constructor only
    const char* metadataName = nullptr; ///< served from the loaded metadata when bound
};

struct QuarnMethod
{
    std::string name;
    QuarnClass* klass = nullptr;
    QuarnTypeRef returnType{};
    std::vector<QuarnTypeRef> params;
    uint32_t flags = 0;
    int32_t slot = -1; ///< vtable slot of a virtual method; interface methods: index in the interface
    QuarnMethodPointer methodPointer = nullptr;
    QuarnInvoker invoker = nullptr;
    bool isGenericDefinition = false;
    bool isInflated = false;
    bool unboxThis = false; ///< an instance method of a value type: called with the value's address
    /// An instance method of a reference type with a body, no parameters and no result:
    /// quarn_invoke calls its compiled code straight, without the argument thunk.
    bool directNoArgs = false;
    std::vector<QuarnClass*> attributes;
    std::vector<QuarnAttributeInit> attributeInits; ///< parallel to attributes; null: constructor only
    const char* metadataName = nullptr; ///< served from the loaded metadata when bound
};

struct QuarnInterfaceOffset
{
    QuarnClass* interfaceClass;
    int32_t offset;
};

/// What a virtual call site reads of one slot, gathered so that it takes one load.
struct QuarnVirtualCallEntry
{
    QuarnMethodPointer methodPointer;
    const QuarnMethod* method;
    uint32_t thisOffset; ///< 16 when the method takes a boxed value's bytes (unboxThis), else 0
    bool unboxThis;      ///< the method's unboxThis
};

struct QuarnClass
{
    std::string name;
    std::string namespaceName;
    const char* metadataName = nullptr;      ///< served from the loaded metadata when bound
    const char* metadataNamespace = nullptr;
    QuarnImage* image = nullptr;
    QuarnClass* parent = nullptr;
    QuarnClass* declaringClass = nullptr;
    QuarnClass* elementClass = nullptr; ///< arrays: the element class; enums: the underlying class
    QuarnClass* genericDefinition = nullptr;
    std::vector<QuarnClass*> genericArguments;
    uint32_t flags = kQuarnTypePublic;
    int32_t instanceSize = 16; ///< boxed size for value types
    int32_t valueSize = 0;     ///< value types: size of the value without the header
    int32_t elementSize = 0;   ///< arrays: bytes per element
    uint8_t rank = 0;          ///< arrays: 1 for a vector or the number of dimensions
    bool valueType = false;
    bool isEnum = false;
    bool isGenericDefinition = false;
    bool isInflated = false;
    std::vector<QuarnClass*> interfaces; ///< declared by this class
    std::vector<QuarnField*> fields;     ///< declaration order
    std::vector<QuarnMethod*> methods;   ///< declaration order
    std::vector<QuarnClass*> attributes;
    std::vector<QuarnAttributeInit> attributeInits; ///< parallel to attributes; null: constructor only
    QuarnType byvalType{};
    QuarnType byrefType{};
    int32_t staticSize = 0;
    QuarnMethodPointer staticConstructor = nullptr;

    // Filled once by the runtime before first use.
    std::atomic<bool> setupDone{false};
    bool hasReferences = false;
    std::vector<int32_t> referenceOffsets; ///< header-inclusive offsets of every reference in an instance
    std::vector<const QuarnMethod*> vtable; ///< virtual slots, then each interface's implementations
    int32_t virtualSlotCount = 0;
    /// virtualSlotCount once the class is ready, 0 before: a call site's one test.
    std::atomic<int32_t> readyVirtualSlots{0};
    std::vector<QuarnVirtualCallEntry> virtualCalls; ///< one entry per virtual slot, for call sites
    const QuarnMethod* finalizer = nullptr; ///< the override of Object.Finalize, null when none
    std::vector<QuarnInterfaceOffset> interfaceOffsets;
    /// The entry of interfaceOffsets the last interface lookup found: a call site asks one
    /// class for the same interface again and again (event handlers, layout queries).
    mutable std::atomic<const QuarnInterfaceOffset*> lastInterfaceFound{nullptr};
    void* staticData = nullptr;
    std::atomic<int> cctorState{0};
    uint64_t cctorOwner = 0;
    uint32_t cctorException = 0; ///< GC handle of what a failed static constructor raised
    uint32_t typeObjectHandle = 0;
    /// The object the handle holds, published once made: the handle is never freed, so
    /// readers take it without the registry lock.
    std::atomic<QuarnObject*> typeObject{nullptr};
    std::vector<QuarnClass*> arrayClasses; ///< indexed by rank - 1
};

/// Where the vtable entry of a virtual call lives: the method and its native entry.
struct QuarnVirtualInvokeData
{
    QuarnMethodPointer methodPointer;
    const QuarnMethod* method;
};

/// A receiver with its implementation of an interface operation looked up, for a caller that
/// calls one operation on several receivers.
struct QuarnBoundInterfaceCall
{
    QuarnObject* receiver;
    QuarnVirtualInvokeData operation;
};

// ---- Layout checks ----------------------------------------------------------------------

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(QuarnObject) == 16, "object header is 16 bytes");
static_assert(offsetof(QuarnString, length) == 16, "string length at +16");
static_assert(offsetof(QuarnString, chars) == 20, "string characters at +20");
static_assert(offsetof(QuarnArray, bounds) == 16, "array bounds at +16");
static_assert(offsetof(QuarnArray, length) == 24, "array length at +24");
static_assert(sizeof(QuarnArray) == 32, "array elements from +32");
static_assert(offsetof(QuarnException, message) == 16, "exception message first");
#pragma GCC diagnostic pop

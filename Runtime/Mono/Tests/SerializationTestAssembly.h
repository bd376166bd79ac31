#pragma once
// The managed classes of the script-field serialization tests: the engine classes the
// serializer compares against (reused when the bridge tests' engine assembly already has
// them) and a script assembly of field layouts, each class named after what it shows.
#include <string>
#include <vector>

#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"

namespace sertest
{
struct Wrapper : QuarnObject
{
    int32_t instanceID;
    int32_t padding;
    void* cachedPtr;
};
struct Vec2
{
    float x, y;
};
struct Vec3
{
    float x, y, z;
};
struct Vec4
{
    float x, y, z, w;
};
struct Rect
{
    float x, y, width, height;
};
struct Quat
{
    float x, y, z, w;
};
struct Matrix
{
    float m[16];
};
struct Bounds
{
    Vec3 center, extent;
};
struct Color
{
    float r, g, b, a;
};
struct Color32
{
    uint8_t r, g, b, a;
};
struct LayerMask
{
    uint32_t bits;
};
/// AnimationCurve, Gradient, RectOffset: the native record's address first.
struct NativeBacked : QuarnObject
{
    void* ptr;
};
struct RectOffsetRecord
{
    int32_t left, right, top, bottom;
};

enum class LongEnum : int64_t
{
    A = 1
};
enum class ShortEnum : int16_t
{
    A = 1
};
enum class ByteEnum : uint8_t
{
    A = 1,
    B = 7
};
enum class IntEnum : int32_t
{
    A = 1,
    B = 9
};

// Script classes -----------------------------------------------------------------------
struct BoolInt : Wrapper
{
    bool b;
    int32_t i;
};
struct Text : Wrapper
{
    QuarnString* s;
};
struct Arrays : Wrapper
{
    QuarnArray* ints;
    QuarnArray* bytes;
    QuarnArray* strings;
    QuarnList* list;
};
struct ValueArrays : Wrapper
{
    QuarnArray* shorts;
    QuarnArray* flags;
    QuarnArray* points;
    QuarnArray* matrices;
};
struct Inner : QuarnObject
{
    float x;
    QuarnString* y;
};
/// Derives from MonoBehaviour and implements the callback interface.
struct Example : Wrapper
{
    int32_t a;
    Inner* b;
    QuarnArray* c;
};
struct Enums : Wrapper
{
    LongEnum bad;
    ByteEnum small;
    IntEnum wide;
    QuarnArray* shorts;
    int32_t after;
};
struct CycleA : QuarnObject
{
    int32_t v;
    struct CycleB* next;
    QuarnArray* list;
};
struct CycleB : QuarnObject
{
    Vec3 p;
    CycleA* back;
};
struct CycleRoot : Wrapper
{
    CycleA* start;
};
struct Visibility : Wrapper
{
    int32_t hidden;
    int32_t shown; ///< private with SerializeField
    int32_t readOnly;
    int32_t skipped; ///< [NonSerialized]
    QuarnObject* callback;
    int32_t dotted;
    int32_t publicInt;
};
struct PrivateVariables : Wrapper
{
    int32_t first;
    int32_t second;
};
struct SelfHolder : QuarnObject
{
    int32_t v;
    SelfHolder* self;
};
struct SelfRoot : Wrapper
{
    SelfHolder* holder;
};
struct Values : Wrapper
{
    Vec3 v3;
    Matrix m;
    Color32 c32;
    Bounds bounds;
    uint8_t one;
    uint8_t two;
    uint16_t ch;
};
struct Natives : Wrapper
{
    NativeBacked* curve;
    NativeBacked* gradient;
    NativeBacked* offset;
    QuarnArray* curves;
};
struct Refs : Wrapper
{
    Wrapper* target;
    QuarnArray* targets;
};
struct Defaults : QuarnObject
{
    int32_t n;
    QuarnString* label;
};
struct Nested : Wrapper
{
    Defaults* single;
    QuarnArray* many;
    QuarnList* none;
};
struct Point
{
    int32_t x, y;
};
struct Points : Wrapper
{
    Point at;
    QuarnArray* path;
};
/// An array element holding a struct after a scalar.
struct Item : QuarnObject
{
    int32_t n;
    Point p;
};
struct Items : Wrapper
{
    QuarnArray* items;
};
struct BaseScript : Wrapper
{
    int32_t baseValue;
};
struct DerivedScript : BaseScript
{
    int32_t derivedValue;
};
struct Fragile : QuarnObject
{
    int32_t v;
};
struct FragileHolder : Wrapper
{
    Fragile* f;
    int32_t after;
};
struct Unsupported : Wrapper
{
    QuarnArray* jagged;
    QuarnList* listOfArrays;
    QuarnObject* guiStyle;
    int32_t tail;
};

struct Classes
{
    QuarnImage* engine;
    QuarnImage* scripts;
    QuarnClass* engineObject;
    QuarnClass* monoBehaviour;
    QuarnClass* receiver;
    QuarnClass* animationCurve;
    QuarnClass* gradient;
    QuarnClass* rectOffset;
    QuarnClass* empty;
    QuarnClass* boolInt;
    QuarnClass* text;
    QuarnClass* arrays;
    QuarnClass* valueArrays;
    QuarnClass* inner;
    QuarnClass* example;
    QuarnClass* enums;
    QuarnClass* cycleRoot;
    QuarnClass* visibility;
    QuarnClass* privateVariables;
    QuarnClass* selfRoot;
    QuarnClass* values;
    QuarnClass* natives;
    QuarnClass* refs;
    QuarnClass* defaults;
    QuarnClass* nested;
    QuarnClass* points;
    QuarnClass* items;
    QuarnClass* baseScript;
    QuarnClass* derivedScript;
    QuarnClass* unsupported;
    QuarnClass* guiStyle;      ///< a plain engine class until a GUI module lends its support
    QuarnClass* fragileHolder; ///< its serializable field's constructor throws
    QuarnClass* vec3;
    QuarnClass* matrix;
};

/// Declared once per process, after the bridge tests' assemblies; the script assembly joins
/// the assembly list and the serializer's class table is rebuilt.
const Classes& GetClasses();
/// What the callbacks and constructors of the script classes did, in order.
std::vector<std::string>& Calls();

/// Objects whose constructors ran (fields at their initial values).
QuarnObject* New(QuarnClass* klass);
QuarnString* Str(const char* utf8);
} // namespace sertest

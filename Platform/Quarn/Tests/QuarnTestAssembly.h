#pragma once
// A small managed assembly for the runtime's tests: a class hierarchy with virtual and
// interface methods, a value type, an enum, a wrapper-like class and a method that raises
// from behind a native frame.
#include "Platform/Quarn/QuarnRegistration.h"

struct TestAnimal : QuarnObject
{
    int32_t legs;
    QuarnString* name;
    TestAnimal* friendRef;
};

struct TestDog : TestAnimal
{
    float weight;
    int32_t tricks;
};

struct TestVec2
{
    float x;
    float y;
};

enum class TestColor : int32_t
{
    Red = 1,
    Green = 2,
};

/// After the header: a 32-bit ID at +16 and a native pointer at +24.
struct TestWrapper : QuarnObject
{
    int32_t instanceID;
    void* cachedPtr;
};

struct TestHolder : QuarnObject
{
    TestVec2 position;
    QuarnObject* payload;
    QuarnArray* items;
};

struct TestStatics
{
    QuarnObject* keep;
    int32_t counter;
};

struct TestSpeaker; ///< interface tag
struct TestAttribute : QuarnObject
{
};

struct TestAssembly
{
    QuarnImage* image;
    QuarnClass* animal;
    QuarnClass* dog;
    QuarnClass* vec2;
    QuarnClass* color;
    QuarnClass* wrapper;
    QuarnClass* holder;
    QuarnClass* speaker;
    QuarnClass* attribute;
    QuarnClass* thrower;
    QuarnClass* outer;
    QuarnClass* inner;
};

/// Starts the runtime (once per process) and declares the assembly.
const TestAssembly& GetTestAssembly();

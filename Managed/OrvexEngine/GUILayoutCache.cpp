/*
 * Creates and resets the set of layout stacks that one cache holds. A new cache opens its top
 * stack at once, so openStacks starts with one entry, while the holder of free stacks is never
 * pushed here.
 */
#include "Managed/OrvexEngine/GUILayoutCache.h"

#include "Managed/OrvexEngine/GUILayoutStack.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
namespace
{
QuarnClass* OpenStackClass() { return quarn_stack_class(quarn_corlib().objectClass); }

void Construct(GUILayoutCache* self)
{
    self->top = GUILayoutStack_new();
    self->openStacks = quarn_stack_new(OpenStackClass());
    self->freeStacks = GUILayoutStack_new();
    QuarnStackPush<QuarnObject*>(self->openStacks, self->top);
}
} // namespace

GUILayoutCache* GUILayoutCache_new()
{
    auto* self = static_cast<GUILayoutCache*>(quarn_object_new(QuarnClassOf<GUILayoutCache>));
    Construct(self);
    return self;
}
void GUILayoutCache_ResetOpenStacks(GUILayoutCache* self, GUILayoutStack* top)
{
    // With three stacks open, slots 0 to 2 are set to null, the size drops to 0 and the push below
    // makes it 1. The array itself is kept for reuse.
    QuarnStack* open = self->openStacks;
    // Cleared as the class library does: the slots are emptied too, so nothing stays reachable.
    for (int32_t i = 0; i < open->size; ++i)
        open->array->Data<QuarnObject*>()[i] = nullptr;
    open->size = 0;
    // The version marks the stack as changed for enumerators, as in the class library.
    ++self->openStacks->version;
    // Only the open stacks change here; self->top keeps its value even when another top is passed.
    QuarnStackPush<QuarnObject*>(self->openStacks, top);
}

void DeclareGUILayoutCache(QuarnImage* image)
{
    QuarnDeclareClass<GUILayoutCache>(image, "OrvexEngine", "GUILayoutCache")
        .Field("top", &GUILayoutCache::top)
        .Field("openStacks", QUARN_OFFSETOF(GUILayoutCache, openStacks), QuarnTypeRefOfClass(OpenStackClass()))
        .Field("freeStacks", &GUILayoutCache::freeStacks)
        .Method(".ctor", &Construct, kQuarnMethodAssembly);
}
} // namespace OrvexEngine

/*
 * Backs the managed RectOffset with a heap record whose address sits in the managed object. Init
 * allocates the record, the accessors reach it through GetRef, and Cleanup frees it and clears the
 * address. Init must therefore run before any accessor.
 */
#include "Runtime/Mono/InternalCalls/RectOffsetBindings.h"

#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
/// The managed object's first field, right after the header.
RectOffsetRecord*& RecordSlot(ScriptingObjectPtr self)
{
    // Returned by reference so that Init and Cleanup can write the address as well as read it.
    return *reinterpret_cast<RectOffsetRecord**>(reinterpret_cast<uint8_t*>(self) + 16);
}

RectOffsetRecord& GetRef(ScriptingObjectPtr self)
{
    RectOffsetRecord* record = self ? RecordSlot(self) : nullptr;
    if (!record)
        RaiseNullReferenceException("GetRef");
    return *record;
}
} // namespace

void RectOffset_CUSTOM_Init(ScriptingObjectPtr self)
{
    if (!self)
        RaiseNullReferenceException("GetRef");
    // Overwrites the address without freeing an earlier record, so the slot must be empty here.
    // The four offsets start at zero.
    RecordSlot(self) = new RectOffsetRecord();
}

void RectOffset_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    if (!self)
        return;
    // Deleting null does nothing, so a second Cleanup, or one without Init, has no effect.
    delete RecordSlot(self);
    RecordSlot(self) = nullptr;
}

int32_t RectOffset_Get_Custom_PropLeft(ScriptingObjectPtr self) { return GetRef(self).left; }
void RectOffset_Set_Custom_PropLeft(ScriptingObjectPtr self, int32_t value) { GetRef(self).left = value; }
int32_t RectOffset_Get_Custom_PropRight(ScriptingObjectPtr self) { return GetRef(self).right; }
void RectOffset_Set_Custom_PropRight(ScriptingObjectPtr self, int32_t value) { GetRef(self).right = value; }
int32_t RectOffset_Get_Custom_PropTop(ScriptingObjectPtr self) { return GetRef(self).top; }
void RectOffset_Set_Custom_PropTop(ScriptingObjectPtr self, int32_t value) { GetRef(self).top = value; }
int32_t RectOffset_Get_Custom_PropBottom(ScriptingObjectPtr self) { return GetRef(self).bottom; }
void RectOffset_Set_Custom_PropBottom(ScriptingObjectPtr self, int32_t value) { GetRef(self).bottom = value; }
// Computed on each call, not stored: left 3 and right 4 give 7.
int32_t RectOffset_Get_Custom_PropHorizontal(ScriptingObjectPtr self)
{
    const RectOffsetRecord& record = GetRef(self);
    return record.left + record.right;
}
int32_t RectOffset_Get_Custom_PropVertical(ScriptingObjectPtr self)
{
    const RectOffsetRecord& record = GetRef(self);
    return record.top + record.bottom;
}

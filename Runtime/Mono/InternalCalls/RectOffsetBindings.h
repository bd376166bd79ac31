#pragma once
// The internal calls of OrvexEngine.RectOffset: the managed object holds the address of a
// record of four int32 (left, right, top, bottom) in its first field. Accessors raise
// NullReferenceException "GetRef" for a null object or a null address.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

struct RectOffsetRecord
{
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};

void RectOffset_CUSTOM_Init(ScriptingObjectPtr self);
/// Frees the record and clears the address, so later calls raise instead of touching freed
/// memory. Also run by the finaliser, on the finaliser thread.
void RectOffset_CUSTOM_Cleanup(ScriptingObjectPtr self);
int32_t RectOffset_Get_Custom_PropLeft(ScriptingObjectPtr self);
void RectOffset_Set_Custom_PropLeft(ScriptingObjectPtr self, int32_t value);
int32_t RectOffset_Get_Custom_PropRight(ScriptingObjectPtr self);
void RectOffset_Set_Custom_PropRight(ScriptingObjectPtr self, int32_t value);
int32_t RectOffset_Get_Custom_PropTop(ScriptingObjectPtr self);
void RectOffset_Set_Custom_PropTop(ScriptingObjectPtr self, int32_t value);
int32_t RectOffset_Get_Custom_PropBottom(ScriptingObjectPtr self);
void RectOffset_Set_Custom_PropBottom(ScriptingObjectPtr self, int32_t value);
int32_t RectOffset_Get_Custom_PropHorizontal(ScriptingObjectPtr self);
int32_t RectOffset_Get_Custom_PropVertical(ScriptingObjectPtr self);

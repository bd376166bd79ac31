#pragma once
// OrvexEngine.RectOffset: holds the address of its native record in its first field. An offset
// made from a style points into the style's record and keeps the style as its owner; only an
// offset without an owner frees its record.
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct GUIStyle;

struct RectOffset : QuarnObject
{
    QuarnIntPtr m_Ptr;         ///< the native record, null when none
    GUIStyle* m_SourceStyle;   ///< the owning style; null when the offset owns its record
};

/// new RectOffset(): a zeroed record.
RectOffset* RectOffset_new();
/// new RectOffset(left, right, top, bottom) on an allocated object.
void RectOffset_ctor(RectOffset* self, int32_t left, int32_t right, int32_t top, int32_t bottom);
/// An offset on a record inside owner's native style: never frees it.
RectOffset* RectOffset_newOwned(GUIStyle* owner, QuarnIntPtr record);
void RectOffset_Cleanup(RectOffset* self);
/// The finaliser's body: frees the record only when the offset owns it.
void RectOffset_Finalize(RectOffset* self);
int32_t RectOffset_get_left(RectOffset* self);
void RectOffset_set_left(RectOffset* self, int32_t value);
int32_t RectOffset_get_right(RectOffset* self);
void RectOffset_set_right(RectOffset* self, int32_t value);
int32_t RectOffset_get_top(RectOffset* self);
void RectOffset_set_top(RectOffset* self, int32_t value);
int32_t RectOffset_get_bottom(RectOffset* self);
void RectOffset_set_bottom(RectOffset* self, int32_t value);
int32_t RectOffset_get_horizontal(RectOffset* self);
int32_t RectOffset_get_vertical(RectOffset* self);

void DeclareRectOffset(QuarnImage* image);
} // namespace OrvexEngine

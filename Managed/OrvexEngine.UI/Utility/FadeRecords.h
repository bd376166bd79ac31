#pragma once
// OrvexEngine.UI.ColorFadeRecord and FloatFadeRecord: the value fades the tween driver runs
// for graphics and controls. Each hands every intermediate value to its changed callback.
#include <cstdint>

#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/EngineCallback.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::UI
{
enum class ColorFadeChannels : int32_t
{
    All = 0,
    RGB = 1,   ///< alpha stays at the start alpha
    Alpha = 2, ///< red, green and blue stay at the start colour's
};

struct ColorFadeChangedTag;
struct FloatFadeChangedTag;
/// The changed callbacks: a multicast delegate of one value.
using ColorFadeChanged = EngineCallback<ColorFadeChangedTag, Color>;
using FloatFadeChanged = EngineCallback<FloatFadeChangedTag, float>;

struct ColorFadeRecord
{
    ColorFadeChanged* m_Target; ///< may be null
    Color m_StartColor;
    Color m_TargetColor;
    int32_t m_TweenMode; ///< a ColorFadeChannels
    float duration;
    bool unscaledTime;

    bool IsTargetValid() const { return m_Target != nullptr; }
    void Apply(float fraction) const;
};

struct FloatFadeRecord
{
    FloatFadeChanged* m_Target; ///< may be null
    float m_StartValue;
    float m_TargetValue;
    float duration;
    bool unscaledTime;

    bool IsTargetValid() const { return m_Target != nullptr; }
    void Apply(float fraction) const;
};

/// The colour at fraction f (clamped to 0 … 1) with the record's channels applied.
Color ColorFadeRecord_ValueAt(const ColorFadeRecord& self, float fraction);
/// Creates the callback on first use, then combines the listener into it.
void ColorFadeRecord_AddOnChangedCallback(ColorFadeRecord* self, ColorFadeChanged* listener);
void FloatFadeRecord_AddOnChangedCallback(FloatFadeRecord* self, FloatFadeChanged* listener);

/// The records, their callback types, and the tween drivers closed over them.
void DeclareFadeRecords(QuarnImage* image);
} // namespace OrvexEngine::UI

/*
 * Computes the intermediate values of colour and float fades and hands them to the record's
 * callback. Apply takes a fraction, clamps it, blends start and target, and invokes the callback
 * if there is one; nothing in the record changes while doing so. The free functions wrap the
 * record's fields and methods for registration, and the declaration at the end ties records,
 * callback types and tween drivers together.
 */
#include "Managed/OrvexEngine.UI/Utility/FadeRecords.h"

#include "Managed/OrvexEngine.UI/Utility/TweenDriver.h"

namespace OrvexEngine::UI
{
namespace
{
// NaN fails both comparisons and is returned as it is.
float Clamp01(float f)
{
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}
// Does not limit t itself, so callers clamp first. Lerp(10, 40, 0.25) gives 17.5; at t = 1
// rounding can leave the result slightly off b.
float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

// The combined delegate is the return value, so callers must store it back into the record.
template <class D> D* Combined(D* current, D* listener)
{
    return static_cast<D*>(quarn_delegate_combine(current, listener));
}

// Accessors of the records, as converted code declares them.
ColorFadeChannels ColorFade_get_tweenMode(ColorFadeRecord* self)
{
    return ColorFadeChannels(self->m_TweenMode);
}
// Stores the number without a range check; ValueAt treats anything other than RGB or Alpha as All.
void ColorFade_set_tweenMode(ColorFadeRecord* self, ColorFadeChannels value)
{
    self->m_TweenMode = int32_t(value);
}
Color ColorFade_get_startColor(ColorFadeRecord* self)
{
    return self->m_StartColor;
}
void ColorFade_set_startColor(ColorFadeRecord* self, Color value)
{
    self->m_StartColor = value;
}
Color ColorFade_get_targetColor(ColorFadeRecord* self)
{
    return self->m_TargetColor;
}
void ColorFade_set_targetColor(ColorFadeRecord* self, Color value)
{
    self->m_TargetColor = value;
}
float ColorFade_get_duration(ColorFadeRecord* self)
{
    return self->duration;
}
void ColorFade_set_duration(ColorFadeRecord* self, float value)
{
    self->duration = value;
}
bool ColorFade_get_ignoreTimeScale(ColorFadeRecord* self)
{
    return self->unscaledTime;
}
// The managed property ignoreTimeScale and the C++ field unscaledTime are the same flag with the
// same sense: true means unscaled.
void ColorFade_set_ignoreTimeScale(ColorFadeRecord* self, bool value)
{
    self->unscaledTime = value;
}
bool ColorFade_IsTargetValid(ColorFadeRecord* self)
{
    return self->IsTargetValid();
}
// Forwards to the member function, so managed callers and C++ callers get the same result.
void ColorFade_Apply(ColorFadeRecord* self, float fraction)
{
    self->Apply(fraction);
}

float FloatFade_get_startValue(FloatFadeRecord* self)
{
    return self->m_StartValue;
}
void FloatFade_set_startValue(FloatFadeRecord* self, float value)
{
    self->m_StartValue = value;
}
float FloatFade_get_targetValue(FloatFadeRecord* self)
{
    return self->m_TargetValue;
}
void FloatFade_set_targetValue(FloatFadeRecord* self, float value)
{
    self->m_TargetValue = value;
}
float FloatFade_get_duration(FloatFadeRecord* self)
{
    return self->duration;
}
// Stored as given; zero and negative durations are not filtered here.
void FloatFade_set_duration(FloatFadeRecord* self, float value)
{
    self->duration = value;
}
bool FloatFade_get_ignoreTimeScale(FloatFadeRecord* self)
{
    return self->unscaledTime;
}
void FloatFade_set_ignoreTimeScale(FloatFadeRecord* self, bool value)
{
    self->unscaledTime = value;
}
bool FloatFade_IsTargetValid(FloatFadeRecord* self)
{
    return self->IsTargetValid();
}
void FloatFade_Apply(FloatFadeRecord* self, float fraction)
{
    self->Apply(fraction);
}
} // namespace

// Fading (1, 0, 0, 1) to (0, 0, 1, 0) at fraction 0.25 gives (0.75, 0, 0.25, 0.75) for All, the
// same colour with alpha 1 for RGB, and (1, 0, 0, 0.75) for Alpha.
Color ColorFadeRecord_ValueAt(const ColorFadeRecord& self, float fraction)
{
    // A fraction of 1.5 yields the target and -0.5 the start, so a fade never overshoots.
    const float t = Clamp01(fraction);
    const Color& s = self.m_StartColor;
    const Color& e = self.m_TargetColor;
    Color c{Lerp(s.r, e.r, t), Lerp(s.g, e.g, t), Lerp(s.b, e.b, t), Lerp(s.a, e.a, t)};
    // All four channels are blended above; the mode then puts the start value back into those it
    // excludes.
    if (self.m_TweenMode == int32_t(ColorFadeChannels::RGB))
        c.a = s.a;
    else if (self.m_TweenMode == int32_t(ColorFadeChannels::Alpha))
        c = Color{s.r, s.g, s.b, c.a};
    return c;
}

// Without a callback the value has nowhere to go, so the blend is skipped as well.
void ColorFadeRecord::Apply(float fraction) const
{
    if (m_Target)
        EngineCallback_Invoke(m_Target, ColorFadeRecord_ValueAt(*this, fraction));
}

void FloatFadeRecord::Apply(float fraction) const
{
    // From 2 to 6 at fraction 0.5 the callback receives 4.
    if (m_Target)
        EngineCallback_Invoke(m_Target, Lerp(m_StartValue, m_TargetValue, Clamp01(fraction)));
}

// The record is a value type, so the listener joins only the record self points at; a copy made
// earlier keeps its old callback.
void ColorFadeRecord_AddOnChangedCallback(ColorFadeRecord* self, ColorFadeChanged* listener)
{
    self->m_Target = Combined(self->m_Target, listener);
}

void FloatFadeRecord_AddOnChangedCallback(FloatFadeRecord* self, FloatFadeChanged* listener)
{
    self->m_Target = Combined(self->m_Target, listener);
}

// Order matters within each record: the value type first, then the callback type declared with
// that record's class, then the fields, since m_Target is of the callback type.
void DeclareFadeRecords(QuarnImage* image)
{
    const uint32_t hidden = kQuarnFieldPrivate;
    QuarnDeclareEnum<ColorFadeChannels>(image, "OrvexEngine.UI", "ColorFadeChannels");
    QuarnClass* colorRecord = QuarnDeclareValueType<ColorFadeRecord>(image, "OrvexEngine.UI", "ColorFadeRecord");
    DeclareEngineCallback<ColorFadeChangedTag, Color>(image, colorRecord, "OrvexEngine.UI", "ColorFadeChanged");
    // The managed field names m_Duration and m_IgnoreTimeScale map to the C++ members duration and
    // unscaledTime. Being offsets into the struct, they follow a reordering of its members, but a
    // new member needs its own entry.
    QuarnClassBuilder(colorRecord)
        .Field("m_Target", &ColorFadeRecord::m_Target, hidden)
        .Field("m_StartColor", &ColorFadeRecord::m_StartColor, hidden)
        .Field("m_TargetColor", &ColorFadeRecord::m_TargetColor, hidden)
        .Field("m_TweenMode", &ColorFadeRecord::m_TweenMode, hidden)
        .Field("m_Duration", &ColorFadeRecord::duration, hidden)
        .Field("m_IgnoreTimeScale", &ColorFadeRecord::unscaledTime, hidden)
        .Method("get_startColor", &ColorFade_get_startColor)
        .Method("set_startColor", &ColorFade_set_startColor)
        .Method("get_targetColor", &ColorFade_get_targetColor)
        .Method("set_targetColor", &ColorFade_set_targetColor)
        .Method("get_tweenMode", &ColorFade_get_tweenMode)
        .Method("set_tweenMode", &ColorFade_set_tweenMode)
        .Method("get_duration", &ColorFade_get_duration)
        .Method("set_duration", &ColorFade_set_duration)
        .Method("get_ignoreTimeScale", &ColorFade_get_ignoreTimeScale)
        .Method("set_ignoreTimeScale", &ColorFade_set_ignoreTimeScale)
        .Method("IsTargetValid", &ColorFade_IsTargetValid)
        .Method("Apply", &ColorFade_Apply)
        .Method("AddOnChangedCallback", &ColorFadeRecord_AddOnChangedCallback);

    QuarnClass* floatRecord = QuarnDeclareValueType<FloatFadeRecord>(image, "OrvexEngine.UI", "FloatFadeRecord");
    DeclareEngineCallback<FloatFadeChangedTag, float>(image, floatRecord, "OrvexEngine.UI", "FloatFadeChanged");
    // Same layout as the colour record, with plain floats and no channel mode.
    QuarnClassBuilder(floatRecord)
        .Field("m_Target", &FloatFadeRecord::m_Target, hidden)
        .Field("m_StartValue", &FloatFadeRecord::m_StartValue, hidden)
        .Field("m_TargetValue", &FloatFadeRecord::m_TargetValue, hidden)
        .Field("m_Duration", &FloatFadeRecord::duration, hidden)
        .Field("m_IgnoreTimeScale", &FloatFadeRecord::unscaledTime, hidden)
        .Method("get_startValue", &FloatFade_get_startValue)
        .Method("set_startValue", &FloatFade_set_startValue)
        .Method("get_targetValue", &FloatFade_get_targetValue)
        .Method("set_targetValue", &FloatFade_set_targetValue)
        .Method("get_duration", &FloatFade_get_duration)
        .Method("set_duration", &FloatFade_set_duration)
        .Method("get_ignoreTimeScale", &FloatFade_get_ignoreTimeScale)
        .Method("set_ignoreTimeScale", &FloatFade_set_ignoreTimeScale)
        .Method("IsTargetValid", &FloatFade_IsTargetValid)
        .Method("Apply", &FloatFade_Apply)
        .Method("AddOnChangedCallback", &FloatFadeRecord_AddOnChangedCallback);

    // Each driver is closed over one record type, so it is declared after both records exist; a
    // further fade record would need its own line here.
    DeclareTweenDriver<ColorFadeRecord>(image);
    DeclareTweenDriver<FloatFadeRecord>(image);
}
} // namespace OrvexEngine::UI

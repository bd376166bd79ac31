/*
 * Turns the curve, event and loop lines of a described animation clip into curves and events on an
 * AnimationClip. BuildSampleClip walks the lines in order, splits each into words and hands them
 * to one of three adders; the curve adders parse flat groups of a time and its values, then
 * FillKeys gives the keys their slopes. The first unreadable line stops the build with its number,
 * leaving on the clip what earlier lines added. A clip that is not legacy is baked once after the
 * last line, so m_Legacy must already be set when the build starts.
 */
#include "Tools/SampleData/SampleClips.h"

#include <algorithm>
#include <cstdlib>

#include "Runtime/Animation/AnimationClip.h"
#include "Tools/AnimatorBuilder/ClipBuilder.h"

namespace
{
// The whole word must be a number: "1.5x" stops strtof at the x and is refused. An empty word
// would leave end at the word's own end, hence the separate test. On failure out may already be
// overwritten.
bool ParseFloat(const std::string& text, float& out)
{
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
}

/// An unclosed quote reads as no words.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    if (!SplitSampleWords(text, words))
        words.clear();
    return words;
}

/// Keys from "t v..." groups of width 1 + components.
bool ParseKeys(const std::vector<std::string>& words, size_t first, size_t components, std::vector<float>& out)
{
    // One key is its time followed by its components. Three components make groups of 4, so eight
    // numbers after first are two keys and seven are refused; no key at all is refused too.
    const size_t width = 1 + components;
    if (words.size() <= first || (words.size() - first) % width != 0)
        return false;
    out.resize(words.size() - first);
    for (size_t i = first; i < words.size(); ++i)
        if (!ParseFloat(words[i], out[i - first]))
            return false;
    // Strictly rising times keep Slope from dividing by zero. The negated test also refuses a NaN
    // time, which compares false.
    for (size_t k = width; k < out.size(); k += width)
        if (!(out[k] > out[k - width]))
            return false; // times must rise
    return true;
}

/// The slope of the segment from key a to key b, component c.
float Slope(const std::vector<float>& keys, size_t width, size_t a, size_t b, size_t c)
{
    return (keys[b * width + 1 + c] - keys[a * width + 1 + c]) / (keys[b * width] - keys[a * width]);
}

/// In-slope toward the previous key, out-slope toward the next; an end takes its one
/// segment on both sides, a single key is flat.
template <class Key, class Set>
void FillKeys(std::vector<Key, stl_allocator<Key, kMemAnimation>>& keys, const std::vector<float>& values,
              size_t components, Set set)
{
    const size_t width = 1 + components;
    const size_t count = values.size() / width;
    keys.clear();
    for (size_t k = 0; k < count; ++k)
    {
        Key key;
        key.time = values[k * width];
        for (size_t c = 0; c < components; ++c)
        {
            // For times 0, 1, 3 with values 0, 2, 2 the segments slope 2 and 0: the first key gets
            // 2 on both sides, the middle one 2 in and 0 out, the last 0 on both.
            const float in = count < 2 ? 0.0f : Slope(values, width, k == 0 ? 0 : k - 1, k == 0 ? 1 : k, c);
            const float out =
                count < 2 ? 0.0f : Slope(values, width, k + 1 == count ? k - 1 : k, k + 1 == count ? k : k + 1, c);
            set(key, c, values[k * width + 1 + c], in, out);
        }
        keys.push_back(key);
    }
}

bool AddVectorCurve(AnimationClip& clip, const std::vector<std::string>& words)
{
    AnimationClip::Vector3Curves* target = words[0] == "position" ? &clip.m_PositionCurves
                                           : words[0] == "euler"  ? &clip.m_EulerCurves
                                           : words[0] == "scale"  ? &clip.m_ScaleCurves
                                                                  : nullptr;
    std::vector<float> values;
    if (!target || !ParseKeys(words, 2, 3, values))
        return false;
    Vector3Curve curve;
    curve.path = words[1].c_str();
    FillKeys(curve.curve.GetKeysForWriting(), values, 3,
             [](KeyframeTpl<Vector3f>& key, size_t c, float v, float in, float out) {
                 key.value[c] = v;
                 key.inSlope[c] = in;
                 key.outSlope[c] = out;
             });
    curve.curve.ResetCaches();
    target->push_back(curve);
    return true;
}

bool AddFloatCurve(AnimationClip& clip, const std::vector<std::string>& words)
{
    std::vector<float> values;
    if (words.size() < 4 || !ParseKeys(words, 4, 1, values))
        return false;
    FloatCurve curve;
    curve.path = words[1].c_str();
    char* end = nullptr;
    // CLASS is an ID when strtol consumes all of it, as in "12", and otherwise a class name; a
    // negative result of either kind is refused.
    const long id = std::strtol(words[2].c_str(), &end, 10);
    curve.classID = *end == '\0' ? int32_t(id) : int32_t(Object::StringToClassID(words[2].c_str()));
    if (curve.classID < 0)
        return false;
    curve.attribute = words[3].c_str();
    FillKeys(curve.curve.GetKeysForWriting(), values, 1, [](KeyframeTpl<float>& key, size_t, float v, float in, float out) {
        key.value = v;
        key.inSlope = in;
        key.outSlope = out;
    });
    curve.curve.ResetCaches();
    clip.m_FloatCurves.push_back(curve);
    return true;
}

bool AddEvent(AnimationClip& clip, const std::vector<std::string>& words)
{
    AnimationEvent event;
    // Options come in pairs, so a good line has an even count: "0.5 Step int 3" has four words.
    if (words.size() < 2 || words.size() % 2 != 0 || !ParseFloat(words[0], event.time))
        return false;
    event.functionName = words[1].c_str();
    for (size_t i = 2; i < words.size(); i += 2)
    {
        const std::string& kind = words[i];
        const std::string& value = words[i + 1];
        if (kind == "string")
            event.data = value.c_str();
        else if (kind == "float")
        {
            if (!ParseFloat(value, event.floatParameter))
                return false;
        }
        else if (kind == "int")
        {
            char* end = nullptr;
            event.intParameter = int32_t(std::strtol(value.c_str(), &end, 10));
            if (value.empty() || *end != '\0')
                return false;
        }
        else
            return false;
    }
    // upper_bound lands after events of equal time, so events sharing a time keep the order of
    // their lines.
    const auto at = std::upper_bound(clip.m_Events.begin(), clip.m_Events.end(), event.time,
                                     [](float t, const AnimationEvent& e) { return t < e.time; });
    clip.m_Events.insert(at, event);
    return true;
}
} // namespace

bool IsSampleClipField(const std::string& path)
{
    return path == "curve" || path == "event" || path == "loop";
}

bool BuildSampleClip(AnimationClip& clip, const std::vector<SampleFieldLine>& fields, std::string& error)
{
    bool loop = false;
    for (const SampleFieldLine& field : fields)
    {
        if (!IsSampleClipField(field.path))
            continue;
        if (field.path == "loop" && (field.value == "true" || field.value == "false"))
        {
            loop = field.value == "true";
            continue;
        }
        const std::vector<std::string> words = Words(field.value);
        // A loop line arrives here only with a value other than true or false and is refused. The
        // size test lets AddVectorCurve read two words unchecked, and an unclosed quote, read as
        // no words, fails on every branch.
        const bool built = field.path == "loop"                    ? false
                           : field.path == "event"                 ? AddEvent(clip, words)
                           : !words.empty() && words[0] == "float" ? AddFloatCurve(clip, words)
                           : words.size() >= 2                     ? AddVectorCurve(clip, words)
                                                                   : false;
        if (!built)
        {
            error = "line " + std::to_string(field.line) + ": AnimationClip." + field.path + ": cannot read '" +
                    field.value + "'";
            return false;
        }
    }
    // Clips the animator plays carry their curves baked for it.
    if (!clip.m_Legacy)
        animatorbuilder::BuildMuscleClip(clip, loop);
    return true;
}

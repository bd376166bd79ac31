/*
 * Splits the lights of one object into a main light, pixel lights, vertex lights and spherical
 * harmonics, then turns that split into shader constants, textures and keywords.
 * CollectForwardLightsForObject appends a ForwardLightsBlock and its light pointers to a byte
 * array, and SetupVertexLights reads a finished block to fill four vertex slots and the main
 * light. SetupLightForPass handles a single light, while vertex-lit drawing goes through
 * SetupVertexLitLightsForRenderer and eight fixed slots. The setup functions share the device's
 * builtin parameter values and keyword word 0, so what one call leaves there stays until another
 * overwrites it.
 */
#include "Runtime/Camera/Lighting/ForwardLightsBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/RendererProbeData.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
// Bits 0 to 4 of keyword word 0 hold the light type; they are cleared together before at most one
// is set.
constexpr uint64_t kLightTypeBits = 0x1F;
constexpr uint64_t kVertexLightBit = 1ull << 24;

int BuiltinIndex(const char* name) { return int(uint32_t(FastPropertyName(name).index) & kBuiltinIndexMask); }

struct LightNames
{
    int worldSpaceLightPos, lightColor, lightMatrix, lightTexture, vertexLightParams;
    int fourLightPos[3], fourLightAtten;
};

const LightNames& Names()
{
    static const LightNames s_Names = [] {
        LightNames n;
        n.worldSpaceLightPos = BuiltinIndex("_WorldSpaceLightPos0");
        n.lightColor = BuiltinIndex("_LightColor0");
        n.lightMatrix = BuiltinIndex("_LightMatrix0");
        // Kept unmasked because SetupLightCookieAndColor passes it to context.properties, not to
        // the builtin parameters.
        n.lightTexture = FastPropertyName("_LightTexture0").index;
        n.vertexLightParams = BuiltinIndex("orvex_VertexLightParams");
        n.fourLightPos[0] = BuiltinIndex("orvex_4LightPosX0");
        n.fourLightPos[1] = BuiltinIndex("orvex_4LightPosY0");
        n.fourLightPos[2] = BuiltinIndex("orvex_4LightPosZ0");
        n.fourLightAtten = BuiltinIndex("orvex_4LightAtten0");
        return n;
    }();
    return s_Names;
}

Vector4f ScaledColor(const ColorRGBAf& c, float fade) { return Vector4f(c.r * fade, c.g * fade, c.b * fade, c.a * fade); }

Vector4f LightPosition(const SharedLightData& light)
{
    // The last component tells the cases apart: 0 goes with a direction towards the light, hence
    // the negated forward axis, and 1 with a position.
    if (light.m_Type == kLightDirectional)
    {
        const Vector3f f = light.GetForward();
        return Vector4f(-f.x, -f.y, -f.z, 0.0f);
    }
    const Vector3f p = light.GetWorldPosition();
    return Vector4f(p.x, p.y, p.z, 1.0f);
}

/// The fade of the light at list position k, from its neighbours' importance; 1 when the
/// neighbours are forced apart or k has none on either side.
bool NeighbourFade(const ObjectLightEntry* list, int n, int k, float& fade)
{
    // On false, fade is left as it was, so callers set it to 1 first. A k of -1, meaning no such
    // light, also ends here before it can index the list.
    if (k <= 0 || k >= n - 1)
        return false;
    const float above = list[k - 1].importance, below = list[k + 1].importance;
    if (above - below >= 1000.0f)
        return false;
    // Expects falling importance. With neighbours at 5 and 1 and the light at 3, the fade is 2 /
    // 4.001, about 0.5. The 0.001 keeps equal neighbours from dividing by zero.
    fade = std::clamp((list[k].importance - below) / (above - below + 0.001f), 0.0f, 1.0f);
    return true;
}
} // namespace

// Adds to sh without clearing it, so calls accumulate. The light counts as directional over the
// whole object, judged from the centre of its world bounds.
void AddLightToSphericalHarmonics(const VisibleNode& node, const SharedLightData& light, float sh[27], float fade)
{
    Vector3f direction;
    ColorRGBAf color = light.m_LinearColor;
    float scale = fade;
    if (light.m_Type == kLightDirectional)
    {
        direction = -light.GetForward();
    }
    else
    {
        const Vector3f v = light.GetWorldPosition() - node.worldAABB.GetCenter();
        const float d2 = Dot(v, v);
        const float length = std::sqrt(d2);
        // A light at the object's centre has no direction to normalise, so a zero vector replaces
        // a division by almost nothing.
        direction = length > 1e-5f ? v / length : Vector3f(0, 0, 0);
        const Vector3f e = node.localAABB.GetExtent();
        const float s2 = Dot(e, e);
        const float r2 = light.m_Range * light.m_Range;
        // The squared distance is not taken below the squared extent, which limits a light close
        // to or inside a large object. At range 10 with d2 4 and s2 1, the result is 1 / (1 + 0.25
        // * 4) = 0.5.
        float atten = 1.0f / (1.0f + 25.0f / r2 * std::max(d2, s2));
        // An extent beyond the range weakens the light further: range 10 and s2 400 give a factor
        // of 100 / 400 = 0.25.
        if (s2 > r2)
            atten *= r2 / s2;
        scale *= atten;
    }
    color = ColorRGBAf(color.r * scale, color.g * scale, color.b * scale, color.a * scale);
    SphericalHarmonicsL2 harmonics;
    std::memcpy(harmonics.sh, sh, sizeof(harmonics.sh));
    harmonics.AddDirectionalLight(direction, color);
    std::memcpy(sh, harmonics.sh, sizeof(harmonics.sh));
}

// The order of the entries decides which lights get the pixel slots. The block stores pointers
// into activeLights.records, so the records must stay in place until the block has been used.
void CollectForwardLightsForObject(dynamic_array<uint8_t>& blocks, const ObjectLightEntry* lights, int count,
                                   const ActiveLights& activeLights, const VisibleNode& node,
                                   const ForwardLightSettings& settings)
{
    const BaseRenderer& renderer = *node.renderer;
    const uint32_t layer = renderer.RendererLayer();
    const uint8_t flags = settings.flags;
    const bool lightmapped = flags & ForwardLightSettings::kLightmapped;
    const bool probeLit = RendererUsesLightProbes(renderer, flags & ForwardLightSettings::kProbesHaveTetrahedra,
                                                  flags & ForwardLightSettings::kProbesHavePositions);
    const ActiveLight* records = activeLights.records.data();

    // Declared at function scope because lights is redirected to its storage. The list positions
    // used for fading later refer to this shortened list.
    dynamic_array<ObjectLightEntry> onScreen(kMemTempAlloc);
    if (!(flags & ForwardLightSettings::kVertexLit) && node.litByOffScreenLight)
    {
        onScreen.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            if (!records[lights[i].activeLightIndex].offScreen)
                onScreen.push_back(lights[i]);
        lights = onScreen.data();
        count = int(onScreen.size());
    }

    const size_t offset = blocks.size();
    blocks.resize_uninitialized(offset + sizeof(ForwardLightsBlock));
    // Looks the block up afresh at each use, since appendLight can grow the array and move its
    // storage; a reference held across an append could dangle.
    auto block = [&]() -> ForwardLightsBlock& { return *reinterpret_cast<ForwardLightsBlock*>(blocks.data() + offset); };
    auto appendLight = [&](const ActiveLight* light) {
        const size_t at = blocks.size();
        blocks.resize_uninitialized(at + sizeof(light));
        std::memcpy(blocks.data() + at, &light, sizeof(light));
    };
    {
        // The array grows uninitialised, so every field is set here; the vertex-lit path returns
        // with these values and changes only vertexCount.
        ForwardLightsBlock& b = block();
        std::memset(b.sh, 0, sizeof(b.sh));
        b.mainLight = nullptr;
        b.pixelCount = 0;
        b.vertexCount = 0;
        b.blendFade = 1.0f;
        b.lastVertexFade = 1.0f;
    }

    if (flags & ForwardLightSettings::kVertexLit)
    {
        const int n = std::min(count, 8);
        for (int i = 0; i < n; ++i)
            appendLight(&records[lights[i].activeLightIndex]);
        block().vertexCount = n;
        return;
    }

    const ActiveLight* mainLight = nullptr;
    // Record 0 is the first candidate for the main light. It must pass the object's layer, so
    // layer 5 needs bit 5 of cullingMask; a cookie rules it out, and so does bakeState 1 on a
    // probe-lit object.
    if (activeLights.hasMainLight && !activeLights.records.empty())
    {
        const ActiveLight& first = records[0];
        if (((first.cullingMask >> (layer & 31)) & 1) && !first.hasCookie && (!probeLit || first.bakeState != 1))
            mainLight = &first;
    }
    float sh[27];
    // A probe-lit object starts from zero because its sampled probe is added at the end in place
    // of the ambient term.
    if (probeLit)
        std::memset(sh, 0, sizeof(sh));
    else
        std::memcpy(sh, settings.ambient, sizeof(sh));

    // Vertex lights are gathered apart: pixel lights come first in the block whatever the order.
    const ActiveLight* vertexLights[5];
    int vertexPositions[4]; ///< list positions of the vertex lights before the blend insertion
    int vertexCount = 0;
    int pixelCount = 0;
    // Stays -1 unless a light that is not marked important takes the last slot under the limit;
    // just that light is blended with its vertex or SH share.
    int limitPosition = -1;
    const int limit = settings.pixelLightLimit;
    const bool noAdditional = flags & ForwardLightSettings::kNoAdditionalPixelLights;
    for (int i = 0; i < count; ++i)
    {
        const int index = lights[i].activeLightIndex;
        const ActiveLight& light = records[index];
        const SharedLightData& data = *light.lightData;
        const int mode = light.renderMode;
        const bool realtimeOnLightmapped = lightmapped && light.bakeState == 0;
        if (mainLight && index == 0 && !realtimeOnLightmapped)
            continue;
        // With no main light yet, the first suitable directional light in the list becomes it,
        // without using up one of the limited pixel slots.
        if (!mainLight && mode != kLightRenderNotImportant && light.type == kLightDirectional && !realtimeOnLightmapped &&
            !light.hasCookie)
        {
            mainLight = &light;
            continue;
        }
        // Important lights become pixel lights even past the limit and still raise pixelCount.
        // With a limit of 2 and an important light second of three, an ordinary third light finds
        // the count at 2 and is refused. kNoAdditionalPixelLights overrides even important lights.
        const bool pixel = !noAdditional && (mode == kLightRenderImportant ||
                                             (mode != kLightRenderNotImportant && pixelCount < limit));
        if (pixel)
        {
            appendLight(&light);
            ++pixelCount;
            if (pixelCount == limit && mode != kLightRenderImportant)
                limitPosition = i;
        }
        else if (!lightmapped)
        {
            // SetupVertexLights fills four slots, so a fifth light goes to SH. Directional lights
            // go there at once, since the slots hold positions. On a lightmapped object this
            // branch is not reached and the light is dropped.
            if (light.type == kLightDirectional || vertexCount == 4)
                AddLightToSphericalHarmonics(node, data, sh, 1.0f);
            else
            {
                vertexPositions[vertexCount] = i;
                vertexLights[vertexCount++] = &light;
            }
        }
    }

    // The last vertex light's fade looks at its neighbours in the list. Its list position is
    // the count of pixel and vertex lights less one only when nothing before it was skipped:
    // the main light and lights folded into SH sit in the list too.
    int lastVertex = vertexCount > 0 ? vertexPositions[vertexCount - 1] : limitPosition;
    float blendFade = 1.0f;
    // The fade is computed before the lightmapped test, so blendFade reaches the block for a
    // lightmapped object too, without a vertex or SH share to match.
    if (NeighbourFade(lights, count, limitPosition, blendFade) && !lightmapped)
    {
        const ActiveLight& light = records[lights[limitPosition].activeLightIndex];
        if (light.type == kLightDirectional)
        {
            // SH takes the complement of the pixel fade: a blendFade of 0.75 adds 0.25 of the
            // light here, which softens the change as it crosses the limit.
            AddLightToSphericalHarmonics(node, *light.lightData, sh, 1.0f - blendFade);
        }
        else
        {
            // The blended light goes in front, so with four already gathered the old third is the
            // last one kept, and the fade must use its list position.
            if (vertexCount == 4)
                lastVertex = vertexPositions[2];
            // The ranges overlap, so the copy runs from the end. The array has a fifth place so
            // that four lights can shift by one before the count is cut back to four.
            std::copy_backward(vertexLights, vertexLights + vertexCount, vertexLights + vertexCount + 1);
            vertexLights[0] = &light;
            vertexCount = std::min(vertexCount + 1, 4);
        }
    }
    for (int v = 0; v < vertexCount; ++v)
        appendLight(vertexLights[v]);

    // SH contributions sum, so the probe can be added after the lights. If sampling fails, sh
    // keeps just the folded lights.
    SphericalHarmonicsL2 probe;
    if (probeLit && SampleRendererLightProbeSH(*node.renderer, node.worldAABB, probe))
        for (int k = 0; k < SphericalHarmonicsL2::kFloatCount; ++k)
            sh[k] += probe.sh[k];

    ForwardLightsBlock& b = block();
    std::memcpy(b.sh, sh, sizeof(sh));
    b.mainLight = mainLight;
    b.pixelCount = pixelCount;
    b.vertexCount = vertexCount;
    b.blendFade = blendFade;
    if (vertexCount > 0)
        NeighbourFade(lights, count, lastVertex, b.lastVertexFade);
}

void SetupVertexLights(const ForwardLightsBlock& block, ShaderPassContext& context)
{
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    const LightNames& names = Names();
    const int v = block.vertexCount;
    const ActiveLight* const* vertexLights = block.GetLights() + block.pixelCount;
    // Stored by component: axis[0] holds the x values of all four lights, axis[1] the y values and
    // axis[2] the z values. Indexing from &axis[c].x relies on the floats of Vector4f lying side
    // by side.
    Vector4f axis[3], atten;
    float* channels[3] = {&axis[0].x, &axis[1].x, &axis[2].x};
    for (int i = 0; i < 4; ++i)
    {
        Vector3f position(0, 0, 0);
        float attenuation = 1.0f;
        Vector4f color(0, 0, 0, 0);
        if (i < v)
        {
            const SharedLightData& light = *vertexLights[i]->lightData;
            float fade = 1.0f;
            // Slot 0 is tested first because a blended point or spot light is inserted there. If
            // one goes in with blendFade 0.75 and makes three, slot 0 gets 0.25, slot 1 stays at 1
            // and slot 2 gets lastVertexFade.
            if (i == 0 && block.blendFade != 1.0f)
                fade = 1.0f - block.blendFade;
            else if (i == v - 1)
                fade = block.lastVertexFade;
            position = light.GetWorldPosition();
            // The same 25 / range squared as in AddLightToSphericalHarmonics, 0.25 at range 10, so
            // the falloff agrees when a light moves between a slot and SH.
            attenuation = 25.0f / (light.m_Range * light.m_Range);
            color = ScaledColor(light.m_VertexParams.color, fade);
        }
        channels[0][i] = position.x;
        channels[1][i] = position.y;
        channels[2][i] = position.z;
        (&atten.x)[i] = attenuation;
        if (v > 0)
            values.SetVectorParam(kShaderVecLight0Diffuse + i, color);
    }
    uint64_t word = context.keywords.GetWord(0);
    if (v > 0)
    {
        for (int c = 0; c < 3; ++c)
            values.SetVectorParam(names.fourLightPos[c], axis[c]);
        values.SetVectorParam(names.fourLightAtten, atten);
        word |= kVertexLightBit;
    }
    else
    {
        word &= ~kVertexLightBit;
    }
    // Must be written before the main light is set up: SetLightTypeKeywords rewrites the same
    // word, and storing this copy afterwards would wipe its bits.
    context.keywords.SetWord(0, word);

    if (const ActiveLight* main = block.mainLight)
    {
        const SharedLightData& light = *main->lightData;
        values.SetVectorParam(names.worldSpaceLightPos, LightPosition(light));
        SetupLightMatrix(light, values.GetWritableMatrixParam(names.lightMatrix));
        SetLightTypeKeywords(light, context.keywords);
        SetupLightCookieAndColor(light, context, 1.0f);
    }
    else
    {
        // The other light parameters keep their earlier values, so the black colour is what
        // removes the old light.
        values.SetVectorParam(names.lightColor, Vector4f(0, 0, 0, 0));
    }
}

void SetupLightForPass(const SharedLightData& light, ShaderPassContext& context, float fade)
{
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    values.SetVectorParam(Names().worldSpaceLightPos, LightPosition(light));
    SetupLightMatrix(light, values.GetWritableMatrixParam(Names().lightMatrix));
    SetLightTypeKeywords(light, context.keywords);
    SetupLightCookieAndColor(light, context, fade);
}

void SetupLightCookieAndColor(const SharedLightData& light, ShaderPassContext& context, float fade)
{
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(Names().lightColor,
                                                          ScaledColor(light.m_VertexParams.color, fade));
    // An object that is not a Texture casts to null and gets the same fallbacks as a missing
    // cookie.
    const Texture* cookie = light.m_HasCookie ? dynamic_cast<const Texture*>(light.GetCookieObject()) : nullptr;
    const Texture* texture = nullptr;
    switch (light.m_Type)
    {
    case kLightPoint: texture = cookie ? cookie : static_cast<const Texture*>(GetAttenuationTexture()); break;
    case kLightSpot:
        if (!cookie)
            if (const RenderSettings* settings = GetRenderSettingsPtr())
                cookie = settings->GetSpotCookie();
        texture = cookie;
        break;
    case kLightDirectional: texture = cookie; break;
    default: break;
    }
    if (texture)
        context.properties.SetTexture(Names().lightTexture, texture);
}

// Keeps the bits outside the type: 0x01000008, a point light with vertex lights on, becomes
// 0x01000001 for a spot light. An unlisted type leaves all five type bits clear.
void SetLightTypeKeywords(const SharedLightData& light, ShaderKeywordSet& keywords)
{
    uint64_t bit = 0;
    switch (light.m_Type)
    {
    case kLightSpot: bit = 1; break;
    case kLightDirectional: bit = light.m_HasCookie ? 4 : 2; break;
    case kLightPoint: bit = light.m_HasCookie ? 16 : 8; break;
    default: break;
    }
    keywords.SetWord(0, (keywords.GetWord(0) & ~kLightTypeBits) | bit);
}

void SetupLightMatrix(const SharedLightData& light, Matrix4x4f& matrix)
{
    const float inverseRange = 1.0f / light.m_Range;
    Matrix4x4f scale;
    switch (light.m_Type)
    {
    case kLightPoint:
        // Scales light space so that the range becomes length 1: at range 10, a point 5 units away
        // lands at 0.5.
        scale.SetScaling(Vector3f(inverseRange, inverseRange, inverseRange));
        matrix = scale * light.m_WorldToLocal;
        break;
    case kLightSpot:
    {
        scale.SetScaling(Vector3f(inverseRange, inverseRange, inverseRange));
        Matrix4x4f projection;
        // Makes w follow depth, so dividing by it widens the projection along the cone. With a
        // cotangent of 2 the factor is 1 and w equals the scaled z.
        projection.Get(3, 2) = 2.0f / light.m_SpotCotangent;
        projection.Get(3, 3) = 0.0f;
        matrix = projection * scale * light.m_WorldToLocal;
        break;
    }
    case kLightDirectional:
        if (light.m_HasCookie)
        {
            // One cookie tile spans m_CookieSize units around the light: at size 10, local x from
            // -5 to 5 scales to -0.5 to 0.5 and shifts to 0 to 1. Without a cookie, matrix is not
            // written at all.
            const float inverseSize = 1.0f / light.m_CookieSize;
            scale.SetScaling(Vector3f(inverseSize, inverseSize, 0.0f));
            Matrix4x4f offset;
            offset.SetTranslation(Vector3f(0.5f, 0.5f, 0.0f));
            matrix = offset * scale * light.m_WorldToLocal;
        }
        break;
    default: break;
    }
}

void SetupFixedFunctionLights(int count, const VertexLightParams* records, ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    count = std::clamp(count, 0, 8);
    Matrix4x4f view;
    if (count > 0)
        device.GetViewMatrix(view);
    bool anySpot = false, anyLocal = false;
    for (int i = 0; i < count; ++i)
    {
        const VertexLightParams& r = records[i];
        values.SetVectorParam(kShaderVecLight0Diffuse + i, Vector4f(r.color.r, r.color.g, r.color.b, r.color.a));
        const Vector3f p(r.position.x, r.position.y, r.position.z);
        if (r.type == kLightDirectional)
        {
            // For a directional light the record's position field carries a direction, so it is
            // rotated without translation and negated to point at the light.
            const Vector3f d = view.MultiplyVector3(p);
            values.SetVectorParam(kShaderVecLight0Position + i, Vector4f(-d.x, -d.y, -d.z, 0.0f));
        }
        else
        {
            const Vector3f v = view.MultiplyPoint3(p);
            values.SetVectorParam(kShaderVecLight0Position + i, Vector4f(v.x, v.y, v.z, 1.0f));
            anyLocal = true;
        }
        const float range2 = r.range * r.range;
        if (r.spotAngle > 0.0f)
        {
            const Vector3f d = view.MultiplyVector3(Vector3f(r.spotDirection.x, r.spotDirection.y, r.spotDirection.z));
            values.SetVectorParam(kShaderVecLight0SpotDirection + i, Vector4f(-d.x, -d.y, -d.z, 0.0f));
            const float radians = r.spotAngle * 3.14159265358979f / 180.0f;
            // spotAngle is the full cone in degrees. For 60, the cosines of 30 and 15 degrees are
            // 0.866 and 0.966, so the difference is about 0.1 and its reciprocal about 10; a zero
            // difference falls back to 1.
            const float outer = std::cos(radians * 0.5f);
            const float difference = std::cos(radians * 0.25f) - outer;
            values.SetVectorParam(kShaderVecLight0Atten + i,
                                  Vector4f(outer, difference != 0.0f ? 1.0f / difference : 1.0f, r.quadAtten, range2));
            anySpot = true;
        }
        else
        {
            values.SetVectorParam(kShaderVecLight0SpotDirection + i, Vector4f(0, 0, 1, 0));
            values.SetVectorParam(kShaderVecLight0Atten + i, Vector4f(-1, 1, r.quadAtten, range2));
        }
    }
    // Blackens the unused slots so that lights from an earlier draw do not linger.
    for (int i = count; i < 8; ++i)
    {
        values.SetVectorParam(kShaderVecLight0Position + i, Vector4f(0, 0, 1, 0));
        values.SetVectorParam(kShaderVecLight0Diffuse + i, Vector4f(0, 0, 0, 0));
    }
    values.SetVectorParam(Names().vertexLightParams, Vector4f(float(count), 0, 1, 0));
    // One spot light outranks any number of point lights. The bits are those SetLightTypeKeywords
    // uses without a cookie, and directional lights alone set none.
    const uint64_t bit = anySpot ? 1 : anyLocal ? 8 : 0;
    context.keywords.SetWord(0, (context.keywords.GetWord(0) & ~kLightTypeBits) | bit);
}

void SetupVertexLitLightsForRenderer(int count, const ActiveLight* const* lights, ShaderPassContext& context)
{
    VertexLightParams records[8];
    count = std::clamp(count, 0, 8);
    for (int i = 0; i < count; ++i)
    {
        // Works on a copy, so the fade does not build up in the shared light data from draw to
        // draw.
        records[i] = lights[i]->lightData->m_VertexParams;
        const float fade = lights[i]->fade;
        records[i].color = ColorRGBAf(records[i].color.r * fade, records[i].color.g * fade, records[i].color.b * fade, 1.0f);
    }
    SetupFixedFunctionLights(count, records, context);
}

void SetScissorFromRect(const Rectf& rect, const RectInt& viewport, uint32_t flags, GfxDevice& device)
{
    // rect is a fraction of the viewport: x 0.25 at a width of 800 gives 200. Unless bit 0 of
    // flags is set, the viewport origin is added, so an origin of 100 makes it 300.
    Rectf r(rect.x * float(viewport.width), rect.y * float(viewport.height), rect.width * float(viewport.width),
            rect.height * float(viewport.height));
    if (!(flags & 1))
    {
        r.x += float(viewport.x);
        r.y += float(viewport.y);
    }
    device.SetScissorRect(RectfToRectInt(r));
}

void SetOrDisableScissor(bool enabled, const RectInt& rect, GfxDevice& device)
{
    if (enabled)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}

/*
 * Builds the engine's small built-in textures in code and publishes them to the device.
 * CreateBuiltinTextures runs the whole sequence: Make or Make3D creates an object, names it, fills
 * level 0 and uploads it, with texels coming from lambdas or from the functions in
 * BuiltinTextureGenerators. It then sets the default texture per dimension and fills the device's
 * twenty built-in texture parameters. The results live on in g_Builtins, mostly as instance IDs,
 * which the getters at the end resolve anew on each call, so they hold no pointer to a destroyed
 * texture.
 */
#include "Runtime/Graphics/BuiltinTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/Lighting/LightAttenuation.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
constexpr int kHideFlags = 61;
constexpr float kTwoPi = 6.28318530717958647692f;

// State shared by CreateBuiltinTextures, which fills it, and the getters, which read it. An
// instance ID of 0 means the texture has not been made. The two TextureIDs are plain copies that
// their getters return without looking up the object.
struct BuiltinTextureIDs
{
    bool created = false;
    int white = 0, black = 0, attenuation = 0, halo = 0, blackCube = 0;
    TextureID blackID, blackCubeID;
    ShaderTextureRecord defaultTexEnvs[6];
};
BuiltinTextureIDs g_Builtins;

// Looks the object up by ID and checks its class before the cast, so an ID of 0, a vanished object
// or one of another class gives null.
template <class T>
T* Resolve(int instanceID)
{
    Object* object = instanceID ? Object::IDToPointer(instanceID) : nullptr;
    return object && object->IsDerivedFrom<T>() ? static_cast<T*>(object) : nullptr;
}

// The order matters: the object gets its instance ID first, then its default values through Reset,
// and only then is it awoken.
template <class T>
T* CreateFromCode(int awakeMode, MemLabelIdentifier label)
{
    auto* texture = static_cast<T*>(ProduceObjectOfClass<T>(label, kCreateObjectDefault));
    Object::AllocateAndRegisterInstanceID(texture);
    texture->Reset();
    texture->AwakeAfterLoad(awakeMode);
    return texture;
}

void Prepare(Texture& texture, const char* name, int colorSpace)
{
    texture.SetHideFlags(kHideFlags);
    texture.GetSettings().m_Aniso = 0;
    texture.SetName(name);
    texture.SetStoredColorSpaceNoDirty(colorSpace);
}

// Adding 0.5 before the truncating cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. The clamp
// keeps the cast within 0 to 255.
uint8_t ToByte(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

/// Stores a value of 0..1 as the format's one channel (Alpha8 or R16).
void StoreChannel(uint8_t* texel, TextureFormat format, float value)
{
    // The value is not clamped here, so callers must stay within 0 to 1. For example, 0.5 becomes
    // 32768 in R16 and 128 in Alpha8.
    if (format == kTexFormatR16)
    {
        const uint16_t stored = uint16_t(value * 65535.0f + 0.5f);
        std::memcpy(texel, &stored, 2);
    }
    else
        texel[0] = uint8_t(value * 255.0f + 0.5f);
}

/// Calls write(texel, x, y) for every texel of image 0 (every face for cube maps).
template <class Writer>
void Generate(Texture2D& texture, Writer write)
{
    // Texels are visited face by face, row by row, with x running fastest. Writers that carry
    // state from one texel to the next, such as the random rotation, depend on this order for
    // their result.
    SharedTextureData& data = *texture.GetSharedTextureData();
    const int pixel = GetBytesPerPixel(data.GetFormat());
    const int images = texture.GetDimension() == kTexDimCUBE ? 6 : 1;
    for (int image = 0; image < images; ++image)
    {
        uint8_t* bytes = data.GetMipData(image, 0);
        for (int y = 0; y < texture.GetGLHeight(); ++y)
            for (int x = 0; x < texture.GetGLWidth(); ++x)
                write(bytes + (size_t(y) * texture.GetGLWidth() + x) * pixel, x, y);
    }
}

// Writes four bytes per texel, so it needs a four-byte format; MakeConstant ensures that by fixing
// RGBA32.
void Constant(Texture2D& texture, const uint8_t (&value)[4])
{
    Generate(texture, [&](uint8_t* texel, int, int) { std::memcpy(texel, value, 4); });
}

/// A 2D texture or cube map made, named and filled; null when its size is refused.
template <class T, class Filler>
T* Make(const char* name, int width, int height, TextureFormat format, int colorSpace, bool mips, Filler fill)
{
    T* texture = CreateFromCode<T>(4, kMemBaseObject);
    if (!texture->InitTexture(width, height, format, mips ? uint32_t(Texture2D::kMipMapFlag) : 0u, 1, -1))
        return texture;
    // Name, settings and colour space are set before the fill and the upload, and fill writes the
    // CPU copy that the update call below then sends on.
    Prepare(*texture, name, colorSpace);
    fill(*texture);
    if (mips)
        texture->UpdateImageData();
    else
        texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

template <class T>
T* MakeConstant(const char* name, int width, int height, int colorSpace, bool mips, const uint8_t (&value)[4])
{
    return Make<T>(name, width, height, kTexFormatRGBA32, colorSpace, mips,
                   [&](Texture2D& texture) { Constant(texture, value); });
}

void Clamp(Texture& texture)
{
    texture.GetSettings().m_WrapMode = 1;
    texture.ApplySettings();
}

Texture3D* Make3D(const char* name, int width, int height, int depth, TextureFormat format, int colorSpace,
                  const uint8_t* bytes, size_t byteCount)
{
    Texture3D* texture = CreateFromCode<Texture3D>(4, kMemBaseObject);
    if (!texture->InitTexture(width, height, depth, format, false))
        return texture;
    Prepare(*texture, name, colorSpace);
    // The smaller of the two sizes bounds the copy, so neither the source bytes nor the texture's
    // buffer is overrun.
    std::memcpy(texture->GetImageDataPointer(), bytes, std::min<size_t>(byteCount, texture->GetDataSize()));
    texture->UpdateImageData(false);
    return texture;
}

struct TextureSlot
{
    TextureID id;
    int dimension = 0;
};

// A null texture yields a default ID with dimension 0; this happens for the 3D dither mask on
// devices without 3D textures.
TextureSlot SlotOf(const Texture* texture)
{
    return texture ? TextureSlot{texture->GetTextureID(), texture->GetDimension()} : TextureSlot{};
}
} // namespace

namespace BuiltinTextureGenerators
{
void RandomRotationTexel(uint32_t w, uint8_t out[4])
{
    // The low 23 bits divided by 2^23 give a fraction in 0 to 1, exclusive of 1, of a full turn.
    // The four bytes are the rotation matrix cos, -sin, sin, cos, each moved from -1..1 to 0..1.
    // With w = 0 the angle is 0 and the texel is 255, 128, 128, 255.
    const float angle = float(w & 0x7FFFFF) * (1.0f / 8388608.0f) * kTwoPi;
    const float s = std::sin(angle), c = std::cos(angle);
    out[0] = ToByte(c * 0.5f + 0.5f);
    out[1] = ToByte(0.5f - s * 0.5f);
    out[2] = ToByte(s * 0.5f + 0.5f);
    out[3] = ToByte(c * 0.5f + 0.5f);
}

uint8_t Halo(int x, int y)
{
    // Texel centres are mapped to -1..1 around the middle of a 64 × 64 image, and brightness falls
    // with the squared distance. Texel (32, 32) gives 255, (0, 32) gives 8, and the corners lie
    // outside the unit circle and give 0.
    const float u = (float(x) - 32.0f + 0.5f) / 32.0f, v = (float(y) - 32.0f + 0.5f) / 32.0f;
    const float d = u * u + v * v;
    return d > 1.0f ? 0 : uint8_t((1.0f - d) * 255.0f + 0.5f);
}

void DitherPatterns(uint8_t out[256])
{
    // Each of the thresholds 0 to 7 occurs once and the other eight entries are 9, which no i
    // reaches. Pattern i therefore lights exactly i of its 16 texels.
    static const int kThreshold[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 16; ++j)
        {
            out[16 * i + j] = kThreshold[j] < i ? 255 : 0;
            // The upper half is the complement of the lower in reverse order, so pattern 15 - i
            // lights 16 - i texels: pattern 0 lights none, 7 lights seven, 8 lights nine and 15
            // lights all sixteen.
            out[16 * (15 - i) + j] = kThreshold[j] >= i ? 255 : 0;
        }
}

// One texel of the specular table: x selects the base of a power, y the roughness that sets its
// exponent. The normalised result is scaled, clamped to 0..1 and encoded with the sRGB curve.
float NHxRoughness(int x, int y)
{
    const float b = std::pow(float(x) / 255.0f, 0.25f);
    const float r = float(y) / 63.5f;
    // For rows 0 to 63 the argument runs from 0.998 down to about 0.038. It never reaches 1, so
    // the logarithm is never 0 and the division below stays finite.
    const float l = std::log2((1.0f - r) * 0.968f + 0.03f);
    const float n = (10.0f / l) * (10.0f / l) * 0.25f;
    float value = std::clamp((n + 2.0f) / kTwoPi * std::pow(b, n) / 445.72195f, 0.0f, 1.0f);
    if (value > 0.0f && value <= 0.0031308f)
        value *= 12.92f;
    else if (value > 0.0031308f && value < 1.0f)
        value = 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
    // In the last column b is 1, so the power is 1 however large n gets. The smoothest rows, 0 to
    // 3, are faded instead: row 0 becomes 0, and row 3 has r of about 0.047 and keeps about 94
    // percent.
    if (x == 255 && r <= 0.05f)
        value *= r / 0.05f;
    return value;
}
} // namespace BuiltinTextureGenerators

Texture2D* CreateTexture2DFromCode(int awakeMode, MemLabelIdentifier label)
{
    return CreateFromCode<Texture2D>(awakeMode, label);
}

Cubemap* CreateCubemapFromCode(int awakeMode, MemLabelIdentifier label)
{
    return CreateFromCode<Cubemap>(awakeMode, label);
}

Texture3D* CreateTexture3DFromCode(int awakeMode, MemLabelIdentifier label)
{
    return CreateFromCode<Texture3D>(awakeMode, label);
}

void CreateBuiltinTextures()
{
    // Without a device the function returns before setting the flag, so a later call can still
    // create the textures.
    if (g_Builtins.created || !GetGfxDeviceUnchecked())
        return;
    g_Builtins.created = true;
    using namespace BuiltinTextureGenerators;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool has3D = caps.has3DTextures;
    // The chosen format sets both the texel stride in Generate and the bytes StoreChannel writes,
    // so the lambdas below must use this same variable.
    const TextureFormat channel = caps.supportsTextureFormat[kTexFormatR16] ? kTexFormatR16 : kTexFormatAlpha8;

    // Under the usual mapping v / 255 × 2 - 1, 127 is close to 0 and 255 is 1, so this is a flat
    // normal along z.
    Texture2D* normal = MakeConstant<Texture2D>("OrvexNormalMap", 4, 4, 0, false, {127, 127, 255, 127});
    Texture2D* white = MakeConstant<Texture2D>("OrvexWhite", 4, 4, 1, false, {255, 255, 255, 255});
    Texture2D* black = MakeConstant<Texture2D>("OrvexBlack", 4, 4, 1, false, {0, 0, 0, 0});
    Texture2D* rotation = Make<Texture2D>("OrvexRandomRotation", 16, 16, kTexFormatRGBA32, 0, false, [](Texture2D& t) {
        // A xorshift generator with fixed starting words, so the texture is the same on every run.
        // The state is captured by reference and advances once per texel.
        uint32_t x = 0, y = 1, z = 0x6C078966, w = 0x714ACB3F;
        Generate(t, [&](uint8_t* texel, int, int) {
            const uint32_t s = x ^ (x << 11);
            x = y;
            y = z;
            z = w;
            w = w ^ (w >> 19) ^ s ^ (s >> 8);
            RandomRotationTexel(w, texel);
        });
    });
    Texture2D* red = MakeConstant<Texture2D>("OrvexRed", 4, 4, 1, true, {255, 0, 0, 0});
    Texture2D* grey = MakeConstant<Texture2D>("OrvexGrey", 4, 4, 1, false, {127, 127, 127, 127});
    Texture2D* ramp = Make<Texture2D>("OrvexGrayscaleRamp", 256, 2, kTexFormatRGBA32, 0, false, [](Texture2D& t) {
        // The image is 256 wide, so x itself is the byte value: column 200 holds 200 in all four
        // channels.
        Generate(t, [](uint8_t* texel, int x, int) { std::memset(texel, x, 4); });
    });
    Clamp(*ramp);
    Texture2D* halo = Make<Texture2D>("OrvexHalo", 64, 64, kTexFormatAlpha8, 0, false, [](Texture2D& t) {
        Generate(t, [](uint8_t* texel, int x, int y) { texel[0] = Halo(x, y); });
    });
    Clamp(*halo);
    Texture2D* attenuation = Make<Texture2D>("OrvexAttenuation", 1024, 1, channel, 0, false, [&](Texture2D& t) {
        Generate(t, [&](uint8_t* texel, int x, int) {
            StoreChannel(texel, channel, LightAttenuationFalloff(float(x) / 1024.0f));
        });
    });
    Clamp(*attenuation);
    Cubemap* blackCube = MakeConstant<Cubemap>("OrvexBlackCube", 1, 1, 1, false, {0, 0, 0, 0});
    Clamp(*blackCube);
    Texture2D* default2D = MakeConstant<Texture2D>("OrvexDefault2D", 16, 16, 1, false, {128, 128, 128, 128});
    static const uint8_t kDefault3D[4] = {128, 128, 128, 128};
    Texture3D* default3D = has3D ? Make3D("OrvexDefault3D", 1, 1, 1, kTexFormatRGBA32, 1, kDefault3D, 4) : nullptr;
    Cubemap* defaultCube = MakeConstant<Cubemap>("OrvexDefaultCube", 1, 1, 1, false, {128, 128, 128, 128});
    Clamp(*defaultCube);

    uint8_t dither[256];
    DitherPatterns(dither);
    Texture2D* dither2D = CreateFromCode<Texture2D>(4, kMemBaseObject);
    // 4 × 64 one-byte texels are exactly the 256 bytes of the patterns. The 3D mask takes the same
    // bytes as 4 × 4 × 16, so its slice k equals rows 4k to 4k + 3 here.
    dither2D->InitTexture(4, 64, kTexFormatAlpha8, 0, 1, -1);
    Prepare(*dither2D, "OrvexDitherMask2D", 0);
    std::memcpy(dither2D->GetSharedTextureData()->GetMipData(0, 0), dither, sizeof(dither));
    Texture3D* dither3D = has3D ? Make3D("OrvexDitherMask3D", 4, 4, 16, kTexFormatAlpha8, 0, dither, 256) : nullptr;
    if (dither3D)
    {
        dither3D->GetSettings().m_FilterMode = 0;
        dither3D->ApplySettings();
    }
    dither2D->GetSettings().m_FilterMode = 0;
    dither2D->UpdateImageData();

    Texture2D* roughness = Make<Texture2D>("OrvexNHxRoughness", 256, 64, channel, 0, false, [&](Texture2D& t) {
        Generate(t, [&](uint8_t* texel, int x, int y) { StoreChannel(texel, channel, NHxRoughness(x, y)); });
    });
    Clamp(*roughness);

    // Default textures by dimension; the records are filled before dimension 5 gets its ID.
    SetDefaultTextureID(0, TextureID());
    SetDefaultTextureID(1, TextureID());
    SetDefaultTextureID(2, default2D->GetTextureID());
    SetDefaultTextureID(3, default3D ? default3D->GetTextureID() : TextureID());
    SetDefaultTextureID(4, defaultCube->GetTextureID());
    const FastPropertyName envName("default TexEnvs");
    ShaderPropertySheet sheet;
    for (int i = 0; i < 6; ++i)
        sheet.SetTextureSlot(g_Builtins.defaultTexEnvs[i], GetDefaultTextureID(i).m_ID, i, envName.index);
    SetDefaultTextureID(5, default2D->GetTextureID());

    // The position in this array is the index of the device's built-in texture parameter, so
    // entries must not be reordered or removed. Repeated textures are deliberate entries for
    // separate parameters.
    const TextureSlot slots[20] = {
        SlotOf(white),     SlotOf(black),     SlotOf(red),       SlotOf(grey),     SlotOf(grey),
        SlotOf(ramp),      SlotOf(ramp),      SlotOf(normal),    SlotOf(blackCube), SlotOf(black),
        SlotOf(black),     SlotOf(black),     SlotOf(black),     SlotOf(black),    SlotOf(black),
        SlotOf(dither3D),  SlotOf(dither2D),  SlotOf(rotation),  SlotOf(roughness), SlotOf(blackCube),
    };
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    for (int k = 0; k < 20; ++k)
    {
        BuiltinTextureValue& value = values.GetWritableTextureParam(k);
        value.texID = slots[k].id;
        value.assignedDimension = slots[k].dimension;
    }

    g_Builtins.white = white->GetInstanceID();
    g_Builtins.black = black->GetInstanceID();
    g_Builtins.attenuation = attenuation->GetInstanceID();
    g_Builtins.halo = halo->GetInstanceID();
    g_Builtins.blackCube = blackCube->GetInstanceID();
    g_Builtins.blackID = black->GetTextureID();
    g_Builtins.blackCubeID = blackCube->GetTextureID();
}

Texture2D* GetWhiteTexture()
{
    return Resolve<Texture2D>(g_Builtins.white);
}

Texture2D* GetBlackTexture()
{
    return Resolve<Texture2D>(g_Builtins.black);
}

Texture2D* GetAttenuationTexture()
{
    return Resolve<Texture2D>(g_Builtins.attenuation);
}

Texture2D* GetHaloTexture()
{
    return Resolve<Texture2D>(g_Builtins.halo);
}

Cubemap* GetBlackCubeTexture()
{
    return Resolve<Cubemap>(g_Builtins.blackCube);
}

TextureID GetBlackTextureID()
{
    return g_Builtins.blackID;
}

TextureID GetBlackCubeTextureID()
{
    return g_Builtins.blackCubeID;
}

const ShaderTextureRecord& GetDefaultTexEnv(int dimension)
{
    // Out-of-range dimensions are pulled to the nearest end: -1 reads record 0 and 9 reads record
    // 5.
    return g_Builtins.defaultTexEnvs[std::clamp(dimension, 0, 5)];
}

ScriptingObjectPtr Texture2D_Get_Custom_PropWhiteTexture()
{
    return GetOrCreateScriptingWrapper(GetWhiteTexture());
}

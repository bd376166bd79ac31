#pragma once
// What the shader-language parser reads from a shader's text, before the conversion turns it
// into runtime shaders. Values stay as written: property references as property IDs, keywords
// as their codes, fixed-function state the runtime no longer uses.
//
// Index: 1. values and colours  2. properties  3. channel bindings  4. render state
//        5. texture stages  6. sub-programs  7. passes and sub-shaders  8. the description
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace Lumeric
{
class ShaderErrors;

// ---------------------------------------------------------------------------------------
// 1. Values and colours

/// A render-state value: a literal (propertyId -1) or a material property read at run time
/// (value 0). Plain data: it also travels on the parser's value stack.
struct ParserValue
{
    float value;
    int32_t propertyId;
};
inline ParserValue MakeParserValue(float value, int32_t propertyId = -1)
{
    return ParserValue{value, propertyId};
}

/// Four values and the colour property ID (-1 for a literal colour): how states keep colours.
struct ParserColorValues
{
    ParserValue values[4];
    int32_t colorId;
};
inline ParserColorValues MakeParserColor(float r, float g, float b, float a, int32_t colorId = -1)
{
    return ParserColorValues{{MakeParserValue(r), MakeParserValue(g), MakeParserValue(b), MakeParserValue(a)},
                             colorId};
}

struct ParserColor
{
    EngineString name; ///< set only for a property-reference colour
    ParserColorValues color = MakeParserColor(0, 0, 0, 0);
};

struct ParserTextureDefault
{
    EngineString name;
    int32_t dimension = 5; ///< any, until set
};

// ---------------------------------------------------------------------------------------
// 2. Properties

enum ParserPropertyType : int32_t
{
    kParserPropertyColor = 0,
    kParserPropertyVector = 1,
    kParserPropertyFloat = 2,
    kParserPropertyRange = 3,
    kParserPropertyTexture = 4,
};

enum ParserPropertyFlags : uint32_t
{
    kParserPropertyHideInInspector = 1u << 0,
    kParserPropertyPerRendererData = 1u << 1,
    kParserPropertyNoScaleOffset = 1u << 2,
    kParserPropertyNormal = 1u << 3,
    kParserPropertyHDR = 1u << 4,
    kParserPropertyGamma = 1u << 5,
};

struct ParserProperty
{
    EngineString name;
    EngineString description;
    std::vector<EngineString> attributes; ///< those that are not flags, in order
    int32_t type = kParserPropertyColor;
    uint32_t flags = 0;
    /// Color and Vector: the components; Float: [0]; Range: default, minimum, maximum.
    float defaultValue[4] = {0, 0, 0, 0};
    EngineString textureDefaultName;
    int32_t textureDimension = 5;
};
typedef std::vector<ParserProperty> ParserPropertyList;

/// Name, description and type; the attribute texts become flags (ASCII case ignored, "sRGB"
/// also sets bit 5) or kept attributes.
ParserProperty InitParserProperty(const char* name, const char* description, int32_t type,
                                  const std::vector<EngineString>& attributes);
/// The family that appends one declared property, one form per type.
void AddParserProperty(ParserPropertyList& list, const char* name, const char* description,
                       const std::vector<EngineString>& attributes, float value); ///< Float
void AddParserProperty(ParserPropertyList& list, const char* name, const char* description,
                       const std::vector<EngineString>& attributes, int32_t type,
                       const float values[4]); ///< Color or Vector
void AddParserProperty(ParserPropertyList& list, const char* name, const char* description,
                       const std::vector<EngineString>& attributes, float defaultValue, float minimum,
                       float maximum); ///< Range
void AddParserProperty(ParserPropertyList& list, const char* name, const char* description,
                       const std::vector<EngineString>& attributes,
                       const ParserTextureDefault& texture); ///< Texture

// ---------------------------------------------------------------------------------------
// 3. Channel bindings

/// Accepts vertex to vertex, any channel to no slot (-1) or to a generic attribute (12..27),
/// normal to normal, colour to colour, texture coordinates and tangent to texture-coordinate
/// slots; anything else adds "Invalid channel binding (%d to %d)" at line 0 and is refused.
bool ValidateChannelBinding(int channel, int slot, ShaderErrors* errors);

struct ParserChannelBindings
{
    enum
    {
        kSlotCount = 28, ///< 0 vertex, 1 colour, 2 normal, 3 texcoord, 4..11 texcoord0..7, 12..27 attributes
    };
    int32_t slots[kSlotCount];
    uint32_t targetMask;
    uint32_t sourceMask;

    ParserChannelBindings() { Reset(); }
    void Reset();
    /// With validate a refused pair records nothing. A slot outside 0..27 other than -1 is
    /// ignored: the record has no room for it.
    void Bind(int channel, int slot, bool validate, ShaderErrors* errors);
    void Merge(const ParserChannelBindings& other);
};

// ---------------------------------------------------------------------------------------
// 4. Render state

/// The state that passes take over: depth test through channel bindings.
struct ParserRenderState
{
    ParserValue depthTest;
    ParserValue depthWrite;
    int32_t alphaTestFunction;
    ParserValue alphaTestReference;
    ParserValue shininess;
    ParserValue cull;
    ParserValue offsetFactor;
    ParserValue offsetUnits;
    uint8_t lighting;
    ParserValue alphaToMask;
    ParserValue srcBlend;
    ParserValue dstBlend;
    ParserValue srcBlendAlpha;
    ParserValue dstBlendAlpha;
    ParserValue blendOp;
    ParserValue blendOpAlpha;
    ParserValue colorMask;
    ParserColorValues color;
    ParserColorValues diffuse;
    ParserColorValues ambient;
    ParserColorValues specular;
    ParserColorValues emission;
    uint8_t separateSpecular;
    ParserValue stencilPass, stencilFail, stencilZFail, stencilComp;
    ParserValue stencilPassFront, stencilFailFront, stencilZFailFront, stencilCompFront;
    ParserValue stencilPassBack, stencilFailBack, stencilZFailBack, stencilCompBack;
    ParserValue stencilReadMask;
    ParserValue stencilWriteMask;
    ParserValue stencilRef;
    ParserValue fogStart;
    ParserValue fogEnd;
    ParserValue fogDensity;
    ParserColorValues fogColor;
    int32_t fogMode;
    int32_t gpuProgramId;
    int32_t colorMaterial;
    ParserChannelBindings channelBindings;
};

typedef std::map<int32_t, int32_t> ParserTagMap; ///< tag ID to value ID

/// An entry of the parser's state stack: what a block inherits from the blocks around it.
struct ParserState : ParserRenderState
{
    EngineString name;
    ParserTagMap tags;
    int32_t lod;

    ParserState() { SetDefaults(); }
    /// The defaults of the bottom state; the fog values read the built-in fog properties.
    void SetDefaults();
};

// ---------------------------------------------------------------------------------------
// 5. Texture stages

struct ParserTextureStage
{
    int32_t texture = -1;
    uint32_t colorCombiner = 0x01010000; ///< texture, scale 1
    uint32_t alphaCombiner = 0x01050004; ///< texture alpha, scale 1
    ParserColorValues constantColor = MakeParserColor(0, 0, 0, 0);
    uint8_t hasConstantColor = 0;
    uint8_t usesLightmapMatrix = 0;
};

// ---------------------------------------------------------------------------------------
// 6. Sub-programs

struct ParserVectorParam
{
    EngineString name;
    int32_t dataType = 0; ///< 0 float, 1 int, 2 bool, 3 half, 4 short
    int32_t index = 0;
    int32_t dimension = 4;
};
struct ParserMatrixParam
{
    EngineString name;
    int32_t dataType = 0; ///< 0 float or 3 half
    int32_t index = 0;
    int32_t rowCount = 4;
};
struct ParserTextureParam
{
    EngineString name;
    int32_t index = 0;
    int32_t samplerIndex = -1;
    int32_t dimension = 2;
};
struct ParserBufferParam
{
    EngineString name;
    int32_t index = 0;
};
struct ParserConstantBuffer
{
    EngineString name;
    std::vector<ParserMatrixParam> matrixParams;
    std::vector<ParserVectorParam> vectorParams;
    int32_t size = 0;
};
struct ParserConstantBufferBinding
{
    EngineString name;
    int32_t bindIndex = 0;
};

/// One program variant, from program text or from a binary sub-program record.
struct ParserSubProgram
{
    int32_t gpuProgramType = 0;
    dynamic_array<uint8_t> code;
    int32_t gpuProgramIndex = -1;
    ParserChannelBindings channelBindings;
    ShaderKeywordSet keywords;
    std::vector<ParserVectorParam> vectorParams;
    std::vector<ParserMatrixParam> matrixParams;
    std::vector<ParserTextureParam> textureParams;
    std::vector<ParserBufferParam> bufferParams;
    std::vector<ParserConstantBuffer> constantBuffers;
    std::vector<ParserConstantBufferBinding> constantBufferBindings;

    ParserSubProgram();
    void SetKeywords(const std::vector<EngineString>& names);
    void AddConstantBuffer(const char* name, int32_t size);
    void AddConstantBufferBinding(const char* name, int32_t bindIndex);
    void AddBufferParam(int32_t index, const char* name);
    void AddTextureParam(int32_t index, const char* name, int32_t dimension, int32_t samplerIndex);
    /// Into the last constant buffer while there is one, else the sub-program's own lists.
    void AddVectorParam(int32_t dataType, int32_t index, int32_t dimension, const char* name);
    void AddMatrixParam(int32_t dataType, int32_t index, const char* name, int32_t rowCount);
};
typedef std::vector<std::unique_ptr<ParserSubProgram>> ParserSubProgramList;

// ---------------------------------------------------------------------------------------
// 7. Passes and sub-shaders

enum ParserPassType : int32_t
{
    kParserPassNormal = 0,
    kParserPassUse = 1,
    kParserPassGrab = 2,
};

class ParserBasePass
{
public:
    explicit ParserBasePass(int32_t passType) : type(passType) {}
    virtual ~ParserBasePass() = default;
    ParserBasePass(const ParserBasePass&) = delete;
    ParserBasePass& operator=(const ParserBasePass&) = delete;

    int32_t type;
};

enum
{
    kParserProgramSlotCount = 6, ///< 0 unused, 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain
};

class ParserPass : public ParserBasePass
{
public:
    explicit ParserPass(const ParserState& state);

    EngineString name;
    ParserRenderState state;
    ParserTagMap tags;
    int32_t lod;
    std::vector<ParserTextureStage> textureStages;
    std::unique_ptr<ParserSubProgramList> programs[kParserProgramSlotCount];
};

class ParserUsePass : public ParserBasePass
{
public:
    explicit ParserUsePass(const char* usePath) : ParserBasePass(kParserPassUse), path(usePath) {}
    EngineString path; ///< shader name, "/", pass name
};

class ParserGrabPass : public ParserBasePass
{
public:
    ParserGrabPass() : ParserBasePass(kParserPassGrab) {}
    EngineString name;
    EngineString textureName;
    ParserTagMap tags;
};

typedef std::vector<std::unique_ptr<ParserBasePass>> ParserPassList;

struct ParserSubShader
{
    ParserPassList passes;
    ParserTagMap tags;
    int32_t lod = 0;
};

// ---------------------------------------------------------------------------------------
// 8. The description

struct ParserShader
{
    ParserPropertyList properties;
    std::vector<std::unique_ptr<ParserSubShader>> subShaders;
    EngineString name;
    EngineString customEditorName;
    EngineString fallbackName;
    std::vector<std::pair<EngineString, EngineString>> dependencies;
    uint8_t fallbackOff = 0;
};

/// A new empty description under the shader label, and its destruction under the same label.
ParserShader* CreateParserShader();
void DestroyParserShader(ParserShader* shader);
} // namespace Lumeric

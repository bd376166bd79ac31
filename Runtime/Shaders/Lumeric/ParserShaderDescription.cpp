/*
 * Fills in the description of a shader while its text or a binary record is being read. Property
 * helpers append declared properties, ParserState supplies the starting render state, and
 * ParserSubProgram collects the parameters of one program variant. Channel bindings are kept as a
 * slot table plus two bit masks, which Bind and Merge update together. The order of calls matters
 * for sub-programs, since a vector or matrix parameter goes into whichever constant buffer was
 * added last. The finished tree belongs to one ParserShader, created and destroyed at the end of
 * the file.
 */
#include "Runtime/Shaders/Lumeric/ParserShaderDescription.h"

#include <cstring>
#include <strings.h>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/LumericShader.h"

namespace Lumeric
{
// ---- properties -------------------------------------------------------------------------

ParserProperty InitParserProperty(const char* name, const char* description, int32_t type,
                                  const std::vector<EngineString>& attributes)
{
    // The position in this list is the bit number in ParserPropertyFlags, so both must keep the
    // same order.
    static const char* const kFlagNames[] = {
        "HideInInspector", "PerRendererData", "NoScaleOffset", "Normal", "HDR", "Gamma"};
    ParserProperty p;
    p.name = name;
    p.description = description;
    p.type = type;
    for (const EngineString& attribute : attributes)
    {
        int bit = -1;
        // The search stops at the first match. An attribute "hdr" matches entry 4, so bit 4 is set
        // and flags gains 16, which is kParserPropertyHDR.
        for (int i = 0; i < 6 && bit < 0; ++i)
            if (strcasecmp(attribute.c_str(), kFlagNames[i]) == 0)
                bit = i;
        // Shares the bit of "Gamma", so the two spellings cannot be told apart afterwards.
        if (bit < 0 && strcasecmp(attribute.c_str(), "sRGB") == 0)
            bit = 5;
        // Repeating a flag changes nothing, whereas a repeated unknown attribute is kept as often
        // as it was written.
        if (bit >= 0)
            p.flags |= 1u << bit;
        else
            p.attributes.push_back(attribute);
    }
    return p;
}

void AddParserProperty(ParserPropertyList& list, const char* name, const char* description,
                       const std::vector<EngineString>& attributes, float value)
{
    list.push_back(InitParserProperty(name, description, kParserPropertyFloat, attributes));
    list.back().defaultValue[0] = value;
}

void AddParserProperty(ParserPropertyList& list, const char* name, const char* description,
                       const std::vector<EngineString>& attributes, int32_t type, const float values[4])
{
    list.push_back(InitParserProperty(name, description, type, attributes));
    // Copies four floats whatever the type, so the caller must pass a full array even when fewer
    // components matter.
    std::memcpy(list.back().defaultValue, values, sizeof(float) * 4);
}

void AddParserProperty(ParserPropertyList& list, const char* name, const char* description,
                       const std::vector<EngineString>& attributes, float defaultValue, float minimum,
                       float maximum)
{
    list.push_back(InitParserProperty(name, description, kParserPropertyRange, attributes));
    float* v = list.back().defaultValue;
    // Stored as written, with no clamping or ordering of the bounds. The conversion puts just the
    // default into the property sheet.
    v[0] = defaultValue;
    v[1] = minimum;
    v[2] = maximum;
}

void AddParserProperty(ParserPropertyList& list, const char* name, const char* description,
                       const std::vector<EngineString>& attributes, const ParserTextureDefault& texture)
{
    list.push_back(InitParserProperty(name, description, kParserPropertyTexture, attributes));
    list.back().textureDefaultName = texture.name;
    list.back().textureDimension = texture.dimension;
}

// ---- channel bindings -------------------------------------------------------------------

bool ValidateChannelBinding(int channel, int slot, ShaderErrors* errors)
{
    // Channel and slot numbers differ for two inputs: the normal is channel 1 but slot 2, and the
    // colour is channel 2 but slot 1. So (1, 2) passes while (1, 1) is refused.
    const bool accepted = (channel == 0 && slot == 0) || slot == -1 || (slot >= 12 && slot <= 27) ||
                          (channel == 1 && slot == 2) || (channel == 2 && slot == 1) ||
                          (channel >= 3 && channel <= 7 && slot >= 3 && slot <= 11);
    // Passing null for errors turns this into a silent test.
    if (!accepted && errors)
        errors->AddError(FormatString("Invalid channel binding (%d to %d)", channel, slot).c_str(), 0, false,
                         false);
    return accepted;
}

void ParserChannelBindings::Reset()
{
    // Slot entries use -1 for "nothing bound" because 0 is a real channel, the vertex position.
    for (int32_t& s : slots)
        s = -1;
    targetMask = 0;
    sourceMask = 0;
}

void ParserChannelBindings::Bind(int channel, int slot, bool validate, ShaderErrors* errors)
{
    if (validate && !ValidateChannelBinding(channel, slot, errors))
        return;
    // Checked even without validation, since the binary record reader passes slot numbers straight
    // from its data and they index the array below.
    if (slot < -1 || slot >= kSlotCount)
        return;
    // Slot -1 records that the channel is read without tying it to an input. Bind(2, 1) stores
    // channel 2 in slots[1], adds bit 1 to targetMask and bit 2 to sourceMask.
    if (slot != -1)
    {
        slots[slot] = channel;
        targetMask |= 1u << slot;
    }
    // The mask keeps the shift count within 0 to 31; shifting a 32-bit value by more, or by a
    // negative channel, would be undefined.
    sourceMask |= 1u << (uint32_t(channel) & 31);
}

// Slots bound in the other set override the ones here, and slots it leaves at -1 keep their
// current channel. The mask bits are added from the slots copied.
void ParserChannelBindings::Merge(const ParserChannelBindings& other)
{
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        if (other.slots[slot] == -1)
            continue;
        slots[slot] = other.slots[slot];
        targetMask |= 1u << slot;
        sourceMask |= 1u << (uint32_t(other.slots[slot]) & 31);
    }
}

// ---- render state -----------------------------------------------------------------------

void ParserState::SetDefaults()
{
    // A ParserState is reset completely, inherited name and tags included, so that nothing from an
    // earlier use leaks into the bottom state.
    name.clear();
    depthTest = MakeParserValue(4);
    depthWrite = MakeParserValue(1);
    alphaTestFunction = 0;
    alphaTestReference = MakeParserValue(0);
    shininess = MakeParserValue(0);
    cull = MakeParserValue(2);
    offsetFactor = MakeParserValue(0);
    offsetUnits = MakeParserValue(0);
    lighting = 0;
    alphaToMask = MakeParserValue(0);
    srcBlend = MakeParserValue(1);
    dstBlend = MakeParserValue(0);
    srcBlendAlpha = MakeParserValue(1);
    dstBlendAlpha = MakeParserValue(0);
    blendOp = MakeParserValue(0);
    blendOpAlpha = MakeParserValue(0);
    colorMask = MakeParserValue(15);
    // The fixed colour's alpha really is 1.1 (0x3F8CCCCD).
    color = MakeParserColor(0, 0, 0, 1.1f);
    diffuse = ambient = specular = emission = MakeParserColor(0, 0, 0, 1);
    separateSpecular = 0;
    stencilPass = stencilFail = stencilZFail = MakeParserValue(0);
    stencilComp = MakeParserValue(8);
    stencilPassFront = stencilFailFront = stencilZFailFront = MakeParserValue(0);
    stencilCompFront = MakeParserValue(8);
    stencilPassBack = stencilFailBack = stencilZFailBack = MakeParserValue(0);
    stencilCompBack = MakeParserValue(8);
    stencilReadMask = MakeParserValue(255);
    stencilWriteMask = MakeParserValue(255);
    stencilRef = MakeParserValue(0);
    // Needs the property name table: before it exists GetPropertyIdByName returns -1, and the fog
    // values would become literal zeros instead of property references.
    fogStart = MakeParserValue(0, GetPropertyIdByName("orvex_FogStart"));
    fogEnd = MakeParserValue(0, GetPropertyIdByName("orvex_FogEnd"));
    fogDensity = MakeParserValue(0, GetPropertyIdByName("orvex_FogDensity"));
    // The reference sits in colorId; the four components themselves remain literal zeros.
    fogColor = MakeParserColor(0, 0, 0, 0, GetPropertyIdByName("orvex_FogColor"));
    fogMode = -1;
    gpuProgramId = -1;
    colorMaterial = 0;
    channelBindings.Reset();
    tags.clear();
    lod = 0;
}

// ---- sub-programs -----------------------------------------------------------------------

ParserSubProgram::ParserSubProgram()
{
    // Reserves room only; the lists are still empty, and a variant with more parameters simply
    // grows them.
    vectorParams.reserve(8);
    matrixParams.reserve(4);
    textureParams.reserve(4);
}

void ParserSubProgram::SetKeywords(const std::vector<EngineString>& names)
{
    // Makes the call replace the previous set rather than add to it.
    keywords.Reset();
    for (const EngineString& n : names)
        keywords.Enable(GetShaderKeywordIndex(n.c_str()));
}

// Also opens the buffer for the parameters that follow. A vector added before the first call lands
// in the sub-program's own list, one added after it lands in this buffer, and there is no call to
// close a buffer again.
void ParserSubProgram::AddConstantBuffer(const char* name, int32_t size)
{
    ParserConstantBuffer cb;
    cb.name = name;
    cb.size = size;
    constantBuffers.push_back(std::move(cb));
}

// Refers to its buffer by name only. The two are matched in CreateSubProgram, so a binding may be
// added before or after the buffer it belongs to.
void ParserSubProgram::AddConstantBufferBinding(const char* name, int32_t bindIndex)
{
    ParserConstantBufferBinding b;
    b.name = name;
    b.bindIndex = bindIndex;
    constantBufferBindings.push_back(std::move(b));
}

void ParserSubProgram::AddBufferParam(int32_t index, const char* name)
{
    ParserBufferParam b;
    b.name = name;
    b.index = index;
    bufferParams.push_back(std::move(b));
}

void ParserSubProgram::AddTextureParam(int32_t index, const char* name, int32_t dimension,
                                       int32_t samplerIndex)
{
    ParserTextureParam t;
    t.name = name;
    t.index = index;
    t.samplerIndex = samplerIndex;
    t.dimension = dimension;
    textureParams.push_back(std::move(t));
}

void ParserSubProgram::AddVectorParam(int32_t dataType, int32_t index, int32_t dimension, const char* name)
{
    ParserVectorParam v;
    v.name = name;
    v.dataType = dataType;
    v.index = index;
    v.dimension = dimension;
    (constantBuffers.empty() ? vectorParams : constantBuffers.back().vectorParams).push_back(std::move(v));
}

void ParserSubProgram::AddMatrixParam(int32_t dataType, int32_t index, const char* name, int32_t rowCount)
{
    ParserMatrixParam m;
    m.name = name;
    m.dataType = dataType;
    m.index = index;
    m.rowCount = rowCount;
    (constantBuffers.empty() ? matrixParams : constantBuffers.back().matrixParams).push_back(std::move(m));
}

// ---- passes and the description ---------------------------------------------------------

ParserPass::ParserPass(const ParserState& from)
    : ParserBasePass(kParserPassNormal), name(from.name), state(from), tags(from.tags), lod(from.lod)
{
}

ParserShader* CreateParserShader()
{
    return ORVEX_NEW(ParserShader, kMemShader)();
}

void DestroyParserShader(ParserShader* shader)
{
    // Deleting the root releases the sub-shaders, passes and program lists through their
    // unique_ptr members. The virtual destructor of ParserBasePass makes each kind of pass free
    // its own fields.
    ORVEX_DELETE(shader, kMemShader);
}
} // namespace Lumeric

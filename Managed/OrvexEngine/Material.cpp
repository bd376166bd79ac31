/*
 * Gives native code the Shader and Material API by forwarding to engine functions bound by name,
 * and registers both classes with the runtime. Most property accessors come in pairs: the overload
 * taking a name turns it into an integer id with Shader_PropertyToID and calls the overload taking
 * an id, which makes the engine call. Colour and main texture are shorthands over the named form
 * with fixed property names. Vectors and ints have no engine call of their own here and travel as
 * colours and floats.
 */
#include "Managed/OrvexEngine/Material.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_SHADER_INTERNAL_CALLS(X)                                                                       \
    X(EnableGlobalKeyword, "OrvexEngine.Shader::EnableKeyword(System.String)", void (*)(QuarnString*))       \
    X(DisableGlobalKeyword, "OrvexEngine.Shader::DisableKeyword(System.String)", void (*)(QuarnString*))     \
    X(IsGlobalKeywordEnabled, "OrvexEngine.Shader::IsKeywordEnabled(System.String)", bool (*)(QuarnString*)) \
    X(SetMaximumLOD, "OrvexEngine.Shader::set_maximumLOD(System.Int32)", void (*)(Shader*, int32_t))         \
    X(PropertyToID, "OrvexEngine.Shader::PropertyToID(System.String)", int32_t (*)(QuarnString*))

// Each row must agree with itself: the text selects the engine function and the C++ type decides
// how it is called, and the compiler cannot compare the two. An instance method gains a leading
// Material*, and a managed by-reference parameter such as Color& becomes a pointer.
#define ORVEX_MATERIAL_INTERNAL_CALLS(X)                                                                     \
    X(GetShader, "OrvexEngine.Material::get_shader()", Shader* (*)(Material*))                               \
    X(InternalCallSetColor,                                                                                  \
      "OrvexEngine.Material::INTERNAL_CALL_SetColor(OrvexEngine.Material,System.Int32,OrvexEngine.Color&)",   \
      void (*)(Material*, int32_t, Color*))                                                                  \
    X(InternalCallGetColor,                                                                                  \
      "OrvexEngine.Material::INTERNAL_CALL_GetColor(OrvexEngine.Material,System.Int32,OrvexEngine.Color&)",   \
      void (*)(Material*, int32_t, Color*))                                                                  \
    X(SetTextureCall, "OrvexEngine.Material::SetTexture(System.Int32,OrvexEngine.Texture)",                  \
      void (*)(Material*, int32_t, Texture*))                                                                \
    X(GetTextureCall, "OrvexEngine.Material::GetTexture(System.Int32)", Texture* (*)(Material*, int32_t))    \
    X(InternalCallSetTextureOffset,                                                                          \
      "OrvexEngine.Material::INTERNAL_CALL_SetTextureOffset(OrvexEngine.Material,System.String,"             \
      "OrvexEngine.Vector2&)",                                                                               \
      void (*)(Material*, QuarnString*, Vector2*))                                                           \
    X(SetFloatCall, "OrvexEngine.Material::SetFloat(System.Int32,System.Single)",                            \
      void (*)(Material*, int32_t, float))                                                                   \
    X(GetFloatCall, "OrvexEngine.Material::GetFloat(System.Int32)", float (*)(Material*, int32_t))           \
    X(HasPropertyCall, "OrvexEngine.Material::HasProperty(System.Int32)", bool (*)(Material*, int32_t))      \
    X(GetTagCall, "OrvexEngine.Material::GetTag(System.String,System.Boolean,System.String)",                \
      QuarnString* (*)(Material*, QuarnString*, bool, QuarnString*))                                         \
    X(InternalCreateWithMaterial,                                                                            \
      "OrvexEngine.Material::Internal_CreateWithMaterial(OrvexEngine.Material,OrvexEngine.Material)",         \
      Material* (*)(Material*, Material*))                                                                   \
    X(EnableKeywordCall, "OrvexEngine.Material::EnableKeyword(System.String)",                               \
      void (*)(Material*, QuarnString*))                                                                     \
    X(DisableKeywordCall, "OrvexEngine.Material::DisableKeyword(System.String)",                             \
      void (*)(Material*, QuarnString*))

namespace
{
// Each row becomes an accessor that yields the bound function, hence the double parentheses at the
// call sites, as in GetShader()(self).
ORVEX_SHADER_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
ORVEX_MATERIAL_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

QuarnStringLiteral s_ColorName(kMainColorPropertyName);
// Stored as names rather than ids, so every use of the color or mainTexture property repeats the
// id lookup.
QuarnStringLiteral s_MainTextureName(kMainTexturePropertyName);
// The default handed to the engine when a GetTag caller supplies none.
QuarnStringLiteral s_NoTag("");

// Initialises an object that already exists. Managed code reaches it as .ctor after the runtime
// has allocated the object, while native code goes through Material_ctor, which allocates first.
void Construct(Material* self, Material* source)
{
    InternalCreateWithMaterial()(self, source);
}
// The overloads by name, as managed code declares them one beside the other.
void SetColorByID(Material* self, int32_t id, Color c) { Material_SetColor(self, id, c); }
void SetColorByName(Material* self, QuarnString* name, Color c) { Material_SetColor(self, name, c); }
Color GetColorByID(Material* self, int32_t id) { return Material_GetColor(self, id); }
Color GetColorByName(Material* self, QuarnString* name) { return Material_GetColor(self, name); }
void SetTextureByID(Material* self, int32_t id, Texture* t) { Material_SetTexture(self, id, t); }
void SetTextureByName(Material* self, QuarnString* name, Texture* t) { Material_SetTexture(self, name, t); }
Texture* GetTextureByID(Material* self, int32_t id) { return Material_GetTexture(self, id); }
Texture* GetTextureByName(Material* self, QuarnString* name) { return Material_GetTexture(self, name); }
void SetFloatByID(Material* self, int32_t id, float v) { Material_SetFloat(self, id, v); }
void SetFloatByName(Material* self, QuarnString* name, float v) { Material_SetFloat(self, name, v); }
float GetFloatByID(Material* self, int32_t id) { return Material_GetFloat(self, id); }
float GetFloatByName(Material* self, QuarnString* name) { return Material_GetFloat(self, name); }
bool HasPropertyByID(Material* self, int32_t id) { return Material_HasProperty(self, id); }
bool HasPropertyByName(Material* self, QuarnString* name) { return Material_HasProperty(self, name); }
QuarnString* GetTagWithFallbacks(Material* self, QuarnString* tag, bool searchFallbacks, QuarnString* defaultValue)
{
    return Material_GetTag(self, tag, searchFallbacks, defaultValue);
}
// Selects the overload without a default, which fills in s_NoTag.
QuarnString* GetTagOrEmpty(Material* self, QuarnString* tag, bool searchFallbacks)
{
    return Material_GetTag(self, tag, searchFallbacks);
}
} // namespace

// The keyword functions on Shader take no object and act globally, whereas Material_EnableKeyword
// and Material_DisableKeyword name one material.
void Shader_EnableKeyword(QuarnString* keyword) { EnableGlobalKeyword()(keyword); }
void Shader_DisableKeyword(QuarnString* keyword) { DisableGlobalKeyword()(keyword); }
bool Shader_IsKeywordEnabled(QuarnString* keyword) { return IsGlobalKeywordEnabled()(keyword); }
// Unlike its neighbours this works on one shader, so it takes self and is registered as an
// instance method.
void Shader_set_maximumLOD(Shader* self, int32_t value) { SetMaximumLOD()(self, value); }
// The single point where property names become ids. Code that touches the same property often can
// keep the id and call the id overloads directly, saving this engine call each time.
int32_t Shader_PropertyToID(QuarnString* name) { return PropertyToID()(name); }

// Despite its name, this returns a new object instead of filling one in. The source material is
// passed on to the engine's copy-creation call.
Material* Material_ctor(Material* source)
{
    auto* self = static_cast<Material*>(quarn_object_new(QuarnClassOf<Material>));
    Construct(self, source);
    return self;
}
Shader* Material_get_shader(Material* self) { return GetShader()(self); }
// The full path is literal, then id through Shader_PropertyToID, then the engine's colour getter,
// so one read costs two engine calls.
Color Material_get_color(Material* self) { return Material_GetColor(self, s_ColorName.Get()); }
void Material_set_color(Material* self, Color value) { Material_SetColor(self, s_ColorName.Get(), value); }
Texture* Material_get_mainTexture(Material* self) { return Material_GetTexture(self, s_MainTextureName.Get()); }
// Writes the same property that Material_SetTexture reaches when given the main texture's name.
void Material_set_mainTexture(Material* self, Texture* value)
{
    Material_SetTexture(self, s_MainTextureName.Get(), value);
}
// The engine takes the colour by address. It receives the address of this function's own copy,
// which stays valid for the whole call.
void Material_SetColor(Material* self, int32_t nameID, Color color) { InternalCallSetColor()(self, nameID, &color); }
void Material_SetColor(Material* self, QuarnString* propertyName, Color color)
{
    Material_SetColor(self, Shader_PropertyToID(propertyName), color);
}
Color Material_GetColor(Material* self, int32_t nameID)
{
    // Zeroed before the call because the engine returns the colour through the pointer. If it
    // writes nothing, the caller gets all zeros instead of indeterminate values.
    Color value{};
    InternalCallGetColor()(self, nameID, &value);
    return value;
}
Color Material_GetColor(Material* self, QuarnString* propertyName)
{
    return Material_GetColor(self, Shader_PropertyToID(propertyName));
}
void Material_SetTexture(Material* self, int32_t nameID, Texture* texture) { SetTextureCall()(self, nameID, texture); }
void Material_SetTexture(Material* self, QuarnString* propertyName, Texture* texture)
{
    Material_SetTexture(self, Shader_PropertyToID(propertyName), texture);
}
// The typed engine call hands back a Texture*, so a caller that needs a more derived type has to
// cast it.
Texture* Material_GetTexture(Material* self, int32_t nameID) { return GetTextureCall()(self, nameID); }
Texture* Material_GetTexture(Material* self, QuarnString* propertyName)
{
    return Material_GetTexture(self, Shader_PropertyToID(propertyName));
}
// The odd one out among the property setters: the engine call takes the name itself, so there is
// no id lookup and no id overload.
void Material_SetTextureOffset(Material* self, QuarnString* propertyName, Vector2 offset)
{
    InternalCallSetTextureOffset()(self, propertyName, &offset);
}
void Material_SetFloat(Material* self, int32_t nameID, float value) { SetFloatCall()(self, nameID, value); }
void Material_SetFloat(Material* self, QuarnString* propertyName, float value)
{
    Material_SetFloat(self, Shader_PropertyToID(propertyName), value);
}
float Material_GetFloat(Material* self, int32_t nameID) { return GetFloatCall()(self, nameID); }
float Material_GetFloat(Material* self, QuarnString* propertyName)
{
    return Material_GetFloat(self, Shader_PropertyToID(propertyName));
}
// The value is stored as a float, which holds integers exactly only up to 16777216 in magnitude.
// Beyond that some are rounded: 16777217 becomes 16777216.
void Material_SetInt(Material* self, QuarnString* propertyName, int32_t value)
{
    Material_SetFloat(self, propertyName, float(value));
}
// Uses the colour setter, with x, y, z, w going into r, g, b, a. A vector (1, 2, 3, 4) is sent as
// r=1, g=2, b=3, a=4, with no scaling or clamping on this side.
void Material_SetVector(Material* self, QuarnString* propertyName, Vector4 vector)
{
    const int32_t nameID = Shader_PropertyToID(propertyName);
    // Built in place for the by-address call: a by-value colour would be copied again.
    Color color{vector.x, vector.y, vector.z, vector.w};
    InternalCallSetColor()(self, nameID, &color);
}
// Undoes the mapping of Material_SetVector by reading the property as a colour and copying r, g,
// b, a back to x, y, z, w. The two must keep the same component order, or a vector would come back
// shuffled.
Vector4 Material_GetVector(Material* self, QuarnString* propertyName)
{
    const Color c = Material_GetColor(self, Shader_PropertyToID(propertyName));
    return Vector4{c.r, c.g, c.b, c.a};
}
bool Material_HasProperty(Material* self, int32_t nameID) { return HasPropertyCall()(self, nameID); }
// Asks the engine twice: once for the id and once whether this material has it.
bool Material_HasProperty(Material* self, QuarnString* propertyName)
{
    return Material_HasProperty(self, Shader_PropertyToID(propertyName));
}
// The default is passed along rather than applied here, so choosing between the tag's value and
// the default is left to the engine.
QuarnString* Material_GetTag(Material* self, QuarnString* tag, bool searchFallbacks, QuarnString* defaultValue)
{
    return GetTagCall()(self, tag, searchFallbacks, defaultValue);
}
QuarnString* Material_GetTag(Material* self, QuarnString* tag, bool searchFallbacks)
{
    return Material_GetTag(self, tag, searchFallbacks, s_NoTag.Get());
}
// The keyword goes to the engine as a string; the property ids play no part here.
void Material_EnableKeyword(Material* self, QuarnString* keyword) { EnableKeywordCall()(self, keyword); }
void Material_DisableKeyword(Material* self, QuarnString* keyword) { DisableKeywordCall()(self, keyword); }

// The static entries take no Shader argument in C++, while set_maximumLOD has one as self.
// Changing a function's parameters means revisiting which kind of registration it uses.
void DeclareShader(QuarnImage* image)
{
    QuarnDeclareClass<Shader>(image, "OrvexEngine", "Shader")
        .Parent(QuarnClassOf<Object>)
        .StaticMethod("EnableKeyword", &Shader_EnableKeyword)
        .StaticMethod("DisableKeyword", &Shader_DisableKeyword)
        .StaticMethod("IsKeywordEnabled", &Shader_IsKeywordEnabled)
        .Method("set_maximumLOD", &Shader_set_maximumLOD)
        .StaticMethod("PropertyToID", &Shader_PropertyToID);
}

// Overloaded functions are registered through the ByName and ByID wrappers, because the address of
// Material_SetColor alone could mean either form. Functions with a single form, such as
// Material_SetInt, are registered directly. Each pair shares one managed name and differs in its
// second parameter, a string or an int.
void DeclareMaterial(QuarnImage* image)
{
    // Every literal this code reads with Get is declared here, so a newly added one needs its own
    // line as well.
    s_ColorName.Declare();
    s_MainTextureName.Declare();
    s_NoTag.Declare();
    QuarnDeclareClass<Material>(image, "OrvexEngine", "Material")
        .Parent(QuarnClassOf<Object>)
        .Method(".ctor", &Construct)
        .Method("get_shader", &Material_get_shader)
        .Method("get_color", &Material_get_color)
        .Method("set_color", &Material_set_color)
        .Method("get_mainTexture", &Material_get_mainTexture)
        .Method("set_mainTexture", &Material_set_mainTexture)
        .Method("SetColor", &SetColorByName)
        .Method("SetColor", &SetColorByID)
        .Method("GetColor", &GetColorByName)
        .Method("GetColor", &GetColorByID)
        .Method("SetTexture", &SetTextureByName)
        .Method("SetTexture", &SetTextureByID)
        .Method("GetTexture", &GetTextureByName)
        .Method("GetTexture", &GetTextureByID)
        .Method("SetTextureOffset", &Material_SetTextureOffset)
        .Method("SetFloat", &SetFloatByName)
        .Method("SetFloat", &SetFloatByID)
        .Method("GetFloat", &GetFloatByName)
        .Method("GetFloat", &GetFloatByID)
        .Method("SetInt", &Material_SetInt)
        .Method("SetVector", &Material_SetVector)
        .Method("GetVector", &Material_GetVector)
        .Method("HasProperty", &HasPropertyByName)
        .Method("HasProperty", &HasPropertyByID)
        .Method("GetTag", &GetTagWithFallbacks)
        .Method("GetTag", &GetTagOrEmpty)
        .Method("EnableKeyword", &Material_EnableKeyword)
        .Method("DisableKeyword", &Material_DisableKeyword);
}
} // namespace OrvexEngine

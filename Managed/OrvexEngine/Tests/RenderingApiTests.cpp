// Materials, textures, render textures, sprites, meshes, gradients and the small rendering
// classes over recording fakes registered under the internal calls' full names: what the
// managed side adds (name-to-ID indirection, colours carrying vectors, fixed arguments,
// the render texture's set-up order) as a script reaches it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Finalizer.h"
#include "Managed/OrvexEngine/GUILayer.h"
#include "Managed/OrvexEngine/GUIText.h"
#include "Managed/OrvexEngine/Gizmos.h"
#include "Managed/OrvexEngine/Gradient.h"
#include "Managed/OrvexEngine/LineRenderer.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/MeshCollider.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/RenderTexture.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnDelegate.h"

namespace M = OrvexEngine;

namespace
{
// The log of fake calls, in call order. Tests compare the whole vector, so a missing, extra or
// reordered call fails as surely as a wrong argument.
std::vector<std::string> g_Calls;
void Record(const std::string& call) { g_Calls.push_back(call); }
std::string Text(QuarnString* s)
{
    return ManagedText(s);
}
// Joins the values with spaces, each cut after one decimal. The cut truncates and does not round:
// 0.25 prints as "0.250000" and comes out as "0.2", while 3 comes out as "3.0". Expected strings
// have to be written that way.
std::string Floats(std::initializer_list<float> values)
{
    std::string out;
    for (float v : values)
        out += (out.empty() ? "" : " ") + std::to_string(v).substr(0, std::to_string(v).find('.') + 2);
    return out;
}

// A material property store: IDs handed out per name, colours, floats and textures by ID.
std::map<std::string, int32_t> g_IDs;
// The tables are keyed by ID alone. The fakes ignore which material is passed, so all materials in
// these tests share one set of values.
std::map<int32_t, M::Color> g_Colors;
std::map<int32_t, float> g_Floats;
std::map<int32_t, M::Texture*> g_Textures;
// Gives a name its ID on first sight and the same one ever after, because emplace leaves an
// existing entry alone. The first name gets 0 + 100 = 100 and the second 101. The map is not
// cleared between tests, so the numbers depend on what ran before; tests should compare IDs and
// not expect fixed ones.
int32_t PropertyToID(QuarnString* name)
{
    const std::string text = Text(name);
    Record("id " + text);
    return g_IDs.emplace(text, int32_t(g_IDs.size()) + 100).first->second;
}
void SetColor(M::Material*, int32_t id, M::Color* c) { g_Colors[id] = *c; }
// Indexing adds an entry for an unknown ID, and HasProperty counts entries. Reading a property
// first would therefore make it exist, which is why the test asks about "_Absent" without having
// read it.
void GetColor(M::Material*, int32_t id, M::Color* c) { *c = g_Colors[id]; }
void SetFloat(M::Material*, int32_t id, float v) { g_Floats[id] = v; }
float GetFloat(M::Material*, int32_t id) { return g_Floats[id]; }
void SetTexture(M::Material*, int32_t id, M::Texture* t) { g_Textures[id] = t; }
M::Texture* GetTexture(M::Material*, int32_t id) { return g_Textures[id]; }
// A property exists once it has an entry in any of the three tables, whatever the type it was
// stored as.
bool HasProperty(M::Material*, int32_t id) { return g_Colors.count(id) || g_Floats.count(id) || g_Textures.count(id); }
// Logs the tag, the fallback flag and the quoted default, then hands the default back.
QuarnString* GetTag(M::Material*, QuarnString* tag, bool fallbacks, QuarnString* defaultValue)
{
    Record("tag " + Text(tag) + " " + std::to_string(fallbacks) + " '" + Text(defaultValue) + "'");
    return defaultValue; // the shader defines no tags
}
// Unlike the colour, float and texture fakes this one receives the property's name, so no ID
// lookup should come before it.
void SetTextureOffset(M::Material*, QuarnString* name, M::Vector2* offset)
{
    Record("offset " + Text(name) + " " + Floats({offset->x, offset->y}));
}

// Textures and render textures.
std::map<const void*, std::pair<int32_t, int32_t>> g_Sizes;
// The value that the fake colour space query returns. A test that changes it puts it back to 0,
// since SetUp does not.
int32_t g_ColorSpace = 0;
// The last argument is logged only as present or null, which keeps addresses out of the expected
// strings.
void CreateTexture2D(M::Texture2D*, int32_t w, int32_t h, int32_t format, bool mipmap, bool linear, void* native)
{
    Record("create " + std::to_string(w) + "x" + std::to_string(h) + " format " + std::to_string(format) + " " +
           std::to_string(mipmap) + " " + std::to_string(linear) + (native ? " native" : " null"));
}
bool LoadImage(M::Texture2D*, QuarnArray* bytes, bool markNonReadable)
{
    Record("load " + std::to_string(quarn_array_length(bytes)) + " " + std::to_string(markNonReadable));
    return true;
}
void Apply(M::Texture2D*, bool mipmaps, bool nonReadable)
{
    Record("apply " + std::to_string(mipmaps) + " " + std::to_string(nonReadable));
}
void ReadPixels(M::Texture2D*, M::Rect* r, int32_t x, int32_t y, bool recalculate)
{
    Record("read " + Floats({r->m_XMin, r->m_YMin, r->m_Width, r->m_Height}) + " " + std::to_string(x) + " " +
           std::to_string(y) + " " + std::to_string(recalculate));
}
void CreateRenderTexture(M::RenderTexture*) { Record("create"); }
// Besides logging, the size is kept per texture so that the width and height getters can return
// what the constructor set.
void SetWidth(M::RenderTexture* t, int32_t w)
{
    Record("width " + std::to_string(w));
    g_Sizes[t].first = w;
}
void SetHeight(M::RenderTexture* t, int32_t h)
{
    Record("height " + std::to_string(h));
    g_Sizes[t].second = h;
}
int32_t GetWidth(M::RenderTexture* t) { return g_Sizes[t].first; }
int32_t GetHeight(M::RenderTexture* t) { return g_Sizes[t].second; }
void SetDepth(M::RenderTexture*, int32_t d) { Record("depth " + std::to_string(d)); }
void SetFormat(M::RenderTexture*, int32_t f) { Record("format " + std::to_string(f)); }
void SetSRGB(M::RenderTexture*, bool sRGB) { Record("sRGB " + std::to_string(sRGB)); }
int32_t ActiveColorSpace() { return g_ColorSpace; }

// Logs only the rectangle's width and the pivot's x, next to the arguments the managed side fills
// in. The null result is what Sprite_Create is expected to pass on.
M::Sprite* CreateSprite(M::Texture2D*, M::Rect* r, M::Vector2* pivot, float ppu, uint32_t extrude, int32_t meshType,
                        M::Vector4* border)
{
    Record("sprite " + Floats({r->m_Width, pivot->x, ppu}) + " " + std::to_string(extrude) + " " +
           std::to_string(meshType) + " " + Floats({border->x, border->y, border->z, border->w}));
    return nullptr;
}

// Meshes.
void ClearMesh(M::Mesh*, bool keepLayout) { Record("clear " + std::to_string(keepLayout)); }
// Returns the list's backing array, which can be longer than the number of elements in use. That
// is why the managed side has to pass the count separately. A null list is logged and gives null
// instead of raising.
QuarnArray* ExtractListData(QuarnObject* list)
{
    Record("extract");
    return list ? static_cast<QuarnList*>(list)->items : nullptr;
}
void SetUVs(M::Mesh*, QuarnArray* items, int32_t channel, int32_t dimension, int32_t count)
{
    Record("uvs " + std::string(items ? "array" : "null") + " channel " + std::to_string(channel) + " components " +
           std::to_string(dimension) + " count " + std::to_string(count));
}

// Gradients, the GUI layer, gizmos, lines, mesh colliders.
bool g_CleanupFails = false;
// Stores the address of a global as the handle: it is not null and a test can recognise it. The
// flag behind it is read by name in GradientCleanup and not through the handle.
void GradientInit(M::Gradient* g)
{
    Record("init");
    g->m_Ptr.value = &g_CleanupFails;
}
// Logs before it may raise, so a failing cleanup still shows up in g_Calls.
void GradientCleanup(M::Gradient* g)
{
    Record(g->m_Ptr.value ? "cleanup" : "cleanup null");
    // Raises a managed exception out of the internal call when the test asks for it, to show what
    // the finaliser does with a failure.
    if (g_CleanupFails)
        quarn_raise_exception(quarn_argument_exception(nullptr, "cleanup failed"));
}
// What the hit test answers; null stands for nothing under the point.
M::GUIElement* g_Hit = nullptr;
M::GUIElement* HitTest(M::GUILayer*, M::Vector3* p)
{
    Record("hit " + Floats({p->x, p->y, p->z}));
    return g_Hit;
}
void SetGUIText(M::GUIText*, QuarnString* text) { Record("text " + Text(text)); }
// One component from each argument, and a different one, shows a swap: (1, 2, 3) and (4, 5, 6)
// give "1.0 5.0", whereas the other way round they would give "4.0 2.0".
void DrawLine(M::Vector3* a, M::Vector3* b) { Record("line " + Floats({a->x, b->y})); }
void DrawCube(M::Vector3* c, M::Vector3* s) { Record("cube " + Floats({c->z, s->x})); }
void GizmoColor(M::Color* c) { Record("colour " + Floats({c->r, c->a})); }
void SetVertexCount(M::LineRenderer*, int32_t n) { Record("count " + std::to_string(n)); }
void SetPosition(M::LineRenderer*, int32_t i, M::Vector3* p) { Record("position " + std::to_string(i) + " " + Floats({p->x, p->y, p->z})); }
// A single flag shared by all colliders; its accessors do not log.
bool g_Convex = false;
bool GetConvex(M::MeshCollider*) { return g_Convex; }
void SetConvex(M::MeshCollider*, bool v) { g_Convex = v; }

struct Fake
{
    const char* name;
    const void* fn;
};

// Registers the fakes once and gives the tests helpers to allocate managed objects, make strings
// and call members by name.
class RenderingApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetManagedTestWorld();
        static const bool s_Registered = [] {
            // Each key is the full name of an internal call with its parameter types. Overloads
            // differ only in that list, so it has to match what the managed side looks up
            // character by character. Long names are adjacent literals that the compiler joins
            // without a separator.
            const Fake fakes[] = {
                {"OrvexEngine.Shader::PropertyToID(System.String)", (const void*)&PropertyToID},
                {"OrvexEngine.Material::INTERNAL_CALL_SetColor(OrvexEngine.Material,System.Int32,OrvexEngine.Color&)",
                 (const void*)&SetColor},
                {"OrvexEngine.Material::INTERNAL_CALL_GetColor(OrvexEngine.Material,System.Int32,OrvexEngine.Color&)",
                 (const void*)&GetColor},
                {"OrvexEngine.Material::SetFloat(System.Int32,System.Single)", (const void*)&SetFloat},
                {"OrvexEngine.Material::GetFloat(System.Int32)", (const void*)&GetFloat},
                {"OrvexEngine.Material::SetTexture(System.Int32,OrvexEngine.Texture)", (const void*)&SetTexture},
                {"OrvexEngine.Material::GetTexture(System.Int32)", (const void*)&GetTexture},
                {"OrvexEngine.Material::HasProperty(System.Int32)", (const void*)&HasProperty},
                {"OrvexEngine.Material::GetTag(System.String,System.Boolean,System.String)", (const void*)&GetTag},
                {"OrvexEngine.Material::INTERNAL_CALL_SetTextureOffset(OrvexEngine.Material,System.String,"
                 "OrvexEngine.Vector2&)",
                 (const void*)&SetTextureOffset},
                {"OrvexEngine.Texture2D::Internal_Create(OrvexEngine.Texture2D,System.Int32,System.Int32,"
                 "OrvexEngine.TextureFormat,System.Boolean,System.Boolean,System.IntPtr)",
                 (const void*)&CreateTexture2D},
                {"OrvexEngine.Texture2D::LoadImage(System.Byte[],System.Boolean)", (const void*)&LoadImage},
                {"OrvexEngine.Texture2D::Apply(System.Boolean,System.Boolean)", (const void*)&Apply},
                {"OrvexEngine.Texture2D::INTERNAL_CALL_ReadPixels(OrvexEngine.Texture2D,OrvexEngine.Rect&,"
                 "System.Int32,System.Int32,System.Boolean)",
                 (const void*)&ReadPixels},
                {"OrvexEngine.RenderTexture::Internal_CreateRenderTexture(OrvexEngine.RenderTexture)",
                 (const void*)&CreateRenderTexture},
                {"OrvexEngine.RenderTexture::Internal_SetWidth(OrvexEngine.RenderTexture,System.Int32)",
                 (const void*)&SetWidth},
                {"OrvexEngine.RenderTexture::Internal_SetHeight(OrvexEngine.RenderTexture,System.Int32)",
                 (const void*)&SetHeight},
                {"OrvexEngine.RenderTexture::Internal_GetWidth(OrvexEngine.RenderTexture)", (const void*)&GetWidth},
                {"OrvexEngine.RenderTexture::Internal_GetHeight(OrvexEngine.RenderTexture)", (const void*)&GetHeight},
                {"OrvexEngine.RenderTexture::set_depth(System.Int32)", (const void*)&SetDepth},
                {"OrvexEngine.RenderTexture::set_format(OrvexEngine.RenderTextureFormat)", (const void*)&SetFormat},
                {"OrvexEngine.RenderTexture::Internal_SetSRGBReadWrite(OrvexEngine.RenderTexture,System.Boolean)",
                 (const void*)&SetSRGB},
                {"OrvexEngine.QualitySettings::get_activeColorSpace()", (const void*)&ActiveColorSpace},
                {"OrvexEngine.Sprite::INTERNAL_CALL_Create(OrvexEngine.Texture2D,OrvexEngine.Rect&,OrvexEngine."
                 "Vector2&,System.Single,System.UInt32,OrvexEngine.SpriteMeshType,OrvexEngine.Vector4&)",
                 (const void*)&CreateSprite},
                {"OrvexEngine.Mesh::Clear(System.Boolean)", (const void*)&ClearMesh},
                {"OrvexEngine.Mesh::ExtractListData(System.Object)", (const void*)&ExtractListData},
                {"OrvexEngine.Mesh::SetUVsInternal(System.Array,System.Int32,System.Int32,System.Int32)",
                 (const void*)&SetUVs},
                {"OrvexEngine.Gradient::Init()", (const void*)&GradientInit},
                {"OrvexEngine.Gradient::Cleanup()", (const void*)&GradientCleanup},
                {"OrvexEngine.GUILayer::INTERNAL_CALL_HitTest(OrvexEngine.GUILayer,OrvexEngine.Vector3&)",
                 (const void*)&HitTest},
                {"OrvexEngine.GUIText::set_text(System.String)", (const void*)&SetGUIText},
                {"OrvexEngine.Gizmos::INTERNAL_CALL_DrawLine(OrvexEngine.Vector3&,OrvexEngine.Vector3&)",
                 (const void*)&DrawLine},
                {"OrvexEngine.Gizmos::INTERNAL_CALL_DrawCube(OrvexEngine.Vector3&,OrvexEngine.Vector3&)",
                 (const void*)&DrawCube},
                {"OrvexEngine.Gizmos::INTERNAL_set_color(OrvexEngine.Color&)", (const void*)&GizmoColor},
                {"OrvexEngine.LineRenderer::INTERNAL_CALL_SetVertexCount(OrvexEngine.LineRenderer,System.Int32)",
                 (const void*)&SetVertexCount},
                {"OrvexEngine.LineRenderer::INTERNAL_CALL_SetPosition(OrvexEngine.LineRenderer,System.Int32,"
                 "OrvexEngine.Vector3&)",
                 (const void*)&SetPosition},
                {"OrvexEngine.MeshCollider::get_convex()", (const void*)&GetConvex},
                {"OrvexEngine.MeshCollider::set_convex(System.Boolean)", (const void*)&SetConvex},
            };
            for (const Fake& fake : fakes)
                quarn_register_internal_call(fake.name, fake.fn);
            return true;
        }();
        (void)s_Registered;
        // Only the call log starts afresh. The property tables, IDs and sizes, as well as the
        // colour space and cleanup flags, live on, so a test that changes one of those flags has
        // to restore it.
        g_Calls.clear();
    }
    // Allocates without running a managed constructor, so nothing is logged by it and a test can
    // invoke ".ctor" itself where it needs one.
    template <class T> static T* New() { return static_cast<T*>(quarn_object_new(QuarnClassOf<T>)); }
    static QuarnString* Str(const char* text) { return quarn_string_new(text); }
    /// The managed member of that name and parameter count, invoked as a script calls it.
    static std::string Invoke(QuarnObject* self, const char* name, std::vector<void*> args)
    {
        // The lookup goes by the object's own class, the name and the number of arguments, so it
        // cannot tell apart two overloads with equally many parameters. In args, a value type is
        // passed as a pointer to the value and a reference type as the object pointer itself.
        const QuarnMethod* method = quarn_class_method_from_name(quarn_object_class(self), name, int(args.size()));
        // A missing member gives a text that names it, which fails the comparison with the empty
        // string instead of crashing in the invoke.
        if (!method)
            return std::string("no ") + name;
        // The invoke reports a managed exception through its out parameter. Raising it again lets
        // RaisedBy turn it into text, so an empty result means that the member ran without an
        // exception. The member's return value is dropped.
        return RaisedBy([&] {
            QuarnException* thrown = nullptr;
            quarn_invoke(method, self, args.empty() ? nullptr : args.data(), &thrown);
            if (thrown)
                quarn_raise_exception(thrown);
        });
    }
};

// Values written under one type are read back under another, which works only if both go to the
// same ID and the same table: an integer comes back as a float, and a vector and a colour of one
// name replace each other.
TEST_F(RenderingApiTest, NamedPropertiesGoThroughTheirIDsAndShareTheirSlots)
{
    M::Material* material = New<M::Material>();
    M::Material_SetInt(material, Str("_Stencil"), 3);
    EXPECT_EQ(M::Material_GetFloat(material, Str("_Stencil")), 3.0f) << "integers are stored as floats";

    M::Material_SetVector(material, Str("_Wave"), M::Vector4{1, 2, 3, 4});
    const M::Color c = M::Material_GetColor(material, Str("_Wave"));
    EXPECT_EQ(Floats({c.r, c.g, c.b, c.a}), "1.0 2.0 3.0 4.0") << "a vector is the colour of its name";
    M::Material_SetColor(material, Str("_Wave"), M::Color{5, 6, 7, 8});
    const M::Vector4 v = M::Material_GetVector(material, Str("_Wave"));
    EXPECT_EQ(Floats({v.x, v.y, v.z, v.w}), "5.0 6.0 7.0 8.0");

    // The overload taking a name must agree with the one taking an ID for a float, a colour and a
    // name that was never given a value. The last still gets an ID, so having an ID does not make
    // a property exist.
    for (const char* name : {"_Stencil", "_Wave", "_Absent"})
        EXPECT_EQ(M::Material_HasProperty(material, Str(name)),
                  M::Material_HasProperty(material, M::Shader_PropertyToID(Str(name))))
            << name;
    EXPECT_TRUE(M::Material_HasProperty(material, Str("_Wave")));
    EXPECT_FALSE(M::Material_HasProperty(material, Str("_Absent")));
}

TEST_F(RenderingApiTest, OnlyTheTextureOffsetPassesThePropertyName)
{
    M::Material_SetTextureOffset(New<M::Material>(), Str("_MainTex"), M::Vector2{0.25f, 0.5f});
    // The exact comparison also proves that no "id" entry came first. The 0.25 reads 0.2 because
    // Floats truncates.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"offset _MainTex 0.2 0.5"}));
}

TEST_F(RenderingApiTest, TheTwoArgumentGetTagPassesItsDefault)
{
    // The default is the literal "" (the engine's own run, with the metadata loaded, shows
    // it); here without metadata the literal table is empty.
    QuarnString* tag = Str("Queue");
    bool fallbacks = false;
    // The empty string says that nothing was raised; it is not the tag's value.
    EXPECT_EQ(Invoke(New<M::Material>(), "GetTag", {tag, &fallbacks}), "") << "the member scripts call";
    EXPECT_EQ(g_Calls.size(), 1u);
    // Finding the prefix at position 0 is a starts-with test. It checks the tag and the fallback
    // flag and leaves the logged default out.
    EXPECT_EQ(g_Calls[0].rfind("tag Queue 0 ", 0), 0u);
}

// The native object has to be created before its properties are set, so the order of the six calls
// is part of what is checked, along with the fixed format 7. Of the three colour spaces tried only
// 1 switches sRGB on, so a check for "not 0" would fail on the value 2.
TEST_F(RenderingApiTest, ARenderTextureIsSetUpInOrderWithSRGBExactlyInTheLinearSpace)
{
    for (const int32_t space : {0, 1, 2})
    {
        g_Calls.clear();
        g_ColorSpace = space;
        M::RenderTexture* texture = M::RenderTexture_ctor(256, 256, 16);
        EXPECT_EQ(g_Calls, (std::vector<std::string>{"create", "width 256", "height 256", "depth 16", "format 7",
                                                     space == 1 ? "sRGB 1" : "sRGB 0"}))
            << "colour space " << space;
        // Read back through g_Sizes, which shows that the constructor set the size on the object
        // it returned.
        EXPECT_EQ(M::RenderTexture_get_width(texture), 256);
        EXPECT_EQ(M::RenderTexture_get_height(texture), 256);
    }
    g_ColorSpace = 0;
    // The managed three-argument constructor a script calls.
    g_Calls.clear();
    // Allocation and construction are separate steps here: the object is made first and the
    // constructor is then invoked on it, as the runtime does for a script. The log shows one
    // "create", which comes from the constructor.
    QuarnObject* texture = quarn_object_new(QuarnClassOf<M::RenderTexture>);
    int32_t w = 64, h = 32, depth = 24;
    EXPECT_EQ(Invoke(texture, ".ctor", {&w, &h, &depth}), "");
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"create", "width 64", "height 32", "depth 24", "format 7", "sRGB 0"}));
}

// The same virtual slot is called on both objects. A Texture2D ends up in the base setter, which
// raises, while a RenderTexture has its own override that reaches the fake.
TEST_F(RenderingApiTest, ATexturesSizeCannotBeSetButARenderTexturesCan)
{
    QuarnObject* texture = quarn_object_new(QuarnClassOf<M::Texture2D>);
    QuarnObject* render = quarn_object_new(QuarnClassOf<M::RenderTexture>);
    const int32_t size = 8;
    for (const char* setter : {"set_width", "set_height"})
    {
        // Through Texture's virtual member, as a script holding a Texture calls it.
        const int32_t slot = quarn_virtual_slot(QuarnClassOf<M::Texture>, setter, 1);
        // Only the exception's type is compared, by prefix, so the wording of its message is free
        // to change.
        EXPECT_EQ(RaisedBy([&] { quarn_call_virtual<void>(slot, texture, size); }).rfind("OrvexException: ", 0), 0u)
            << setter;
        g_Calls.clear();
        EXPECT_EQ(RaisedBy([&] { quarn_call_virtual<void>(slot, render, size); }), "") << setter;
        EXPECT_EQ(g_Calls.size(), 1u) << "a render texture's own " << setter << " runs";
    }
}

// Each call leaves out some arguments, and the log shows what the managed side adds. The
// four-argument constructor adds linear off and a null native texture, and the two-argument one
// also format 5 with mipmaps. LoadImage adds 0 for the non-readable flag, Apply adds 1 and 0, and
// ReadPixels adds 1 for the recalculation.
TEST_F(RenderingApiTest, Texture2DMembersPassTheirFixedArguments)
{
    QuarnObject* texture = quarn_object_new(QuarnClassOf<M::Texture2D>);
    int32_t w = 16, h = 8, format = 3;
    bool mipmap = false;
    EXPECT_EQ(Invoke(texture, ".ctor", {&w, &h, &format, &mipmap}), "");
    EXPECT_EQ(Invoke(texture, ".ctor", {&w, &h}), "");
    QuarnArray* bytes = quarn_array_new(quarn_corlib().byteClass, 5);
    EXPECT_EQ(Invoke(texture, "LoadImage", {bytes}), "");
    EXPECT_EQ(Invoke(texture, "Apply", {}), "");
    M::Rect source{1, 2, 3, 4};
    int32_t x = 5, y = 6;
    EXPECT_EQ(Invoke(texture, "ReadPixels", {&source, &x, &y}), "");
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"create 16x8 format 3 0 0 null", "create 16x8 format 5 1 0 null",
                                                 "load 5 0", "apply 1 0", "read 1.0 2.0 3.0 4.0 5 6 1"}));
}

// The short overload supplies 100 for ppu, 0 for extrude, 1 for the mesh type and a border of
// zeros.
TEST_F(RenderingApiTest, SpriteCreateFillsInItsDefaults)
{
    EXPECT_EQ(M::Sprite_Create(New<M::Texture2D>(), M::Rect{0, 0, 32, 32}, M::Vector2{0.5f, 0.5f}), nullptr);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"sprite 32.0 0.5 100.0 0 1 0.0 0.0 0.0 0.0"}));
}

// Clear without arguments passes true for keeping the layout. SetUVs first extracts the backing
// array and then passes it with two components and the list's own count.
TEST_F(RenderingApiTest, MeshClearKeepsTheLayoutAndSetUVsPassesTwoComponentsAndTheListCount)
{
    M::Mesh* mesh = New<M::Mesh>();
    EXPECT_EQ(Invoke(mesh, "Clear", {}), "");
    QuarnClass* vector2List = quarn_list_class(QuarnClassOf<M::Vector2>);
    // An empty list still has a backing array, so the fake sees "array" with count 0. The 4 given
    // here, like the 8 below, must not turn up as the count.
    QuarnList* empty = quarn_list_new(vector2List, 4);
    M::Mesh_SetUVs(mesh, 0, empty);
    QuarnList* two = quarn_list_new(vector2List, 8);
    QuarnListAdd(two, M::Vector2{0, 1});
    QuarnListAdd(two, M::Vector2{1, 1});
    M::Mesh_SetUVs(mesh, 1, two);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"clear 1", "extract", "uvs array channel 0 components 2 count 0",
                                                 "extract", "uvs array channel 1 components 2 count 2"}));

    g_Calls.clear();
    // The array is extracted before the list's count is read. With a null list the extraction
    // therefore still runs, and the exception comes from reading the count, before the UV call.
    EXPECT_EQ(RaisedBy([&] { M::Mesh_SetUVs(mesh, 0, nullptr); }).rfind("NullReferenceException", 0), 0u);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"extract"})) << "the count of a null list is never passed";
}

// Follows the handle through its life: the constructor obtains it from Init, the finaliser passes
// it to Cleanup, and a failure there reaches the caller once the finaliser is done.
TEST_F(RenderingApiTest, AGradientIsMadeByInitAndItsFinaliserRaisesACleanupFailureAfterwards)
{
    M::Gradient* gradient = M::Gradient_ctor();
    EXPECT_EQ(gradient->m_Ptr.value, &g_CleanupFails);
    // Looked up by name and invoked directly, so the test does not depend on when the garbage
    // collector would run it.
    const QuarnMethod* finalize = quarn_class_method_from_name(QuarnClassOf<M::Gradient>, "Finalize", 0);
    ASSERT_NE(finalize, nullptr);
    g_CleanupFails = true;
    QuarnException* thrown = nullptr;
    quarn_invoke(finalize, gradient, nullptr, &thrown);
    // Restored before the assertion below, which leaves the test when it fails and would otherwise
    // keep the flag set for later tests.
    g_CleanupFails = false;
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(Text(quarn_exception_message(thrown)), "cleanup failed");
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"init", "cleanup"}));

    // Only the handle crosses to native code, and back.
    M::Gradient_marshaled native{};
    M::Gradient_MarshalToNative(gradient, &native);
    EXPECT_EQ(native.m_Ptr.value, gradient->m_Ptr.value);
    // Made by allocation alone, so the handle compared below can only have come from the
    // marshalled struct.
    M::Gradient* copy = New<M::Gradient>();
    M::Gradient_MarshalFromNative(&native, copy);
    M::Gradient_MarshalCleanup(&native);
    // Checked after the struct's cleanup, which must leave the handle in the managed copy
    // untouched.
    EXPECT_EQ(copy->m_Ptr.value, gradient->m_Ptr.value);
}

// The release helper every native-backed finaliser uses: the base finaliser runs after a
// failed release, and the release's failure is the one raised.
std::vector<std::string> g_Finalised;
// Notes the call before raising, so the list shows that the release ran first even though it
// failed.
void FailingRelease(QuarnObject*)
{
    g_Finalised.push_back("release");
    quarn_raise_exception(quarn_argument_exception(nullptr, "release failed"));
}
void BaseFinalize(QuarnObject*) { g_Finalised.push_back("base"); }
// A type of its own lets the test declare a managed class whose Finalize is BaseFinalize. It adds
// no fields to QuarnObject.
struct FinalizeBase : QuarnObject
{
};

// The helper has to hold back the release's exception until the base finaliser has run. Letting it
// through at once would leave "base" out of the list, and swallowing it would leave the raised
// text empty.
TEST_F(RenderingApiTest, TheBaseFinaliserRunsAfterAFailedReleaseWhichIsRaisedAfterIt)
{
    // Static, so the class is declared once per process even if the test is repeated.
    static QuarnClass* const s_Base = [] {
        QuarnDeclareClass<FinalizeBase>(GetManagedTestWorld().probes, "Tests", "FinalizeBase")
            .Virtual("Finalize", &BaseFinalize, kQuarnMethodPrivate);
        // Checks the declaration before an object is made from it.
        EXPECT_EQ(quarn_check_declarations(), 0);
        return QuarnClassOf<FinalizeBase>;
    }();
    QuarnObject* self = quarn_object_new(s_Base);
    const std::string raised = RaisedBy([&] {
        // The base finaliser is passed as a method and not called by name inside the helper, which
        // lets each finaliser choose its own base.
        M::FinalizeAfterRelease(self, &FailingRelease, quarn_class_method_from_name(s_Base, "Finalize", 0));
    });
    EXPECT_EQ(raised, "ArgumentException: release failed");
    EXPECT_EQ(g_Finalised, (std::vector<std::string>{"release", "base"}));
}

TEST_F(RenderingApiTest, HitTestGizmosLinesTextAndConvexPassTheirValues)
{
    M::GUILayer* layer = New<M::GUILayer>();
    g_Hit = New<M::GUIElement>();
    EXPECT_EQ(M::GUILayer_HitTest(layer, M::Vector3{10, 20, 5}), g_Hit);
    // With g_Hit cleared the second hit test must return null without raising, and the point is
    // still logged.
    g_Hit = nullptr;
    EXPECT_EQ(M::GUILayer_HitTest(layer, M::Vector3{0, 0, 0}), nullptr) << "nothing under the point";
    M::GUIText_set_text(New<M::GUIText>(), Str("Score 3"));
    M::Gizmos_DrawLine(M::Vector3{1, 2, 3}, M::Vector3{4, 5, 6});
    M::Gizmos_DrawCube(M::Vector3{1, 2, 3}, M::Vector3{4, 5, 6});
    M::Gizmos_set_color(M::Color{0.5f, 0, 0, 1});
    M::LineRenderer* line = New<M::LineRenderer>();
    M::LineRenderer_SetVertexCount(line, 2);
    M::LineRenderer_SetPosition(line, 1, M::Vector3{1, 2, 3});
    // One comparison covers all the calls above in order. Each text holds only the components its
    // fake logs, such as the first point's x and the second point's y for the line.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"hit 10.0 20.0 5.0", "hit 0.0 0.0 0.0", "text Score 3",
                                                 "line 1.0 5.0", "cube 3.0 4.0", "colour 0.5 1.0", "count 2",
                                                 "position 1 1.0 2.0 3.0"}));
    // Comes after the log comparison because the convex accessors are checked by a round trip
    // through g_Convex.
    M::MeshCollider* collider = New<M::MeshCollider>();
    M::MeshCollider_set_convex(collider, true);
    EXPECT_TRUE(M::MeshCollider_get_convex(collider));
}

// The handlers have empty bodies because the test does not call them; they only provide distinct
// function addresses to build delegates from.
void ReapplyHandler(M::RectTransform*) {}
void OtherHandler(M::RectTransform*) {}
void CanvasHandler() {}
// Wraps a native function in a delegate of type D. The cast drops the function's signature, so the
// compiler does not check that it fits D and the caller has to pair them correctly.
template <class D, class F> D* Native(F fn)
{
    return static_cast<D*>(quarn_delegate_new_native(QuarnClassOf<D>, reinterpret_cast<QuarnMethodPointer>(fn)));
}

// Adding and removing combine delegates into the static field. Taking the first of two away leaves
// one equal to the second, and taking the last away leaves null and not an empty delegate.
TEST_F(RenderingApiTest, TheReapplyCallbackCombinesAndRemovesHandlersOfItsOwnTypeOnly)
{
    M::RectTransformStatics* statics = M::RectTransform_Statics();
    // The static field outlives a single test, so it is emptied before the first handler is added.
    statics->reapplyDrivenProperties = nullptr;
    auto* first = Native<M::ReapplyDrivenProperties>(&ReapplyHandler);
    auto* second = Native<M::ReapplyDrivenProperties>(&OtherHandler);
    M::RectTransform_add_reapplyDrivenProperties(first);
    // Adding to an empty field stores the very delegate that was passed, so pointer equality holds
    // here.
    EXPECT_EQ(statics->reapplyDrivenProperties, first);
    M::RectTransform_add_reapplyDrivenProperties(second);
    M::RectTransform_remove_reapplyDrivenProperties(first);
    // Compared with the runtime's delegate equality, which looks at target and method, so the test
    // does not rely on getting the same object back after a removal.
    EXPECT_TRUE(quarn_delegate_equals(statics->reapplyDrivenProperties, second));
    M::RectTransform_remove_reapplyDrivenProperties(second);
    EXPECT_EQ(statics->reapplyDrivenProperties, nullptr);

    // A delegate of another type: the invalid-cast exception, nothing stored.
    auto* foreign = reinterpret_cast<M::ReapplyDrivenProperties*>(Native<M::WillRenderCanvases>(&CanvasHandler));
    // The C++ cast above changes only the static type. The object's runtime class is still
    // WillRenderCanvases, and that is what the managed cast checks before it stores anything.
    EXPECT_EQ(RaisedBy([&] { M::RectTransform_add_reapplyDrivenProperties(foreign); }).rfind("InvalidCastException: ", 0),
              0u);
    EXPECT_EQ(statics->reapplyDrivenProperties, nullptr);
}
} // namespace

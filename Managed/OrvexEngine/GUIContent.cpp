/*
 * Builds the text, image and tooltip holders for GUI elements and keeps a few shared ones in the
 * class statics. The static constructor creates the shared objects once; GUIContent_Statics makes
 * sure it has run before anyone reads them. The Temp functions refill a shared object and return
 * it instead of allocating a new content, and GUIContent_ClearTemporaryContents later drops the
 * references they stored.
 */
#include "Managed/OrvexEngine/GUIContent.h"

#include "Managed/OrvexEngine/Texture.h"

namespace OrvexEngine
{
namespace
{
QuarnString* Empty() { return quarn_string_new(""); }

void Construct(GUIContent* self)
{
    self->m_Text = Empty();
    self->m_Image = nullptr;
    self->m_Tooltip = Empty();
}
void ConstructWithText(GUIContent* self, QuarnString* text)
{
    // The default setup runs first so that image and tooltip are filled; text then replaces the
    // empty string. A null text is stored as null, not turned into an empty one.
    Construct(self);
    self->m_Text = text;
}
void StaticConstructor()
{
    // Takes the statics directly: GUIContent_Statics would ask for the class constructor that is
    // running right now.
    auto* s = QuarnStatics<GUIContentStatics>(QuarnClassOf<GUIContent>);
    s->s_Text = GUIContent_new();
    s->s_Image = GUIContent_new();
    s->s_TextImage = GUIContent_new();
    s->none = GUIContent_new(Empty());
}
QuarnString* GetText(GUIContent* self) { return self->m_Text; }
void SetText(GUIContent* self, QuarnString* value) { self->m_Text = value; }
Texture* GetImage(GUIContent* self) { return self->m_Image; }
void SetImage(GUIContent* self, Texture* value) { self->m_Image = value; }
QuarnString* GetTooltip(GUIContent* self) { return self->m_Tooltip; }
void SetTooltip(GUIContent* self, QuarnString* value) { self->m_Tooltip = value; }
GUIContent* TempText(QuarnString* text) { return GUIContent_TempText(text); }
GUIContent* TempImage(Texture* image) { return GUIContent_TempImage(image); }
} // namespace

GUIContentStatics* GUIContent_Statics()
{
    // Without this call a first use from native code could find the shared contents still null.
    quarn_run_class_constructor(QuarnClassOf<GUIContent>);
    return QuarnStatics<GUIContentStatics>(QuarnClassOf<GUIContent>);
}
GUIContent* GUIContent_new()
{
    auto* self = static_cast<GUIContent*>(quarn_object_new(QuarnClassOf<GUIContent>));
    Construct(self);
    return self;
}
GUIContent* GUIContent_new(QuarnString* text)
{
    auto* self = static_cast<GUIContent*>(quarn_object_new(QuarnClassOf<GUIContent>));
    ConstructWithText(self, text);
    return self;
}
// Hands out the one shared object, so setting its text or image changes it for every holder.
GUIContent* GUIContent_get_none() { return GUIContent_Statics()->none; }
GUIContent* GUIContent_TempText(QuarnString* text)
{
    // Each call returns the same object. After TempText(a) and then TempText(b), both results show
    // b, so a caller must use the content before the next call and must not store it.
    GUIContent* c = GUIContent_Statics()->s_Text;
    c->m_Text = text;
    c->m_Tooltip = Empty();
    return c;
}
GUIContent* GUIContent_TempImage(Texture* image)
{
    // Uses a different object from TempText, so one temporary text and one temporary image can be
    // in use together.
    GUIContent* c = GUIContent_Statics()->s_Image;
    c->m_Image = image;
    c->m_Tooltip = Empty();
    return c;
}
void GUIContent_ClearTemporaryContents()
{
    GUIContentStatics* s = GUIContent_Statics();
    // Text and image become null, which lets go of the caller's string and texture; the objects
    // themselves stay for the next pass.
    s->s_Text->m_Text = nullptr;
    s->s_Text->m_Tooltip = Empty();
    s->s_Image->m_Image = nullptr;
    s->s_Image->m_Tooltip = Empty();
    s->s_TextImage->m_Text = nullptr;
    s->s_TextImage->m_Image = nullptr;
}

void DeclareGUIContent(QuarnImage* image)
{
    QuarnDeclareClass<GUIContent>(image, "OrvexEngine", "GUIContent")
        .Field("m_Text", &GUIContent::m_Text, kQuarnFieldPrivate)
        .Field("m_Image", &GUIContent::m_Image, kQuarnFieldPrivate)
        .Field("m_Tooltip", &GUIContent::m_Tooltip, kQuarnFieldPrivate)
        .StaticField("s_Text", &GUIContentStatics::s_Text, kQuarnFieldPrivate)
        .StaticField("s_Image", &GUIContentStatics::s_Image, kQuarnFieldPrivate)
        .StaticField("s_TextImage", &GUIContentStatics::s_TextImage, kQuarnFieldPrivate)
        .StaticField("none", &GUIContentStatics::none)
        .StaticConstructor(&StaticConstructor)
        .Method(".ctor", &Construct)
        .Method(".ctor", &ConstructWithText)
        .Method("get_text", &GetText)
        .Method("set_text", &SetText)
        .Method("get_image", &GetImage)
        .Method("set_image", &SetImage)
        .Method("get_tooltip", &GetTooltip)
        .Method("set_tooltip", &SetTooltip)
        .StaticMethod("TempText", &TempText, kQuarnMethodAssembly)
        .StaticMethod("TempImage", &TempImage, kQuarnMethodAssembly)
        .StaticMethod("ClearTemporaryContents", &GUIContent_ClearTemporaryContents, kQuarnMethodAssembly);
}
} // namespace OrvexEngine

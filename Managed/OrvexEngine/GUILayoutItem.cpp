/*
 * Holds the basic behaviour of a layout item: limits come from the constructor, the style sets the
 * stretch flags, and caller constraints then override both. The Base functions are the default
 * bodies of virtual methods, while callers go through the slot indexes so that a derived class's
 * override runs. Width and height are placed in separate steps, each writing only its own half of
 * the rectangle. The calculation steps do nothing here, since a plain item already knows its
 * limits.
 */
#include "Managed/OrvexEngine/GUILayoutItem.h"

#include <cstdio>
#include <string>

#include "Managed/OrvexEngine/GUILayoutConstraint.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/RectOffset.h"
#include "Managed/OrvexEngine/StringUtf8.h"

namespace OrvexEngine
{
namespace
{
GUIStyle* GetStyle(GUILayoutItem* self) { return self->m_Style; }
void CalcNothing(GUILayoutItem*) {}
} // namespace

GUILayoutItemStatics* GUILayoutItem_Statics()
{
    // Reads the statics without running a class constructor; this class declares none.
    return QuarnStatics<GUILayoutItemStatics>(QuarnClassOf<GUILayoutItem>);
}

void GUILayoutItem_ctor(GUILayoutItem* self, float minWidth, float maxWidth, float minHeight, float maxHeight,
                        GUIStyle* style)
{
    self->minWidth = minWidth;
    self->maxWidth = maxWidth;
    self->minHeight = minHeight;
    self->maxHeight = maxHeight;
    // The limits are set before the style because setting the style makes a virtual call, and an
    // override may already read or change them. A null style is replaced by the shared plain one,
    // since the style getters are called on it.
    GUILayoutItem_set_style(self, style ? style : GUIStyle_get_none());
}
GUILayoutItem* GUILayoutItem_new(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style)
{
    auto* self = static_cast<GUILayoutItem*>(quarn_object_new(QuarnClassOf<GUILayoutItem>));
    GUILayoutItem_ctor(self, minWidth, maxWidth, minHeight, maxHeight, style);
    return self;
}

void GUILayoutItem_set_style(GUILayoutItem* self, GUIStyle* style)
{
    self->m_Style = style;
    // Dispatches to the receiver's class, even while a base constructor is running. A derived
    // constructor must therefore set whatever its override needs before it calls
    // GUILayoutItem_ctor.
    GUILayoutItem_ApplyStyleSettings(self, style);
}

RectOffset* GUILayoutItem_get_marginBase(GUILayoutItem* self) { return GUIStyle_get_margin(self->m_Style); }
void GUILayoutItem_SetHorizontalBase(GUILayoutItem* self, float x, float width)
{
    self->rect.m_XMin = x;
    self->rect.m_Width = width;
}
void GUILayoutItem_SetVerticalBase(GUILayoutItem* self, float y, float height)
{
    self->rect.m_YMin = y;
    self->rect.m_Height = height;
}
void GUILayoutItem_ApplyStyleSettingsBase(GUILayoutItem* self, GUIStyle* style)
{
    // A fixed size beats stretching: a style with fixed width 80 and stretching on gives 0, and
    // the same style with fixed width 0 gives 1.
    self->stretchWidth = GUIStyle_get_fixedWidth(style) == 0.0f && GUIStyle_get_stretchWidth(style) ? 1 : 0;
    self->stretchHeight = GUIStyle_get_fixedHeight(style) == 0.0f && GUIStyle_get_stretchHeight(style) ? 1 : 0;
    // Stored here too, so calling the virtual method directly also adopts the style.
    self->m_Style = style;
}
void GUILayoutItem_ApplyConstraintsBase(GUILayoutItem* self, QuarnArray* constraints)
{
    // No array means no change at all: even the closing check of the limits is skipped. An empty
    // array still reaches it.
    if (!constraints)
        return;
    for (int32_t i = 0; i < constraints->length; ++i)
    {
        // Constraints apply in array order and later ones win. Maximum 100 followed by minimum 150
        // ends at 150 to 150; the reverse order ends at 100 to 100. A null entry throws after the
        // entries before it have taken effect.
        GUILayoutConstraint* c = constraints->Data<GUILayoutConstraint*>()[i];
        if (!c)
            quarn_throw_null_reference();
        switch (c->type)
        {
        case kConstraintFixedWidth:
            // Both limits become the same number, and stretching is turned off so that the layout
            // cannot widen the item beyond it.
            self->minWidth = self->maxWidth = GUILayoutConstraint_FloatValue(c);
            self->stretchWidth = 0;
            break;
        case kConstraintFixedHeight:
            self->minHeight = self->maxHeight = GUILayoutConstraint_FloatValue(c);
            self->stretchHeight = 0;
            break;
        case kConstraintMinWidth:
            self->minWidth = GUILayoutConstraint_FloatValue(c);
            // The maximum is lifted along with the minimum: limits 20 to 100 with a new minimum of
            // 150 become 150 to 150. Stretching stays as it was.
            if (self->maxWidth < self->minWidth)
                self->maxWidth = self->minWidth;
            break;
        case kConstraintMaxWidth:
            self->maxWidth = GUILayoutConstraint_FloatValue(c);
            // Here the minimum gives way: limits 80 to 200 with a new maximum of 50 become 50 to
            // 50.
            if (self->minWidth > self->maxWidth)
                self->minWidth = self->maxWidth;
            self->stretchWidth = 0;
            break;
        case kConstraintMinHeight:
            self->minHeight = GUILayoutConstraint_FloatValue(c);
            if (self->maxHeight < self->minHeight)
                self->maxHeight = self->minHeight;
            break;
        case kConstraintMaxHeight:
            self->maxHeight = GUILayoutConstraint_FloatValue(c);
            if (self->minHeight > self->maxHeight)
                self->minHeight = self->maxHeight;
            self->stretchHeight = 0;
            break;
        case kConstraintStretchWidth:
            // The integer is kept as given, not reduced to 0 or 1.
            self->stretchWidth = GUILayoutConstraint_IntValue(c);
            break;
        case kConstraintStretchHeight:
            self->stretchHeight = GUILayoutConstraint_IntValue(c);
            break;
        // The spacing kind and unknown kinds leave the item unchanged.
        default:
            break;
        }
    }
    // Repairs limits that were already crossed on entry: 80 to 50 becomes 80 to 80. A maximum of 0
    // is skipped because it stands for no limit.
    if (self->maxWidth != 0 && self->maxWidth < self->minWidth)
        self->maxWidth = self->minWidth;
    if (self->maxHeight != 0 && self->maxHeight < self->minHeight)
        self->maxHeight = self->minHeight;
}

QuarnString* GUILayoutItem_ToStringBase(GUILayoutItem* self)
{
    // A negative indent is raised to 0 first, as converting a negative float to size_t is
    // undefined.
    const std::string indent(size_t(Mathf_Max(0.0f, float(GUILayoutItem_Statics()->indent))), ' ');
    QuarnClass* klass = quarn_object_class(self);
    const std::string type = std::string(quarn_class_namespace(klass)) + "." + quarn_class_name(klass);
    const Rect& r = self->rect;
    char text[512];
    // Output beyond 511 characters is cut off, not written past the buffer. Ranges print as start
    // and end, so x 10 with width 30 reads 10-40. Temporary strings live until the call ends,
    // which keeps their c_str pointers valid.
    std::snprintf(text, sizeof text, "%s%s %s: x: %g-%g, y: %g-%g   -   W: %g-%g (%d), H: %g-%g (%d)", indent.c_str(),
                  self->m_Style ? ToUtf8(GUIStyle_get_name(self->m_Style)).c_str() : "NULL style", type.c_str(),
                  double(r.m_XMin), double(r.m_XMin + r.m_Width), double(r.m_YMin), double(r.m_YMin + r.m_Height),
                  double(self->minWidth), double(self->maxWidth), self->stretchWidth, double(self->minHeight),
                  double(self->maxHeight), self->stretchHeight);
    return quarn_string_new(text);
}

const GUILayoutItemSlots& GUILayoutItem_Slots()
{
    // The slots are looked up once, on the first call, so the class must be registered by then.
    // The values must follow the member order of GUILayoutItemSlots, and each number is the
    // method's parameter count.
    static const GUILayoutItemSlots s_Slots = [] {
        QuarnClass* k = QuarnClassOf<GUILayoutItem>;
        return GUILayoutItemSlots{quarn_virtual_slot(k, "ToString", 0),        quarn_virtual_slot(k, "get_margin", 0),
                                  quarn_virtual_slot(k, "CalcWidth", 0),       quarn_virtual_slot(k, "CalcHeight", 0),
                                  quarn_virtual_slot(k, "SetHorizontal", 2),   quarn_virtual_slot(k, "SetVertical", 2),
                                  quarn_virtual_slot(k, "ApplyStyleSettings", 1),
                                  quarn_virtual_slot(k, "ApplyConstraints", 1)};
    }();
    return s_Slots;
}

void DeclareGUILayoutItem(QuarnImage* image)
{
    QuarnDeclareClass<GUILayoutItem>(image, "OrvexEngine", "GUILayoutItem")
        .Field("minWidth", &GUILayoutItem::minWidth)
        .Field("maxWidth", &GUILayoutItem::maxWidth)
        .Field("minHeight", &GUILayoutItem::minHeight)
        .Field("maxHeight", &GUILayoutItem::maxHeight)
        .Field("rect", &GUILayoutItem::rect)
        .Field("stretchWidth", &GUILayoutItem::stretchWidth)
        .Field("stretchHeight", &GUILayoutItem::stretchHeight)
        .Field("m_Style", &GUILayoutItem::m_Style, kQuarnFieldPrivate)
        .StaticField("indent", &GUILayoutItemStatics::indent, kQuarnFieldPrivate)
        .Method(".ctor", &GUILayoutItem_ctor)
        .Method("get_style", &GetStyle)
        .Method("set_style", &GUILayoutItem_set_style)
        .Virtual("ToString", &GUILayoutItem_ToStringBase)
        .Virtual("get_margin", &GUILayoutItem_get_marginBase)
        .Virtual("CalcWidth", &CalcNothing)
        .Virtual("CalcHeight", &CalcNothing)
        .Virtual("SetHorizontal", &GUILayoutItem_SetHorizontalBase)
        .Virtual("SetVertical", &GUILayoutItem_SetVerticalBase)
        .Virtual("ApplyStyleSettings", &GUILayoutItem_ApplyStyleSettingsBase)
        .Virtual("ApplyConstraints", &GUILayoutItem_ApplyConstraintsBase);
}
} // namespace OrvexEngine

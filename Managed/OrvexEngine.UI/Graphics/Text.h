#pragma once
// OrvexEngine.UI.Text ("UI/Text"): the text graphic. It lays a string out with the engine's
// text generator, scales the glyph quads from font pixels into canvas units, snaps them to
// the pixel grid and writes them into the vertex helper. As a layout size source it reports
// the text's preferred size from a second generator, so that layout queries keep the
// drawing generator's cached result.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Graphics/MaskAwareGraphic.h"
#include "Managed/OrvexEngine.UI/Text/TextAnchor.h"
#include "Managed/OrvexEngine.UI/Text/TextFontSettings.h"
#include "Managed/OrvexEngine/TextGenerationParams.h"
#include "Managed/OrvexEngine/TextGenerator.h"

namespace OrvexEngine::UI
{
struct Text : MaskAwareGraphic
{
    TextFontSettings* m_FontData;
    QuarnString* m_Text;
    TextGenerator* m_DrawGenerator;   ///< made on first use
    TextGenerator* m_LayoutGenerator; ///< made on first use; preferred-size queries only
    bool m_PopulatingMesh;            ///< set while the text fills its mesh
    QuarnArray* m_ScratchQuad;        ///< 4 UIVertex
};

void Text_ctor(Text* self);
Font* Text_get_font(Text* self);
/// Moves the text's registration with the font rebuild tracker, then marks everything dirty.
void Text_set_font(Text* self, Font* value);
QuarnString* Text_get_text(Text* self);
/// Null or empty stores the empty string and marks only vertices.
void Text_set_text(Text* self, QuarnString* value);
bool Text_get_alignToGeometry(Text* self);
void Text_set_alignToGeometry(Text* self, bool value);
int32_t Text_get_fontSize(Text* self);
void Text_set_fontSize(Text* self, int32_t value);
TextAnchor Text_get_alignment(Text* self);
void Text_set_alignment(Text* self, TextAnchor value);
bool Text_get_supportRichText(Text* self);
void Text_set_supportRichText(Text* self, bool value);
/// The engine's FontStyle bits.
int32_t Text_get_fontStyle(Text* self);
void Text_set_fontStyle(Text* self, int32_t value);
Texture* Text_get_mainTexture(Text* self);
/// Made on first use with room for the text's length (or the generator's default when empty).
TextGenerator* Text_get_drawGenerator(Text* self);
TextGenerator* Text_get_layoutGenerator(Text* self);
/// No canvas: 1; no font or a dynamic one: the canvas scale; a fixed font: its size over fontSize.
float Text_get_pixelsPerUnit(Text* self);
TextGenerationParams Text_GetGenerationSettings(Text* self, Vector2 extents);
/// The pivot of one of the nine alignments; (0, 0) for any other value.
Vector2 Text_GetTextAnchorPivot(TextAnchor anchor);
void Text_OnPopulateMesh(Text* self, VertexHelper* toFill);
/// The font tracker's callback when the font's texture was rebuilt.
void Text_OnFontTextureRebuilt(Text* self);
/// The graphic's geometry update, only with a font.
void Text_RebuildGeometry(Text* self);
float Text_get_preferredWidth(Text* self);
float Text_get_preferredHeight(Text* self);

void DeclareText(QuarnImage* image);
} // namespace OrvexEngine::UI

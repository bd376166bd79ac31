#pragma once
// Cached text meshes: the legacy GUI text and the immediate-mode GUI ask for a laid-out
// string by every input; the cache hands back the generator made for the same inputs or
// lays the string out once into a Mesh. Generators unused for more than 5 frames go.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Mesh;

namespace TextRendering
{
class Font;

/// The inputs of a cached text besides the text and the font.
struct TextGenerationSettings
{
    int32_t anchor = 0;    ///< 0-8 as TextAnchor; 9 matches any anchor and alignment
    int32_t alignment = 0; ///< 0 left, 1 centre, 2 right; 3 takes the anchor's column
    bool richText = false;
    bool pixelCorrect = false;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    float wrapWidth = 0.0f;
    float tabSize = 4.0f;
    float lineSpacing = 1.0f;
    float pixelsPerUnit = 1.0f;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
};

class TextMeshGenerator
{
public:
    TextMeshGenerator(const uint16_t* text, int32_t length, Font& font, const TextGenerationSettings& settings);
    ~TextMeshGenerator();
    TextMeshGenerator(const TextMeshGenerator&) = delete;
    TextMeshGenerator& operator=(const TextMeshGenerator&) = delete;

    /// Lays the text out and builds the mesh; run once, by the cache.
    void Generate();

    /// Where the block's origin goes inside r by the anchor.
    Vector2f GetPlacementOffset(const Rectf& r) const;
    Vector2f GetCursorPosition(const Rectf& r, int32_t index) const;
    /// The character index nearest to the point.
    int32_t GetCursorIndex(const Rectf& r, const Vector2f& point) const;

    bool Matches(const uint16_t* text, int32_t length, int fontID, const TextGenerationSettings& settings) const;

    /// Null once the object clean-up destroyed the mesh.
    Mesh* GetMesh() const;
    const Rectf& GetRect() const { return m_Rect; }
    const TextGenerationSettings& GetSettings() const { return m_Settings; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    int32_t GetTextLength() const { return int32_t(m_Text.size()); }

    int32_t lastUsedFrame = 0;
    size_t keyHash = 0; ///< the cache's index key

private:
    int m_MeshID = 0; ///< by ID: the engine's object clean-up may destroy the mesh first
    int m_FontID = 0;
    Rectf m_Rect;
    TextGenerationSettings m_Settings;
    dynamic_array<uint16_t> m_Text;
    dynamic_array<Vector2f> m_CursorPositions;
};

/// The process-wide cache: a list in creation order, with a hashed index over every input
/// but the anchor and alignment so that a lookup compares only the texts that can match.
class TextMeshGeneratorCache
{
public:
    ~TextMeshGeneratorCache() { Flush(); }

    /// A null font means the built-in "Arial.ttf"; null when there is no font at all.
    TextMeshGenerator* GetGenerator(const uint16_t* text, int32_t length, Font* font,
                                    const TextGenerationSettings& settings);
    /// Destroys the generators last used more than 5 frames before the current one.
    void GarbageCollect();
    void Flush();
    size_t GetCount() const { return m_Generators.size(); }

private:
    std::vector<TextMeshGenerator*> m_Generators;
    std::unordered_map<size_t, std::vector<TextMeshGenerator*>> m_Index;
    int m_BuiltinFontID = 0;
};

TextMeshGeneratorCache& GetTextMeshGeneratorCache();
void CreateTextMeshGeneratorCache();
void DestroyTextMeshGeneratorCache();
} // namespace TextRendering

/*
 * Prepares GLSL text ahead of compiling, working on strings alone. The split pulls the blocks of
 * one stage after another out of the source, each pass reading what the pass before it left, and
 * puts the remainder in front of the stage texts. The precision patch is a separate step for a
 * fragment text.
 */
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceLevelGLES.h"

namespace
{
bool IsTrimmed(char c) { return c == ' ' || c == '\n' || c == '\t'; }

void Trim(EngineString& text)
{
    size_t end = text.size();
    while (end > 0 && IsTrimmed(text[end - 1]))
        --end;
    size_t begin = 0;
    while (begin < end && IsTrimmed(text[begin]))
        ++begin;
    text = text.substr(begin, end - begin);
}

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
} // namespace

GlslStageTextsGLES SplitGlslSourceGLES(const EngineString& source)
{
    // The strings common and rest take turns as input and output, so no pass writes the text it
    // reads. The fifth pass ends in common, which by then holds only what lies outside the stage
    // blocks.
    GlslStageTextsGLES texts;
    EngineString common;
    texts.vertex = ExtractIfdefBlocks("VERTEX", source, &common);
    EngineString rest;
    texts.fragment = ExtractIfdefBlocks("FRAGMENT", common, &rest);
    texts.geometry = ExtractIfdefBlocks("GEOMETRY", rest, &common);
    texts.domain = ExtractIfdefBlocks("DOMAIN", common, &rest);
    texts.hull = ExtractIfdefBlocks("HULL", rest, &common);

    texts.vertex.insert(0, common);
    texts.fragment.insert(0, common);
    for (EngineString* own : {&texts.geometry, &texts.domain, &texts.hull})
        if (own->size() > 2)
            own->insert(0, common);
    for (EngineString* text : {&texts.vertex, &texts.fragment, &texts.geometry, &texts.hull, &texts.domain})
        Trim(*text);
    return texts;
}

EngineString PatchFragmentTextGLES(const EngineString& text, int level, bool highDefaultPrecision)
{
    if (!IsGfxLevelES2(level) || text.find("precision highp float") != EngineString::npos ||
        text.find("precision mediump float") != EngineString::npos)
        return text;
    const size_t n = text.size();
    size_t at = 0;
    // GLSL wants a #version line ahead of any statement, so the scan passes the leading '#' lines
    // first: in "#version 100\nvoid main()" it stops at index 13, right before void.
    while (at < n)
    {
        if (IsWhite(text[at]))
            ++at;
        else if (text[at] == '#')
        {
            while (at < n && text[at] != '\n')
                ++at;
        }
        else
            break;
    }
    EngineString patched(text, 0, at);
    // A text of nothing but '#' lines ends without its line feed.
    if (at > 0 && text[at - 1] != '\n')
        patched += '\n';
    patched += highDefaultPrecision ? "precision highp float;\n" : "precision mediump float;\n";
    patched.append(text, at, EngineString::npos);
    return patched;
}

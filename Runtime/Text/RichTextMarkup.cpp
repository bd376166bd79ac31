/*
 * Turns the tags of a rich text string into a list of format changes, each with its position,
 * length, code and value, without altering the text. ParseRichTextMarkup looks for each "<",
 * matches a tag name through MarkupScanner and reads the value or the quad's attributes. When the
 * scan is done, IsBalanced checks the nesting of the whole list, and a single mismatch empties it.
 * The caller therefore gets either a properly nested list or none.
 */
#include "Runtime/Text/RichTextMarkup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Math/HtmlColor.h"

namespace TextRendering
{
namespace
{
// These values index both tables below, so the three have to keep the same order.
enum TagName
{
    kTagBold,
    kTagItalic,
    kTagColor,
    kTagSize,
    kTagMaterial,
    kTagQuad,
    kTagX,
    kTagY,
    kTagWidth,
    kTagHeight,
    kTagCount
};

// In the order they are tried.
const char* const kTagNames[kTagCount] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
// The last four names are meant for use inside a quad and carry no format bit of their own. As a
// tag by itself, <width=5> becomes a closing change that matches no open tag, so the balance check
// fails.
const int32_t kTagCodes[kTagCount] = {TextFormatChange::kBold,     TextFormatChange::kItalic,  TextFormatChange::kColor,
                                      TextFormatChange::kSize,     TextFormatChange::kMaterial, TextFormatChange::kImage,
                                      TextFormatChange::kClosing, TextFormatChange::kClosing, TextFormatChange::kClosing,
                                      TextFormatChange::kClosing};

class MarkupScanner
{
public:
    MarkupScanner(const uint16_t* text, int32_t length) : m_Text(text), m_Length(length) {}

    /// Position after the name when it starts at p; -1 otherwise.
    int32_t MatchName(int32_t p, const char* name) const
    {
        for (; *name; ++name, ++p)
        {
            if (p >= m_Length)
                return -1;
            uint8_t c = uint8_t(m_Text[p]);
            // The names in the table are lower case, so folding the text alone makes <B> equal to
            // <b>.
            if (c >= 'A' && c <= 'Z')
                c = uint8_t(c - 'A' + 'a');
            if (c != uint8_t(*name))
                return -1;
        }
        return p;
    }

    // Positions past the end give false, so callers can probe ahead freely. There is no check for
    // negative positions: a failed MatchName has to be ruled out first.
    bool Is(int32_t p, char c) const { return p < m_Length && m_Text[p] == uint16_t(c); }

    /// The value after the "=" at p; p moves to where reading stopped (the ">", the space that
    /// ends an attribute, or the end of the text).
    std::string ReadValue(int32_t& p, bool attribute) const
    {
        std::string value;
        if (!Is(p, '='))
            return value;
        // A tag's value runs to the ">" and may contain spaces, while a quad attribute also ends
        // at a space, even inside quotes.
        for (++p; p < m_Length && m_Text[p] != '>' && !(attribute && m_Text[p] == ' '); ++p)
            value.push_back(char(uint8_t(m_Text[p])));
        // Matching quotes are removed if something stands between them: 'red' gives red, but an
        // empty pair is kept as it is.
        if (value.size() > 2 && value.front() == value.back() && (value.front() == '\'' || value.front() == '"'))
            value = value.substr(1, value.size() - 2);
        return value;
    }

    int32_t Length() const { return m_Length; }

private:
    const uint16_t* m_Text;
    int32_t m_Length;
};

// A colour that cannot be parsed becomes white, and the tag still counts.
ColorRGBA32 ColorValue(const std::string& value)
{
    ColorRGBA32 color;
    if (!ParseHtmlColor(value.c_str(), color))
        color = ColorRGBA32(255, 255, 255, 255);
    return color;
}

// Text that is not a number leaves the previous value in place.
void FloatValue(const std::string& value, float& out)
{
    float f;
    if (std::sscanf(value.c_str(), "%f", &f) == 1)
        out = f;
}

/// Sets one value of a change; the attributes of a quad also add their bits to the code.
void ApplyValue(TagName name, const std::string& value, TextFormatChange& change, bool addBits)
{
    switch (name)
    {
    case kTagColor: change.format.color = ColorValue(value); break;
    case kTagSize: change.format.size = int32_t(std::atol(value.c_str())); break;
    case kTagMaterial: change.format.material = int32_t(std::atol(value.c_str())); break;
    // The image rectangle cases return instead of breaking, which skips the code bits below; their
    // table entry is kClosing and would turn the opening quad into a closing one.
    case kTagX: FloatValue(value, change.format.imageRect.x); return;
    case kTagY: FloatValue(value, change.format.imageRect.y); return;
    case kTagWidth: FloatValue(value, change.format.imageRect.width); return;
    case kTagHeight: FloatValue(value, change.format.imageRect.height); return;
    default: return;
    }
    // A quad gathers bits this way: <quad color=red> ends up with both the image and colour codes.
    // For ordinary tags the caller has already set the code and passes false.
    if (addBits)
        change.code |= kTagCodes[name];
}

/// The attributes of a quad from p until the ">" or the end of the text; p ends there.
void ReadQuadAttributes(const MarkupScanner& scan, int32_t& p, TextFormatChange& change)
{
    while (p < scan.Length() && !scan.Is(p, '>'))
    {
        bool matched = false;
        // Names are tried at each position reached, not just after a space, and characters that
        // match nothing are stepped over one at a time. Each round moves p forward, so the loop
        // ends.
        for (int n = 0; n < kTagCount && !matched; ++n)
        {
            const int32_t after = scan.MatchName(p, kTagNames[n]);
            if (after < 0 || !scan.Is(after, '='))
                continue;
            matched = true;
            p = after;
            if (n == kTagBold || n == kTagItalic || n == kTagQuad)
                break; // only the name is taken; the "=" is skipped as any other character
            ApplyValue(TagName(n), scan.ReadValue(p, true), change, true);
        }
        if (!matched || scan.Is(p, '='))
            ++p;
    }
}

// Keeps a stack of open codes, so nesting must be strict: <b><i></b></i> fails at </b>, because
// italic is on top. A tag left open at the end fails as well.
bool IsBalanced(const std::vector<TextFormatChange>& changes)
{
    std::vector<int32_t> open;
    for (const TextFormatChange& change : changes)
    {
        if (!change.IsClosing())
        {
            open.push_back(change.code);
            continue;
        }
        if (open.empty() || open.back() != (change.code & ~TextFormatChange::kClosing))
            return false;
        open.pop_back();
    }
    return open.empty();
}
} // namespace

void ParseRichTextMarkup(const uint16_t* text, int32_t length, std::vector<TextFormatChange>& changes)
{
    changes.clear();
    const MarkupScanner scan(text, length);
    for (int32_t p = 0; p < length;)
    {
        // A "<" in the last position cannot start a tag.
        if (text[p] != '<' || p == length - 1)
        {
            ++p;
            continue;
        }
        int32_t q = p + 1;
        const bool closing = scan.Is(q, '/');
        if (closing)
            ++q;
        int name = -1;
        int32_t end = 0;
        for (int n = 0; n < kTagCount; ++n)
        {
            const int32_t after = scan.MatchName(q, kTagNames[n]);
            if (after < 0)
                continue;
            // MatchName accepts a mere prefix, so the character after the name decides: <bold>
            // matches "b" but is rejected at the "o". Closing tags must end right after the name,
            // and a space is accepted for an opening quad, whose attributes follow it.
            if ((!closing && scan.Is(after, '=')) || (!closing && n == kTagQuad && scan.Is(after, ' ')) ||
                scan.Is(after, '>'))
            {
                name = n;
                end = after;
                break;
            }
        }
        if (name < 0)
        {
            // Moves on by one character alone, so in "<<b>" the second "<" is still found.
            ++p;
            continue;
        }

        TextFormatChange change;
        change.start = p;
        change.code = closing ? (TextFormatChange::kClosing | kTagCodes[name]) : kTagCodes[name];
        if (!closing)
        {
            if (name == kTagColor || name == kTagSize || name == kTagMaterial)
                ApplyValue(TagName(name), scan.ReadValue(end, false), change, false);
            else if (name == kTagQuad)
                ReadQuadAttributes(scan, end, change);
        }
        // A value with no ">" runs to the end of the text and leaves end one past the last
        // character. For the whole text "<size=12", end goes from 8 to 7 and the length becomes 8.
        if (end >= length)
            end = length - 1;
        // Counts both brackets: <b> at 0 has end 2 and length 3.
        change.length = end - p + 1;
        changes.push_back(change);
        if (!closing && name == kTagQuad)
        {
            // An inline image closes itself.
            TextFormatChange close = change;
            close.length = 0;
            // Derived from the finished code, including bits added by attributes, so that it
            // equals the opening one in IsBalanced. A written </quad> has nothing left to close
            // and makes the markup unbalanced.
            close.code = change.code | TextFormatChange::kClosing;
            changes.push_back(close);
        }
        p = end + 1;
    }
    if (!IsBalanced(changes))
        changes.clear();
}
} // namespace TextRendering

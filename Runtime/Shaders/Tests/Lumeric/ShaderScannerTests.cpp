/*
 * Feeds short shader texts to the scanner and checks the tokens, values, line numbers and messages
 * that come back. The scan is one global session: BeginShaderScan opens it, repeated
 * NextShaderToken calls advance it, and EndShaderScan must close it before the next text. Most
 * tests go through Scan, which runs a whole session and copies what the scanner exposes after a
 * token into a Token, so the checks can run after the session has ended. Keywords depend on the
 * condition the scanner is in, so many cases put the same word in two places and expect two kinds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Shaders/Lumeric/ShaderScanner.h"
#include "Runtime/Shaders/LumericShader.h"
#include "ShaderGrammar.hpp"

using namespace Lumeric;

namespace
{
// A copy of one token's kind, value and line. Only the member that fits the kind is filled; the
// others keep their defaults.
struct Token
{
    int kind;
    std::string text; ///< IDENT, STRING, PROPREF
    int number = 0;   ///< valued keywords
    float real = 0;   ///< NUMBER
    int line = 0;     ///< the line counter after the token
};

// Scans the whole text and returns its tokens without the closing 0. With errors left null, the
// scan runs without a place to collect messages.
std::vector<Token> Scan(const std::string& source, ShaderErrors* errors = nullptr)
{
    std::vector<Token> tokens;
    EXPECT_TRUE(BeginShaderScan(source.data(), source.size(), errors));
    // The bound ends the test after 1000 tokens even if the scanner never returned 0. A text with
    // more tokens than that would be cut off silently.
    for (int guard = 0; guard < 1000; ++guard)
    {
        const int kind = NextShaderToken();
        if (kind == 0)
            break;
        Token t;
        t.kind = kind;
        const ShaderTokenValue& v = GetShaderTokenValue();
        // The kind decides which member of the shared value is meaningful, so the others are not
        // read. Punctuation and plain keywords also reach the last branch, where number says
        // nothing useful about them.
        if (kind == TOK_IDENT || kind == TOK_STRING || kind == TOK_PROPREF)
            t.text = v.text;
        else if (kind == TOK_NUMBER)
            t.real = v.real;
        else
            t.number = v.number;
        // Read after the token was taken, so line breaks inside the token itself are already
        // counted: a string that spans two lines reports the second.
        t.line = GetShaderScanLine();
        tokens.push_back(t);
    }
    EndShaderScan();
    return tokens;
}

std::vector<int> Kinds(const std::vector<Token>& tokens)
{
    std::vector<int> kinds;
    for (const Token& t : tokens)
        kinds.push_back(t.kind);
    return kinds;
}

// The source is a std::string rather than a character pointer, so that a case can hold a zero byte
// in its middle.
struct KindCase
{
    std::string source;
    std::vector<int> kinds;
};

// Each case compares only the sequence of kinds. A trailing word such as SetTexture or pass serves
// as a probe: whether it comes back as a keyword or an identifier shows which condition the
// scanner was left in.
TEST(ShaderScanner, KeywordsIgnoreCaseAndConditionsSwitch)
{
    const KindCase cases[] = {
        {"SubShader", {TOK_SUBSHADER}},
        {"SUBSHADER subshader", {TOK_SUBSHADER, TOK_SUBSHADER}},
        {"SubShaders", {TOK_IDENT}},
        // ztest with a comparison goes back to INITIAL, where SetTexture is a keyword.
        {"ztest lequal SetTexture", {TOK_ZTEST, TOK_CMPFUNC, TOK_SETTEXTURE}},
        // With a property reference (or "on") it stays in COMPARE, where it is not.
        {"ztest [_Z] SetTexture", {TOK_ZTEST, TOK_PROPREF, TOK_IDENT}},
        {"ztest on pass SetTexture", {TOK_ZTEST, TOK_ON, TOK_PASS, TOK_SETTEXTURE}},
        // A texture property without braces stays in TEXTURE: "Color" is an identifier there.
        {"_T (\"t\", 2D) = \"white\" _C (\"c\", Color)",
         {TOK_IDENT, '(', TOK_STRING, ',', TOK_TEXDIM, ')', '=', TOK_STRING, TOK_IDENT, '(', TOK_STRING, ',',
          TOK_IDENT, ')'}},
        {"2D { } Color", {TOK_TEXDIM, '{', '}', TOK_COLOR}},
        {"SetTexture [_T] { combine previous alpha }",
         {TOK_SETTEXTURE, TOK_PROPREF, '{', TOK_COMBINE, TOK_COMBSRC, '}'}},
        {"SetTexture combine previous  alpha", {TOK_SETTEXTURE, TOK_COMBINE, TOK_COMBSRC, TOK_IDENT}},
        {"SetTexture combine previous\talpha", {TOK_SETTEXTURE, TOK_COMBINE, TOK_COMBSRC, TOK_IDENT}},
        {"SetTexture texgen spheremap one", {TOK_SETTEXTURE, TOK_TEXGEN, TOK_TEXGENMODE, TOK_ONE}},
        // "one" is a blend factor outside TEXTURE, "color" a bind source in BIND.
        {"one", {TOK_BLENDFACTOR}},
        {"bind \"c\", color color", {TOK_BIND, TOK_STRING, ',', TOK_BINDSOURCE, TOK_COLOR}},
        {"fog { mode off color } off", {TOK_FOG, '{', TOK_MODE, TOK_FOGMODE, TOK_COLOR, '}', TOK_OFF}},
        {"stencil { pass keep comp always } pass",
         {TOK_STENCIL, '{', TOK_STENCILPASS, TOK_STENCILOP, TOK_COMP, TOK_CMPFUNC, '}', TOK_PASS}},
        // Numbers: "-" needs a digit or "." after it, and there is no exponent.
        {"-.5", {TOK_NUMBER}},
        {"- .5", {'-', TOK_NUMBER}},
        {"1e5", {TOK_NUMBER, TOK_IDENT}},
        {"+1", {'+', TOK_NUMBER}},
        // Property references need a name character after "[".
        {"[_MainTex]", {TOK_PROPREF}},
        {"[Header(Main Colour, x.y)]", {TOK_PROPREF}},
        {"[ _MainTex]", {'[', TOK_IDENT, ']'}},
        // Comments nest; a closing mark after a finished comment is two characters.
        {"/* a /* b */ c */ X", {TOK_IDENT}},
        {"/* a */ */", {'*', '/'}},
        {"// all of it\nX", {TOK_IDENT}},
        // The texture-only keywords are identifiers in the other conditions.
        {"colormask float", {TOK_COLORMASK, TOK_IDENT}},
        {"#lineX", {TOK_IDENT}},
        // The text ends at its first zero byte.
        {std::string("Pass\0Pass", 9), {TOK_PASS}},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(Kinds(Scan(c.source)), c.kinds) << c.source;
}

TEST(ShaderScanner, ValuedTokensCarryTheirValues)
{
    // The index counts tokens from 0, punctuation included: in "fog { mode global" the tokens are
    // fog, the brace, mode and global, so index 3 is the mode.
    struct Case
    {
        const char* source;
        size_t index;
        int value;
    };
    // Channel letters combine as bits whatever their order: RGB gives 14, A gives 1, and bgra
    // gives 14 + 1 = 15. The attr names start at 12, so attr3 is 15 and attr15 is 27.
    const Case cases[] = {
        {"colormask RGB", 1, 14},
        {"colormask 0", 1, 0},
        {"colormask A", 1, 1},
        {"colormask bgra", 1, 15},
        {"ztest lequal", 1, 4},
        {"blend oneminussrcalpha", 1, 10},
        {"blendop hslluminosity", 1, 35},
        {"cull front", 1, 1},
        {"SetTexture combine previous alpha", 2, 4},
        {"SetTexture combine primary alpha", 2, 7},
        {"fog { mode global", 3, -1},
        {"stencil { zfail decrwrap", 3, 7},
        {"bind \"v\", texcoord5", 3, 9},
        {"bind \"v\", attr15", 3, 27},
        {"bind \"v\", attr3", 3, 15},
        {"2D 3D cube rect any", 4, 5},
        {"colormaterial ambientanddiffuse", 1, 2},
    };
    for (const Case& c : cases)
    {
        const std::vector<Token> tokens = Scan(c.source);
        // Stops the test before the indexing below could read past a token list that came out too
        // short.
        ASSERT_GT(tokens.size(), c.index) << c.source;
        EXPECT_EQ(tokens[c.index].number, c.value) << c.source;
    }
    // A sign directly before the digits belongs to the number, and a point needs digits on only
    // one side: both "-.5" and "7." are single tokens.
    const std::vector<Token> numbers = Scan("-.5 12.25 -3 7.");
    ASSERT_EQ(numbers.size(), 4u);
    EXPECT_FLOAT_EQ(numbers[0].real, -0.5f);
    EXPECT_FLOAT_EQ(numbers[1].real, 12.25f);
    EXPECT_FLOAT_EQ(numbers[2].real, -3.0f);
    EXPECT_FLOAT_EQ(numbers[3].real, 7.0f);

    // The text of a property reference or string comes without its brackets or quotes, but keeps
    // inner blanks, parentheses and line breaks. An identifier may contain "#" after its first
    // character.
    const std::vector<Token> texts = Scan("[_A (b), c.d] \"two\nlines\" Ident_#1");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "_A (b), c.d");
    EXPECT_EQ(texts[1].text, "two\nlines");
    EXPECT_EQ(texts[2].text, "Ident_#1");
}

TEST(ShaderScanner, ColorMaterialSkipsToAModeWithoutCountingLines)
{
    const std::vector<Token> tokens = Scan("colormaterial emisson\n\n ambientanddiffuse X");
    ASSERT_EQ(Kinds(tokens), (std::vector<int>{TOK_COLORMATERIAL, TOK_COLORMATERIALMODE, TOK_IDENT}));
    EXPECT_EQ(tokens[1].number, 2);
    EXPECT_EQ(tokens[2].line, 1);
    const std::vector<Token> emission = Scan("ColorMaterial xx Emission");
    ASSERT_EQ(emission.size(), 2u);
    EXPECT_EQ(emission[1].number, 1);
}

TEST(ShaderScanner, LinesCountBreaksStringsAndDirectives)
{
    struct Case
    {
        const char* source;
        int line; ///< of the last token, an identifier
    };
    // In the first case LF, CR LF, LF CR and a lone CR each count as one break, which takes the
    // counter from 1 to 5.
    const Case cases[] = {
        {"a\nb\r\nc\n\rd\re", 5},
        {"\"one\ntwo\" X", 2}, // a string over two lines counts one
        {"\"one\rtwo\" X", 1}, // a CR inside counts none
        {"#line 100\nX", 100}, // the break that ends the directive counts nothing
        {"#line 1 2\nX", 12},  // blanks between digits are skipped
        {"#line\nX", 0},
        {"#line 99999999999999\nX", 2147483647},
        {"#line 2147483647\n\n\"\n\" /*\n*/\nX", 2147483647}, // and later lines stay there
        {"/* a\nb\r\rc */ X", 4},
        {"/* a\r\nb */ X", 2}, // the LF after a CR is dropped unexamined
        {"/**\n/ X */ Y", 1},  // so is the LF after "*"
    };
    for (const Case& c : cases)
    {
        const std::vector<Token> tokens = Scan(c.source);
        // back() on an empty vector is undefined, so a scan without tokens has to stop here.
        ASSERT_FALSE(tokens.empty()) << c.source;
        EXPECT_EQ(tokens.back().kind, TOK_IDENT) << c.source;
        EXPECT_EQ(tokens.back().line, c.line) << c.source;
    }
}

TEST(ShaderScanner, DirectivesAddMessagesOrEndTheInput)
{
    ShaderErrors errors;
    const std::vector<Token> tokens =
        Scan("#warning   three blanks before\nX\n#error stop here\r\nY", &errors);
    EXPECT_EQ(Kinds(tokens), (std::vector<int>{TOK_IDENT, TOK_IDENT}));
    ASSERT_EQ(errors.GetEntries().size(), 2u);
    auto it = errors.GetEntries().begin(); // errors first
    EXPECT_EQ(it->message, "stop here");
    EXPECT_EQ(it->line, 2);
    EXPECT_FALSE(it->isWarning);
    ++it;
    EXPECT_EQ(it->message, "three blanks before");
    EXPECT_EQ(it->line, 1);
    EXPECT_TRUE(it->isWarning);

    // Each text has an identifier before the broken part. In the first case only blanks precede
    // the break, which counts as unterminated; in the third the inner comment is closed but the
    // outer one is still open.
    const struct
    {
        const char* source;
        const char* message;
    } failures[] = {
        {"A #error   \nB", "Parse error: #error not terminated"},
        {"A #warning text without a break", "Parse error: #warning not terminated"},
        {"A /* /* */ B", "Parse error: Block comment not closed (EOF in comment)"},
        {"A /* *", "Parse error: Block comment not closed (EOF in comment)"},
    };
    for (const auto& f : failures)
    {
        ShaderErrors e;
        // Only A comes back: the failure ends the input, so B is not scanned even where it follows
        // on a new line.
        EXPECT_EQ(Kinds(Scan(f.source, &e)), std::vector<int>{TOK_IDENT}) << f.source;
        ASSERT_EQ(e.GetEntries().size(), 1u) << f.source;
        EXPECT_EQ(e.GetEntries().begin()->message, f.message);
    }
}

// Offset and length describe the token as written, so unlike the token text they include the
// quotes and brackets.
TEST(ShaderScanner, TokenSpansPointIntoTheText)
{
    const std::string source = "Shader  \"Name\" [_P]";
    ASSERT_TRUE(BeginShaderScan(source.data(), source.size()));
    EXPECT_EQ(NextShaderToken(), TOK_SHADER);
    EXPECT_EQ(GetShaderTokenOffset(), 0u);
    EXPECT_EQ(GetShaderTokenLength(), 6u);
    EXPECT_EQ(NextShaderToken(), TOK_STRING);
    EXPECT_EQ(source.substr(GetShaderTokenOffset(), GetShaderTokenLength()), "\"Name\"");
    EXPECT_EQ(NextShaderToken(), TOK_PROPREF);
    EXPECT_EQ(source.substr(GetShaderTokenOffset(), GetShaderTokenLength()), "[_P]");
    EXPECT_EQ(NextShaderToken(), 0);
    EXPECT_EQ(NextShaderToken(), 0); // the end stays the end
    EndShaderScan();
}

// Each string token is 100002 characters long with its quotes. Three of them, with short
// identifiers between, check that long and short texts both arrive whole.
TEST(ShaderScanner, TextsLargerThanTheTokenStackGoToTheHeap)
{
    const std::string big(100000, 'x');
    std::string source;
    for (int i = 0; i < 3; ++i)
        source += "\"" + big + "\" ident" + std::to_string(i) + " ";
    const std::vector<Token> tokens = Scan(source);
    ASSERT_EQ(tokens.size(), 6u);
    // Strings and identifiers alternate, so index 4 is the third string and index 5 the identifier
    // after it.
    EXPECT_EQ(tokens[4].text, big);
    EXPECT_EQ(tokens[5].text, "ident2");
}
} // namespace

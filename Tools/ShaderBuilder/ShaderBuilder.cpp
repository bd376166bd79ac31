/*
 * Turns shader source text into a shader asset whose GLES sub-programs live in a compressed blob.
 * The source is parsed once to check it and collect names, then scanned into tokens whose offsets
 * let the text be copied through with each GLES body replaced by its keywords and an index into
 * the blob. The rewritten text is parsed again before it is accepted. The caller's result is
 * assigned only at the very end, so a failure leaves it unchanged and sets the error text.
 */
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <cstring>

#include "Runtime/Shaders/Lumeric/ShaderParser.h"
#include "Runtime/Shaders/Lumeric/ShaderScanner.h"
#include "Runtime/Shaders/LumericShader.h"
#include "ShaderGrammar.hpp"

namespace
{
// The renderer type that keeps every platform's sub-programs.
const int kKeepAllRenderers = 4;

struct ScannedToken
{
    int kind;
    std::string text;
    size_t offset;
    size_t length;
    int line;
};

bool ScanAll(const std::string& source, std::vector<ScannedToken>& tokens, Lumeric::ShaderErrors& errors)
{
    if (!Lumeric::BeginShaderScan(source.data(), source.size(), &errors))
        return false;
    for (;;)
    {
        const int kind = Lumeric::NextShaderToken();
        if (kind == 0 || kind == TOK_LUMERIC_error)
            break;
        ScannedToken token{kind, std::string(), Lumeric::GetShaderTokenOffset(), Lumeric::GetShaderTokenLength(),
                           Lumeric::GetShaderScanLine()};
        // The text is copied into the token here, before the next scan call can replace the
        // scanner's current value.
        if ((kind == TOK_STRING || kind == TOK_IDENT || kind == TOK_PROPREF) && Lumeric::GetShaderTokenValue().text)
            token.text = Lumeric::GetShaderTokenValue().text;
        tokens.push_back(std::move(token));
    }
    Lumeric::EndShaderScan();
    return !errors.HasErrors();
}

std::string FirstError(const Lumeric::ShaderErrors& errors, const std::string& fileName)
{
    // Warnings are skipped, so the message names the first real error, as in name(12): message.
    // The line after the loop covers a parse that failed without recording one.
    for (const Lumeric::ShaderErrorEntry& entry : errors.GetEntries())
        if (!entry.isWarning)
            return fileName + "(" + std::to_string(entry.line) + "): " + entry.message.c_str();
    return fileName + ": the shader does not parse";
}

std::string QuotedKeywords(const std::vector<std::string>& keywords)
{
    std::string text = "Keywords {";
    for (const std::string& keyword : keywords)
        text += " \"" + keyword + "\"";
    return text + " }";
}
} // namespace

bool BuildShaderFromSource(const std::string& source, const std::string& fileName, BuiltShader& out,
                           std::string& error)
{
    Lumeric::ShaderErrors errors;
    Lumeric::ParserShader* parsed =
        Lumeric::ParseShaderDescription(source.data(), source.size(), kKeepAllRenderers, &errors);
    if (!parsed || errors.HasErrors())
    {
        // The parser can return a tree and still report errors, so the tree must be released on
        // this path too.
        if (parsed)
            Lumeric::DestroyParserShader(parsed);
        error = FirstError(errors, fileName);
        return false;
    }
    BuiltShader built;
    // The names are copied into strings of their own because the parsed tree is destroyed before
    // they are used.
    built.shaderName = parsed->name.c_str();
    if (!parsed->fallbackName.empty())
        built.dependencyNames.push_back(parsed->fallbackName.c_str());
    for (const auto& dependency : parsed->dependencies)
        built.dependencyNames.push_back(dependency.second.c_str());
    Lumeric::DestroyParserShader(parsed);

    std::vector<ScannedToken> tokens;
    if (!ScanAll(source, tokens, errors))
    {
        error = FirstError(errors, fileName);
        return false;
    }

    ShaderBlobBuilder blob;
    std::string script;
    // Source offset up to which the text has already reached script. Whatever the loop passes
    // over, other platforms' sub-programs included, is copied unchanged by a later append.
    size_t copied = 0;
    // Variants of one vertex program share their GLSL: a sub-program without text takes the
    // text of the first one of its platform in the same Program block.
    bool vertexProgram = false;
    std::string sharedCode[2];
    for (size_t i = 0; i + 2 < tokens.size(); ++i)
    {
        if (tokens[i].kind == TOK_PROGRAM && tokens[i + 1].kind == TOK_STRING)
        {
            vertexProgram = tokens[i + 1].text == "vp";
            sharedCode[0].clear();
            sharedCode[1].clear();
        }
        if (tokens[i].kind == TOK_USEPASS && tokens[i + 1].kind == TOK_STRING)
        {
            const std::string& name = tokens[i + 1].text;
            // The part after the last slash is the pass name: "A/B/PASS" adds the dependency
            // "A/B". A name without a slash adds nothing.
            const size_t slash = name.rfind('/');
            if (slash != std::string::npos)
                built.dependencyNames.push_back(name.substr(0, slash));
        }
        if (tokens[i].kind != TOK_SUBPROGRAM || tokens[i + 1].kind != TOK_STRING || tokens[i + 2].kind != '{')
            continue;
        const std::string& platform = tokens[i + 1].text;
        if (platform != "gles " && platform != "gles3 ")
            continue;
        ShaderBlobRecord record;
        record.programType = platform == "gles " ? 5u : 4u;
        record.blocks.resize(1);
        // Scanning starts behind the sub-program's own brace, so depth 0 is its body and depth 1
        // the Keywords list. In { Keywords { "A" } "text" } the string A becomes a keyword, text
        // becomes the code, and j stops at the last brace.
        size_t j = i + 3;
        int depth = 0;
        bool hasCode = false;
        for (; j < tokens.size(); ++j)
        {
            const ScannedToken& token = tokens[j];
            if (token.kind == '}' && depth == 0)
                break;
            if (token.kind == '{')
                ++depth;
            else if (token.kind == '}')
                --depth;
            else if (token.kind == TOK_KEYWORDS)
                continue;
            else if (token.kind == TOK_STRING && depth == 1)
                record.keywords.push_back(token.text);
            else if (token.kind == TOK_STRING && depth == 0)
            {
                record.code = token.text;
                hasCode = true;
            }
            else
            {
                error = fileName + "(" + std::to_string(token.line) +
                        "): a GLES sub-program holds only its Keywords and its GLSL text";
                return false;
            }
        }
        if (j == tokens.size())
        {
            error = fileName + "(" + std::to_string(tokens[i].line) + "): unterminated sub-program";
            return false;
        }
        std::string& shared = sharedCode[record.programType == 5 ? 0 : 1];
        if (vertexProgram && !hasCode && !shared.empty())
        {
            record.code = shared;
            hasCode = true;
        }
        else if (vertexProgram && hasCode && shared.empty())
        {
            // Kept before the keyword defines are inserted below, so that each variant sharing
            // this text gets only its own defines.
            shared = record.code;
        }
        if (hasCode && !record.code.empty())
        {
            if (record.programType == 5 &&
                (record.code.find("#ifdef VERTEX") == std::string::npos ||
                 record.code.find("#ifdef FRAGMENT") == std::string::npos))
            {
                error = fileName + "(" + std::to_string(tokens[i].line) +
                        "): the GLSL text lacks its #ifdef VERTEX or #ifdef FRAGMENT block";
                return false;
            }
            std::string defines;
            for (const std::string& keyword : record.keywords)
                defines += "#define " + keyword + " 1\n";
            // GLSL allows nothing before its #version line: the defines follow it.
            size_t at = 0;
            // With "#version 300 es" and a newline the defines go in at 16, the start of the
            // second line. If the text ends without a newline, one is added first so the directive
            // stays on its own line.
            if (record.code.rfind("#version", 0) == 0)
            {
                const size_t end = record.code.find('\n');
                at = end == std::string::npos ? record.code.size() : end + 1;
                if (end == std::string::npos)
                    defines = "\n" + defines;
            }
            record.code.insert(at, defines);
        }
        // Each record is added even when it has no code. The blob index, records and recordLines
        // advance together, so one index serves all three.
        const int index = blob.AddRecord(record);
        // The copy runs through the opening brace and resumes at the closing one. A body with
        // keyword A thus becomes { Keywords { "A" } GpuProgramIndex 0 }, and everything around it
        // keeps its original text.
        const size_t bodyStart = tokens[i + 2].offset + tokens[i + 2].length;
        script.append(source, copied, bodyStart - copied);
        script += " ";
        if (!record.keywords.empty())
            script += QuotedKeywords(record.keywords) + " ";
        script += "GpuProgramIndex " + std::to_string(index) + " ";
        copied = tokens[j].offset;
        built.records.push_back(std::move(record));
        built.recordLines.push_back(tokens[i].line);
        // Continues from the closing brace, so the tokens of the replaced body are not examined
        // again.
        i = j;
    }
    script.append(source, copied, std::string::npos);

    // The rewritten text must read back as the engine will read it.
    Lumeric::ShaderErrors rewrittenErrors;
    Lumeric::ParserShader* rewritten =
        Lumeric::ParseShaderDescription(script.data(), script.size(), kKeepAllRenderers, &rewrittenErrors);
    // A text that parses without errors but has no sub-shader is refused as well.
    const bool rewrittenUsable = rewritten && !rewrittenErrors.HasErrors() && !rewritten->subShaders.empty();
    if (rewritten)
        Lumeric::DestroyParserShader(rewritten);
    if (!rewrittenUsable)
    {
        error = rewrittenErrors.HasErrors() ? FirstError(rewrittenErrors, fileName + " (rewritten)")
                                            : fileName + ": no sub-shader";
        return false;
    }

    built.asset.name = built.shaderName;
    built.asset.script = std::move(script);
    built.asset.shaderIsBaked = true;
    if (!built.asset.SetBlob(blob))
    {
        error = fileName + ": the sub-program blob does not compress";
        return false;
    }
    out = std::move(built);
    return true;
}

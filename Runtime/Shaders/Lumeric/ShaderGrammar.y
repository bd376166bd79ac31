/* The shader language's grammar. Bison builds the LALR(1) tables at build time; the actions
   fill the ParserShader of the running parse (ShaderParseContext). Token texts come from the
   scanner's token-text allocator and every action that consumes one releases it.

   Index: declarations; shader and its body; properties; state commands; fog, material and
   stencil bodies; values; passes and texture stages; combiners; programs. */

%require "3.8"
%define api.pure full
%define api.prefix {lumeric_}
%define api.token.prefix {TOK_}
%param {Lumeric::ShaderParseContext* ctx}
%expect 0
%expect-rr 0

%code requires {
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Shaders/Lumeric/ShaderParserContext.h"

namespace Lumeric
{
struct ShaderGrammarVector
{
    float v[4];
};
}
}

%code top {
/* Both stacks start with 200 entries on the frame and double on the heap up to 10,000. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYSTACK_USE_ALLOCA 0
}

%code {
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/ShaderChannelBindings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Lumeric/ShaderParser.h"
#include "Runtime/Shaders/Lumeric/ShaderScanner.h"
#include "Runtime/Shaders/LumericProgram.h"
#include "Runtime/Shaders/ShaderTags.h"

#define YYMALLOC(size) MallocWithLabel((size), 16, kMemShader, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__)
#define YYFREE(p) FreeWithLabel((p), kMemShader)

using namespace Lumeric;

namespace
{
int lumeric_lex(LUMERIC_STYPE* value, ShaderParseContext* ctx)
{
    ShaderTokenValue token;
    const int kind = ScanShaderTokenForParser(token);
    if (kind == TOK_IDENT || kind == TOK_STRING || kind == TOK_PROPREF)
        value->text = token.text;
    else if (kind == TOK_NUMBER)
        value->real = token.real;
    else
        value->number = token.number;
    return kind;
}

void lumeric_error(ShaderParseContext* ctx, const char* message)
{
    ReportShaderParseError(message);
}

/// Releases a token text; the caller clears its stack slot when the symbol stays there.
inline void Release(char* text)
{
    ReleaseShaderTokenText(text);
}

int32_t PropertyId(char* text)
{
    const int32_t id = GetPropertyIdByName(text);
    Release(text);
    return id;
}

ParserValue Literal(float value)
{
    return MakeParserValue(value);
}

void TakeColor(ParserColorValues& into, ParserColor* color)
{
    into = color->color;
    delete color;
}

EngineString UpperCase(const char* text)
{
    EngineString s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

void InsertTags(ParserTagMap& into, ParserTagMap* tags)
{
    for (const auto& pair : *tags)
        into.insert(pair); // a key already there keeps its value
    delete tags;
}

void AddTag(ParserTagMap* map, char* key, char* value)
{
    const int32_t valueId = GetShaderTagID(value);
    const int32_t keyId = GetShaderTagID(key);
    (*map)[keyId] = valueId;
    Release(value);
    Release(key);
}

ParserColor* NewLiteralColor(ParserValue r, ParserValue g, ParserValue b, ParserValue a)
{
    ParserColor* c = new ParserColor;
    c->color.values[0] = r;
    c->color.values[1] = g;
    c->color.values[2] = b;
    c->color.values[3] = a;
    c->color.colorId = -1;
    return c;
}

uint32_t CombinerWord(uint32_t first, uint32_t operation, uint32_t second, uint32_t scale)
{
    return (scale << 24) | (first << 16) | (operation << 8) | second;
}

void Warn(ShaderParseContext* ctx, const char* message)
{
    ctx->AddError(message, true);
}

void WarnTextureMatrix(ShaderParseContext* ctx, const char* name)
{
    ctx->AddError(FormatString("Fixed function texture matrix '%s' used; they don't do anything now", name).c_str(),
                  true);
}

void SetProgram(ShaderParseContext* ctx, char* type, ParserSubProgramList* list)
{
    static const char* const kTypes[] = {"vp", "fp", "gp", "hp", "dp"};
    int slot = 0;
    for (int i = 0; i < 5 && !slot; ++i)
        if (std::strcmp(type, kTypes[i]) == 0)
            slot = i + 1;
    if (!slot)
    {
        ctx->AddError("Shader program had errors", false);
        delete list;
    }
    else
    {
        if (ctx->programSlots[slot])
            ctx->AddError(FormatString("Shader program of type '%s' already exists", type).c_str(), false);
        ctx->programSlots[slot].reset(list);
    }
    Release(type);
}

void AddVector(ParserSubProgram* sp, int32_t dataType, float index, char* name, int32_t dimension)
{
    if (sp)
        sp->AddVectorParam(dataType, NumberToInt(index), dimension, name);
    Release(name);
}

void AddMatrix(ParserSubProgram* sp, int32_t dataType, float index, char* name, int32_t rows)
{
    if (sp)
        sp->AddMatrixParam(dataType, NumberToInt(index), name, rows);
    Release(name);
}

void AddTexture(ParserSubProgram* sp, int32_t index, char* name, int32_t dimension, int32_t sampler)
{
    if (sp)
        sp->AddTextureParam(index, name, dimension, sampler);
    Release(name);
}
} // namespace
}

%union {
    int32_t number;
    float real;
    char* text;
    uint8_t toggle;
    uint32_t combiner;
    Lumeric::ParserValue value;
    Lumeric::ShaderGrammarVector vector;
    Lumeric::ParserColor* color;
    Lumeric::ParserPropertyList* properties;
    std::vector<EngineString>* strings;
    Lumeric::ParserState* state;
    Lumeric::ParserTagMap* tags;
    Lumeric::ParserChannelBindings* bindings;
    Lumeric::ParserPassList* passes;
    Lumeric::ParserBasePass* pass;
    Lumeric::ParserGrabPass* grabPass;
    std::vector<Lumeric::ParserTextureStage>* stages;
    Lumeric::ParserTextureStage* stage;
    Lumeric::ParserTextureDefault* textureDefault;
    Lumeric::ParserSubProgramList* subPrograms;
    Lumeric::ParserSubProgram* subProgram;
}

%destructor { ReleaseShaderTokenText($$); } <text>
%destructor { delete $$; } <color> <properties> <strings> <tags> <bindings> <passes> <pass> <grabPass>
%destructor { delete $$; } <stages> <stage> <textureDefault> <subPrograms> <subProgram>

%token SHADER PROPERTIES RANGE SUBSHADER CATEGORY FALLBACK DEPENDENCY CUSTOMEDITOR TAGS LOD NAME
%token OFFSET ZWRITE ZTEST ALPHATEST FOG STENCIL BINDCHANNELS BIND COLORMASK ALPHATOMASK
%token SEPARATESPECULAR CULL MATERIAL AMBIENT DIFFUSE SPECULAR EMISSION SHININESS BLEND BLENDOP
%token COLORMATERIAL COLOR LIGHTING PASS GRABPASS USEPASS SETTEXTURE PROGRAM SUBPROGRAM GPUPROGRAMID
%token FLOAT VECTOR MATRIX MATRIXHALF KEYWORDS CONSTBUFFER BINDCB SETBUFFER GPUPROGRAMINDEX
%token VECTORINT SCALARINT VECTORBOOL SCALARBOOL VECTORHALF SCALARHALF VECTORSHORT SCALARSHORT
%token ON OFF
%token MODE DENSITY
%token REF READMASK WRITEMASK COMP STENCILPASS FAIL ZFAIL COMPFRONT PASSFRONT FAILFRONT ZFAILFRONT
%token COMPBACK PASSBACK FAILBACK ZFAILBACK
%token CONSTANTCOLOR COMBINE ONE QUAD DOUBLE LERP DOT3 DOT3RGBA LIGHTMAPMODE TEXGEN
%token <number> CULLMODE BLENDFACTOR BLENDOPERATION TEXDIM CMPFUNC STENCILOP FOGMODE COLORMATERIALMODE
%token <number> TEXGENMODE COMBSRC BINDSOURCE COLORMASKBITS
%token <text> IDENT STRING PROPREF
%token <real> NUMBER

%type <properties> propertiesBlock propertyList
%type <strings> attributeList keywordList
%type <state> stateList fogBody materialBody stencilBody
%type <tags> tagList
%type <bindings> bindList
%type <passes> subShaderBody
%type <pass> passDecl
%type <grabPass> grabPassBody
%type <stages> textureStages
%type <stage> textureStageBody
%type <textureDefault> textureDefaultBody
%type <subPrograms> subProgramList
%type <subProgram> subProgramBody
%type <value> floatValue blendFactorValue blendOpValue colorMaskValue compareValue stencilOpValue cullValue
%type <value> toggleValue
%type <toggle> toggleLiteral
%type <color> colorValue
%type <vector> vectorLiteral
%type <combiner> combineExpr combineSource combineScale combineOp

%%

/* ---- shader and its body -------------------------------------------------------------- */

shader
    : SHADER STRING
        {
            SetCurrentShaderName($2);
            ctx->shader->name = $2;
            Release($2);
            $2 = nullptr;
        }
      '{' propertiesBlock
        {
            if ($5)
            {
                ctx->shader->properties = std::move(*$5);
                delete $5;
                $5 = nullptr;
            }
        }
      shaderBody '}'
    ;

shaderBody
    : %empty
    | shaderBody category
    | shaderBody SUBSHADER '{' { ctx->Push(); } subShaderBody '}'
        {
            ParserSubShader* sub = new ParserSubShader;
            sub->passes = std::move(*$5);
            delete $5;
            sub->tags = ctx->Top()->tags;
            sub->lod = ctx->Top()->lod;
            ctx->shader->subShaders.emplace_back(sub);
            ctx->Pop();
        }
    | shaderBody FALLBACK STRING { ctx->shader->fallbackName = $3; Release($3); }
    | shaderBody FALLBACK STRING ',' NUMBER { ctx->shader->fallbackName = $3; Release($3); }
    | shaderBody FALLBACK OFF { ctx->shader->fallbackOff = 1; }
    | shaderBody DEPENDENCY STRING '=' STRING
        {
            ctx->shader->dependencies.emplace_back(EngineString($3), EngineString($5));
            Release($5);
            Release($3);
        }
    | shaderBody CUSTOMEDITOR STRING { ctx->shader->customEditorName = $3; Release($3); }
    ;

category
    : CATEGORY '{' { ctx->Push(); } stateList shaderBody '}' { ctx->Pop(); }
    ;

subShaderBody
    : stateList passDecl { $$ = new ParserPassList; $$->emplace_back($2); }
    | subShaderBody stateList passDecl { $$ = $1; $$->emplace_back($3); }
    ;

/* ---- properties ----------------------------------------------------------------------- */

propertiesBlock
    : %empty { $$ = nullptr; }
    | PROPERTIES '{' propertyList '}' { $$ = $3; }
    ;

propertyList
    : %empty { $$ = new ParserPropertyList; }
    | propertyList attributeList IDENT '(' STRING ',' COLOR ')' '=' vectorLiteral
        {
            $$ = $1;
            AddParserProperty(*$$, $3, $5, *$2, kParserPropertyColor, $10.v);
            Release($5); Release($3); delete $2;
        }
    | propertyList attributeList IDENT '(' STRING ',' FLOAT ')' '=' vectorLiteral
        {
            $$ = $1;
            AddParserProperty(*$$, $3, $5, *$2, kParserPropertyVector, $10.v);
            Release($5); Release($3); delete $2;
        }
    | propertyList attributeList IDENT '(' STRING ',' VECTOR ')' '=' vectorLiteral
        {
            $$ = $1;
            AddParserProperty(*$$, $3, $5, *$2, kParserPropertyVector, $10.v);
            Release($5); Release($3); delete $2;
        }
    | propertyList attributeList IDENT '(' STRING ',' FLOAT ')' '=' NUMBER
        {
            $$ = $1;
            AddParserProperty(*$$, $3, $5, *$2, $10);
            Release($5); Release($3); delete $2;
        }
    | propertyList attributeList IDENT '(' STRING ',' RANGE '(' NUMBER ',' NUMBER ')' ')' '=' NUMBER
        {
            $$ = $1;
            AddParserProperty(*$$, $3, $5, *$2, $15, $9, $11);
            Release($5); Release($3); delete $2;
        }
    | propertyList attributeList IDENT '(' STRING ',' TEXDIM ')' '=' STRING
        {
            $$ = $1;
            ParserTextureDefault texture;
            texture.name = $10;
            texture.dimension = $7;
            AddParserProperty(*$$, $3, $5, *$2, texture);
            Release($10); Release($5); Release($3); delete $2;
        }
    | propertyList attributeList IDENT '(' STRING ',' TEXDIM ')' '=' STRING '{' textureDefaultBody '}'
        {
            $$ = $1;
            $12->name = $10;
            $12->dimension = $7;
            AddParserProperty(*$$, $3, $5, *$2, *$12);
            delete $12;
            Release($10); Release($5); Release($3); delete $2;
        }
    ;

attributeList
    : %empty { $$ = new std::vector<EngineString>; }
    | attributeList PROPREF { $$ = $1; $$->emplace_back($2); Release($2); }
    ;

textureDefaultBody
    : %empty { $$ = new ParserTextureDefault; }
    | textureDefaultBody TEXDIM { $$ = $1; $$->dimension = $2; }
    | textureDefaultBody TEXGEN TEXGENMODE
        { $$ = $1; Warn(ctx, "Fixed function TexGen used; it doesn't do anything now"); }
    | textureDefaultBody MATRIX PROPREF { $$ = $1; WarnTextureMatrix(ctx, $3); Release($3); }
    | textureDefaultBody LIGHTMAPMODE { $$ = $1; }
    ;

vectorLiteral
    : '(' NUMBER ',' NUMBER ',' NUMBER ',' NUMBER ')' { $$ = ShaderGrammarVector{{$2, $4, $6, $8}}; }
    | '(' NUMBER ',' NUMBER ',' NUMBER ')' { $$ = ShaderGrammarVector{{$2, $4, $6, 1.0f}}; }
    ;

/* ---- state commands ------------------------------------------------------------------- */

stateList
    : %empty { $$ = ctx->Top(); }
    | stateList LOD NUMBER { $$ = $1; $$->lod = NumberToInt($3); }
    | stateList NAME STRING { $$ = $1; $$->name = UpperCase($3); Release($3); }
    | stateList TAGS '{' tagList '}' { $$ = $1; InsertTags($$->tags, $4); }
    | stateList BINDCHANNELS '{' bindList '}' { $$ = $1; $$->channelBindings.Merge(*$4); delete $4; }
    | stateList MATERIAL '{' materialBody '}'
        {
            $$ = $1;
            $$->diffuse = $4->diffuse;
            $$->ambient = $4->ambient;
            $$->specular = $4->specular;
            $$->emission = $4->emission;
            $$->shininess = $4->shininess;
            ctx->Pop();
        }
    | stateList FOG '{' fogBody '}'
        {
            $$ = $1;
            $$->fogMode = $4->fogMode;
            $$->fogColor = $4->fogColor;
            $$->fogDensity = $4->fogDensity;
            $$->fogStart = $4->fogStart;
            $$->fogEnd = $4->fogEnd;
            ctx->Pop();
        }
    | stateList STENCIL '{' stencilBody '}'
        {
            $$ = $1;
            ParserState* s = $4;
            $$->stencilRef = s->stencilRef;
            $$->stencilReadMask = s->stencilReadMask;
            $$->stencilWriteMask = s->stencilWriteMask;
            $$->stencilComp = s->stencilComp;
            $$->stencilPass = s->stencilPass;
            $$->stencilFail = s->stencilFail;
            $$->stencilZFail = s->stencilZFail;
            $$->stencilCompFront = s->stencilCompFront;
            $$->stencilPassFront = s->stencilPassFront;
            $$->stencilFailFront = s->stencilFailFront;
            $$->stencilZFailFront = s->stencilZFailFront;
            $$->stencilCompBack = s->stencilCompBack;
            $$->stencilPassBack = s->stencilPassBack;
            $$->stencilFailBack = s->stencilFailBack;
            $$->stencilZFailBack = s->stencilZFailBack;
            ctx->Pop();
        }
    | stateList COLOR colorValue { $$ = $1; TakeColor($$->color, $3); }
    | stateList LIGHTING toggleLiteral { $$ = $1; $$->lighting = $3; }
    | stateList ALPHATOMASK toggleValue { $$ = $1; $$->alphaToMask = $3; }
    | stateList ZTEST compareValue { $$ = $1; $$->depthTest = $3; }
    | stateList ZTEST ON { $$ = $1; $$->depthTest = Literal(4); }
    | stateList ZTEST OFF { $$ = $1; $$->depthTest = Literal(0); }
    | stateList ZWRITE toggleValue { $$ = $1; $$->depthWrite = $3; }
    | stateList COLORMATERIAL COLORMATERIALMODE { $$ = $1; $$->colorMaterial = $3; }
    | stateList COLORMASK colorMaskValue { $$ = $1; $$->colorMask = $3; }
    | stateList ALPHATEST compareValue floatValue
        {
            $$ = $1;
            $$->alphaTestFunction = $3.propertyId == -1 ? NumberToInt($3.value) : 0;
            $$->alphaTestReference = $4;
        }
    | stateList ALPHATEST ON floatValue { $$ = $1; $$->alphaTestFunction = 4; $$->alphaTestReference = $4; }
    | stateList ALPHATEST OFF { $$ = $1; $$->alphaTestFunction = 0; }
    | stateList CULL cullValue { $$ = $1; $$->cull = $3; }
    | stateList CULL OFF { $$ = $1; $$->cull = Literal(0); }
    | stateList BLEND blendFactorValue blendFactorValue ',' blendFactorValue blendFactorValue
        {
            $$ = $1;
            $$->srcBlend = $3;
            $$->dstBlend = $4;
            $$->srcBlendAlpha = $6;
            $$->dstBlendAlpha = $7;
        }
    | stateList BLEND blendFactorValue blendFactorValue
        {
            $$ = $1;
            $$->srcBlend = $$->srcBlendAlpha = $3;
            $$->dstBlend = $$->dstBlendAlpha = $4;
        }
    | stateList BLEND OFF
        {
            $$ = $1;
            $$->srcBlend = $$->srcBlendAlpha = Literal(1);
            $$->dstBlend = $$->dstBlendAlpha = Literal(0);
        }
    | stateList BLENDOP blendOpValue ',' blendOpValue { $$ = $1; $$->blendOp = $3; $$->blendOpAlpha = $5; }
    | stateList BLENDOP blendOpValue { $$ = $1; $$->blendOp = $$->blendOpAlpha = $3; }
    | stateList SEPARATESPECULAR toggleLiteral { $$ = $1; $$->separateSpecular = $3; }
    | stateList OFFSET floatValue ',' floatValue { $$ = $1; $$->offsetFactor = $3; $$->offsetUnits = $5; }
    | stateList GPUPROGRAMID NUMBER { $$ = $1; $$->gpuProgramId = NumberToInt($3); }
    | stateList PROGRAM STRING '{' subProgramList '}' { $$ = $1; SetProgram(ctx, $3, $5); }
    ;

tagList
    : %empty { $$ = new ParserTagMap; }
    | tagList IDENT '=' IDENT { $$ = $1; AddTag($$, $2, $4); }
    | tagList STRING '=' STRING { $$ = $1; AddTag($$, $2, $4); }
    ;

bindList
    : BIND STRING ',' BINDSOURCE
        {
            $$ = new ParserChannelBindings;
            $$->Bind(GetShaderChannelFromName($2), $4, true, ctx->errors);
            Release($2);
        }
    | bindList BIND STRING ',' BINDSOURCE
        {
            $$ = $1;
            $$->Bind(GetShaderChannelFromName($3), $5, true, ctx->errors);
            Release($3);
        }
    ;

/* ---- fog, material and stencil bodies: each begins with a push ------------------------ */

materialBody
    : %empty { $$ = ctx->Push(); }
    | materialBody DIFFUSE colorValue { $$ = $1; TakeColor($$->diffuse, $3); }
    | materialBody AMBIENT colorValue { $$ = $1; TakeColor($$->ambient, $3); }
    | materialBody SPECULAR colorValue { $$ = $1; TakeColor($$->specular, $3); }
    | materialBody EMISSION colorValue { $$ = $1; TakeColor($$->emission, $3); }
    | materialBody SHININESS floatValue { $$ = $1; $$->shininess = $3; }
    ;

fogBody
    : %empty { $$ = ctx->Push(); }
    | fogBody COLOR colorValue { $$ = $1; TakeColor($$->fogColor, $3); }
    | fogBody MODE FOGMODE { $$ = $1; $$->fogMode = $3; }
    | fogBody DENSITY floatValue { $$ = $1; $$->fogDensity = $3; }
    | fogBody RANGE floatValue ',' floatValue { $$ = $1; $$->fogStart = $3; $$->fogEnd = $5; }
    ;

stencilBody
    : %empty { $$ = ctx->Push(); }
    | stencilBody REF floatValue { $$ = $1; $$->stencilRef = $3; }
    | stencilBody READMASK floatValue { $$ = $1; $$->stencilReadMask = $3; }
    | stencilBody WRITEMASK floatValue { $$ = $1; $$->stencilWriteMask = $3; }
    | stencilBody COMP compareValue { $$ = $1; $$->stencilComp = $3; }
    | stencilBody STENCILPASS stencilOpValue { $$ = $1; $$->stencilPass = $3; }
    | stencilBody FAIL stencilOpValue { $$ = $1; $$->stencilFail = $3; }
    | stencilBody ZFAIL stencilOpValue { $$ = $1; $$->stencilZFail = $3; }
    | stencilBody COMPFRONT compareValue { $$ = $1; $$->stencilCompFront = $3; }
    | stencilBody PASSFRONT stencilOpValue { $$ = $1; $$->stencilPassFront = $3; }
    | stencilBody FAILFRONT stencilOpValue { $$ = $1; $$->stencilFailFront = $3; }
    | stencilBody ZFAILFRONT stencilOpValue { $$ = $1; $$->stencilZFailFront = $3; }
    | stencilBody COMPBACK compareValue { $$ = $1; $$->stencilCompBack = $3; }
    | stencilBody PASSBACK stencilOpValue { $$ = $1; $$->stencilPassBack = $3; }
    | stencilBody FAILBACK stencilOpValue { $$ = $1; $$->stencilFailBack = $3; }
    | stencilBody ZFAILBACK stencilOpValue { $$ = $1; $$->stencilZFailBack = $3; }
    ;

/* ---- values --------------------------------------------------------------------------- */

floatValue
    : NUMBER { $$ = Literal($1); }
    | PROPREF { $$ = MakeParserValue(0, PropertyId($1)); }
    ;
blendFactorValue
    : BLENDFACTOR { $$ = Literal(float($1)); }
    | PROPREF { $$ = MakeParserValue(0, PropertyId($1)); }
    ;
blendOpValue
    : BLENDOPERATION { $$ = Literal(float($1)); }
    | PROPREF { $$ = MakeParserValue(0, PropertyId($1)); }
    ;
compareValue
    : CMPFUNC { $$ = Literal(float($1)); }
    | PROPREF { $$ = MakeParserValue(0, PropertyId($1)); }
    ;
stencilOpValue
    : STENCILOP { $$ = Literal(float($1)); }
    | PROPREF { $$ = MakeParserValue(0, PropertyId($1)); }
    ;
cullValue
    : CULLMODE { $$ = Literal(float($1)); }
    | PROPREF { $$ = MakeParserValue(0, PropertyId($1)); }
    ;
colorMaskValue
    : COLORMASKBITS { $$ = Literal(float($1)); }
    | OFF { $$ = Literal(0); }
    | PROPREF { $$ = MakeParserValue(0, PropertyId($1)); }
    ;
toggleValue
    : ON { $$ = Literal(1); }
    | OFF { $$ = Literal(0); }
    | PROPREF { $$ = MakeParserValue(0, PropertyId($1)); }
    ;
toggleLiteral
    : ON { $$ = 1; }
    | OFF { $$ = 0; }
    ;
colorValue
    : '(' floatValue ',' floatValue ',' floatValue ',' floatValue ')' { $$ = NewLiteralColor($2, $4, $6, $8); }
    | '(' floatValue ',' floatValue ',' floatValue ')' { $$ = NewLiteralColor($2, $4, $6, Literal(1)); }
    | PROPREF
        {
            $$ = new ParserColor;
            $$->name = $1;
            $$->color.colorId = PropertyId($1);
        }
    ;

/* ---- passes and texture stages -------------------------------------------------------- */

passDecl
    : PASS '{'
        {
            ctx->Push();
            ctx->ClearProgramSlots();
        }
      stateList textureStages '}'
        {
            ParserPass* pass = new ParserPass(*ctx->Top());
            pass->textureStages = std::move(*$5);
            delete $5;
            for (int i = 0; i < kParserProgramSlotCount; ++i)
                pass->programs[i] = std::move(ctx->programSlots[i]);
            ctx->ClearProgramSlots();
            ctx->Pop();
            $$ = pass;
        }
    | GRABPASS '{' grabPassBody '}' { $$ = $3; }
    | USEPASS STRING { $$ = new ParserUsePass($2); Release($2); }
    ;

grabPassBody
    : %empty { $$ = new ParserGrabPass; }
    | grabPassBody TAGS '{' tagList '}' { $$ = $1; InsertTags($$->tags, $4); }
    | grabPassBody NAME STRING { $$ = $1; $$->name = UpperCase($3); Release($3); }
    | grabPassBody STRING { $$ = $1; $$->textureName = $2; Release($2); }
    ;

textureStages
    : %empty { $$ = new std::vector<ParserTextureStage>; }
    | textureStages SETTEXTURE PROPREF
        {
            $$ = $1;
            ParserTextureStage stage;
            stage.texture = PropertyId($3);
            $$->push_back(stage);
        }
    | textureStages SETTEXTURE PROPREF '{' textureStageBody '}'
        {
            $$ = $1;
            $5->texture = PropertyId($3);
            $$->push_back(*$5);
            delete $5;
        }
    ;

textureStageBody
    : %empty { $$ = new ParserTextureStage; }
    | textureStageBody CONSTANTCOLOR colorValue
        {
            $$ = $1;
            TakeColor($$->constantColor, $3);
            $$->hasConstantColor = 1;
        }
    | textureStageBody COMBINE combineExpr { $$ = $1; $$->colorCombiner = $$->alphaCombiner = $3; }
    | textureStageBody COMBINE combineExpr ',' combineExpr
        {
            $$ = $1;
            $$->colorCombiner = $3;
            $$->alphaCombiner = $5 | 0x00040004u;
        }
    | textureStageBody MATRIX PROPREF
        {
            $$ = $1;
            if (std::strcmp($3, "orvex_LightmapMatrix") == 0)
                $$->usesLightmapMatrix = 1;
            else
                WarnTextureMatrix(ctx, $3);
            Release($3);
        }
    ;

/* ---- combiners ------------------------------------------------------------------------ */

combineSource
    : COMBSRC { $$ = uint32_t($1); }
    | ONE '-' COMBSRC { $$ = uint32_t($3) | 8u; }
    ;
combineScale
    : %empty { $$ = 1; }
    | DOUBLE { $$ = 2; }
    | QUAD { $$ = 4; }
    ;
combineOp
    : '+' { $$ = 2; }
    | '-' { $$ = 4; }
    | '+' '-' { $$ = 2; Warn(ctx, "Support for SetTexture combiner +- has been removed"); }
    | DOT3 { $$ = 2; Warn(ctx, "Support for SetTexture combiner dot3 has been removed"); }
    | DOT3RGBA { $$ = 2; Warn(ctx, "Support for SetTexture combiner dot3rgba has been removed"); }
    | LERP '(' combineSource ')' { $$ = 0x80u | $3; }
    ;
combineExpr
    : combineSource combineOp combineSource combineScale { $$ = CombinerWord($1, $2, $3, $4); }
    | combineSource combineScale { $$ = CombinerWord($1, 0, 0, $2); }
    | combineSource '*' combineSource combineScale { $$ = CombinerWord($1, 1, $3, $4); }
    | combineSource '*' combineSource '+' combineSource combineScale
        { $$ = CombinerWord($1, 0xA0u | $3, $5, $6); }
    | combineSource '*' combineSource '+' '-' combineSource combineScale
        {
            $$ = CombinerWord($1, 0xA0u | $3, $6, $7);
            Warn(ctx, "Support for SetTexture combiner *+- has been removed");
        }
    | combineSource '*' combineSource '-' combineSource combineScale
        {
            $$ = CombinerWord($1, 0xA0u | $3, $5, $6);
            Warn(ctx, "Support for SetTexture combiner *- has been removed");
        }
    ;

/* ---- programs ------------------------------------------------------------------------- */

subProgramList
    : %empty { $$ = new ParserSubProgramList; }
    | subProgramList SUBPROGRAM STRING '{'
        {
            ctx->skipSubProgram = IsSubProgramForOtherPlatform(ctx->rendererType, $3);
            Release($3);
            $3 = nullptr;
        }
      subProgramBody '}'
        {
            $$ = $1;
            if ($6)
                $$->emplace_back($6);
            ctx->skipSubProgram = false;
        }
    | subProgramList SUBPROGRAM '{' { ctx->skipSubProgram = false; } subProgramBody '}'
        {
            $$ = $1;
            if ($5)
                $$->emplace_back($5);
        }
    ;

subProgramBody
    : %empty { $$ = ctx->skipSubProgram ? nullptr : new ParserSubProgram; }
    | subProgramBody STRING
        {
            $$ = $1;
            if ($$)
                $$->code.assign(reinterpret_cast<const uint8_t*>($2),
                                reinterpret_cast<const uint8_t*>($2) + std::strlen($2));
            Release($2);
        }
    | subProgramBody GPUPROGRAMINDEX NUMBER { $$ = $1; if ($$) $$->gpuProgramIndex = NumberToUnsigned($3); }
    | subProgramBody BIND STRING BINDSOURCE
        {
            $$ = $1;
            if ($$)
                $$->channelBindings.Bind(GetShaderChannelFromName($3), $4, false, ctx->errors);
            Release($3);
        }
    | subProgramBody FLOAT NUMBER PROPREF { $$ = $1; AddVector($$, 0, $3, $4, 1); }
    | subProgramBody VECTOR NUMBER PROPREF { $$ = $1; AddVector($$, 0, $3, $4, 4); }
    | subProgramBody VECTOR NUMBER PROPREF NUMBER { $$ = $1; AddVector($$, 0, $3, $4, NumberToInt($5)); }
    | subProgramBody SCALARINT NUMBER PROPREF { $$ = $1; AddVector($$, 1, $3, $4, 1); }
    | subProgramBody VECTORINT NUMBER PROPREF NUMBER { $$ = $1; AddVector($$, 1, $3, $4, NumberToInt($5)); }
    | subProgramBody SCALARBOOL NUMBER PROPREF { $$ = $1; AddVector($$, 2, $3, $4, 1); }
    | subProgramBody VECTORBOOL NUMBER PROPREF NUMBER { $$ = $1; AddVector($$, 2, $3, $4, NumberToInt($5)); }
    | subProgramBody SCALARHALF NUMBER PROPREF { $$ = $1; AddVector($$, 3, $3, $4, 1); }
    | subProgramBody VECTORHALF NUMBER PROPREF NUMBER { $$ = $1; AddVector($$, 3, $3, $4, NumberToInt($5)); }
    | subProgramBody SCALARSHORT NUMBER PROPREF { $$ = $1; AddVector($$, 4, $3, $4, 1); }
    | subProgramBody VECTORSHORT NUMBER PROPREF NUMBER { $$ = $1; AddVector($$, 4, $3, $4, NumberToInt($5)); }
    | subProgramBody MATRIX NUMBER PROPREF { $$ = $1; AddMatrix($$, 0, $3, $4, 4); }
    | subProgramBody MATRIX NUMBER PROPREF NUMBER { $$ = $1; AddMatrix($$, 0, $3, $4, NumberToInt($5)); }
    | subProgramBody MATRIXHALF NUMBER PROPREF { $$ = $1; AddMatrix($$, 3, $3, $4, 4); }
    | subProgramBody MATRIXHALF NUMBER PROPREF NUMBER { $$ = $1; AddMatrix($$, 3, $3, $4, NumberToInt($5)); }
    | subProgramBody SETTEXTURE NUMBER PROPREF TEXDIM NUMBER
        { $$ = $1; AddTexture($$, NumberToInt($3), $4, $5, NumberToInt($6)); }
    | subProgramBody SETTEXTURE NUMBER PROPREF TEXDIM
        { $$ = $1; AddTexture($$, NumberToInt($3), $4, $5, NumberToInt($3)); }
    | subProgramBody SETTEXTURE PROPREF TEXDIM
        {
            $$ = $1;
            const int32_t next = $$ ? int32_t($$->textureParams.size()) : 0;
            AddTexture($$, next, $3, $4, next);
        }
    | subProgramBody KEYWORDS '{' keywordList '}'
        {
            $$ = $1;
            if ($$)
                $$->SetKeywords(*$4);
            delete $4;
        }
    | subProgramBody CONSTBUFFER STRING NUMBER
        {
            $$ = $1;
            if ($$)
                $$->AddConstantBuffer($3, NumberToInt($4));
            Release($3);
        }
    | subProgramBody BINDCB STRING NUMBER
        {
            $$ = $1;
            if ($$)
                $$->AddConstantBufferBinding($3, NumberToInt($4));
            Release($3);
        }
    | subProgramBody SETBUFFER NUMBER PROPREF
        {
            $$ = $1;
            if ($$)
                $$->AddBufferParam(NumberToInt($3), $4);
            Release($4);
        }
    ;

keywordList
    : %empty { $$ = new std::vector<EngineString>; }
    | keywordList STRING { $$ = $1; $$->emplace_back($2); Release($2); }
    ;

%%

namespace Lumeric
{
int RunShaderGrammar(ShaderParseContext* context)
{
    return lumeric_parse(context);
}
} // namespace Lumeric

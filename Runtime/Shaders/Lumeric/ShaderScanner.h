#pragma once
// The shader language's scanner: one scan at a time over a private copy of the text. Token
// kinds are the parser's (ShaderGrammar.hpp, generated at build time), single characters
// their own codes, 0 the end of input and TOK_LUMERIC_error a scanner failure (reported as
// "Parse error: %s" into the scan's error list).
#include <cstddef>
#include <cstdint>

class BaseAllocator;
namespace Lumeric
{
class ShaderErrors;

/// The value of the token just returned: valued keywords give `number`, NUMBER gives `real`,
/// IDENT, STRING and PROPREF give `text` (a copy from the token-text allocator).
union ShaderTokenValue
{
    int32_t number;
    float real;
    char* text;
};

/// Copies the text up to its first zero byte into a new buffer followed by two zero bytes,
/// starts at line 1 in the initial condition. Messages of the scan go to errors (may be
/// null). False, with the message reported, when the scanner cannot be set up; a scan
/// already running is refused.
bool BeginShaderScan(const char* text, size_t length, ShaderErrors* errors = nullptr);
/// The next token's kind. A text it returns stays valid until the next call.
int NextShaderToken();
/// Frees the buffer and the scanner and resets all scanner state.
void EndShaderScan();

const ShaderTokenValue& GetShaderTokenValue();
/// The line counter (1 at the start; "#line" sets it).
int32_t GetShaderScanLine();
/// Where the token just returned lies in the text given to BeginShaderScan.
size_t GetShaderTokenOffset();
size_t GetShaderTokenLength();

/// Where the scanner's own blocks come from (the input copy and flex's buffers); null gives
/// the shader label back. Lets a failing allocator drive the set-up's failure paths.
void SetShaderScannerAllocator(BaseAllocator* allocator);

/// Token texts: the per-scan "ALLOC_TEMP_STRINGS" stack, or TempAlloc when a text does not
/// fit; released through the same call whichever it came from. Null is ignored.
char* AllocateShaderTokenText(const char* text, size_t length);
void ReleaseShaderTokenText(char* text);

// The parser's side: the same scan, with token texts handed over to the caller.
int ScanShaderTokenForParser(ShaderTokenValue& outValue);
/// Reports "Parse error: %s" at the current line into the scan's error list.
void ReportShaderParseError(const char* message);
} // namespace Lumeric

#pragma once
// The module state of one parse, shared by the grammar's actions and ParseShaderDescription.
// Internal to the shader-language front end.
#include <deque>
#include <memory>

#include "Runtime/Shaders/Lumeric/ParserShaderDescription.h"

namespace Lumeric
{
class ShaderErrors;

struct ShaderParseContext
{
    ShaderErrors* errors = nullptr;
    int rendererType = 0;
    ParserShader* shader = nullptr;
    /// Bottom: the defaults on ParseShaderDescription's frame; above it heap copies.
    std::deque<ParserState*>* states = nullptr;
    std::unique_ptr<ParserSubProgramList> programSlots[kParserProgramSlotCount];
    bool skipSubProgram = false;

    ParserState* Top() const { return states->back(); }
    /// A copy of the top state becomes the new top.
    ParserState* Push()
    {
        states->push_back(new ParserState(*states->back()));
        return states->back();
    }
    void Pop()
    {
        if (states->size() > 1)
        {
            delete states->back();
            states->pop_back();
        }
    }
    void ClearProgramSlots()
    {
        for (std::unique_ptr<ParserSubProgramList>& slot : programSlots)
            slot.reset();
    }
    void AddError(const char* message, bool isWarning);
};

/// Runs the grammar over the scan begun by BeginShaderScan; 0 on success.
int RunShaderGrammar(ShaderParseContext* context);
/// The integer of a NUMBER: truncated toward zero, saturated to 32 bits, NaN gives 0.
int32_t NumberToInt(float value);
/// The unsigned reading of a NUMBER, same rules, kept in 32 bits.
int32_t NumberToUnsigned(float value);
} // namespace Lumeric

#pragma once
// The resource tables of one compute kernel, filled by the kernel's reflection and completed
// by the device's ResolveComputeProgramResources.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

/// One binding of a constant buffer, texture, buffer or image (20 bytes).
struct ComputeShaderResource
{
    int32_t nameID;
    int32_t secondWord;  ///< -1 in entries the resolve appends
    int32_t bindPoint;   ///< binding, or for textures a unit word (low 16 bits the unit)
    int32_t counterBind; ///< buffers: counter binding
    int32_t counterOffset; ///< buffers: counter offset
};
static_assert(sizeof(ComputeShaderResource) == 20);

struct ComputeShaderSampler
{
    int32_t samplerKind;
    int32_t unit;
};

struct ComputeShaderParam
{
    int32_t nameID;
    int32_t valueType;
    int32_t location; ///< in a constant buffer's member list: the byte offset in the block
    int32_t arraySize;
    int32_t rows;
    int32_t cols;
};

struct ComputeShaderCB
{
    int32_t nameID = -1;
    int32_t byteSize = 0;
    dynamic_array<ComputeShaderParam> members;
};

struct ComputeShaderResources
{
    dynamic_array<ComputeShaderResource> constantBuffers;
    dynamic_array<ComputeShaderResource> textures;
    dynamic_array<ComputeShaderSampler> samplers; ///< parallel to textures
    dynamic_array<ComputeShaderResource> buffers;
    dynamic_array<ComputeShaderResource> images;
    dynamic_array<ComputeShaderParam> uniforms;
    dynamic_array<ComputeShaderCB> cbDescriptions;
};

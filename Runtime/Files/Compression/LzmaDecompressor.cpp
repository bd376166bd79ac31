#include "Runtime/Files/Compression/LzmaDecompressor.h"

#include <cstring>

#include <lzma/LzmaDec.h>

#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
void* LzmaAlloc(void*, size_t size)
{
    // The SDK treats null as SZ_ERROR_MEM, so a hostile size fails the decode, not the process.
    return MallocWithLabel(size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
}

void LzmaFree(void*, void* address)
{
    if (address)
        FreeWithLabel(address, kMemFile);
}

ISzAlloc g_LzmaAllocator = {LzmaAlloc, LzmaFree};

struct LzmaStreamState
{
    CLzmaDec decoder;
    bool initialized;
    uint32_t dictionaryLimit;
};
}

bool LzmaDecompressor::Decompress(const void* source, size_t* sourceLength, void* destination,
                                  size_t* destinationLength) const
{
    if (*sourceLength < LZMA_PROPS_SIZE)
        return false;
    const Byte* bytes = static_cast<const Byte*>(source);
    SizeT input = *sourceLength - LZMA_PROPS_SIZE;
    SizeT output = *destinationLength;
    ELzmaStatus status;
    // One-shot decoding uses the destination as its dictionary: only the probability
    // tables are allocated, whatever dictionary size the properties name.
    SRes result = LzmaDecode(static_cast<Byte*>(destination), &output, bytes + LZMA_PROPS_SIZE, &input, bytes,
                             LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &g_LzmaAllocator);
    if (result != SZ_OK)
        return false;
    *sourceLength = input + LZMA_PROPS_SIZE;
    *destinationLength = output;
    return true;
}

bool LzmaDecompressor::CreateStream(void** state, uint64_t outputSize) const
{
    LzmaStreamState* stream = static_cast<LzmaStreamState*>(*state);
    if (!stream)
    {
        stream = ORVEX_NEW(LzmaStreamState, kMemFile)();
        *state = stream;
    }
    else if (stream->initialized)
    {
        LzmaDec_Free(&stream->decoder, &g_LzmaAllocator);
    }
    LzmaDec_Construct(&stream->decoder);
    stream->initialized = false;
    // No match reaches back before the stream's first byte, so a window larger than the
    // whole output would never be used.
    uint64_t limit = outputSize < kMinStreamDictionarySize ? kMinStreamDictionarySize : outputSize;
    stream->dictionaryLimit = uint32_t(limit < kMaxStreamDictionarySize ? limit : kMaxStreamDictionarySize);
    return true;
}

void LzmaDecompressor::DestroyStream(void* state) const
{
    LzmaStreamState* stream = static_cast<LzmaStreamState*>(state);
    if (!stream)
        return;
    if (stream->initialized)
        LzmaDec_Free(&stream->decoder, &g_LzmaAllocator);
    ORVEX_DELETE(stream, kMemFile);
}

bool LzmaDecompressor::DecompressStream(void* state, const void* input, size_t* inputLength, void* output,
                                        size_t* outputLength, bool finish) const
{
    LzmaStreamState* stream = static_cast<LzmaStreamState*>(state);
    if (!stream)
        return false;
    const Byte* in = static_cast<const Byte*>(input);
    size_t consumed = 0;
    if (!stream->initialized)
    {
        if (*inputLength < LZMA_PROPS_SIZE)
            return false;
        Byte props[LZMA_PROPS_SIZE];
        std::memcpy(props, in, LZMA_PROPS_SIZE);
        // Cap the dictionary before it sizes an allocation. The decoder rejects any match
        // reaching further back than the capped size, so a stream that really needs more
        // fails as a data error instead of reading outside the buffer.
        uint32_t dictionary = uint32_t(props[1]) | uint32_t(props[2]) << 8 | uint32_t(props[3]) << 16 |
                              uint32_t(props[4]) << 24;
        if (dictionary > stream->dictionaryLimit)
        {
            dictionary = stream->dictionaryLimit;
            for (int i = 0; i < 4; ++i)
                props[1 + i] = Byte(dictionary >> (8 * i));
        }
        LzmaDec_Construct(&stream->decoder);
        if (LzmaDec_Allocate(&stream->decoder, props, LZMA_PROPS_SIZE, &g_LzmaAllocator) != SZ_OK)
            return false;
        LzmaDec_Init(&stream->decoder);
        stream->initialized = true;
        consumed = LZMA_PROPS_SIZE;
    }

    Byte* out = static_cast<Byte*>(output);
    size_t produced = 0;
    while (produced < *outputLength)
    {
        SizeT inSize = *inputLength - consumed;
        SizeT outSize = *outputLength - produced;
        ELzmaStatus status;
        SRes result = LzmaDec_DecodeToBuf(&stream->decoder, out + produced, &outSize, in + consumed, &inSize,
                                          finish ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
        if (result != SZ_OK)
            return false;
        consumed += inSize;
        produced += outSize;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_NEEDS_MORE_INPUT)
            break;
        // No progress without a final status would loop forever on a stalled decoder.
        if (inSize == 0 && outSize == 0)
            break;
    }
    *inputLength = consumed;
    *outputLength = produced;
    return true;
}

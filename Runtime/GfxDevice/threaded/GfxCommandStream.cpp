/*
 * Moves the variable-size parts of a command (payloads and name text) through the stream, and
 * looks up command descriptions by id. Writer and reader each derive a payload's form from the
 * same size and flags, since the stream doesn't record which form was used. A change to a branch
 * on one side therefore needs its match on the other, or every later item is read from the wrong
 * position.
 */
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

#include "Runtime/Core/Log/LogAssert.h"

namespace
{
using namespace gfxcmd;

bool StreamedPayload(const CrossThreadStreamBuffer& stream, uint64_t size)
{
    // A payload of exactly the limit still goes inline.
    return size > stream.GetMaxNonStreamingSize();
}
} // namespace

const GfxCommandInfo kGfxCommandInfos[] = {
#define GFX_COMMAND(id, name, gate, marks) {id, #name, gate, uint8_t(marks)},
#include "Runtime/GfxDevice/threaded/GfxCommands.def"
#undef GFX_COMMAND
};
const int kGfxCommandInfoCount = int(sizeof(kGfxCommandInfos) / sizeof(kGfxCommandInfos[0]));

const GfxCommandInfo* FindGfxCommandInfo(uint32_t id)
{
    static const GfxCommandInfo* s_ById[kGfxCommandCount] = {};
    // Runs once, on the first call; ids absent from the list keep a null slot.
    static const bool s_Filled = [] {
        for (const GfxCommandInfo& info : kGfxCommandInfos)
            s_ById[info.id - kGfxCommandFirst] = &info;
        return true;
    }();
    (void)s_Filled;
    // Checked before the subtraction: 10001 maps to slot 0, 10163 to slot 162.
    if (id < kGfxCommandFirst || id > kGfxCommandLast)
        return nullptr;
    return s_ById[id - kGfxCommandFirst];
}

// ---------------------------------------------------------------------------------------
// Writer

void GfxCommandWriter::InlineBytes(const void*& data, uint64_t size)
{
    if (size != 0)
        Put(data, size_t(size), 4);
}

void GfxCommandWriter::Data(const void*& data, uint64_t size, bool pointerForm)
{
    if (pointerForm)
    {
        // Only the address travels, so the memory must outlive the reader's use of it.
        P64(data);
        Publish();
        return;
    }
    // A recording stays inline whatever the size, matching the reader's inline-only mode.
    if (!m_Recording && StreamedPayload(*m_Stream, size))
    {
        Streamed(data, size);
        return;
    }
    // Published first: the reader drains earlier commands while the writer may wait for space.
    Publish();
    InlineBytes(data, size);
    Publish();
}

void GfxCommandWriter::Streamed(const void*& data, uint64_t size)
{
    if (size > 0x7fffffffu)
    {
        ErrorString("Gfx command stream: a streamed payload above 2 GB is refused");
        // The reader zeroes the same sizes, so both ends still agree on the byte count.
        size = 0;
    }
    m_Stream->WriteStreamingData(data, uint32_t(size), 4, kGfxStreamedPieceSize);
    Publish();
}

void GfxCommandWriter::NameText(const char*& text, int32_t field)
{
    // The field counts the terminator: "abc" gives 4, an empty name 1, null 0 and no bytes.
    if (field > 0)
        Put(text, size_t(field), 4);
}

// ---------------------------------------------------------------------------------------
// Reader

void GfxCommandReader::InlineBytes(const void*& data, uint64_t size)
{
    data = size != 0 ? Take(size_t(size), 4) : nullptr;
}

void GfxCommandReader::Data(const void*& data, uint64_t size, bool pointerForm)
{
    if (pointerForm)
    {
        P64(data);
        Release();
        return;
    }
    if (m_InlineOnly || !StreamedPayload(*m_Stream, size))
    {
        // Releasing before the take frees space for a waiting writer while keeping this payload
        // valid until the next release.
        Release();
        InlineBytes(data, size);
        return;
    }
    Streamed(data, size);
}

void GfxCommandReader::Streamed(const void*& data, uint64_t size)
{
    if (size > 0x7fffffffu)
        size = 0;
    // The stream reads from its own position here, so the cursor is handed back; the next take
    // reloads it.
    Sync();
    m_Scratch->resize_uninitialized(size_t(size));
    m_Stream->ReadStreamingData(m_Scratch->data(), uint32_t(size), 4, kGfxStreamedPieceSize);
    // Valid until the next streamed payload overwrites the scratch array.
    data = m_Scratch->data();
}

void GfxCommandReader::NameText(const char*& text, int32_t field)
{
    text = field > 0 ? static_cast<const char*>(Take(size_t(field), 4)) : nullptr;
}

#include "Runtime/Mono/TextAsset.h"

#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(TextAsset, NamedObject)

bool TextAsset::AssignScript(const EngineString& text, bool flag)
{
    m_Script = text;
    return true;
}

const EngineString& TextAsset::GetScriptClassName() const
{
    static const EngineString* s_Empty = new EngineString(); // outlives every asset
    return *s_Empty;
}

template <class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Both strings are padded to 4 in every kind, so fields a subclass appends stay aligned.
    // Stored layouts carry 0x4000000 on the content; no reader gives it a meaning.
    transfer.Transfer(m_Script, "m_Script", 0x4000000 | kMetaFlagInternal);
    transfer.Align();
    transfer.Transfer(m_PathName, "m_PathName", kMetaFlagInternal);
    transfer.Align();
}

ORVEX_INSTANTIATE_TRANSFER(TextAsset)

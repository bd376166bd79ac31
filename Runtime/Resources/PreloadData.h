#pragma once
// The assets to load in one batch ahead of a level (object 1 of its shared-assets file) or
// of the global managers, and the asset bundles those assets need.
#include <string>
#include <vector>

#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class PreloadData : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS(PreloadData, NamedObject)

    PreloadData(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    bool SkipReferenceScan() const override { return true; }

    std::vector<PPtr<Object>> m_Assets;
    std::vector<std::string> m_Dependencies;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Assets, "m_Assets");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
    ORVEX_DECLARE_SERIALIZE_WITH()
};

void RegisterClass_PreloadData();

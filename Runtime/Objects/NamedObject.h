#pragma once
// NamedObject: the abstract base of every named asset; adds the serialized "m_Name".
#include <cstring>
#include <string>

#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/SharedNameString.h"

class NamedObject : public EditorExtension
{
    ORVEX_DECLARE_ABSTRACT_OBJECT_CLASS(NamedObject, EditorExtension)

    NamedObject(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    const char* GetName() const override { return m_Name.c_str(); }
    /// Assigns under the object's own label only when the text differs.
    void SetName(const char* name) override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        if (transfer.IsReading())
        {
            std::string name;
            transfer.Transfer(name, "m_Name");
            transfer.Align();
            if (std::strcmp(name.c_str(), m_Name.c_str()) != 0)
                m_Name.Assign(name.c_str(), kMemString);
            return;
        }
        std::string name = m_Name.c_str();
        transfer.Transfer(name, "m_Name");
        transfer.Align();
    }
    ORVEX_DECLARE_SERIALIZE_WITH()

protected:
    SharedNameString m_Name;
};

void RegisterClass_NamedObject();

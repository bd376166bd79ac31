#pragma once
// Common base of GameObject, Component and NamedObject; adds nothing to Object.
#include "Runtime/Objects/Object.h"

class EditorExtension : public Object
{
    ORVEX_DECLARE_OBJECT_CLASS(EditorExtension, Object)

    EditorExtension(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}

    /// No fields of its own.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
    ORVEX_DECLARE_SERIALIZE_WITH()
};

#pragma once
// TextAsset: an asset of raw text or bytes, and the base of the assets that carry source
// text (MonoScript, Shader). The content may hold any bytes, zeros included.
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Objects/NamedObject.h"

class TextAsset : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS(TextAsset, NamedObject)

    TextAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    // ---- added operations, in table order ----
    /// Stores the text; the flag is for subclasses that re-parse.
    virtual bool AssignScript(const EngineString& text, bool flag);
    /// Shader overrides this to re-parse and report whether parsing succeeded.
    virtual bool SetScript(const EngineString& text) { return AssignScript(text, false); }
    /// The empty string here; MonoScript answers its class name, Shader its parsed name.
    virtual const EngineString& GetScriptClassName() const;

    /// The plain assignment, for overrides of SetScript.
    void SetScriptText(const EngineString& text) { m_Script = text; }
    const EngineString& GetScript() const { return m_Script; }
    const EngineString& GetPathName() const { return m_PathName; }
    void SetPathName(const EngineString& pathName) { m_PathName = pathName; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

protected:
    EngineString m_Script;
    EngineString m_PathName;
};

void RegisterClass_TextAsset();

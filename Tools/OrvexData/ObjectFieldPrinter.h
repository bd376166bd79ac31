#pragma once
// Reads one stored object field by field through the engine's SafeBinaryReader, asking for
// every field of the stored tree in stored order, and hands each value to a sink. The
// reader does the positioning, alignment, skipping and byte swapping, so the values are
// the ones the player reads through the same tree.
#include <cstdint>
#include <cstdio>
#include <string>

class CacheReaderBase;
class TypeTree;

class FieldSink
{
public:
    virtual ~FieldSink() = default;
    /// name is null for an array element (index gives its place).
    virtual void BeginStruct(const char* name, int32_t index, const char* type) = 0;
    virtual void EndStruct() = 0;
    virtual void BeginArray(const char* name, int32_t index, const char* type, int32_t count) = 0;
    /// Whether element index of count is shown; hidden elements are still read past.
    virtual bool ShowElement(int32_t index, int32_t count) = 0;
    virtual void EndArray() = 0;
    /// quoted: text is a string of the data, not a number or a literal.
    virtual void Value(const char* name, int32_t index, const char* type, const std::string& text, bool quoted) = 0;
};

struct ObjectReadResult
{
    bool damaged = false;
    std::string problem; ///< why, when damaged
    size_t consumed = 0; ///< furthest byte asked for, from the object's start
};

/// Reads [start, start + size) of source as tree lays it out. flags: the transfer flags the
/// player would use (kSwapEndianess for big-endian files).
ObjectReadResult ReadStoredObject(const TypeTree& tree, CacheReaderBase* source, size_t start, size_t size,
                                  uint32_t flags, FieldSink& sink);

/// Indented lines: "name (type): value", elements as "[i] (type): value"; arrays of more
/// than 32 elements show the first and last 16.
class TextFieldSink : public FieldSink
{
public:
    TextFieldSink(FILE* out, int indent) : m_Out(out), m_Depth(indent) {}
    void BeginStruct(const char* name, int32_t index, const char* type) override;
    void EndStruct() override { m_Depth--; }
    void BeginArray(const char* name, int32_t index, const char* type, int32_t count) override;
    bool ShowElement(int32_t index, int32_t count) override;
    void EndArray() override { m_Depth--; }
    void Value(const char* name, int32_t index, const char* type, const std::string& text, bool quoted) override;

private:
    void Label(const char* name, int32_t index, const char* type);
    FILE* m_Out;
    int m_Depth;
};

/// One JSON value: structs as objects keyed by field name, arrays as arrays (every element).
class JsonFieldSink : public FieldSink
{
public:
    explicit JsonFieldSink(FILE* out) : m_Out(out) {}
    void BeginStruct(const char* name, int32_t index, const char* type) override;
    void EndStruct() override;
    void BeginArray(const char* name, int32_t index, const char* type, int32_t count) override;
    bool ShowElement(int32_t, int32_t) override { return true; }
    void EndArray() override;
    void Value(const char* name, int32_t index, const char* type, const std::string& text, bool quoted) override;

private:
    void Key(const char* name);
    FILE* m_Out;
    bool m_First = true;
    int m_Depth = 0;
};

/// s as a JSON string literal; bytes of 0x80 and above are taken as Latin-1.
std::string JsonQuote(const std::string& s);

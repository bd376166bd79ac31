#pragma once
// An object's stored fields as a tree of values laid out by its type tree, so that a text
// description can set fields by name: parse the bytes an object's own transfer wrote, set
// fields, and write the bytes back for the object's transfer to read.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Serialize/TypeTree.h"

struct FieldValue
{
    size_t node = 0;            ///< index into the tree
    std::vector<uint8_t> bytes; ///< a leaf's stored bytes
    std::vector<FieldValue> children; ///< a struct's fields, or an array's elements
};

/// Resolves "&name" references of the description to instance IDs; 0 when unknown.
typedef int (*ReferenceResolver)(const std::string& name, void* userData);

class FieldValues
{
public:
    explicit FieldValues(const TypeTree& tree) : m_Tree(tree) {}

    /// False when the bytes do not follow the tree.
    bool Parse(const uint8_t* data, size_t size);
    std::vector<uint8_t> Write() const;

    /// Sets the field at the dot-separated path from text: a number, true/false, a text for
    /// strings, "&name" for references, "[a, b]" for arrays. A step "name[i]" goes into
    /// element i of an array (of records too), made with default values up to i. False with
    /// the reason in error.
    bool Set(const std::string& path, const std::string& text, ReferenceResolver resolve, void* userData,
             std::string& error);

    /// The field names of the tree, one "path: type" per line (for description writers).
    static std::string Describe(const TypeTree& tree);

private:
    bool ParseNode(size_t node, const uint8_t* data, size_t size, size_t& position, FieldValue& out) const;
    void WriteNode(const FieldValue& value, std::vector<uint8_t>& out) const;
    FieldValue Default(size_t node) const;
    bool Assign(FieldValue& value, const std::string& text, ReferenceResolver resolve, void* userData,
                std::string& error) const;
    bool AssignLeaf(FieldValue& value, const std::string& text, std::string& error) const;
    bool AssignReference(FieldValue& value, const std::string& text, ReferenceResolver resolve, void* userData,
                         std::string& error) const;
    FieldValue* FindArrayValue(FieldValue& value) const;
    const TypeTreeNode& Node(size_t index) const { return m_Tree.GetNode(index); }
    TypeTreeIterator It(size_t index) const { return TypeTreeIterator(&m_Tree, index); }

    const TypeTree& m_Tree;
    FieldValue m_Root;
};

/// Splits "[a, b, c]" into its items (no nesting); false when the text is not a list.
bool SplitListText(const std::string& text, std::vector<std::string>& items);

#pragma once
// The property-list values the platform hands over in notification payloads and user info:
// dictionaries (keys of any value, kept in the order they were first set), arrays, strings,
// data, dates (seconds since 2001-01-01 00:00:00 UTC), numbers with their one-character type
// code ("c" char or bool, "s" short, "i" int, "q" long long, "f" float, "d" double, ...) and
// opaque other objects. Values copy deeply.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class HostValue
{
public:
    enum Kind : int
    {
        kDictionary,
        kArray,
        kString,
        kData,
        kDate,
        kNumber,
        kOther,
    };

    /// An empty dictionary.
    HostValue() = default;
    static HostValue Dictionary() { return HostValue(); }
    static HostValue Array();
    static HostValue String(std::string_view text);
    static HostValue Data(const uint8_t* bytes, size_t length);
    static HostValue Date(double secondsSinceReferenceDate);
    /// A number stored as an integer of that type code.
    static HostValue Integer(int64_t value, const char* typeCode = "q");
    static HostValue Boolean(bool value) { return Integer(value ? 1 : 0, "c"); }
    /// A number stored as a floating value: "d" or "f".
    static HostValue Floating(double value, const char* typeCode = "d");
    /// An object of no kind above, known by a description only.
    static HostValue Other(std::string_view description);

    Kind GetKind() const { return m_Kind; }
    bool IsDictionary() const { return m_Kind == kDictionary; }
    bool IsArray() const { return m_Kind == kArray; }
    bool IsString() const { return m_Kind == kString; }

    /// The text of a string or the description of an other object; empty for the rest.
    const std::string& Text() const { return m_Text; }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    double TimeIntervalSinceReferenceDate() const { return m_Double; }

    /// Numbers; 0 or false for anything else.
    const std::string& ObjCType() const { return m_Text; }
    bool BoolValue() const;
    int32_t IntValue() const;
    int64_t IntegerValue() const;
    float FloatValue() const { return static_cast<float>(DoubleValue()); }
    double DoubleValue() const;

    /// Elements of an array; values of a dictionary in key order.
    const std::vector<HostValue>& Elements() const { return m_Elements; }
    /// Keys of a dictionary, in key-enumerator order.
    const std::vector<HostValue>& Keys() const { return m_Keys; }
    size_t Count() const { return m_Elements.size(); }

    /// Appends to an array.
    void AddObject(const HostValue& value);
    /// Sets a dictionary's value for key, in the key's place when it is already there.
    void SetObjectForKey(const HostValue& value, const HostValue& key);
    void SetObjectForKey(const HostValue& value, std::string_view key) { SetObjectForKey(value, String(key)); }
    /// The dictionary's value for a string key; null when absent or not a dictionary.
    const HostValue* ObjectForKey(std::string_view key) const;
    const HostValue* ObjectForKey(const HostValue& key) const;

    bool operator==(const HostValue& other) const;
    bool operator!=(const HostValue& other) const { return !(*this == other); }

private:
    Kind m_Kind = kDictionary;
    std::string m_Text; ///< string text, other description or number type code
    std::vector<uint8_t> m_Bytes;
    bool m_Floating = false;
    int64_t m_Integer = 0;
    double m_Double = 0.0; ///< floating numbers and dates
    std::vector<HostValue> m_Keys;
    std::vector<HostValue> m_Elements;
};

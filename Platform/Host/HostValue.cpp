/*
 * Builds, reads and compares tagged values. Each factory sets the kind and the fields that kind
 * uses, and the number getters and dictionary lookups check it first, giving zero, false or null
 * on a mismatch. A dictionary is two parallel vectors, m_Keys and m_Elements, matched by index and
 * searched linearly. Equality is recursive and also decides whether two keys are the same.
 */
#include "Platform/Host/HostValue.h"

#include <cmath>
#include <limits>

namespace
{
// A floating number read as an integer saturates instead of overflowing.
int64_t ClampToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // The bound is 2^63, the first double past the int64_t range. Casting it or anything larger
    // would be undefined, so 1e19 returns the maximum.
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<int64_t>::max();
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}
} // namespace

HostValue HostValue::Array()
{
    HostValue v;
    v.m_Kind = kArray;
    return v;
}

HostValue HostValue::String(std::string_view text)
{
    HostValue v;
    v.m_Kind = kString;
    v.m_Text = text;
    return v;
}

HostValue HostValue::Data(const uint8_t* bytes, size_t length)
{
    HostValue v;
    v.m_Kind = kData;
    if (bytes && length)
        v.m_Bytes.assign(bytes, bytes + length);
    return v;
}

HostValue HostValue::Date(double secondsSinceReferenceDate)
{
    HostValue v;
    v.m_Kind = kDate;
    v.m_Double = secondsSinceReferenceDate;
    return v;
}

HostValue HostValue::Integer(int64_t value, const char* typeCode)
{
    HostValue v;
    v.m_Kind = kNumber;
    v.m_Text = typeCode ? typeCode : "q";
    v.m_Integer = value;
    return v;
}

HostValue HostValue::Floating(double value, const char* typeCode)
{
    HostValue v;
    v.m_Kind = kNumber;
    v.m_Text = typeCode ? typeCode : "d";
    v.m_Floating = true;
    v.m_Double = value;
    return v;
}

HostValue HostValue::Other(std::string_view description)
{
    HostValue v;
    v.m_Kind = kOther;
    v.m_Text = description;
    return v;
}

bool HostValue::BoolValue() const
{
    if (m_Kind != kNumber)
        return false;
    return m_Floating ? m_Double != 0.0 : m_Integer != 0;
}

// Saturation comes before truncation: integer 4294967297 gives 1, but floating 1e19 becomes the
// int64_t maximum, whose low 32 bits read as -1.
int32_t HostValue::IntValue() const
{
    // Truncated to 32 bits, as a C conversion of the stored integer would.
    return static_cast<int32_t>(static_cast<uint32_t>(IntegerValue()));
}

int64_t HostValue::IntegerValue() const
{
    if (m_Kind != kNumber)
        return 0;
    return m_Floating ? ClampToInt64(m_Double) : m_Integer;
}

double HostValue::DoubleValue() const
{
    if (m_Kind != kNumber)
        return 0.0;
    return m_Floating ? m_Double : static_cast<double>(m_Integer);
}

void HostValue::AddObject(const HostValue& value)
{
    if (m_Kind == kArray)
        m_Elements.push_back(value);
}

void HostValue::SetObjectForKey(const HostValue& value, const HostValue& key)
{
    if (m_Kind != kDictionary)
        return;
    for (size_t i = 0; i < m_Keys.size(); ++i)
        if (m_Keys[i] == key)
        {
            // The stored key stays as first set: setting 1.0 over integer key 1 changes only the
            // value.
            m_Elements[i] = value;
            return;
        }
    m_Keys.push_back(key);
    m_Elements.push_back(value);
}

// The result points into m_Elements, so adding a key later can leave it dangling. The kind check
// matters because numbers keep their type code in m_Text.
const HostValue* HostValue::ObjectForKey(std::string_view key) const
{
    if (m_Kind != kDictionary)
        return nullptr;
    for (size_t i = 0; i < m_Keys.size(); ++i)
        if (m_Keys[i].m_Kind == kString && m_Keys[i].m_Text == key)
            return &m_Elements[i];
    return nullptr;
}

const HostValue* HostValue::ObjectForKey(const HostValue& key) const
{
    if (m_Kind != kDictionary)
        return nullptr;
    for (size_t i = 0; i < m_Keys.size(); ++i)
        if (m_Keys[i] == key)
            return &m_Elements[i];
    return nullptr;
}

bool HostValue::operator==(const HostValue& other) const
{
    if (m_Kind != other.m_Kind)
        return false;
    switch (m_Kind)
    {
    case kString:
    case kOther: return m_Text == other.m_Text;
    case kData: return m_Bytes == other.m_Bytes;
    case kDate: return m_Double == other.m_Double;
    // Type codes are ignored, so integer 2 equals floating 2.0.
    case kNumber: return m_Floating || other.m_Floating ? DoubleValue() == other.DoubleValue() : m_Integer == other.m_Integer;
    case kArray: return m_Elements == other.m_Elements;
    case kDictionary:
        if (m_Keys.size() != other.m_Keys.size())
            return false;
        // Insertion order does not count. Equal sizes make a one-way search enough, since
        // SetObjectForKey never adds a key equal to a stored one.
        for (size_t i = 0; i < m_Keys.size(); ++i)
        {
            const HostValue* theirs = other.ObjectForKey(m_Keys[i]);
            if (!theirs || !(*theirs == m_Elements[i]))
                return false;
        }
        return true;
    }
    return false;
}

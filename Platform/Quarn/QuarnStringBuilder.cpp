// StringBuilder and composite formatting.
#include "Platform/Quarn/QuarnStringBuilder.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnInternal.h"

// ---- StringBuilder ----------------------------------------------------------------------

QuarnStringBuilder* quarn_string_builder_new(int32_t capacity)
{
    // Checked before anything is allocated. Small requests are raised to 16 units, so 0 gives room
    // for 16 and 100 gives exactly 100.
    if (capacity < 0)
        quarn::RaiseCorlib(quarn_corlib().argumentOutOfRangeExceptionClass, "capacity must be non-negative");
    auto* sb = static_cast<QuarnStringBuilder*>(quarn_object_new(quarn_corlib().stringBuilderClass));
    sb->chars = quarn_array_new(quarn_corlib().charClass, capacity < 16 ? 16 : capacity);
    return sb;
}

void quarn_string_builder_append_utf16(QuarnStringBuilder* sb, const uint16_t* units, int32_t count)
{
    if (!sb)
        quarn_throw_null_reference();
    if (count <= 0 || !units)
        return;
    // Written as a subtraction because length + count could overflow int32; past this check the
    // sum below fits.
    if (count > 0x7FFFFFFF - sb->length)
        quarn::RaiseCorlib(quarn_corlib().argumentOutOfRangeExceptionClass, "Capacity exceeds the maximum");
    const int32_t needed = sb->length + count;
    if (needed > sb->chars->length)
    {
        // Doubling, in 64 bits so that it can't overflow, keeps repeated appends from copying
        // everything each time. Where twice the size is too little the exact need is taken: from
        // 16 units, 17 needed gives 32 and 40 needed gives 40.
        int64_t capacity = static_cast<int64_t>(sb->chars->length) * 2;
        if (capacity < needed)
            capacity = needed;
        if (capacity > 0x7FFFFFC7)
            capacity = needed;
        QuarnArray* grown = quarn_array_new(quarn_corlib().charClass, static_cast<int32_t>(capacity));
        // Only the units in use are copied, two bytes each. The builder switches arrays after the
        // copy, so it is unchanged if the allocation raises.
        std::memcpy(grown->GetData(), sb->chars->GetData(), static_cast<size_t>(sb->length) * 2);
        sb->chars = grown;
    }
    std::memcpy(sb->chars->Data<uint16_t>() + sb->length, units, static_cast<size_t>(count) * 2);
    sb->length = needed;
}

void quarn_string_builder_append(QuarnStringBuilder* sb, QuarnString* str)
{
    // A null string appends nothing, yet a null builder raises in both cases: inside the call for
    // a real string, in the else branch for a null one.
    if (str)
        quarn_string_builder_append_utf16(sb, str->chars, str->length);
    else if (!sb)
        quarn_throw_null_reference();
}

void quarn_string_builder_append_utf8(QuarnStringBuilder* sb, const char* utf8)
{
    // Null text returns before the builder is looked at. Other text is decoded into a temporary
    // managed string first, since the builder holds UTF-16.
    if (utf8)
        quarn_string_builder_append(sb, quarn_string_new(utf8));
}

QuarnString* quarn_string_builder_to_string(QuarnStringBuilder* sb)
{
    if (!sb)
        quarn_throw_null_reference();
    // Copies the units in use, so later appends do not change the returned string.
    return quarn_string_new_utf16(sb->chars->Data<uint16_t>(), sb->length);
}

// ---- Numeric formats --------------------------------------------------------------------

namespace
{
[[noreturn]] void RaiseFormat(const char* message)
{
    quarn::RaiseCorlib(quarn_corlib().formatExceptionClass, message);
}

// Puts a comma before each digit, except the first, from which a multiple of three digits remain:
// in "1234567" that is the 2 (six left) and the 5 (three left), giving 1,234,567. Expects bare
// digits, since it counts characters.
std::string Group(const std::string& digits)
{
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i)
    {
        if (i && (n - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// Decimal digits of |value| with `decimals` digits after the point, rounded half away from
// zero on the decimal expansion (printf would round the binary value half to even).
void FixedDigits(double value, int decimals, std::string& intPart, std::string& fracPart)
{
    const size_t keep = static_cast<size_t>(decimals);
    // Twenty more digits than kept show a half as it is, not as printf would round it. The text
    // is sized to fit: a long pattern on a large value must lose none of its integer digits.
    const int shown = decimals + 20;
    const double magnitude = std::fabs(value);
    std::string exact(static_cast<size_t>(std::snprintf(nullptr, 0, "%.*f", shown, magnitude)) + 1, '\0');
    std::snprintf(&exact[0], exact.size(), "%.*f", shown, magnitude);
    exact.pop_back();
    // With the point taken out the text is one run of digits, and cut is the first one dropped.
    // For 2.5 with 0 decimals the point is at 1, the digit there is '5', and 2 becomes 3.
    const size_t point = exact.find('.');
    exact.erase(point, 1);
    const size_t cut = point + keep;
    const bool roundUp = exact[cut] >= '5';
    std::string digits = exact.substr(0, cut);
    if (roundUp)
    {
        // Carries through trailing nines. 9.996 with 2 decimals keeps "999", which turns into
        // "000" and then "1000"; intLength is taken after this, so the parts are "10" and "00".
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0 && digits[i] == '9'; --i)
            digits[i] = '0';
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i];
    }
    const size_t intLength = digits.size() - keep;
    // Strips leading zeros but leaves one for a value below 1. All zeros give npos, the largest
    // size_t, which takes the same branch.
    const size_t nz = digits.find_first_not_of('0');
    fracPart.assign(digits, intLength, keep);
    if (nz >= intLength)
        intPart.assign(1, '0');
    else
        intPart.assign(digits, nz, intLength - nz);
}

// Lets callers drop the minus sign when rounding left only zeros, so -0.001 with two decimals
// reads 0.00. Empty strings count as zero too.
bool IsZeroDigits(const std::string& a, const std::string& b)
{
    return a.find_first_not_of('0') == std::string::npos && b.find_first_not_of('0') == std::string::npos;
}

// Reads the pattern for its digit counts, grouping and literals, formats |value| with the most
// decimals it allows, then trims and pads to the fewest. "#,##0.00" turns 1234.5 into 1,234.50.
std::string FormatCustom(double value, const std::string& pattern)
{
    const size_t point = pattern.find('.');
    const std::string before = pattern.substr(0, point);
    const std::string after = point == std::string::npos ? "" : pattern.substr(point + 1);
    int minInt = 0, minFrac = 0, maxFrac = 0;
    bool grouping = false;
    std::string prefix, suffix;
    bool seenDigit = false;
    for (char c : before)
    {
        if (c == '0' || c == '#')
        {
            seenDigit = true;
            minInt += c == '0';
        }
        else if (c == ',' && seenDigit)
            grouping = true;
        else
            (seenDigit ? suffix : prefix) += c;
    }
    for (char c : after)
    {
        // A 0 makes the places before it required as well, # included: "#0" after the point gives
        // minFrac 2 and maxFrac 2.
        if (c == '0')
            minFrac = ++maxFrac;
        else if (c == '#')
            ++maxFrac;
        else
            suffix += c;
    }
    std::string ip, fp;
    FixedDigits(value, maxFrac, ip, fp);
    // Optional places lose their trailing zeros: 1.5 under "0.##" arrives as "50" and is cut to
    // "5".
    while (static_cast<int>(fp.size()) > minFrac && !fp.empty() && fp.back() == '0')
        fp.pop_back();
    // Without a 0 before the point a zero integer part is not shown: 0.5 under "#.##" gives ".5".
    if (ip == "0" && minInt == 0)
        ip.clear();
    while (static_cast<int>(ip.size()) < minInt)
        ip.insert(ip.begin(), '0');
    std::string out = grouping ? Group(ip) : ip;
    if (!fp.empty())
        out += "." + fp;
    const bool negative = value < 0 && !IsZeroDigits(ip, fp);
    return (negative ? "-" : "") + prefix + out + suffix;
}

std::string FormatDouble(double value, const std::string& format, bool single)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    const char kind = format.empty() ? 'G' : static_cast<char>(std::toupper(static_cast<unsigned char>(format[0])));
    // A standard format is a known letter, in either case, with at most two digits. Anything else,
    // such as "0.00", is read as a custom pattern.
    const bool standard = format.size() <= 3 && std::strchr("DFNEGXP", kind) &&
                          format.find_first_not_of("0123456789", 1) == std::string::npos;
    if (!format.empty() && !standard)
        return FormatCustom(value, format);
    const int precision = format.size() > 1 ? std::atoi(format.c_str() + 1) : -1;
    char buf[512];
    switch (kind)
    {
    case 'F':
    case 'N':
    case 'P':
    {
        const double v = kind == 'P' ? value * 100 : value;
        std::string ip, fp;
        FixedDigits(v, precision < 0 ? 2 : precision, ip, fp);
        std::string out = (kind == 'F' ? ip : Group(ip)) + (fp.empty() ? "" : "." + fp);
        if (kind == 'P')
            out += " %";
        return (v < 0 && !IsZeroDigits(ip, fp) ? "-" : "") + out;
    }
    case 'E':
    {
        std::snprintf(buf, sizeof buf, "%.*E", precision < 0 ? 6 : precision, value);
        // Three exponent digits at least.
        std::string s = buf;
        // The C library writes at least two exponent digits. Skipping the letter and the sign puts
        // the filler zeros after them: 1234.5 is printed as 1.234500E+03 and becomes
        // 1.234500E+003.
        const size_t e = s.find('E');
        std::string exp = s.substr(e + 2);
        while (exp.size() < 3)
            exp.insert(exp.begin(), '0');
        return s.substr(0, e + 2) + exp;
    }
    case 'G':
    {
        // A float arrives widened to double, where 0.1f shows as 0.100000001490116 at 15 digits; 7
        // digits give 0.1 again. G0 uses the default too.
        const int digits = precision > 0 ? precision : (single ? 7 : 15);
        std::snprintf(buf, sizeof buf, "%.*G", digits, value);
        std::string s = buf;
        return s;
    }
    // D and X end here: they are standard letters, but only for integers.
    default:
        RaiseFormat("Format specifier was invalid.");
    }
}

// bits is the same number as raw 64 bits, sign-extended for signed types, and width is the type's
// size in bits; both matter only for X. D, X and G without a precision work on the integer itself,
// the other formats on its double.
std::string FormatInteger(int64_t value, uint64_t bits, int width, bool isUnsigned, const std::string& format)
{
    if (format.empty())
        return isUnsigned ? std::to_string(static_cast<uint64_t>(value)) : std::to_string(value);
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(format[0])));
    const bool standard = format.size() <= 3 && std::strchr("DXFNEGP", kind) &&
                          format.find_first_not_of("0123456789", 1) == std::string::npos;
    const double asDouble = isUnsigned ? static_cast<double>(static_cast<uint64_t>(value)) : static_cast<double>(value);
    if (!standard)
        return FormatCustom(asDouble, format);
    const int precision = format.size() > 1 ? std::atoi(format.c_str() + 1) : -1;
    char buf[96];
    switch (kind)
    {
    case 'D':
    {
        // Negating in unsigned arithmetic also gives the right magnitude for the smallest int64,
        // where -value would overflow.
        const uint64_t magnitude =
            isUnsigned || value >= 0 ? static_cast<uint64_t>(value) : 0 - static_cast<uint64_t>(value);
        std::string s = std::to_string(magnitude);
        while (static_cast<int>(s.size()) < precision)
            s.insert(s.begin(), '0');
        return (!isUnsigned && value < 0 ? "-" : "") + s;
    }
    case 'X':
    {
        // Cuts off the sign extension: an int32 of -1 prints as FFFFFFFF, an sbyte as FF. Width 64
        // is kept apart because shifting a 64-bit value by 64 is undefined.
        const uint64_t masked = width == 64 ? bits : bits & ((uint64_t(1) << width) - 1);
        std::snprintf(buf, sizeof buf, format[0] == 'x' ? "%" PRIx64 : "%" PRIX64, masked);
        std::string s = buf;
        while (static_cast<int>(s.size()) < precision)
            s.insert(s.begin(), '0');
        return s;
    }
    case 'G':
        if (precision <= 0)
            return isUnsigned ? std::to_string(static_cast<uint64_t>(value)) : std::to_string(value);
        return FormatDouble(asDouble, format, false);
    default:
        return FormatDouble(asDouble, format, false);
    }
}

// Copies the allocated buffer and releases it, so callers own nothing. A null string or a failed
// allocation reads as empty.
std::string Utf8(QuarnString* s)
{
    char* p = quarn_string_to_utf8(s);
    std::string out = p ? p : "";
    quarn_free(p);
    return out;
}

std::string FormatArgument(QuarnObject* arg, const std::string& format)
{
    if (!arg)
        return std::string();
    const QuarnCorlib& c = quarn_corlib();
    QuarnClass* k = arg->klass;
    // An enum is formatted as its underlying integer, so the checks below must see that class.
    if (k->isEnum)
        k = k->elementClass;
    const void* v = quarn_object_unbox(arg);
    auto i64 = [&](int64_t x, int width) { return FormatInteger(x, static_cast<uint64_t>(x), width, false, format); };
    auto u64 = [&](uint64_t x, int width) { return FormatInteger(static_cast<int64_t>(x), x, width, true, format); };
    if (k == c.stringClass)
        return Utf8(static_cast<QuarnString*>(arg));
    if (k == c.int32Class)
        return i64(*static_cast<const int32_t*>(v), 32);
    if (k == c.int64Class)
        return i64(*static_cast<const int64_t*>(v), 64);
    if (k == c.int16Class)
        return i64(*static_cast<const int16_t*>(v), 16);
    if (k == c.sbyteClass)
        return i64(*static_cast<const int8_t*>(v), 8);
    if (k == c.uint32Class)
        return u64(*static_cast<const uint32_t*>(v), 32);
    if (k == c.uint64Class)
        return u64(*static_cast<const uint64_t*>(v), 64);
    if (k == c.uint16Class)
        return u64(*static_cast<const uint16_t*>(v), 16);
    if (k == c.byteClass)
        return u64(*static_cast<const uint8_t*>(v), 8);
    if (k == c.doubleClass)
        return FormatDouble(*static_cast<const double*>(v), format, false);
    if (k == c.singleClass)
        return FormatDouble(*static_cast<const float*>(v), format, true);
    if (k == c.booleanClass)
        return *static_cast<const bool*>(v) ? "True" : "False";
    if (k == c.charClass)
    {
        const uint16_t unit = *static_cast<const uint16_t*>(v);
        char out[8];
        const size_t n = quarn_utf16_to_utf8(&unit, 1, out);
        return std::string(out, n);
    }
    // Any other object formats through its ToString override.
    const QuarnMethod* toString = quarn_class_method_from_name(c.objectClass, "ToString", 0);
    // Starting from the method on objectClass, the lookup finds the one for the argument's own
    // class. The item format is not passed on, and a null result reads as empty.
    QuarnObject* text = quarn_invoke(quarn_object_virtual_method(arg, toString), arg, nullptr, nullptr);
    return text ? Utf8(static_cast<QuarnString*>(text)) : std::string();
}
} // namespace

QuarnString* quarn_string_format(QuarnString* format, QuarnArray* args)
{
    if (!format)
        quarn_raise_exception(quarn_argument_exception("format", "Value cannot be null."));
    // "{0}" of a string is that string: strings never change, so no copy is made (every
    // script log line takes this path).
    if (args && args->length >= 1 && quarn_string_length(format) == 3)
    {
        const uint16_t* c = quarn_string_chars(format);
        QuarnObject* first = args->Data<QuarnObject*>()[0];
        if (c[0] == '{' && c[1] == '0' && c[2] == '}' && first && first->klass == quarn_corlib().stringClass)
            return static_cast<QuarnString*>(first);
    }
    // The parser walks bytes. In UTF-8 every byte of a multi-byte character is 0x80 or above, so
    // none can be mistaken for a brace, comma or digit.
    const std::string f = Utf8(format);
    const int32_t argCount = args ? args->length : 0;
    std::string out;
    size_t i = 0;
    while (i < f.size())
    {
        const char ch = f[i];
        if (ch == '}')
        {
            if (i + 1 < f.size() && f[i + 1] == '}')
            {
                out += '}';
                i += 2;
                continue;
            }
            RaiseFormat("Input string was not in a correct format.");
        }
        if (ch != '{')
        {
            out += ch;
            ++i;
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == '{')
        {
            out += '{';
            i += 2;
            continue;
        }
        // {index[,alignment][:format]}
        ++i;
        // -1 means that no digit was read, so "{}" is refused below. The bound ends the loop long
        // before the number could overflow, and a digit left over then fails the check for the
        // closing brace.
        int64_t index = -1;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9' && index < 1000000)
            index = (index < 0 ? 0 : index * 10) + (f[i++] - '0');
        while (i < f.size() && f[i] == ' ')
            ++i;
        int64_t alignment = 0;
        if (i < f.size() && f[i] == ',')
        {
            ++i;
            while (i < f.size() && f[i] == ' ')
                ++i;
            const bool left = i < f.size() && f[i] == '-';
            if (left)
                ++i;
            bool any = false;
            while (i < f.size() && f[i] >= '0' && f[i] <= '9' && alignment < 1000000)
            {
                alignment = alignment * 10 + (f[i++] - '0');
                any = true;
            }
            if (!any)
                RaiseFormat("Input string was not in a correct format.");
            if (left)
                alignment = -alignment;
            while (i < f.size() && f[i] == ' ')
                ++i;
        }
        std::string itemFormat;
        if (i < f.size() && f[i] == ':')
        {
            ++i;
            while (i < f.size() && f[i] != '}')
                itemFormat += f[i++];
        }
        if (index < 0 || i >= f.size() || f[i] != '}')
            RaiseFormat("Input string was not in a correct format.");
        ++i;
        // With null args argCount is 0, so any index raises here and args is not read below.
        if (index >= argCount)
            RaiseFormat("Index (zero based) must be greater than or equal to zero and less than the size of the "
                        "argument list.");
        std::string text = FormatArgument(args->Data<QuarnObject*>()[index], itemFormat);
        // Alignment counts UTF-16 units, as the managed side does.
        const int64_t units = quarn_string_new(text.c_str())->length;
        // For "ab", {0,5} gives a pad of 3 and puts the spaces first, while {0,-5} puts them
        // after. Text wider than the field gives a negative pad and is kept whole.
        const int64_t pad = (alignment < 0 ? -alignment : alignment) - units;
        if (pad > 0 && alignment > 0)
            out.append(static_cast<size_t>(pad), ' ');
        out += text;
        if (pad > 0 && alignment < 0)
            out.append(static_cast<size_t>(pad), ' ');
    }
    return quarn_string_new(out.c_str());
}

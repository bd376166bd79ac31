#pragma once
// System.Text.StringBuilder: UTF-16 units in a growable char array; and composite
// formatting (String.Format) of boxed arguments, invariant culture.
#include "Platform/Quarn/QuarnApi.h"

struct QuarnStringBuilder : QuarnObject
{
    QuarnArray* chars; ///< Char[]; its length is the capacity
    int32_t length;
    int32_t reserved;
};

QuarnStringBuilder* quarn_string_builder_new(int32_t capacity);
void quarn_string_builder_append_utf16(QuarnStringBuilder* sb, const uint16_t* units, int32_t count);
/// A null string appends nothing.
void quarn_string_builder_append(QuarnStringBuilder* sb, QuarnString* str);
void quarn_string_builder_append_utf8(QuarnStringBuilder* sb, const char* utf8);
QuarnString* quarn_string_builder_to_string(QuarnStringBuilder* sb);

/// Composite formatting: "{index[,alignment][:format]}" items over args (an Object[] of boxed
/// values; null elements format as empty), "{{" and "}}" for braces. Numbers take D, X, F, N,
/// E and G with an optional precision, and custom patterns of '0', '#', ',' and '.'. A bad
/// item or an index past the arguments raises the format exception.
QuarnString* quarn_string_format(QuarnString* format, QuarnArray* args);

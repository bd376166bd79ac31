/*
 * Makes build records in memory, saves them through the managed file stream and binary formatter,
 * and prints a saved one as text. The runtime has to be started first, because records, names and
 * paths are all managed objects. Managed exceptions raised while writing or reading end here: they
 * become one line on the error stream and a failure value for the caller.
 */
#include "Tools/OrvexData/BuildRecordFile.h"

#include <algorithm>
#include <string>

#include "Managed/Game/Build/BuildRecord.h"
#include "Managed/Game/GameAssembly.h"
#include "Platform/Quarn/QuarnBinaryFormatter.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnIO.h"

namespace
{
// The converted text is a buffer that has to go back through quarn_free, so it is copied into a
// std::string first. A null result becomes an empty string.
std::string Utf8(QuarnString* s)
{
    char* text = quarn_string_to_utf8(s);
    std::string out = text ? text : "";
    quarn_free(text);
    return out;
}

/// "Class: message" of a managed exception.
std::string ExceptionText(QuarnException* e)
{
    return std::string(quarn_class_name(e->klass)) + ": " + Utf8(e->message);
}

// A missing column counts as an empty one, so the minimum taken over all columns covers both
// cases.
int32_t Length(QuarnArray* column)
{
    return column ? column->length : 0;
}
} // namespace

void StartBuildRecordRuntime()
{
    quarn_init("Quarn Root Domain");
    RegisterGameAssembly();
}

BuildRecord* MakeGoldenBuildRecord()
{
    BuildRecord* record = NewBuildRecord(3);
    record->names->Data<QuarnString*>()[0] = quarn_string_new("Root");
    for (int32_t i = 0; i < 3; ++i)
        record->posY->Data<float>()[i] = 0.5f;
    return record;
}

BuildRecord* MakeSampleBuildRecord(int32_t count, SampleNames names)
{
    static const char* const kParts[] = {"Root", nullptr, nullptr, "Hinge", "Rotor", nullptr, "Wheel", "Thruster", nullptr};
    constexpr int32_t kPartCount = sizeof(kParts) / sizeof(kParts[0]);
    BuildRecord* record = NewBuildRecord(count);
    // One string object for all entries: with Duplicates every entry refers to the same string,
    // whereas Parts makes a new one for each name.
    QuarnString* shared = quarn_string_new("Wheel");
    for (int32_t i = 0; i < count; ++i)
    {
        QuarnString* name = nullptr;
        // The part names repeat every nine entries: entry 12 takes kParts[3], "Hinge". A null part
        // leaves the name null.
        if (names == SampleNames::Parts && kParts[i % kPartCount])
            name = quarn_string_new(kParts[i % kPartCount]);
        else if (names == SampleNames::Duplicates)
            name = shared;
        record->names->Data<QuarnString*>()[i] = name;
        record->posX->Data<float>()[i] = float(i % 17) * 0.5f;
        record->posY->Data<float>()[i] = 0.5f + float(i / 17);
        record->posZ->Data<float>()[i] = float(-(i % 5));
        record->rotX->Data<float>()[i] = float((i * 90) % 360);
        record->rotY->Data<float>()[i] = float((i * 10) % 360);
        record->rotZ->Data<float>()[i] = 0;
        // Gives each parent up to three children: entries 1 to 3 hang on 0, and 4 to 6 on 1. The
        // root names itself, and every other parent has a lower index than its child.
        record->parentIndex->Data<int32_t>()[i] = i == 0 ? 0 : (i - 1) / 3;
    }
    return record;
}

bool WriteBuildRecordFile(BuildRecord* record, const char* path, FILE* err)
{
    try
    {
        QuarnFileStream* stream =
            quarn_file_stream_new(quarn_string_new(path), QuarnFileMode::Create, QuarnFileAccess::Write, 8192);
        quarn_binary_formatter_serialize(stream, record);
        quarn_file_stream_close(stream);
        return true;
    }
    catch (const QuarnExceptionWrapper& w)
    {
        std::fprintf(err, "orvex-data: %s\n", ExceptionText(w.GetException()).c_str());
        return false;
    }
}

int PrintBuildRecordFile(const char* path, FILE* out, FILE* err)
{
    BuildRecord* record;
    try
    {
        record = ReadBuildRecordFile(quarn_string_new(path));
    }
    catch (const QuarnExceptionWrapper& w)
    {
        std::fprintf(err, "orvex-data: %s: %s\n", path, ExceptionText(w.GetException()).c_str());
        return 1;
    }
    if (!record)
    {
        std::fprintf(err, "orvex-data: %s: the record is null\n", path);
        return 1;
    }
    // A well-formed record may still have short or missing columns: print the entries that
    // every column holds and say where they end.
    QuarnArray* const floats[] = {record->posX, record->posY, record->posZ, record->rotX, record->rotY, record->rotZ};
    int32_t entries = std::min(Length(record->names), Length(record->parentIndex));
    for (QuarnArray* column : floats)
        entries = std::min(entries, Length(column));
    // A negative count gives no entries instead of a negative number. With a count of 5 and a rotZ
    // of 3 entries, three lines are printed, followed by the note that the columns end there.
    entries = std::max(0, std::min(entries, record->count));
    std::fprintf(out, "count %d\n", record->count);
    for (int32_t i = 0; i < entries; ++i)
    {
        QuarnString* name = record->names->Data<QuarnString*>()[i];
        // Indices follow the floats array: 0 to 2 are the position, 3 to 5 the rotation.
        auto f = [&](int c) { return double(floats[c]->Data<float>()[i]); };
        std::fprintf(out, "%d %s (%g, %g, %g) (%g, %g, %g) %d\n", i, name ? Utf8(name).c_str() : "-", f(0), f(1), f(2),
                     f(3), f(4), f(5), record->parentIndex->Data<int32_t>()[i]);
    }
    if (entries < record->count)
        std::fprintf(out, "the columns end after %d entries\n", entries);
    return 0;
}

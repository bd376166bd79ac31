/*
 * Creates, reads and registers the object that holds a saved build as parallel columns. Reading
 * opens the file, lets the binary formatter rebuild one object and casts it to the record class.
 * Column lengths are not compared with the count here, so a caller has to do that before indexing.
 * DeclareBuildRecord has to run before records are created or read, as it sets up the class they
 * rely on.
 */
#include "Managed/Game/Build/BuildRecord.h"

#include "Platform/Quarn/QuarnBinaryFormatter.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnIO.h"
#include "Platform/Quarn/QuarnRegistration.h"

void SetBuildSerializerVariable()
{
    quarn_environment_set_variable(quarn_string_new(kBuildSerializerVariable), quarn_string_new(kBuildSerializerValue));
}

void BuildRecord_ctor(BuildRecord* self, int32_t count, QuarnArray* names, QuarnArray* posX, QuarnArray* posY,
                      QuarnArray* posZ, QuarnArray* rotX, QuarnArray* rotY, QuarnArray* rotZ, QuarnArray* parentIndex)
{
    // The array references are stored without copying, so the record shares its columns with
    // whoever passed them.
    self->count = count;
    self->names = names;
    self->posX = posX;
    self->posY = posY;
    self->posZ = posZ;
    self->rotX = rotX;
    self->rotY = rotY;
    self->rotZ = rotZ;
    self->parentIndex = parentIndex;
}

QuarnClass* BuildRecordClass()
{
    return QuarnClassOf<BuildRecord>;
}

BuildRecord* NewBuildRecord(int32_t count)
{
    const QuarnCorlib& c = quarn_corlib();
    auto* record = static_cast<BuildRecord*>(quarn_object_new(BuildRecordClass()));
    QuarnArray* floats[6];
    // Looping by reference fills the slots themselves; each column gets an array of its own, so
    // writing one leaves the others unchanged.
    for (QuarnArray*& column : floats)
        column = quarn_array_new(c.singleClass, count);
    BuildRecord_ctor(record, count, quarn_array_new(c.stringClass, count), floats[0], floats[1], floats[2], floats[3],
                     floats[4], floats[5], quarn_array_new(c.int32Class, count));
    return record;
}

BuildRecord* CastToBuildRecord(QuarnObject* object)
{
    // Null skips the type test and is returned as null, so callers must check for it.
    if (object && !quarn_object_is_instance(object, BuildRecordClass()))
        quarn_raise_exception(quarn_invalid_cast_exception(nullptr));
    return static_cast<BuildRecord*>(object);
}

BuildRecord* ReadBuildRecordFile(QuarnString* path)
{
    QuarnFileStream* stream = quarn_file_stream_new(path, QuarnFileMode::Open, QuarnFileAccess::Read, 8192);
    QuarnObject* graph = nullptr;
    try
    {
        graph = quarn_binary_formatter_deserialize(stream);
    }
    catch (const QuarnExceptionWrapper&)
    {
        // Closed here because the rethrow skips the normal close below and would leave the file
        // open.
        quarn_file_stream_close(stream);
        throw;
    }
    // Closed ahead of the cast, so an object of the wrong class raises with no stream left open.
    quarn_file_stream_close(stream);
    return CastToBuildRecord(graph);
}

void DeclareBuildRecord(QuarnImage* image)
{
    const QuarnCorlib& c = quarn_corlib();
    // A QuarnArray pointer does not tell its element type, so the array fields are declared with
    // an explicit type and offset, while count can be declared from its member alone.
    const QuarnTypeRef strings = QuarnTypeRefOfClass(quarn_array_class(c.stringClass, 1));
    const QuarnTypeRef floats = QuarnTypeRefOfClass(quarn_array_class(c.singleClass, 1));
    const QuarnTypeRef ints = QuarnTypeRefOfClass(quarn_array_class(c.int32Class, 1));
    QuarnClass* klass =
        QuarnDeclareClass<BuildRecord>(image, "", "BuildRecord")
            .Flags(kQuarnTypePublic | kQuarnTypeSerializable)
            .Field("count", &BuildRecord::count)
            .Field("names", QUARN_OFFSETOF(BuildRecord, names), strings)
            .Field("posX", QUARN_OFFSETOF(BuildRecord, posX), floats)
            .Field("posY", QUARN_OFFSETOF(BuildRecord, posY), floats)
            .Field("posZ", QUARN_OFFSETOF(BuildRecord, posZ), floats)
            .Field("rotX", QUARN_OFFSETOF(BuildRecord, rotX), floats)
            .Field("rotY", QUARN_OFFSETOF(BuildRecord, rotY), floats)
            .Field("rotZ", QUARN_OFFSETOF(BuildRecord, rotZ), floats)
            .Field("parentIndex", QUARN_OFFSETOF(BuildRecord, parentIndex), ints)
            .Method(".ctor", &BuildRecord_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName);
    // Registration is what lets the formatter rebuild this class from a file.
    quarn_binary_formatter_register_class(klass);
}

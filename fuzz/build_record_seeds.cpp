// Writes the seed corpus of fuzz/build_record with the game's own saving: an empty build (the
// root and its four connectors), the golden record, 500 entries, one name throughout, and
// connectors only.
#include <cstdio>
#include <string>

#include "Managed/Game/Build/BuildRecord.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Tools/OrvexData/BuildRecordFile.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    StartBuildRecordRuntime();
    const std::string out = argv[1];
    BuildRecord* empty = MakeSampleBuildRecord(5, SampleNames::AllNull);
    empty->names->Data<QuarnString*>()[0] = quarn_string_new("Root");
    bool ok = WriteBuildRecordFile(empty, (out + "/empty.build").c_str(), stderr);
    ok = WriteBuildRecordFile(MakeGoldenBuildRecord(), (out + "/golden.build").c_str(), stderr) && ok;
    ok = WriteBuildRecordFile(MakeSampleBuildRecord(500, SampleNames::Parts), (out + "/entries-500.build").c_str(),
                              stderr) && ok;
    ok = WriteBuildRecordFile(MakeSampleBuildRecord(40, SampleNames::Duplicates), (out + "/duplicates.build").c_str(),
                              stderr) && ok;
    ok = WriteBuildRecordFile(MakeSampleBuildRecord(300, SampleNames::AllNull), (out + "/all-null.build").c_str(),
                              stderr) && ok;
    return ok ? 0 : 1;
}

/*
 * Installs a hook table that holds a marker function, adds an object through a
 * SerializedFileWriter, and checks that the marker is still installed afterwards.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/PersistentObjectHooks.h"
#include "Runtime/Serialize/Tests/PersistenceTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace persisttest;

namespace
{
Object* ReadNothing(int)
{
    return nullptr;
}

class SerializedFileWriterHooksTest : public FreshRegistryTest
{
protected:
    void SetUp() override
    {
        FreshRegistryTest::SetUp();
        RegisterClass_Object();
        RegisterProbe<49>(0, "TextAsset");
    }
};
} // namespace

// Writing an object must not take away the hooks of a live persistent manager.
TEST_F(SerializedFileWriterHooksTest, AddObjectRestoresTheInstalledHooks)
{
    KeepPersistentHooks keep;
    PersistentObjectHooks hooks;
    hooks.readObject = &ReadNothing;
    SetPersistentObjectHooks(&hooks);

    SerializedFileWriter writer;
    writer.AddObject(*Make<49>(), 1);

    EXPECT_EQ(GetPersistentObjectHooks().readObject, &ReadNothing);
    // This field is never set above, so a value other than null would mean that some other table
    // is installed after the add.
    EXPECT_EQ(GetPersistentObjectHooks().instanceIDToLocalFileID, nullptr);
}

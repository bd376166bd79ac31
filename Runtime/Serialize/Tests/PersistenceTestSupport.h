#pragma once
// Probe classes registered under chosen class IDs, and a fixture that gives each test a
// registry and object table of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/PersistentObjectHooks.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Testing/LogCapture.h"

namespace persisttest
{
struct Event
{
    int instanceID;
    char what; ///< 'A' awake, 'C' consistency check, 'T' threaded awake
    int mode;
    bool operator==(const Event& o) const { return instanceID == o.instanceID && what == o.what && mode == o.mode; }
};

inline std::vector<Event>& Events()
{
    static std::vector<Event> s_Events;
    return s_Events;
}

/// An object of class ID kID that records its awake calls and carries one int and one
/// reference as data.
template <ClassIDType kID>
class Probe : public Object
{
public:
    typedef Object Super;
    static constexpr ClassIDType kClassIDStatic = kID;
    static constexpr bool kIsAbstractStatic = false;

    Probe(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ClassIDType GetClassID() const override { return kID; }
    void AwakeAfterLoad(int mode) override { Events().push_back({GetInstanceID(), 'A', mode}); }
    void AwakeAfterLoadThreaded() override { Events().push_back({GetInstanceID(), 'T', 0}); }
    void CheckConsistency() override { Events().push_back({GetInstanceID(), 'C', 0}); }

    int value = 0;
    int reference = 0;
};

template <ClassIDType kID>
void RegisterProbe(ClassIDType baseID, const char* name)
{
    Object::RegisterClass(kID, baseID, name, int(sizeof(Probe<kID>)), &ProduceObjectOfClass<Probe<kID>>, false);
}

inline void RegisterAbstract(ClassIDType id, ClassIDType baseID, const char* name)
{
    Object::RegisterClass(id, baseID, name, int(sizeof(Object)), nullptr, true);
}

class FreshRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CleanupObjectStatics();
        InitializeObjectStatics();
        Events().clear();
    }
    void TearDown() override
    {
        for (Object* object : m_Owned)
            if (Object::IDToPointer(object->GetInstanceID()) == object)
                DeleteObject(object);
        CleanupObjectStatics();
        InitializeObjectStatics();
    }

    template <ClassIDType kID>
    Probe<kID>* Make()
    {
        auto* object = static_cast<Probe<kID>*>(Object::Produce(kID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Owned.push_back(object);
        return object;
    }

    std::vector<Object*> m_Owned;
};

/// The file writer leaves the object model with no persistent entries once it has written
/// an object; a live manager's entries must survive it, or every later dereference of a
/// file-backed reference reads as null.
class KeepPersistentHooks
{
public:
    KeepPersistentHooks() : m_Saved(GetPersistentObjectHooks()) {}
    ~KeepPersistentHooks() { SetPersistentObjectHooks(&m_Saved); }

private:
    PersistentObjectHooks m_Saved;
};

/// The file-system root (made when no test left one; the answer says whether it was), the
/// read thread and a path-name persistent manager.
inline bool StartPathNamePersistence(PathNamePersistentManager*& manager)
{
    const bool ownsFileSystem = !FileSystemExists();
    if (ownsFileSystem)
        CreateFileSystem();
    CreateAsyncReadManager();
    manager = CreatePathNamePersistentManager(0, 2);
    return ownsFileSystem;
}

/// Undoes StartPathNamePersistence. Loaded objects go first: deleting them asks the manager
/// about their files.
inline void StopPathNamePersistence(const std::vector<int>& loaded, bool ownsFileSystem)
{
    for (int id : loaded)
        if (Object* object = Object::IDToPointer(id))
            DeleteObject(object);
    DeletePersistentManager();
    if (ownsFileSystem)
        DestroyFileSystem();
}

/// A fresh registry with one stored class, a temporary folder, the file-system root (when
/// no test left one), the read thread and a path-name persistent manager.
template <class StoredClass>
class PersistentFolderTest : public FreshRegistryTest
{
protected:
    void SetUp() override
    {
        FreshRegistryTest::SetUp();
        RegisterClass_Object();
        Object::RegisterClass(StoredClass::kClassIDStatic, 0, "TextAsset", int(sizeof(StoredClass)),
                              &ProduceObjectOfClass<StoredClass>, false);
        Object::BuildDerivationTable();
        char folder[] = "/tmp/orvex_pm_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        m_OwnsFileSystem = StartPathNamePersistence(m_Manager);
    }
    void TearDown() override
    {
        StopPathNamePersistence(m_Loaded, m_OwnsFileSystem);
        (void)std::system(("rm -rf " + m_Folder).c_str());
        FreshRegistryTest::TearDown();
    }
    std::string Path(const char* name) const { return m_Folder + "/" + name; }

    bool m_OwnsFileSystem = false;
    std::string m_Folder;
    PathNamePersistentManager* m_Manager = nullptr;
    std::vector<int> m_Loaded;
};

using ::LogCapture;
} // namespace persisttest

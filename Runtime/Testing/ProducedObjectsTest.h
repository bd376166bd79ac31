#pragma once
// A fixture that owns objects produced through the class registry and deletes them after
// each test. Classes must be registered before the first Make.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"

class ProducedObjectsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DeleteObject(object);
        m_Objects.clear();
    }
    template <class T> T& Make()
    {
        Object* object = Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault);
        EXPECT_NE(object, nullptr);
        m_Objects.push_back(object);
        return *static_cast<T*>(object);
    }

private:
    std::vector<Object*> m_Objects;
};

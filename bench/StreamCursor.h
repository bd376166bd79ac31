#pragma once
// The plain loaders of the stream-reading references: a stream read field by field with bounds
// checks into vector-based records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace benchstream
{
/// The stream read field by field with bounds checks, as a plain loader would.
struct Cursor
{
    const uint8_t* base;
    size_t at = 0, size;
    bool ok = true;

    uint32_t U()
    {
        uint32_t v = 0;
        if (at + 4 > size)
        {
            ok = false;
            return 0;
        }
        std::memcpy(&v, base + at, 4);
        at += 4;
        return v;
    }
    int32_t I() { return int32_t(U()); }
    float F()
    {
        const uint32_t u = U();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    bool B()
    {
        if (at + 1 > size)
        {
            ok = false;
            return false;
        }
        return base[at++] != 0;
    }
    void Align() { at = (at + 3) & ~size_t(3); }
    uint32_t Count(size_t minimum)
    {
        const uint32_t n = U();
        if (size_t(n) * minimum > size - at)
        {
            ok = false;
            return 0;
        }
        return n;
    }
    template <class T, class Read>
    void List(std::vector<T>& out, size_t minimum, Read read)
    {
        const uint32_t n = Count(minimum);
        out.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            out[i] = read();
    }
    template <class T>
    void Records(std::vector<std::unique_ptr<T>>& out, size_t minimum)
    {
        List(out, minimum, [&] {
            auto record = std::make_unique<T>();
            record->Read(*this);
            return record;
        });
    }
};
} // namespace benchstream

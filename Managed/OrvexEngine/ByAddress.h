#pragma once
// Value types cross internal calls by address: results come back through a zeroed local.
namespace OrvexEngine
{
template <class T, class S> T ReadByAddress(void (*get)(S*, T*), S* self)
{
    T value{};
    get(self, &value);
    return value;
}
} // namespace OrvexEngine

/*
 * Implements the tree's member lookup, its typed getters and a destructor that tears down deep
 * trees without recursion. Every getter goes through find, which returns the first member with a
 * matching name, so with duplicate keys the getters see only the first.
 */
#include "cdl/JsonValue.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace cdl
{

JsonValue::~JsonValue()
{
    // Flatten the subtree so that each child is destroyed without children of its own.
    if (items.empty())
        return;

    std::vector<JsonValue> pending;
    pending.swap(items);
    while (! pending.empty())
    {
        JsonValue last = std::move(pending.back());
        pending.pop_back();

        // When the last pending value is popped, its children are swapped in whole, without
        // allocating.
        if (pending.empty())
        {
            pending.swap(last.items);
            continue;
        }
        try
        {
            // Children are moved onto pending so that last is destroyed with no items; later
            // rounds take them apart in turn.
            pending.reserve(pending.size() + last.items.size());
            for (auto& child : last.items)
                pending.push_back(std::move(child));
            last.items.clear();
        }
        catch (...)
        {
            // Out of memory: let this subtree go recursively instead.
        }
    }
}

const JsonValue* JsonValue::find(const char* name) const
{
    if (type != Object)
        return nullptr;

    const std::size_t length = std::strlen(name);
    for (std::size_t i = 0; i < keys.size() && i < items.size(); ++i)
        if (keys[i].size() == length && std::memcmp(keys[i].data(), name, length) == 0)
            return &items[i];
    return nullptr;
}

namespace
{
int toInt(double value, int fallback) noexcept
{
    if (std::isnan(value))
        return fallback;
    const double rounded = std::round(value);
    // Saturating before the cast matters, since converting a double outside the int range to int
    // is undefined; e.g. 3e9 gives INT_MAX.
    if (rounded >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (rounded <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(rounded);
}
} // namespace

void JsonValue::getInt(const char* name, int& target) const
{
    // A number written as a string, such as "60", is not a Number and leaves the target unchanged.
    if (const auto* v = find(name); v != nullptr && v->type == Number)
        target = toInt(v->number, target);
}

void JsonValue::getNumber(const char* name, double& target) const
{
    if (const auto* v = find(name); v != nullptr && v->type == Number)
        target = v->number;
}

void JsonValue::getOptionalNumber(const char* name, std::optional<double>& target) const
{
    if (const auto* v = find(name); v != nullptr && v->type == Number)
        target = v->number;
}

void JsonValue::getString(const char* name, std::string& target) const
{
    if (const auto* v = find(name); v != nullptr && v->type == String)
        target = v->text;
}

void JsonValue::getOptionalString(const char* name, std::optional<std::string>& target) const
{
    if (const auto* v = find(name); v != nullptr && v->type == String)
        target = v->text;
}

} // namespace cdl

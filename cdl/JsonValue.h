#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cdl
{

/** A parsed JSON value. Objects keep their members in document order, duplicates included. */
struct JsonValue
{
    enum Type : int { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    int type = Null;
    bool flag = false;
    double number = 0.0;
    std::string text;
    std::vector<JsonValue> items;  // array elements, or object member values
    std::vector<std::string> keys; // object member names, parallel to items

    JsonValue() = default;
    JsonValue(const JsonValue&) = default;
    JsonValue(JsonValue&&) noexcept = default;
    JsonValue& operator=(const JsonValue&) = default;
    JsonValue& operator=(JsonValue&&) noexcept = default;
    ~JsonValue(); // iterative, so deeply nested values cannot exhaust the stack

    bool isObject() const noexcept { return type == Object; }

    /** The first member with exactly this name, or nullptr (also when this is not an object). */
    const JsonValue* find(const char* name) const;

    // Each getter writes the target only when the member exists with the required type.
    // getInt rounds halves away from zero and saturates to the int range; NaN leaves the target.
    void getInt(const char* name, int& target) const;
    void getNumber(const char* name, double& target) const;
    void getOptionalNumber(const char* name, std::optional<double>& target) const;
    void getString(const char* name, std::string& target) const;
    void getOptionalString(const char* name, std::optional<std::string>& target) const;
};

} // namespace cdl

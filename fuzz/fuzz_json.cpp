// libFuzzer target: the JSON reader on arbitrary bytes, plus every getter on the result.
#include "cdl/JsonParser.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    cdl::JsonValue value;
    std::string error;
    if (! cdl::JsonParser(text).parseDocument(value, error))
    {
        if (error.rfind("JSON error at offset ", 0) != 0)
            __builtin_trap();
        return 0;
    }

    const cdl::JsonValue copy = value; // copying and destroying the tree
    for (const auto& key : copy.keys)
    {
        int i = 0;
        double d = 0;
        std::string s;
        std::optional<double> od;
        std::optional<std::string> os;
        copy.getInt(key.c_str(), i);
        copy.getNumber(key.c_str(), d);
        copy.getString(key.c_str(), s);
        copy.getOptionalNumber(key.c_str(), od);
        copy.getOptionalString(key.c_str(), os);
    }
    return 0;
}

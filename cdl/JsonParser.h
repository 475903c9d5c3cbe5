#pragma once

#include "cdl/JsonValue.h"

#include <cstddef>
#include <string>

namespace cdl
{

/** Recursive-descent reader of one whole JSON text into one value or one error text. */
class JsonParser
{
public:
    /** Containers nested deeper than this are refused. */
    static constexpr int maxDepth = 256;

    explicit JsonParser(const std::string& textToParse) noexcept : text(textToParse) {}
    explicit JsonParser(std::string&&) = delete; // the parser keeps a reference to the text

    /** Parses the whole text; on failure returns false with the error text and leaves out untouched. */
    bool parseDocument(JsonValue& out, std::string& error);

private:
    void skipWhitespace() noexcept;
    int peek();
    void expect(char c);
    bool matchLiteral(const char* word);
    std::string parseString();
    JsonValue parseValue(int depth);
    bool parseNumber(double& value);
    [[noreturn]] void fail(const char* message) const;

    const std::string& text;
    std::size_t pos = 0;
};

} // namespace cdl

#pragma once

#include <juce_core/juce_core.h>

/** Walks a document the way the framework's XML parser does (the same skipping of white
    space, comments and processing instructions, the same attribute, entity and error
    handling) without building anything and without recursion, to find what the parser
    itself cannot survive: elements nested deeper than maxDepth (its recursion
    overflows the stack), a processing instruction followed by text inside an element
    (it loops for ever), a DOCTYPE (its entities expand recursively), an entity whose
    name is markup (parsed again, unchecked), a character reference at the very end (it
    reads past the text). It also finds a root element cut
    off in its start tag, which the parser would keep. */
class XmlGuard
{
public:
    /** Deeper documents are refused before the framework's recursive parser sees them. */
    static constexpr int maxDepth = 256;

    explicit XmlGuard (juce::String::CharPointerType text) : input (text) {}

    bool isSafeAndWhole();

private:
    enum class Tag { none, closed, opened };

    static bool isIdentifierChar (juce::juce_wchar c);
    juce::String::CharPointerType endOfToken (juce::String::CharPointerType p) const;
    juce::juce_wchar readNextChar();
    void skipNextWhiteSpace();
    // A start tag with its attributes: opened when its content follows.
    Tag readStartTag();
    void readQuotedString();
    // In text, the parser reads an unknown entity's name as XML once more.
    void readEntity (bool inText);

    juce::String::CharPointerType input;
    bool outOfData = false;
    bool unsafe = false;
};

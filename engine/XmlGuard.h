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
    off in its start tag, which the parser would keep.

    It replays JUCE 7.0.5's parser (juce_XmlDocument.cpp); juceVersion names that version,
    and the engine's tests fail when JUCE is another one. */
class XmlGuard
{
public:
    /** Deeper documents are refused before the framework's recursive parser sees them. */
    static constexpr int maxDepth = 256;

    /** The JUCE version whose parser this replays, as JUCE_VERSION gives it. */
    static constexpr int juceVersion = (7 << 16) + (0 << 8) + 5;

    /** Why a document is refused; none for one that may be given to the parser. */
    enum class Refusal
    {
        none,
        noElement,           // no start tag where the document element should begin
        cutOff,              // the text ends before the document element is closed
        tooDeep,             // elements nested deeper than maxDepth
        endlessInstruction,  // a processing instruction followed by text inside an element
        doctype,             // a DOCTYPE, whose entities the parser expands recursively
        markupEntity,        // an entity in text whose name starts with markup
        referenceAtEnd       // a character reference that ends the text
    };

    explicit XmlGuard (juce::String::CharPointerType text) : input (text) {}

    /** Walks the document once (a second call sees nothing left). */
    Refusal check();
    bool isSafeAndWhole() { return check() == Refusal::none; }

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

    bool unsafe() const noexcept { return danger != Refusal::none; }

    juce::String::CharPointerType input;
    bool outOfData = false;
    Refusal danger = Refusal::none; // found while reading a tag or an entity
};

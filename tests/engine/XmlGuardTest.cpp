// The guard against JUCE's own XML parser: every document the guard lets through is
// parsed by JUCE, in a child process so that a crash or a hang fails this test and
// nothing else, and every refusal is checked against what JUCE does with the document.

#include "engine/WholeFile.h"
#include "engine/XmlGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Refusal = XmlGuard::Refusal;

// What JUCE's parser made of one document.
struct Outcome
{
    enum Kind { element, null, crashed, hung, skipped } kind = null;
    int depth = 0;      // of the element tree returned
    bool error = false; // the parser reported an error
};

int depthOf (const juce::XmlElement& root)
{
    int deepest = 0;
    std::vector<std::pair<const juce::XmlElement*, int>> open { { &root, 1 } };
    while (! open.empty())
    {
        const auto [element, depth] = open.back();
        open.pop_back();
        deepest = std::max (deepest, depth);
        for (const auto* child : element->getChildIterator())
            open.emplace_back (child, depth + 1);
    }
    return deepest;
}

bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= (size_t) n;
    }
    return true;
}

[[noreturn]] void parseAndReport (const std::vector<juce::String>& documents, size_t first, int fd)
{
    // JUCE asserts on names that its own parser lets through: only the outcome counts here.
    juce::Logger::setCurrentLogger (nullptr);

    for (size_t i = first; i < documents.size(); ++i)
    {
        int hasElement = 0, depth = 0, error = 0;
        {
            juce::XmlDocument document (documents[i]);
            const auto element = document.getDocumentElement();
            hasElement = element != nullptr ? 1 : 0;
            depth = element != nullptr ? depthOf (*element) : 0;
            error = document.getLastParseError().isNotEmpty() ? 1 : 0;
        } // the tree is freed before its outcome is sent: a crash there is this document's
        char line[64];
        const int length = std::snprintf (line, sizeof (line), "%d %d %d\n", hasElement, depth, error);
        if (! writeAll (fd, line, (size_t) length))
            _exit (2);
    }
    _exit (0);
}

// JUCE's parser on each document, in order, in child processes. A child reports each
// outcome on a pipe; one that dies, or says nothing for silenceMs, is recorded as
// crashed or hung on the document it was at, and a new child goes on from the next one.
// After maxLosses crashes and hangs the rest is skipped. With quiet, the children's error
// output (a sanitizer's report) is dropped.
std::vector<Outcome> parseInChildren (const std::vector<juce::String>& documents, int silenceMs, bool quiet,
                                      int maxLosses)
{
    std::vector<Outcome> outcomes;
    outcomes.reserve (documents.size());
    int losses = 0;

    while (outcomes.size() < documents.size())
    {
        if (losses >= maxLosses)
        {
            outcomes.resize (documents.size(), { Outcome::skipped, 0, false });
            break;
        }
        std::fflush (nullptr); // nothing buffered is written twice

        int fds[2];
        if (::pipe (fds) != 0)
        {
            ADD_FAILURE() << "no pipe";
            break;
        }
        const pid_t pid = ::fork();
        if (pid < 0)
        {
            ADD_FAILURE() << "no child process";
            break;
        }
        if (pid == 0)
        {
            ::close (fds[0]);
            if (quiet)
            {
                const int null = ::open ("/dev/null", O_WRONLY);
                ::dup2 (null, 2);
            }
            parseAndReport (documents, outcomes.size(), fds[1]);
        }
        ::close (fds[1]);

        std::string pending;
        for (;;)
        {
            pollfd p { fds[0], POLLIN, 0 };
            const int ready = ::poll (&p, 1, silenceMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
            {
                ::kill (pid, SIGKILL);
                outcomes.push_back ({ Outcome::hung, 0, false });
                ++losses;
                break;
            }
            char chunk[4096];
            const auto n = ::read (fds[0], chunk, sizeof (chunk));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                if (outcomes.size() < documents.size())
                {
                    outcomes.push_back ({ Outcome::crashed, 0, false });
                    ++losses;
                }
                break;
            }
            pending.append (chunk, (size_t) n);
            for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
            {
                int hasElement = 0, depth = 0, error = 0;
                std::sscanf (pending.c_str(), "%d %d %d", &hasElement, &depth, &error);
                outcomes.push_back ({ hasElement != 0 ? Outcome::element : Outcome::null, depth, error != 0 });
                pending.erase (0, end + 1);
            }
        }
        ::close (fds[0]);
        ::waitpid (pid, nullptr, 0);
    }
    return outcomes;
}

std::vector<juce::String> corpus (const char* reader)
{
    std::vector<juce::String> seeds;
    const juce::File folder (juce::String (ORVANTA_FUZZ_CORPUS_DIR) + "/" + reader);
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
    {
        juce::String text;
        if (readWholeFile (file, 1 << 20, text))
            seeds.push_back (text);
    }
    return seeds;
}

// Small edits of the kinds that change how a document parses: a span cut out or
// copied elsewhere, the text cut short, a character replaced, or a piece of markup put in.
juce::String mutate (const juce::String& seed, std::mt19937& random)
{
    static const char* const pieces[] = { "<", ">", "</", "/>", "<A>", "</A>", "<B x=\"1\"/>", "<?x?>", "<?x",
                                          "?>", "<!--", "-->", "<![CDATA[", "]]>", "&", "&amp;", "&#x", "&#65;",
                                          "&#", ";", "&<", "\"", "'", "=", " ", "text", "<!DOCTYPE a>" };
    static const char replacements[] = "<>/?!&#;=\"' x0\n";

    std::u32string text;
    for (auto p = seed.getCharPointer(); ! p.isEmpty(); ++p)
        text.push_back ((char32_t) *p);

    const auto at = [&] (size_t size) { return size == 0 ? size_t (0) : (size_t) random() % (size + 1); };

    for (int edits = 1 + (int) (random() % 4); edits > 0; --edits)
    {
        switch (random() % 5)
        {
            case 0:
            {
                const auto from = at (text.size());
                text.erase (from, std::min<size_t> (1 + random() % 16, text.size() - from));
                break;
            }
            case 1:
            {
                const auto from = at (text.size());
                const auto span = text.substr (from, 1 + random() % 64);
                text.insert (at (text.size()), span);
                break;
            }
            case 2:
                text.resize (at (text.size()));
                break;
            case 3:
                if (! text.empty())
                    text[(size_t) random() % text.size()] = (char32_t) replacements[random() % (sizeof (replacements) - 1)];
                break;
            default:
            {
                const std::string piece = pieces[random() % std::size (pieces)];
                text.insert (at (text.size()), std::u32string (piece.begin(), piece.end()));
                break;
            }
        }
    }
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (text.c_str())));
}

const char* nameOf (Refusal refusal)
{
    switch (refusal)
    {
        case Refusal::none:               return "accepted";
        case Refusal::noElement:          return "no element";
        case Refusal::cutOff:             return "cut off";
        case Refusal::tooDeep:            return "too deep";
        case Refusal::endlessInstruction: return "endless instruction";
        case Refusal::doctype:            return "DOCTYPE";
        case Refusal::markupEntity:       return "markup entity";
        case Refusal::referenceAtEnd:     return "reference at the end";
    }
    return "?";
}

const char* nameOf (Outcome::Kind kind)
{
    switch (kind)
    {
        case Outcome::element: return "an element";
        case Outcome::null:    return "no element";
        case Outcome::crashed: return "a crash";
        case Outcome::hung:    return "no answer";
        case Outcome::skipped: return "nothing (skipped after earlier failures)";
    }
    return "?";
}
} // namespace

TEST (XmlGuard, ReplaysTheParserOfTheJuceItIsBuiltWith)
{
    EXPECT_EQ (JUCE_VERSION, XmlGuard::juceVersion)
        << "XmlGuard replays the XML parser of JUCE " << (XmlGuard::juceVersion >> 16) << "."
        << ((XmlGuard::juceVersion >> 8) & 255) << "." << (XmlGuard::juceVersion & 255) << ", but this build uses JUCE "
        << JUCE_MAJOR_VERSION << "." << JUCE_MINOR_VERSION << "." << JUCE_BUILDNUMBER
        << ": compare that version's juce_XmlDocument.cpp with the guard, bring the guard in line, then update "
           "XmlGuard::juceVersion.";
}

TEST (XmlGuard, AgreesWithJuceOnEverySeedAndThousandsOfMutations)
{
    std::vector<juce::String> documents;
    for (const char* reader : { "preset", "settings" })
        for (const auto& seed : corpus (reader))
            documents.push_back (seed);
    ASSERT_GE (documents.size(), 10u) << "no corpus in " << ORVANTA_FUZZ_CORPUS_DIR;

    std::mt19937 random (20240117);
    const size_t seeds = documents.size();
    for (size_t i = 0; documents.size() < seeds + 4000; i = (i + 1) % seeds)
        documents.push_back (mutate (documents[i], random));

    // A hang of JUCE's parser is a loop that never ends: a document refused for it is
    // checked to get no answer within half a second (a slow machine only makes that
    // likelier), and only the first three of them, each costing that half second.
    constexpr int hangsChecked = 3;
    std::vector<juce::String> accepted, refused;
    std::vector<Refusal> reasons;
    std::map<Refusal, int> counts;
    for (const auto& document : documents)
    {
        const auto refusal = XmlGuard (document.getCharPointer()).check();
        if (++counts[refusal] > hangsChecked && refusal == Refusal::endlessInstruction)
            continue;
        if (refusal == Refusal::none)
        {
            accepted.push_back (document);
        }
        else
        {
            refused.push_back (document);
            reasons.push_back (refusal);
        }
    }

    for (const auto& [refusal, count] : counts)
        std::printf ("%s: %d\n", nameOf (refusal), count);
    EXPECT_GE (accepted.size(), 500u);

    // What the guard lets through, JUCE parses: the wait only catches a hang, and lies far
    // beyond what a parse of these small documents takes on any machine.
    const auto parsed = parseInChildren (accepted, 60000, false, 3);
    for (size_t i = 0; i < accepted.size(); ++i)
        EXPECT_TRUE (parsed[i].kind == Outcome::element || parsed[i].kind == Outcome::null
                     || parsed[i].kind == Outcome::skipped)
            << "JUCE gave " << nameOf (parsed[i].kind) << " on a document the guard accepts:\n" << accepted[i];
    EXPECT_EQ (std::count_if (parsed.begin(), parsed.end(), [] (const Outcome& o) { return o.kind == Outcome::skipped; }), 0)
        << "documents the guard accepts left unparsed after three failures";

    // Each refusal holds for what JUCE does, where that can be seen.
    const auto outcomes = parseInChildren (refused, 500, true, (int) refused.size());
    for (size_t i = 0; i < refused.size(); ++i)
    {
        const auto& text = refused[i];
        const auto& outcome = outcomes[i];
        const bool whole = outcome.kind == Outcome::element && ! outcome.error;
        SCOPED_TRACE (testing::Message() << "refused as " << nameOf (reasons[i]) << ", JUCE gave "
                                         << nameOf (outcome.kind) << (outcome.error ? " with an error" : "")
                                         << ":\n" << text.substring (0, 400));
        switch (reasons[i])
        {
            case Refusal::noElement:
                EXPECT_NE (outcome.kind, Outcome::element);
                break;
            case Refusal::cutOff:
                // JUCE fails, or keeps a bare document element: one cut off in its start tag.
                if (whole)
                {
                    EXPECT_EQ (outcome.depth, 1);
                }
                break;
            case Refusal::tooDeep:
                if (outcome.kind == Outcome::element)
                {
                    EXPECT_GT (outcome.depth, XmlGuard::maxDepth);
                }
                break;
            case Refusal::endlessInstruction:
                EXPECT_EQ (outcome.kind, Outcome::hung);
                break;
            case Refusal::doctype:
                EXPECT_TRUE (text.contains ("<!DOCTYPE"));
                break;
            case Refusal::markupEntity:
                EXPECT_TRUE (text.contains ("&<"));
                break;
            case Refusal::referenceAtEnd:
            {
                const auto reference = text.lastIndexOf ("&#");
                EXPECT_TRUE (reference >= 0 && ! text.substring (reference).containsChar (';'));
                break;
            }
            case Refusal::none:
                break;
        }
    }
}

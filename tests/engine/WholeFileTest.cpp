#include "engine/WholeFile.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
juce::String nested (const char* name, int depth)
{
    return juce::String::repeatedString (juce::String ("<") + name + ">", depth)
         + juce::String::repeatedString (juce::String ("</") + name + ">", depth);
}

struct WholeFileTest : ::testing::Test
{
    enginetest::TempHome home;
    const juce::File file = home.folder.getChildFile ("file.txt");
};
} // namespace

TEST (XmlTextTest, RefusesWhatWouldCrashOrHangTheParserAndWhatIsCutOff)
{
    const struct
    {
        juce::String text;
        bool parsed;
    } cases[] = {
        { nested ("A", 256), true },
        { nested ("A", 257), false },                             // would overflow the stack when much deeper
        { nested ("A", 30000), false },
        { "<OVPRESET><?x?>b</OVPRESET>", false },                 // the parser loops for ever on these
        { "<OVPRESET> <?x?> <!-- c --> b</OVPRESET>", false },
        { "<OVPRESET>a<?x?>&amp;</OVPRESET>", false },
        { "<OVPRESET><?x?><WAVE/><?y?> </OVPRESET>", true },     // an instruction before markup is harmless
        { "<?xml version=\"1.0\"?><?style x?><OVPRESET/>", true },
        { "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", false }, // entities that expand for ever
        { "<R><A x\"=\"" + juce::String::repeatedString ("<A>", 300) + "\"/></R>", false }, // deep after an attribute error
        { "<R><A v=\"1\"/><?x?>b" + juce::String::repeatedString ("<A>", 10) + "</R>", false },
        { "<R>&" + nested ("A", 300) + ";</R>", false },           // an entity name read as markup
        { "<R>&amp;&#x41;&#65;&unknown;</R>", true },
        { "<R>&#x", false },                                       // would read past the text
        { "<OVPRESET a=\"1\"/> a note after the root", true },
        { "<OVPRESET><WAVE/></OVPRESET>\r\n<!-- saved by hand -->", true },
        { "<OVPRESET><WAVE i=\"0\"/>", false },                  // cut off: the root is not closed
        { "<OVPRESET version=\"1\" ", false },
        { "<OVPRESET v=\"a > b\"><B c='</OVPRESET>'/>", false },  // '>' in a value does not end a tag
        { "<OVPRESET v=\"a > b\"><B c='</OVPRESET>'/></OVPRESET>", true },
        { "<OVPRESET><!-- <A> --><![CDATA[<B>]]></OVPRESET>", true },
        { "", false },
        { "not xml", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 80));
        EXPECT_EQ (parseXmlText (c.text) != nullptr, c.parsed);
    }
}

TEST_F (WholeFileTest, ByteOrderMarkIsDroppedAndAFileOfOnlyAMarkIsEmpty)
{
    const struct
    {
        juce::MemoryBlock bytes;
        juce::String text;
    } cases[] = {
        { juce::MemoryBlock ("\xef\xbb\xbf", 3), "" },
        { juce::MemoryBlock ("\xef\xbb\xbf" "12.5\r\n", 9), "12.5\r\n" },
        { juce::MemoryBlock ("\xef\xbb", 2), juce::String::createStringFromData ("\xef\xbb", 2) },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        juce::String text = "unchanged";
        EXPECT_TRUE (readWholeFile (file, 100, text));
        EXPECT_EQ (text, c.text);
    }
}

TEST_F (WholeFileTest, OnlyRegularFilesWithinTheLimitAreRead)
{
    juce::String text = "unchanged";

    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (readWholeFile (file, 100, text)); // returns at once: nobody writes the FIFO
    EXPECT_EQ (parseXmlFile (file, 100), nullptr);
    file.deleteFile();

    EXPECT_FALSE (readWholeFile (home.folder, 100, text));
    EXPECT_FALSE (readWholeFile (file, 100, text));
    EXPECT_FALSE (readWholeFile (juce::File(), 100, text));
    EXPECT_FALSE (readWholeFile (juce::File ("/dev/zero"), 100, text));

    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("x", 101)));
    EXPECT_FALSE (readWholeFile (file, 100, text));
    EXPECT_EQ (text, "unchanged");

    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("x", 100)));
    EXPECT_TRUE (readWholeFile (file, 100, text));
    EXPECT_EQ (text.length(), 100);
}

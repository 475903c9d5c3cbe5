#pragma once

#include <gtest/gtest.h>

#include "ui/LayoutStore.h"

#include <cstdlib>

/** The base of the editor's tests: each starts and ends with no overrides in the process's
    layout store, and the temporary folder (where the editor keeps its copy of the tuning
    file) lies inside the test's HOME. */
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto temp = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("tmp");
        ASSERT_TRUE (temp.createDirectory().wasOk());
        setenv ("TMPDIR", temp.getFullPathName().toRawUTF8(), 1);
        LayoutStore::getInstance().overrides.clear();
    }

    void TearDown() override { LayoutStore::getInstance().overrides.clear(); }
};

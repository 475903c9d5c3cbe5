/*
 * Checks the fixed cdl material tables: their row counts, some sample rows, that an accessor
 * returns the same table object on every call, and the two lookups over the tables.
 */
#include "cdl/Materials.h"

#include <gtest/gtest.h>

#include <string>

TEST(Materials, TablesHoldTheirRowsInOrder)
{
    ASSERT_EQ(cdl::attackTypes().size(), 4u);
    ASSERT_EQ(cdl::plectrumMaterials().size(), 6u);
    ASSERT_EQ(cdl::stringMetals().size(), 5u);
    ASSERT_EQ(cdl::woods().size(), 10u);

    EXPECT_STREQ(cdl::attackTypes()[3].name, "Scraped");
    EXPECT_EQ(cdl::attackTypes()[3].pluckAngleDeg, 25.0);
    EXPECT_STREQ(cdl::plectrumMaterials()[4].name, "Buffalo leather");
    EXPECT_EQ(cdl::plectrumMaterials()[4].youngsModulus, 3.0e8);
    EXPECT_STREQ(cdl::stringMetals()[1].name, "Steel (music wire)");
    EXPECT_EQ(cdl::stringMetals()[1].breakStress, 2.2e9);
    EXPECT_STREQ(cdl::woods()[9].name, "Carbon composite");
    EXPECT_EQ(cdl::woods()[9].modulusAcross, 7.0e9);

    EXPECT_EQ(&cdl::woods(), &cdl::woods());
}

TEST(Materials, FindMaterialMatchesNamesByteForByte)
{
    const auto& woods = cdl::woods();
    // findMaterial returns the index of the row whose name equals the text byte for byte, or else
    // the fallback. A case change, extra spaces, a prefix, a trailing NUL or an empty table all
    // give the fallback.
    EXPECT_EQ(cdl::findMaterial(woods, "Oak", -1), 6);
    EXPECT_EQ(cdl::findMaterial(woods, "Spruce", -1), 0);
    EXPECT_EQ(cdl::findMaterial(woods, "Carbon composite", -1), 9);
    for (const char* miss : { "oak", "Oak ", " Oak", "Oa", "", "Western red cedar." })
        EXPECT_EQ(cdl::findMaterial(woods, miss, 3), 3) << miss;
    EXPECT_EQ(cdl::findMaterial(woods, std::string("Oak\0", 4), 3), 3);

    EXPECT_EQ(cdl::findMaterial(cdl::stringMetals(), "Phosphor bronze", 1), 4);
    EXPECT_EQ(cdl::findMaterial(cdl::plectrumMaterials(), "Nylon", 0), 5);
    EXPECT_EQ(cdl::findMaterial(cdl::attackTypes(), "Soft / legato", 0), 1);
    EXPECT_EQ(cdl::findMaterial(std::vector<cdl::Wood> {}, "Oak", 2), 2);
}

TEST(Materials, ClampRowKeepsStoredRowsInsideTheTable)
{
    // clampRow pins a row into 0..size-1: with ten woods, -1 gives 0 and 42 gives 9.
    EXPECT_EQ(cdl::clampRow(cdl::woods(), -1), 0);
    EXPECT_EQ(cdl::clampRow(cdl::woods(), 4), 4);
    EXPECT_EQ(cdl::clampRow(cdl::woods(), 42), 9);
}

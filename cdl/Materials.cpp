/*
 * Holds the fixed tables of attack types, plectrum materials, string metals and woods, each
 * returned by reference from its own accessor. Each row begins with its name, and Instrument's
 * defaults refer to rows by those names or, for woods, by row position.
 */
#include "cdl/Materials.h"

namespace cdl
{

// Function-local statics: built once on first use, thread-safe, never changed afterwards.

const std::vector<AttackType>& attackTypes()
{
    // Instrument's default attackType is "Standard pluck", so that name has to stay spelled
    // exactly as here.
    static const std::vector<AttackType> table {
        { "Standard pluck", 1.0, 1.0, 1.0, 10.0, 1.0 },
        { "Soft / legato", 2.5, 0.8, 0.3, 8.0, 1.4 },
        { "Sharp / staccato", 0.5, 1.1, 1.5, 12.0, 0.7 },
        { "Scraped", 1.2, 1.0, 3.0, 25.0, 1.0 },
    };
    return table;
}

const std::vector<PlectrumMaterial>& plectrumMaterials()
{
    // Instrument's default plectrumMaterial is "Delrin", which names this table's first row.
    static const std::vector<PlectrumMaterial> table {
        { "Delrin", 3.1e9, 14000.0, 0.25, 1.0 },
        { "Celcon", 2.8e9, 13000.0, 0.28, 0.95 },
        { "Raven quill", 4.0e9, 9000.0, 0.35, 1.05 },
        { "Goose quill", 3.0e9, 7500.0, 0.35, 0.9 },
        { "Buffalo leather", 3.0e8, 3500.0, 0.6, 0.6 },
        { "Nylon", 2.5e9, 11000.0, 0.2, 0.85 },
    };
    return table;
}

const std::vector<StringMetal>& stringMetals()
{
    // StringRules' default zones and Zone's default name "Phosphor bronze" and "Steel (music
    // wire)" from this table.
    static const std::vector<StringMetal> table {
        { "Iron (soft, historic)", 7800.0, 2.0e11, 7.0e8, 0.0004 },
        { "Steel (music wire)", 7850.0, 2.05e11, 2.2e9, 0.0002 },
        { "Brass (yellow)", 8450.0, 1.0e11, 5.5e8, 0.0006 },
        { "Brass (red)", 8800.0, 1.1e11, 5.0e8, 0.0006 },
        { "Phosphor bronze", 8800.0, 1.15e11, 8.5e8, 0.0005 },
    };
    return table;
}

const std::vector<Wood>& woods()
{
    // BoardSpec stores woods as row indices, with defaults 0 and 3 noted as "Spruce" and "Scots
    // pine", so inserting or reordering rows changes which wood stored indices mean.
    static const std::vector<Wood> table {
        { "Spruce", 400.0, 1.1e10, 6.0e8, 0.37, 0.01 },
        { "Cypress", 480.0, 9.0e9, 7.0e8, 0.37, 0.012 },
        { "Western red cedar", 380.0, 7.7e9, 5.0e8, 0.35, 0.01 },
        { "Scots pine", 500.0, 1.1e10, 8.0e8, 0.37, 0.012 },
        { "Poplar", 450.0, 9.5e9, 9.0e8, 0.37, 0.015 },
        { "Lime (linden)", 530.0, 9.0e9, 9.0e8, 0.37, 0.014 },
        { "Oak", 700.0, 1.2e10, 1.4e9, 0.36, 0.011 },
        { "Walnut", 650.0, 1.15e10, 1.2e9, 0.36, 0.012 },
        { "Birch plywood", 680.0, 9.0e9, 5.0e9, 0.25, 0.02 },
        { "Carbon composite", 1550.0, 7.0e10, 7.0e9, 0.3, 0.003 },
    };
    return table;
}

} // namespace cdl

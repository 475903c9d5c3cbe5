#pragma once

#include <cstring>
#include <string>
#include <vector>

namespace cdl
{

struct AttackType
{
    const char* name;
    double contactTimeScale;
    double forceScale;
    double noiseScale;
    double pluckAngleDeg;
    double contactWidthScale;
};

struct PlectrumMaterial
{
    const char* name;
    double youngsModulus; // Pa
    double cornerHz;
    double noiseFactor;
    double forceFactor;
};

struct StringMetal
{
    const char* name;
    double density;       // kg/m^3
    double youngsModulus; // Pa
    double breakStress;   // Pa
    double lossFactor;
};

struct Wood
{
    const char* name;
    double density;       // kg/m^3
    double modulusAlong;  // Pa, along the grain
    double modulusAcross; // Pa, across the grain
    double poissonRatio;
    double lossFactor;
};

// The fixed tables; each is the same immutable list on every call.
const std::vector<AttackType>& attackTypes();
const std::vector<PlectrumMaterial>& plectrumMaterials();
const std::vector<StringMetal>& stringMetals();
const std::vector<Wood>& woods();

/** Index of the first row whose name equals name byte for byte, else defaultRow. */
template <typename Row>
int findMaterial(const std::vector<Row>& table, const std::string& name, int defaultRow)
{
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        const char* rowName = table[i].name;
        if (std::strlen(rowName) == name.size() && std::memcmp(rowName, name.data(), name.size()) == 0)
            return static_cast<int>(i);
    }
    return defaultRow;
}

/** Clamps a stored row into 0 to the table's last row (0 for an empty table). */
template <typename Row>
int clampRow(const std::vector<Row>& table, int row) noexcept
{
    if (row < 0 || table.empty())
        return 0;
    const int last = static_cast<int>(table.size()) - 1;
    return row > last ? last : row;
}

} // namespace cdl

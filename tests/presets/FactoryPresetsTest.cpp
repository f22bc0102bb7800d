/*
 * The built-in preset table is compared with a second copy written out here, and its rows are then
 * followed through the conversions. factoryPresetToNormalised gives a sparse set in which NaN
 * marks a parameter the preset does not name, and makePresetSnapshot turns such a set into a
 * complete one by filling in defaults and making each value legal. Expected numbers come from the
 * fixture's own range table, so an error in the parameter layout cannot hide itself. The last test
 * applies two neighbouring rows and counts what the host hears.
 */
#include "presets/FactoryPresets.h"
#include "presets/PresetFixture.h"

#include <set>

// The factory preset table and the two conversions into a preset value set.

namespace
{
// One stored setting, with its value in the parameter's own units rather than normalised; choices
// and switches are given by index.
struct Entry
{
    const char* id;
    double plain;
};

// The table as it should be, written out again: id, display name, entries in stored order.
struct ExpectedRow
{
    const char* id;
    const char* name;
    std::vector<Entry> entries;
};

// The order of the rows is part of the check. Tests here pick presets by position, such as 5 for
// Vowel Pad or 8 for 4-bit PPG, and walk this list and the real table with one shared row number.
const std::vector<ExpectedRow> kExpectedRows {
    { "init", "Init - Additive Build", { { "bank", 0 } } },
    { "steppedSmooth",
      "Stepped Scan",
      { { "bank", 0 },
        { "position", 0.5 },
        { "interp", 0 },
        { "lfo_sync", 0 },
        { "lfo_shape", 2 },
        { "lfo_rate", 0.25 },
        { "lfo_depth", 1 } } },
    { "smoothScan",
      "Smooth Scan",
      { { "bank", 0 }, { "position", 0.5 }, { "lfo_sync", 0 }, { "lfo_shape", 2 }, { "lfo_rate", 0.25 }, { "lfo_depth", 1 } } },
    { "aliasDemo", "Alias Demo", { { "bank", 4 }, { "position", 1 }, { "bandlimit", 0 } } },
    { "driveSweep",
      "Drive Sweep",
      { { "bank", 4 },
        { "position", 0 },
        { "env_amount", 1 },
        { "menv_attack", 0.01 },
        { "menv_decay", 1.5 },
        { "menv_sustain", 0 },
        { "menv_release", 0.8 } } },
    { "vowelPad",
      "Vowel Pad",
      { { "bank", 3 },
        { "position", 0.5 },
        { "lfo_sync", 0 },
        { "lfo_shape", 1 },
        { "lfo_rate", 0.1 },
        { "lfo_depth", 1 },
        { "amp_attack", 0.6 },
        { "amp_release", 1.4 } } },
    { "pulseNarrowing", "Pulse Narrowing", { { "bank", 2 }, { "env_amount", 0.8 } } },
    { "ppg8bit",
      "8-bit PPG",
      { { "bank", 1 },
        { "position", 0.6 },
        { "interp", 0 },
        { "bit_depth", 9 },
        { "lfo_sync", 0 },
        { "lfo_shape", 4 },
        { "lfo_rate", 4 },
        { "lfo_depth", 0.4 } } },
    { "ppg4bit",
      "4-bit PPG",
      { { "bank", 1 },
        { "position", 0.6 },
        { "interp", 0 },
        { "bit_depth", 13 },
        { "lfo_sync", 0 },
        { "lfo_shape", 4 },
        { "lfo_rate", 4 },
        { "lfo_depth", 0.4 } } },
};

// Gives the position of an id in kParameterIds, or -1 if it is not there. The result is used as an
// index without a further check, so the ids in kExpectedRows have to be real ones.
int indexOfId (const std::string& id)
{
    for (size_t i = 0; i < kParameterIds.size(); ++i)
        if (id == kParameterIds[i])
            return (int) i;
    return -1;
}
} // namespace

class FactoryPresets : public PresetFixture
{
};

TEST_F (FactoryPresets, TableHoldsTheNinePresetsInOrder)
{
    // A fatal check, because the loop reads both tables with the same row number.
    ASSERT_EQ (kFactoryPresets.size(), kExpectedRows.size());
    for (size_t row = 0; row < kExpectedRows.size(); ++row)
    {
        const auto& preset = kFactoryPresets[row];
        const auto& expected = kExpectedRows[row];
        SCOPED_TRACE (expected.id);
        // STREQ compares the characters; the two tables hold separate C strings, whose addresses
        // need not be equal.
        EXPECT_STREQ (preset.id, expected.id);
        EXPECT_STREQ (preset.displayName, expected.name);
        // Fatal for the same reason as the row count: the inner loop indexes the expected entries
        // by the real table's count.
        ASSERT_EQ (preset.numOverrides, (int) expected.entries.size());
        for (int i = 0; i < preset.numOverrides; ++i)
        {
            EXPECT_STREQ (preset.overrides[i].paramId, expected.entries[(size_t) i].id);
            // The expected value is narrowed to float before the exact comparison. A value such as
            // 0.1 differs between double and float and would not compare equal otherwise.
            EXPECT_EQ (preset.overrides[i].value, (float) expected.entries[(size_t) i].plain);
        }
    }
}

TEST_F (FactoryPresets, FindsDisplayNamesIgnoringCaseOnly)
{
    // The addresses are compared, so the lookup has to return a pointer into the table itself and
    // not to a copy.
    EXPECT_EQ (findFactoryPresetByName ("vowel pad"), &kFactoryPresets[5]);
    EXPECT_EQ (findFactoryPresetByName ("VOWEL PAD"), &kFactoryPresets[5]);
    // Blanks are not trimmed here; a caller that accepts padded names has to trim them first.
    EXPECT_EQ (findFactoryPresetByName ("Vowel Pad "), nullptr);
    EXPECT_EQ (findFactoryPresetByName (""), nullptr);
    EXPECT_EQ (findFactoryPresetByName ("vowelPad"), nullptr) << "an id is not a display name";
    EXPECT_EQ (findFactoryPresetById ("vowelPad"), &kFactoryPresets[5]);
    EXPECT_EQ (findFactoryPresetById ("VOWELPAD"), nullptr);
}

TEST_F (FactoryPresets, RowsNormaliseThroughTheParameterRanges)
{
    for (size_t row = 0; row < kExpectedRows.size(); ++row)
    {
        SCOPED_TRACE (kExpectedRows[row].id);
        const auto values = processor->factoryPresetToNormalised (kFactoryPresets[row]);
        const auto snapshot = processor->makePresetSnapshot (values);

        // Collects which parameters this row names, so that the second loop can tell a stored
        // value from one that has to be NaN.
        std::set<int> named;
        for (const auto& entry : kExpectedRows[row].entries)
        {
            const int index = indexOfId (entry.id);
            named.insert (index);
            EXPECT_NEAR (values[(size_t) index], normalisedOf (entry.id, entry.plain), 1e-5) << entry.id;
        }
        for (int i = 0; i < kNumParameters; ++i)
        {
            const std::string id = kParameterIds[(size_t) i];
            if (i == ParamIndex::outputLevel)
            {
                // The output level stays NaN even in the snapshot, the one gap in an otherwise
                // complete set. Code that reads a snapshot has to skip it.
                EXPECT_TRUE (std::isnan (values[(size_t) i]) && std::isnan (snapshot[(size_t) i]))
                    << "output_level is never stored";
                continue;
            }
            if (named.count (i) == 0)
            {
                EXPECT_TRUE (std::isnan (values[(size_t) i])) << id;
                EXPECT_NEAR (snapshot[(size_t) i], defaultNormalised (id), 1e-5) << id << " takes its default";
            }
            else
            {
                // A named value that is already legal must pass through the snapshot unchanged,
                // apart from float rounding.
                EXPECT_NEAR (snapshot[(size_t) i], values[(size_t) i], 1e-5) << id;
            }
        }
    }

    // A few by hand: Drive is bank 4 of 0..5, "4" is bit depth 13 of 0..14, a 0.8 envelope amount
    // is 0.9 of -1..1, and 0.25 Hz lies at about 0.2653 of the LFO rate's skewed range.
    const auto drive = processor->factoryPresetToNormalised (kFactoryPresets[4]);
    EXPECT_FLOAT_EQ (drive[ParamIndex::bank], 0.8f);
    EXPECT_NEAR (processor->factoryPresetToNormalised (kFactoryPresets[8])[ParamIndex::bitDepth], 13.0 / 14.0, 1e-6);
    EXPECT_NEAR (processor->factoryPresetToNormalised (kFactoryPresets[6])[ParamIndex::envAmount], 0.9, 1e-6);
    // By the formula: (0.25 - 0.01) / (20 - 0.01) is about 0.0120, and that to the power 0.3 is
    // about 0.2653.
    EXPECT_NEAR (processor->factoryPresetToNormalised (kFactoryPresets[1])[ParamIndex::lfoRate], 0.2653, 1e-4);
}

TEST_F (FactoryPresets, SnapshotsAreCompleteAndLegal)
{
    struct Case
    {
        int index;
        float value;
        double expected;
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Finite values outside 0..1 are clamped, but NaN and infinity take the default instead of an
    // end of the range. Stepped parameters snap to a step: 0.37 * 5 = 1.85 rounds to 2, and 2 / 5
    // = 0.4. A continuous value inside the range stays as it is.
    const Case cases[] {
        { ParamIndex::position, 1.7f, 1.0 },
        { ParamIndex::position, -3.0f, 0.0 },
        { ParamIndex::position, nan, defaultNormalised ("position") },
        { ParamIndex::lfoRate, inf, defaultNormalised ("lfo_rate") },
        { ParamIndex::bank, 0.37f, 0.4 }, // the nearest of six steps, index 2
        { ParamIndex::interp, 0.2f, 0.0 },
        { ParamIndex::ampSustain, 0.25f, 0.25 },
    };
    for (const auto& c : cases)
    {
        // Starting from an empty set keeps each case to a single given value.
        auto values = makeEmptyPresetValueSet();
        values[(size_t) c.index] = c.value;
        EXPECT_NEAR (processor->makePresetSnapshot (values)[(size_t) c.index], c.expected, 1e-6)
            << kParameterIds[(size_t) c.index] << " from " << c.value;
    }
}

TEST_F (FactoryPresets, EightBitThenFourBitChangesOnlyTheBitDepth)
{
    // The two presets differ in one entry, a bit depth of index 9 against 13. The first is applied
    // before the recorders are attached, so only the second one's changes are counted.
    ASSERT_TRUE (processor->applyFactoryPresetById ("ppg8bit"));
    std::vector<GestureRecorder> recorders (kParameterIds.size());
    for (size_t i = 0; i < kParameterIds.size(); ++i)
        parameter (kParameterIds[i]).addListener (&recorders[i]);

    ASSERT_TRUE (processor->applyFactoryPresetById ("ppg4bit"));

    for (size_t i = 0; i < kParameterIds.size(); ++i)
    {
        // Each recorder is detached before its counts are read and before the vector is destroyed.
        // Nothing changes a parameter after the second apply, so no event is lost.
        parameter (kParameterIds[i]).removeListener (&recorders[i]);
        const bool changed = (int) i == ParamIndex::bitDepth;
        // Parameters named by both presets with equal values must stay silent. Resetting
        // everything to defaults first would show up here, for instance as extra changes of
        // position, which both store as 0.6.
        EXPECT_EQ (recorders[i].values.size(), changed ? 1u : 0u) << kParameterIds[i];
        EXPECT_EQ (recorders[i].begins, changed ? 1 : 0) << kParameterIds[i];
        EXPECT_EQ (recorders[i].ends, changed ? 1 : 0) << kParameterIds[i];
    }
    // The host's text is the choice's label, not its index: index 13 reads "4".
    EXPECT_EQ (parameter ("bit_depth").getCurrentValueAsText(), "4");
}

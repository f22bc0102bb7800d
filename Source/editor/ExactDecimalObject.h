#pragma once

#include <juce_core/juce_core.h>

// A JSON object whose numbers are written as the shortest decimal text that reads back as the
// same double, instead of the framework's fixed 15 decimals. Payload values are rounded to d
// decimals (scaled, rounded, divided by 10^d), and the framework prints many of them with the
// double's representation error showing: -30.1 as -30.100000000000001, 54.5455 as
// 54.545499999999997. Written this way, a value rounded to d decimals is written with at most d
// decimals ("-30.1", "0.0003", "16.0"), and the page reads the same double either way.
//
// Everything else (strings with the requested encoding, integers, booleans, spacing and
// indentation) is written exactly as juce::JSON writes it, nested arrays and objects included,
// and in C++ the object behaves as a plain DynamicObject: only its text differs.
class ExactDecimalObject final : public juce::DynamicObject
{
public:
    void writeAsJSON (juce::OutputStream& out, const juce::JSON::FormatOptions& format) override;
    std::unique_ptr<juce::DynamicObject> clone() const override;
};

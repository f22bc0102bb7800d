/*
 * Writes a property tree as JSON text with shortest round-trip doubles. writeAsJSON() enters at
 * writeObject(), which recurses through writeValue() into nested arrays and objects, while other
 * values and all keys go back to juce::JSON. The format travels down by value with a growing
 * indent level, so no state is kept between calls.
 */
#include "editor/ExactDecimalObject.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace
{
constexpr int kIndentSize = 2; // as juce::JSON indents nested values

// Declared ahead because arrays and objects call it for their elements and it calls them back.
void writeValue (juce::OutputStream& out, const juce::var& value, const juce::JSON::FormatOptions& format);

void writeSpaces (juce::OutputStream& out, int count) { out.writeRepeatedByte (' ', (size_t) count); }

// In multi-line spacing the last element gets a newline too, so the closing bracket starts its own
// line. Single-line gives "1.5, 2.0", no spacing "1.5,2.0".
void writeSeparator (juce::OutputStream& out, bool last, const juce::JSON::FormatOptions& format)
{
    if (! last)
    {
        out << ",";
        if (format.getSpacing() == juce::JSON::Spacing::singleLine)
            out << ' ';
        else if (format.getSpacing() == juce::JSON::Spacing::multiLine)
            out << juce::newLine;
    }
    else if (format.getSpacing() == juce::JSON::Spacing::multiLine)
    {
        out << juce::newLine;
    }
}

void writeDouble (juce::OutputStream& out, double value)
{
    if (! std::isfinite (value))
    {
        out << "null"; // as juce::JSON writes a non-finite number
        return;
    }
    // Plain decimals where JavaScript prints them too (0.0003, not 3e-04); exponents beyond.
    const double magnitude = std::abs (value);
    // Zero is tested by itself: it lies below 1e-7 and would otherwise be written in scientific
    // form.
    const auto format = magnitude == 0.0 || (magnitude >= 1.0e-7 && magnitude < 1.0e21) ? std::chars_format::fixed
                                                                                        : std::chars_format::scientific;
    char text[64]; // the longest shortest form of either kind is under 30 characters
    // Without a precision argument, to_chars yields the fewest digits that read back as the same
    // double. It adds no terminating null, so the length comes from the returned end pointer. 16.0
    // comes out as "16" and gains ".0" below; 1e21 comes out as "1e+21" and is left alone.
    const auto end = std::to_chars (std::begin (text), std::end (text), value, format).ptr;
    out.write (text, (size_t) (end - text));
    // A whole number keeps a decimal point, as the framework writes doubles ("16.0").
    if (std::string_view (text, (size_t) (end - text)).find_first_of (".e") == std::string_view::npos)
        out << ".0";
}

void writeArray (juce::OutputStream& out, const juce::Array<juce::var>& array, const juce::JSON::FormatOptions& format)
{
    const bool multiLine = format.getSpacing() == juce::JSON::Spacing::multiLine;
    out << '[';
    // An empty array stays "[]" even in multi-line spacing, unlike an empty object, whose braces
    // go on separate lines.
    if (! array.isEmpty() && multiLine)
        out << juce::newLine;

    const auto inner = format.withIndentLevel (format.getIndentLevel() + kIndentSize);
    for (int i = 0; i < array.size(); ++i)
    {
        if (multiLine)
            writeSpaces (out, inner.getIndentLevel());
        writeValue (out, array.getReference (i), inner);
        writeSeparator (out, i == array.size() - 1, format);
    }

    if (! array.isEmpty() && multiLine)
        writeSpaces (out, format.getIndentLevel());
    out << ']';
}

void writeObject (juce::OutputStream& out, const juce::NamedValueSet& properties, const juce::JSON::FormatOptions& format)
{
    const bool multiLine = format.getSpacing() == juce::JSON::Spacing::multiLine;
    out << '{';
    if (multiLine)
        out << juce::newLine;

    // Members are indented one step deeper than the braces. At level 0, a single member a = 1.5
    // gives "{", then two spaces and "a": 1.5, then "}" at column 0.
    const auto inner = format.withIndentLevel (format.getIndentLevel() + kIndentSize);
    for (int i = 0; i < properties.size(); ++i)
    {
        if (multiLine)
            writeSpaces (out, inner.getIndentLevel());
        // The key goes through the framework's own string writer, with the requested encoding.
        juce::JSON::writeToStream (out, properties.getName (i).toString(), format);
        out << ':';
        if (format.getSpacing() != juce::JSON::Spacing::none)
            out << ' ';
        writeValue (out, *properties.getVarPointerAt (i), inner);
        writeSeparator (out, i == properties.size() - 1, format);
    }

    if (multiLine)
        writeSpaces (out, format.getIndentLevel());
    out << '}';
}

// Containers must be caught here: passed to juce::JSON, a nested array would have its doubles
// written in the framework's format. A nested plain DynamicObject gets the short decimals too, so
// only the outermost object has to be of this class.
void writeValue (juce::OutputStream& out, const juce::var& value, const juce::JSON::FormatOptions& format)
{
    if (value.isDouble())
        writeDouble (out, static_cast<double> (value));
    else if (const auto* array = value.getArray())
        writeArray (out, *array, format);
    else if (auto* object = value.getDynamicObject())
        writeObject (out, object->getProperties(), format);
    else
        juce::JSON::writeToStream (out, value, format);
}
} // namespace

void ExactDecimalObject::writeAsJSON (juce::OutputStream& out, const juce::JSON::FormatOptions& format)
{
    writeObject (out, getProperties(), format);
}

std::unique_ptr<juce::DynamicObject> ExactDecimalObject::clone() const
{
    // The copy constructor alone would share nested objects and arrays with the original;
    // cloneAllProperties() then replaces them with copies. Creating this class, not the base,
    // keeps the number format in the clone.
    auto copy = std::make_unique<ExactDecimalObject> (*this);
    copy->cloneAllProperties();
    return copy;
}

#pragma once

#include <juce_graphics/juce_graphics.h>

// What the X server shows in a rectangle of its screen (with the windows of every process, the web
// view's included), read straight from the X server; an invalid image without a display. Under
// Xwayland, which keeps no picture of the whole screen, the part of the rectangle that the
// top-level window under its centre covers.
juce::Image captureScreen (juce::Rectangle<int> area);

// True for the X connection of a capture under way. Under Xwayland a capture reads windows of other
// programs, any of which may go while it reads: the errors of that are expected, and no host's.
bool isAScreenCaptureConnection (const void* display);

// Fraction of the image's pixels within `tolerance` (per channel) of `colour`.
double fractionOfColour (const juce::Image& image, juce::Colour colour, int tolerance = 6);

// Number of distinct colours in the image (at most `limit`): a blank capture has one or two.
int countColours (const juce::Image& image, int limit = 1000);

// The editor's own words in place of its page (it cannot start or has stopped): antialiased text,
// many shades of grey, on white.
bool showsTheEditorsOwnMessage (const juce::Image& image);

// Writes the image as a PNG file, replacing any file there.
bool savePng (const juce::Image& image, const juce::File& file);

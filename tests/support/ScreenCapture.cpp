/*
 * Captures a screen rectangle over a private X connection and measures or saves the resulting
 * image. A capture picks the window to read (the root, or a window found by walking down the
 * tree), clips the rectangle to it, and converts the server's pixels to an RGB image. While it
 * runs, its connection is published in an atomic, so that an X error handler can recognise errors
 * belonging to it. The image functions below need no display and work on any image.
 */
#include "support/ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdlib>
#include <set>

namespace
{
// Under Xwayland, the X server of a Wayland desktop, the root window has no pixels of its own
// (reading it fails with BadMatch) and a window manager's frame may hold none where its Wayland
// side draws: each top-level window keeps its own, its children's included. There the capture
// reads the innermost window that holds the whole area (the top-level window holding its centre,
// then its topmost children for as long as one holds it all). Xwayland names itself through no
// extension: the desktop's Wayland display in the environment tells.
bool rootHoldsNoPixels() { return std::getenv ("WAYLAND_DISPLAY") != nullptr; }

::Window innermostWindowHolding (::Display* display, juce::Rectangle<int> area, juce::Rectangle<int>& bounds)
{
    ::Window found = 0, next = DefaultRootWindow (display);
    juce::Point<int> origin;
    // Each pass goes one level down. It ends when no child qualifies or a query fails, and the
    // last window found is the answer; 0 means that not even a top-level window matched.
    while (next != 0)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, next, &root, &parent, &children, &count) == 0)
            break;
        next = 0;
        // Counting down visits the topmost child first, so the first match is the one in front.
        for (auto i = count; i > 0 && next == 0; --i) // in stacking order, the bottom first
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, children[i - 1], &attributes) == 0 || attributes.map_state != IsViewable
                || attributes.c_class != InputOutput)
                continue;
            // Attributes are relative to the parent, so the parent's screen position is added: a
            // child at 10, 20 in a parent at 100, 50 lies at 110, 70.
            const juce::Rectangle<int> childArea { origin.x + attributes.x, origin.y + attributes.y, attributes.width,
                                                   attributes.height };
            const bool holds = found == 0 ? childArea.contains (area.getCentre()) : childArea.contains (area);
            if (holds)
            {
                next = found = children[i - 1];
                bounds = childArea;
                origin = childArea.getPosition();
            }
        }
        if (children != nullptr)
            XFree (children);
    }
    return found;
}
} // namespace

// Just compared by address, never used to make X calls. Atomic because an error handler may read
// it on another thread.
std::atomic<const void*> captureConnection { nullptr };

bool isAScreenCaptureConnection (const void* display) { return display != nullptr && display == captureConnection.load(); }

juce::Image captureScreen (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    captureConnection = display;

    auto window = DefaultRootWindow (display);
    XWindowAttributes rootAttributes {};
    XGetWindowAttributes (display, window, &rootAttributes);
    juce::Rectangle<int> windowBounds { 0, 0, rootAttributes.width, rootAttributes.height };
    // XGetImage fails with BadMatch for a rectangle reaching outside the root, so the area is
    // clipped first.
    area = area.getIntersection (windowBounds);
    if (rootHoldsNoPixels())
    {
        // This also replaces windowBounds with the found window's screen area, which the second
        // clipping and the shift to window coordinates rely on. With no window found, the result
        // stays invalid.
        window = innermostWindowHolding (display, area, windowBounds);
        area = area.getIntersection (windowBounds);
    }

    juce::Image result;
    if (window != 0 && ! area.isEmpty())
    {
        const auto inWindow = area - windowBounds.getPosition();
        if (auto* xImage = XGetImage (display, window, inWindow.getX(), inWindow.getY(), (unsigned) area.getWidth(),
                                      (unsigned) area.getHeight(), AllPlanes, ZPixmap))
        {
            result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
            // Extracts one channel and scales it to 0 to 255 whatever its width. With mask 0xf800
            // the shift is 11 and the mask becomes 31, so a field of 31 gives 255 and one of 16
            // gives 131. A zero mask gives 0.
            const auto channel = [] (unsigned long pixel, unsigned long mask)
            {
                int shift = 0;
                while (mask != 0 && (mask & 1) == 0)
                {
                    mask >>= 1;
                    ++shift;
                }
                return (juce::uint8) (((pixel >> shift) & mask) * 255 / (mask == 0 ? 1 : mask));
            };
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto pixel = XGetPixel (xImage, x, y);
                    pixels.setPixelColour (x, y,
                                           juce::Colour (channel (pixel, xImage->red_mask), channel (pixel, xImage->green_mask),
                                                         channel (pixel, xImage->blue_mask)));
                }
            XDestroyImage (xImage);
        }
    }
    // Brings in any outstanding errors while the connection is still recognised as a capture's.
    // The pointer is cleared before closing because a later connection could be given the same
    // address.
    XSync (display, False);
    captureConnection = nullptr;
    XCloseDisplay (display);
    return result;
}

double fractionOfColour (const juce::Image& image, juce::Colour colour, int tolerance)
{
    if (! image.isValid())
        return 0.0;
    long matching = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (std::abs (pixel.getRed() - colour.getRed()) <= tolerance
                && std::abs (pixel.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (pixel.getBlue() - colour.getBlue()) <= tolerance)
                ++matching;
        }
    // Converting the width first makes the product a double, so large images cannot overflow an
    // int.
    return (double) matching / ((double) image.getWidth() * image.getHeight());
}

int countColours (const juce::Image& image, int limit)
{
    std::set<juce::uint32> colours;
    // Both loops stop once the limit is reached, which keeps the set small for photographic or
    // noisy images.
    for (int y = 0; y < image.getHeight() && (int) colours.size() < limit; ++y)
        for (int x = 0; x < image.getWidth() && (int) colours.size() < limit; ++x)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

bool showsTheEditorsOwnMessage (const juce::Image& image)
{
    // The white share alone would also accept a blank white page; the count of more than 8 colours
    // rules that out.
    return fractionOfColour (image, juce::Colours::white, 4) > 0.9 && countColours (image) > 8;
}

bool savePng (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid() || ! file.getParentDirectory().createDirectory().wasOk())
        return false;
    // FileOutputStream appends to an existing file, so the old one has to go first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}

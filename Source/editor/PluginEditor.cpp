/*
 * Joins the page in the web view to the processor. Each parameter gets a relay, which the
 * browser's options carry to the page, and an attachment, which couples that relay to the
 * parameter. Other requests from the page arrive as native function calls and go to the bridge,
 * whose events return through emitEvent. A timer drives the bridge, and the parameters' gesture
 * callbacks keep the open counts that the destructor settles.
 */
#include "editor/PluginEditor.h"

#include "editor/RelayKinds.h"
#include "editor/WebResources.h"
#include "processor/PluginProcessor.h"

namespace
{
// The result is typed as the relays' common base so that one array can hold the three kinds.
// makeAttachment casts back to the concrete class, so both switches must follow relayKindFor in
// the same way.
std::unique_ptr<::OptionsBuilder<juce::WebBrowserComponent::Options>> makeRelay (int parameterIndex)
{
    const char* id = kParameterIds[(size_t) parameterIndex];
    switch (relayKindFor (parameterIndex))
    {
        case RelayKind::comboBox: return std::make_unique<juce::WebComboBoxRelay> (id);
        case RelayKind::toggleButton: return std::make_unique<juce::WebToggleButtonRelay> (id);
        case RelayKind::slider: break;
    }
    return std::make_unique<juce::WebSliderRelay> (id);
}

// The downcast is unchecked: RelayType must be the class makeRelay built for this parameter. An id
// unknown to the tree gives null, and that relay then stays without an attachment.
template <typename AttachmentType, typename RelayType>
std::unique_ptr<AttachmentType> makeAttachmentOfKind (juce::AudioProcessorValueTreeState& tree, const char* id,
                                                      ::OptionsBuilder<juce::WebBrowserComponent::Options>& relay)
{
    auto* parameter = tree.getParameter (id);
    if (parameter == nullptr)
        return nullptr;
    return std::make_unique<AttachmentType> (*parameter, static_cast<RelayType&> (relay), nullptr);
}
} // namespace

QuillscanAudioProcessorEditor::QuillscanAudioProcessorEditor (QuillscanAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor), processorRef (processor), bridge (processor, *this)
{
    for (int i = 0; i < kNumParameters; ++i)
        relays[(size_t) i] = makeRelay (i);

    webView = std::make_unique<juce::WebBrowserComponent> (makeBrowserOptions());

    for (int i = 0; i < kNumParameters; ++i)
        attachments[(size_t) i] = makeAttachment (i);

    // Listening starts before the page is loaded, so that no gesture the page begins is missing
    // from the counts.
    for (auto* parameter : processorRef.getParameters())
        parameter->addListener (this);

    addAndMakeVisible (*webView);
    webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    bridge.takeCurrentStateAsSeen();

    // Setting the size calls resized, which lays out the web view, so the web view has to exist by
    // now.
    setSize (kWidth, kHeight);
    setResizable (false, false);
    startTimer (kTickMs);
}

QuillscanAudioProcessorEditor::~QuillscanAudioProcessorEditor()
{
    processorRef.releaseAllUiNotes();
    // Ending a stepped drag ends its gesture, which the listener still sees: it is not ended twice.
    processorRef.endKnobDrags();

    // A gesture begun twice and ended once leaves a count of 1 and gets one end here. takeOpen
    // zeroes the count first: the listener is still registered and hears these ends too, but an
    // end at 0 changes nothing.
    const auto& parameters = processorRef.getParameters();
    for (int i = 0; i < std::min (parameters.size(), kNumParameters); ++i)
        for (int open = openGestures.takeOpen (i); open > 0; --open)
            parameters[i]->endChangeGesture();

    // The parameters belong to the processor, which outlives the editor; a listener left
    // registered would be called after its destruction.
    for (auto* parameter : parameters)
        parameter->removeListener (this);
    stopTimer();
}

juce::WebBrowserComponent::Options QuillscanAudioProcessorEditor::makeBrowserOptions()
{
    auto options = juce::WebBrowserComponent::Options {}
                       .withNativeIntegrationEnabled()
                       .withKeepPageLoadedWhenBrowserIsHidden()
                       .withResourceProvider ([] (const juce::String& path) { return getResource (path); });

    for (auto& relay : relays)
        options = options.withOptionsFrom (*relay);

    // The callback keeps a reference to the table entry and the editor's pointer, so both must
    // live as long as the web view can call it.
    for (const auto& function : EditorBridge::nativeFunctions())
        options = options.withNativeFunction (function.name,
                                              [this, &function] (const juce::Array<juce::var>& arguments,
                                                                 juce::WebBrowserComponent::NativeFunctionCompletion complete)
                                              { bridge.call (function, arguments, complete); });

    // On Linux the default back end is WebKitGTK. It keeps its profile (caches, the page's local
    // storage) in folders named after the web view helper's fixed program name.
    return options.withBackend (juce::WebBrowserComponent::Options::Backend::defaultBackend);
}

// The kind picks the variant's alternative; without a parameter, that alternative holds a null
// pointer.
QuillscanAudioProcessorEditor::Attachment QuillscanAudioProcessorEditor::makeAttachment (int parameterIndex)
{
    auto& tree = processorRef.getValueTreeState();
    const char* id = kParameterIds[(size_t) parameterIndex];
    auto& relay = *relays[(size_t) parameterIndex];
    switch (relayKindFor (parameterIndex))
    {
        case RelayKind::comboBox:
            return makeAttachmentOfKind<juce::WebComboBoxParameterAttachment, juce::WebComboBoxRelay> (tree, id, relay);
        case RelayKind::toggleButton:
            return makeAttachmentOfKind<juce::WebToggleButtonParameterAttachment, juce::WebToggleButtonRelay> (tree, id, relay);
        case RelayKind::slider: break;
    }
    return makeAttachmentOfKind<juce::WebSliderParameterAttachment, juce::WebSliderRelay> (tree, id, relay);
}

void QuillscanAudioProcessorEditor::resized()
{
    if (webView != nullptr)
        webView->setBounds (getLocalBounds());
}

void QuillscanAudioProcessorEditor::timerCallback()
{
    if (webView != nullptr)
        bridge.tick();
}

void QuillscanAudioProcessorEditor::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    openGestures.gestureChanged (parameterIndex, gestureIsStarting);
}

// An event that comes while the browser is hidden is dropped, not queued.
void QuillscanAudioProcessorEditor::emitEvent (const juce::Identifier& eventId, const juce::var& payload)
{
    if (webView != nullptr)
        webView->emitEventIfBrowserIsVisible (eventId, payload);
}

#pragma once

#include "editor/EditorBridge.h"
#include "editor/OpenGestures.h"
#include "processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <memory>
#include <variant>

class QuillscanAudioProcessor;

// The plug-in's editor: a fixed 1120 x 780 window filled by a web view that shows the embedded
// page. The page reaches the processor through one relay per parameter, the native functions and
// the events; the bridge behind the last two lives in EditorBridge, which this class only wires
// to the web view and to its timer.
//
// Closing the editor gives back what the page still holds in the processor: held on-screen keys,
// an open stepped-knob drag and every change gesture left open, so that the host never sees a
// gesture without its end.
class QuillscanAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                            private juce::Timer,
                                            private juce::AudioProcessorParameter::Listener,
                                            private EditorEventSink
{
public:
    static constexpr int kWidth = 1120;
    static constexpr int kHeight = 780;
    static constexpr int kTickMs = 33;

    explicit QuillscanAudioProcessorEditor (QuillscanAudioProcessor& processor);
    ~QuillscanAudioProcessorEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    EditorBridge& getBridge() noexcept { return bridge; }
    juce::WebBrowserComponent* getWebView() const noexcept { return webView.get(); }
    int openGestureCount (int parameterIndex) const noexcept { return openGestures.openCount (parameterIndex); }

private:
    using Relay = ::OptionsBuilder<juce::WebBrowserComponent::Options>;
    using Attachment = std::variant<std::unique_ptr<juce::WebSliderParameterAttachment>,
                                    std::unique_ptr<juce::WebToggleButtonParameterAttachment>,
                                    std::unique_ptr<juce::WebComboBoxParameterAttachment>>;

    void timerCallback() override;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void emitEvent (const juce::Identifier& eventId, const juce::var& payload) override;

    juce::WebBrowserComponent::Options makeBrowserOptions();
    Attachment makeAttachment (int parameterIndex);

    OpenGestures openGestures;
    QuillscanAudioProcessor& processorRef;
    EditorBridge bridge;
    // Relays before the web view and attachments after it: the web view holds on to the relays,
    // and the attachments talk to the page through it.
    std::array<std::unique_ptr<Relay>, kNumParameters> relays;
    std::unique_ptr<juce::WebBrowserComponent> webView;
    std::array<Attachment, kNumParameters> attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillscanAudioProcessorEditor)
};

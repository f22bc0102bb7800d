#pragma once

// The editor in a real window with its real web view, for tests that run under Xvfb: opens a
// processor's editor on the virtual screen, runs scripts in its page and waits for the page to
// reach a state. HOME and the XDG folders point at a temporary folder throughout, so that the
// presets and the web view's caches stay out of the user's home.

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/MessageThread.h"
#include "support/ProcessTree.h"
#include "support/ScopedHomeFolder.h"
#include "support/ScreenCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace editorWindow
{
inline const juce::File kScreenshots = juce::File (QUILLSCAN_BUILD_DIR).getChildFile ("screenshots");
inline const juce::Colour kPaper { 0xfff5e6d3 }; // the page's background
// Tolerance that takes in the page's paper under its light and its faint plate, but neither the
// web view's blank white nor the host's black.
inline constexpr int kPaperTolerance = 16;
inline constexpr int kPageTimeoutMs = 90000; // a cold WebKit start on a loaded two-core machine is slow
// For what takes milliseconds on an idle machine (a killed process gone, the editor's own message
// drawn, a script's answer): waits end as soon as it happens, and a loaded one may take seconds.
inline constexpr int kSettleTimeoutMs = 30000;

inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
inline bool hasDisplay() { return std::getenv ("DISPLAY") != nullptr; }
} // namespace editorWindow

class EditorWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! editorWindow::hasDisplay())
            GTEST_SKIP() << "needs an X display (ctest runs this under xvfb-run)";
        createProcessor();
        openEditor();
    }

    void TearDown() override
    {
        closeEditor();
        runOnMessageThread ([this] { processor.reset(); });
    }

    void createProcessor()
    {
        runOnMessageThread ([this] { processor = std::make_unique<QuillscanAudioProcessor>(); });
    }

    void openEditor()
    {
        runOnMessageThread (
            [this]
            {
                editor.reset (dynamic_cast<QuillscanAudioProcessorEditor*> (processor->createEditorIfNeeded()));
                ASSERT_NE (editor, nullptr);
                editor->setTopLeftPosition (0, 0);
                editor->addToDesktop (0);
                editor->setVisible (true);
            });
    }

    void closeEditor()
    {
        runOnMessageThread ([this] { editor.reset(); });
    }

    // Runs a script in the page and returns its value (void after a timeout or a script error).
    juce::var evaluate (const juce::String& script, int timeoutMs = editorWindow::kSettleTimeoutMs)
    {
        auto done = std::make_shared<juce::WaitableEvent>();
        auto result = std::make_shared<juce::var>();
        runOnMessageThread (
            [&]
            {
                editor->getWebView()->evaluateJavascript (script,
                                                          [done, result] (juce::WebBrowserComponent::EvaluationResult r)
                                                          {
                                                              if (const auto* value = r.getResult())
                                                                  *result = *value;
                                                              done->signal();
                                                          });
            });
        done->wait (timeoutMs);
        return *result;
    }

    bool waitForPage (const juce::String& condition, int timeoutMs = editorWindow::kPageTimeoutMs)
    {
        return processTree::waitFor ([&] { return (bool) evaluate ("!!(" + condition + ")", 2000); }, timeoutMs);
    }

    // What the screen shows of the editor once its page is drawn there: mostly the page's paper,
    // in many colours (a blank view has one or two). Waited for, since the web process's frame
    // reaches the X server some time after the page has painted it, the later on a loaded machine;
    // the last capture if it never comes.
    juce::Image waitForThePageOnScreen()
    {
        juce::Image screen;
        processTree::waitFor (
            [&]
            {
                screen = captureScreen ({ 0, 0, QuillscanAudioProcessorEditor::kWidth, QuillscanAudioProcessorEditor::kHeight });
                return fractionOfColour (screen, editorWindow::kPaper, editorWindow::kPaperTolerance) > 0.3
                       && countColours (screen) > 20;
            },
            editorWindow::kSettleTimeoutMs);
        return screen;
    }

    // The page has loaded and filled the bank select from its relay.
    bool waitForPageReady()
    {
        return waitForPage ("document.readyState === 'complete' && document.getElementById('combo-bank').options.length === 6");
    }

    // Calls a native function through the page's bridge module, as the page's own code does;
    // returns the expression that holds the answer once it has come back.
    juce::String callNative (const juce::String& name, const juce::Array<juce::var>& arguments)
    {
        const auto id = evaluate ("(() => { const t = window.quillscanTest = window.quillscanTest || { next: 0, answers: {} };"
                                  " const id = ++t.next;"
                                  " import('./js/juce/index.js')"
                                  "   .then((juce) => juce.getNativeFunction("
                                  + juce::JSON::toString (name) + ")(..." + juce::JSON::toString (juce::var (arguments), true)
                                  + "))"
                                    "   .then((value) => { t.answers[id] = { value: value === undefined ? null : value }; });"
                                    " return id; })()");
        return "(window.quillscanTest.answers[" + id.toString() + "])";
    }

    // The CPU time this process spends in a second of the editor's ticking, with ten events sent
    // to the page. Compared with the same second while the helper lived, it shows a loop that
    // spins (a core's worth) whatever else the machine is doing, which inflates both alike.
    double cpuSecondsOfASecondOfEvents()
    {
        const double before = processTree::cpuSeconds();
        for (int i = 0; i < 10; ++i)
        {
            runOnMessageThread ([this] { editor->getWebView()->emitEventIfBrowserIsVisible ("presetState", juce::var ("x")); });
            juce::Thread::sleep (100);
        }
        return processTree::cpuSeconds() - before;
    }

    // Keeps the last payload of each event the editor sends, beside the page's own listeners.
    void recordEvents()
    {
        evaluate ("window.quillscanEvents = {};"
                  "for (const id of ['bankUpdate', 'importStatus', 'presetState', 'cycleUpdate'])"
                  "  window.__JUCE__.backend.addEventListener(id, (payload) => { window.quillscanEvents[id] = payload; });");
    }

    ScopedHomeFolder home; // the preset folders the page's preset bar fills, and the web view's caches
    std::unique_ptr<QuillscanAudioProcessor> processor;
    std::unique_ptr<QuillscanAudioProcessorEditor> editor;
};

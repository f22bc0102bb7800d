// The page as a person meets it in the real editor, under Xvfb: in each of its three languages,
// with its text decoded as written; a WAV file dropped on it filling the bank view; a lesson
// moving the controls; a user preset saved from the preset bar and found again after a restart.
// The page is driven through its own controls and its own drop handler; what it shows is read
// back from its DOM. Screenshots of each state are saved under build/screenshots for a person to
// look at.
//
// ctest starts this binary under `xvfb-run -a`; run by hand without a display, it skips.

#include "editor/EditorWindowFixture.h"
#include "support/ScreenCapture.h"

#include <array>
#include <cmath>

using namespace editorWindow;

namespace
{
// A caption in the three languages, as the page's text table writes it, and where it shows.
struct Caption
{
    const char* selector;
    const char* en;
    const char* fr;
    const char* zhHans;
};

constexpr std::array<const char*, 3> kLanguages { "en", "fr", "zh-Hans" };

const Caption kCaptions[] {
    { ".subtitle", "Wavetable · Frame Bank & Scan · A Field Guide", "Table d’ondes · Banque de trames & balayage · Guide",
      "波表合成 · 帧、波表库与扫描 · 野外图鉴" },
    { "#importBtn .caption", "Import audio…", "Importer…", "导入音频…" },
    { ".display.bank .display-label b", "Bank Stack", "Pile de la banque", "波表库堆叠" },
    { "#lesson-vowelPad", "Vowel Pad", "Nappe vocale", "元音铺底" },
    { ".preset-caption", "Presets", "Préréglages", "预设" },
    { "#lessonCaption", "Hover any control for an explanation · pick a lesson to hear one idea.",
      "Survolez une commande pour l’expliquer · choisissez une leçon pour entendre une idée.",
      "将指针停在任一控件上即可看到说明 · 选一节课，听一个概念。" },
    // Filled by the render pass from the bank event, not by the language switch alone.
    { "#sourceReadout .src-meta", "32 frames · 2048 samples each", "32 trames · 2048 échantillons chacune",
      "32 帧 · 每帧 2048 个采样" },
    { "#bankMix", "on frame 1", "sur la trame 1", "位于第 1 帧" },
};

juce::String captionIn (const Caption& caption, int language)
{
    return utf8 (language == 0 ? caption.en : language == 1 ? caption.fr : caption.zhHans);
}

juce::String quoted (const juce::String& text) { return juce::JSON::toString (text, true); }

// The texts the page would cut short (the boxes that hide what overflows them, whose text is wider
// than their room) or that a knob's pips or centre mark cover, one line each. Measured on the
// text's own extent: a button's scrollWidth does not count its overflowing text in WebKit.
const char* const kCutOrCoveredTexts =
    "(() => { const marks = [...document.querySelectorAll('.pip, .detent-mark')]"
    "    .filter((el) => el.offsetParent !== null).map((el) => el.getBoundingClientRect());"
    "  const found = [];"
    "  for (const el of document.querySelectorAll('#plugin *')) {"
    "    if (el.offsetParent === null || el.clientWidth === 0) continue;"
    "    const style = getComputedStyle(el);"
    "    const range = document.createRange();"
    "    range.selectNodeContents(el);"
    "    const text = range.getBoundingClientRect();"
    "    const room = el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);"
    "    if ((style.overflowX === 'hidden' || style.textOverflow === 'ellipsis') && text.width > room + 0.5)"
    "      found.push('cut: ' + el.textContent);"
    "    if (el.children.length === 0 && marks.some((m) => m.left < text.right && m.right > text.left"
    "                                                   && m.top < text.bottom && m.bottom > text.top))"
    "      found.push('covered: ' + el.textContent);"
    "  }"
    "  return found.join('\\n'); })()";

// A mono 16-bit WAV file of `frames` cycles of 2048 samples, morphing from a sine to a saw.
juce::MemoryBlock makeMorphingWav (int frames)
{
    constexpr int kFrameSize = 2048;
    juce::AudioBuffer<float> audio (1, frames * kFrameSize);
    for (int frame = 0; frame < frames; ++frame)
    {
        const float saw = (float) frame / (float) (frames - 1);
        for (int i = 0; i < kFrameSize; ++i)
        {
            const double phase = (double) i / kFrameSize;
            const auto value =
                (1.0f - saw) * (float) std::sin (juce::MathConstants<double>::twoPi * phase) + saw * (float) (2.0 * phase - 1.0);
            audio.setSample (0, frame * kFrameSize + i, 0.8f * value);
        }
    }
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, 48000.0, 1, 16, {}, 0));
        if (writer == nullptr)
        {
            delete stream; // this framework version leaves the stream to the caller on failure
            return {};
        }
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return bytes;
}
} // namespace

class PageEndToEnd : public EditorWindowFixture
{
protected:
    juce::String text (const juce::String& selector)
    {
        return evaluate ("document.querySelector(" + quoted (selector) + ").textContent").toString();
    }

    // Picks a language in the settings popover's menu, as a person does.
    bool chooseLanguage (const juce::String& code)
    {
        evaluate ("(() => { const menu = document.getElementById('lang-select'); menu.value = " + quoted (code)
                  + "; menu.dispatchEvent(new Event('change', { bubbles: true })); })()");
        return waitForPage ("document.documentElement.lang === " + quoted (code));
    }

    // Clicks an element of the page.
    void click (const juce::String& selector) { evaluate ("document.querySelector(" + quoted (selector) + ").click()"); }

    // Saves what the screen shows of the editor once the page has drawn its latest state.
    juce::Image screenshot (const juce::String& name)
    {
        evaluate ("window.quillscanPainted = false;"
                  "requestAnimationFrame(() => requestAnimationFrame(() => { window.quillscanPainted = true; }));");
        waitForPage ("window.quillscanPainted");
        juce::Thread::sleep (300); // the web process's frame reaching the X server
        const auto screen =
            captureScreen ({ 0, 0, QuillscanAudioProcessorEditor::kWidth, QuillscanAudioProcessorEditor::kHeight });
        EXPECT_TRUE (savePng (screen, kScreenshots.getChildFile ("page-" + name + ".png")));
        return screen;
    }

    // A new processor and editor with the same home, as when the host is started again.
    void restart()
    {
        closeEditor();
        runOnMessageThread ([this] { processor.reset(); });
        createProcessor();
        openEditor();
    }
};

TEST_F (PageEndToEnd, ShowsEachLanguageWithItsTextDecodedAsWritten)
{
    ASSERT_TRUE (waitForPageReady());
    // Drawn once the cycle has arrived: the waveform in its well.
    ASSERT_TRUE (waitForPage ("document.getElementById('cycleFrames').textContent !== ''"));

    for (int language = 0; language < (int) kLanguages.size(); ++language)
    {
        const juce::String code = kLanguages[(size_t) language];
        SCOPED_TRACE (code);
        ASSERT_TRUE (chooseLanguage (code));
        // The choice reaches the processor, which keeps it with the session.
        EXPECT_TRUE (processTree::waitFor ([&] { return processor->getUiLanguageIndex() == language; }, kSettleTimeoutMs));

        for (const auto& caption : kCaptions)
            EXPECT_EQ (text (caption.selector), captionIn (caption, language)) << caption.selector;

        // Text of the page's markup and of the plug-in's parameters, the same in every language.
        EXPECT_EQ (
            evaluate ("[...document.querySelectorAll('#lang-select option')].map((o) => o.textContent).join('|')").toString(),
            utf8 ("English|Français|简体中文"));
        EXPECT_EQ (text ("#importBtn .glyph") + text (".legend .knob-mark") + text ("#gear-btn"), utf8 ("⤓◆⚙"));
        EXPECT_EQ (evaluate ("document.getElementById('combo-bank').selectedOptions[0].textContent").toString(),
                   utf8 ("Sine → Saw"));

        // Not blank: the texts are laid out, and every well has drawing in it.
        EXPECT_GT ((int) evaluate ("document.body.innerText.trim().length"), 500);
        const auto inked =
            evaluate ("['bankCanvas', 'cycleCanvas', 'harmCanvas', 'menvCanvas', 'ampCanvas'].filter((id) => {"
                      "  const canvas = document.getElementById(id);"
                      "  const alpha = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;"
                      "  let inked = 0;"
                      "  for (let i = 3; i < alpha.length; i += 4) if (alpha[i] > 0) ++inked;"
                      "  return inked > 200; }).length");
        EXPECT_EQ ((int) inked, 5);

        // Han characters drawn in the page's own font stack come out as glyphs of their own, not
        // as one missing-glyph box for all.
        EXPECT_TRUE ((bool) evaluate ("(() => { const canvas = document.createElement('canvas');"
                                      "  canvas.width = canvas.height = 48;"
                                      "  const ctx = canvas.getContext('2d');"
                                      "  ctx.font = '36px ' + getComputedStyle(document.body).fontFamily;"
                                      "  const ink = (text) => { ctx.clearRect(0, 0, 48, 48); ctx.fillText(text, 4, 38);"
                                      "    return ctx.getImageData(0, 0, 48, 48).data.join(','); };"
                                      "  const blank = ink(''), a = ink('\\u6ce2'), b = ink('\\u5e93');"
                                      "  return a !== blank && b !== blank && a !== b; })()"));

        // Every text fits its box in this language, and no pip or mark is drawn over one.
        EXPECT_EQ (evaluate (kCutOrCoveredTexts).toString(), "");

        screenshot (code);
        const auto screen = waitForThePageOnScreen();
        EXPECT_GT (fractionOfColour (screen, kPaper, kPaperTolerance), 0.3);
        EXPECT_GT (countColours (screen), 20);

        // The hover help of the bank menu, in the same language.
        evaluate ("document.getElementById('combo-bank').dispatchEvent(new MouseEvent('mouseover', { bubbles: true }))");
        ASSERT_TRUE (waitForPage ("document.getElementById('tooltip').classList.contains('visible')"));
        EXPECT_EQ (text ("#tooltip .tip-title"), utf8 (language == 0 ? "Bank" : language == 1 ? "Banque" : "波表库"));
        screenshot (code + "-help");
        evaluate ("document.getElementById('combo-bank').dispatchEvent(new MouseEvent('mouseout', { bubbles: true }))");
    }
}

TEST_F (PageEndToEnd, DroppedWavFillsTheBankView)
{
    ASSERT_TRUE (waitForPageReady());
    ASSERT_TRUE (chooseLanguage ("fr"));
    recordEvents();

    constexpr int kFrames = 12;
    const auto wav = makeMorphingWav (kFrames);
    ASSERT_FALSE (wav.isEmpty());
    const auto name = utf8 ("Gamme d’été → 音.wav");

    // A file built in the page from the WAV's bytes, dropped on the bank well: the page's own
    // drop handler reads it, encodes it with the drop module and hands it to the processor.
    evaluate ("(() => { const bytes = Uint8Array.from(atob(" + quoted (juce::Base64::toBase64 (wav.getData(), wav.getSize()))
                  + "), (c) => c.charCodeAt(0));"
                    "  const data = new DataTransfer();"
                    "  data.items.add(new File([bytes], "
                  + quoted (name)
                  + ", { type: 'audio/wav' }));"
                    "  const well = document.getElementById('bankWrap');"
                    "  for (const type of ['dragenter', 'dragover', 'drop'])"
                    "    well.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true })); })()",
              20000);

    ASSERT_TRUE (waitForPage ("window.quillscanEvents.bankUpdate && window.quillscanEvents.bankUpdate.imported === true"
                              " && window.quillscanEvents.bankUpdate.numFrames === "
                              + juce::String (kFrames)));
    EXPECT_EQ (evaluate ("window.quillscanEvents.bankUpdate.filename").toString(), name);
    EXPECT_EQ (evaluate ("window.quillscanEvents.importStatus.state").toString(), "done");
    EXPECT_EQ (processor->getBankIndex(), 5); // "Imported"

    // What the page shows of it, in French.
    ASSERT_TRUE (waitForPage ("document.querySelector('#sourceReadout .src-name').textContent === " + quoted (name)));
    EXPECT_EQ (text ("#sourceReadout .src-meta"), utf8 ("12 trames · découpées tous les 2048 échantillons"));
    EXPECT_EQ (text ("#bankName"), utf8 ("Importée · ") + name);
    EXPECT_EQ (text ("#bankFrameOf"), "/ 12");
    EXPECT_EQ (evaluate ("document.getElementById('combo-bank').selectedOptions[0].textContent").toString(), "Imported");
    EXPECT_EQ (evaluate ("document.getElementById('importBtn').getAttribute('aria-busy')").toString(), "false");
    EXPECT_FALSE ((bool) evaluate ("document.getElementById('bankWrap').classList.contains('drop-target')"));
    screenshot ("imported");
}

TEST_F (PageEndToEnd, LessonMovesTheControlsAndASavedPresetOutlivesARestart)
{
    ASSERT_TRUE (waitForPageReady());
    ASSERT_TRUE (chooseLanguage ("zh-Hans"));

    // What the 8-bit PPG lesson changes, as the page shows it: the readouts' texts, the pressed
    // segment of each switch and the bank menu.
    struct Shown
    {
        const char* expression;
        const char* before;
        const char* after;
    };
    const Shown lessonShows[] {
        { "document.getElementById('val-position').textContent", "0.0%", "60.0%" },
        { "document.getElementById('val-bit_depth').textContent", "Full", "8 bit" },
        { "document.getElementById('val-lfo_rate').textContent", "0.50 Hz", "4.00 Hz" },
        { "document.getElementById('val-lfo_depth').textContent", "0%", "40%" },
        { "document.querySelector('#seg-interp [aria-pressed=\"true\"]').dataset.v", "1", "0" },
        { "document.querySelector('#seg-lfo_shape [aria-pressed=\"true\"]').dataset.v", "1", "4" },
        { "document.getElementById('combo-bank').selectedOptions[0].textContent", "Sine → Saw", "Sine → Square" },
    };
    const auto allShow = [&] (bool after)
    {
        juce::StringArray conditions;
        for (const auto& shown : lessonShows)
            conditions.add (juce::String ("(") + shown.expression
                            + ") === " + quoted (utf8 (after ? shown.after : shown.before)));
        return conditions.joinIntoString (" && ");
    };
    const auto expectShown = [&] (bool after)
    {
        for (const auto& shown : lessonShows)
            EXPECT_EQ (evaluate (shown.expression).toString(), utf8 (after ? shown.after : shown.before)) << shown.expression;
    };

    ASSERT_TRUE (waitForPage (allShow (false)));
    click ("#lesson-ppg8bit");
    EXPECT_TRUE (waitForPage (allShow (true)));
    expectShown (true);
    EXPECT_EQ (text ("#cycleBits"), utf8 ("8 位 · 256 级"));
    // The lesson is lit and explains itself.
    EXPECT_TRUE (waitForPage ("document.getElementById('lesson-ppg8bit').getAttribute('aria-pressed') === 'true'"));
    EXPECT_EQ (text ("#lessonCaption"), utf8 ("8 位、阶梯帧加随机 LFO——早期数字波表的粗粝质感。"));
    screenshot ("lesson");

    // Saved from the preset bar under a name of the user's own.
    const auto presetName = utf8 ("Grain d’été 夏");
    const auto listed = "[...document.getElementById('preset-select').options].some((o) => !o.disabled && o.value === "
                        + quoted (presetName) + ")";
    click ("#preset-save");
    ASSERT_TRUE (waitForPage ("!document.getElementById('preset-popover').hidden"));
    evaluate ("document.getElementById('preset-name').value = " + quoted (presetName));
    screenshot ("preset-save");
    click ("#preset-pop-ok");
    ASSERT_TRUE (waitForPage (listed));
    EXPECT_TRUE (waitForPage ("document.getElementById('preset-popover').hidden"));
    EXPECT_TRUE (waitForPage ("document.getElementById('preset-select').value === " + quoted (presetName)));
    // Factory presets keep their captions in the page's language beside it.
    EXPECT_EQ (evaluate ("[...document.getElementById('preset-select').options].find((o) => o.value === 'Vowel Pad').textContent")
                   .toString(),
               utf8 ("元音铺底"));
    EXPECT_EQ (home.userFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
    screenshot ("preset-saved");

    // After a restart the list holds it still, and choosing it brings the lesson's settings back
    // to a processor that starts from its defaults.
    restart();
    ASSERT_TRUE (waitForPageReady());
    ASSERT_TRUE (waitForPage (listed));
    ASSERT_TRUE (waitForPage (allShow (false)));
    evaluate ("(() => { const list = document.getElementById('preset-select'); list.value = " + quoted (presetName)
              + "; list.dispatchEvent(new Event('change', { bubbles: true })); })()");
    EXPECT_TRUE (waitForPage (allShow (true)));
    expectShown (true);
    EXPECT_TRUE (waitForPage ("document.getElementById('preset-select').value === " + quoted (presetName)));
    EXPECT_EQ (text ("#cycleBits"), "8 bit · 256 levels"); // a new processor speaks English
    EXPECT_EQ (evaluate ("document.getElementById('lesson-ppg8bit').getAttribute('aria-pressed')").toString(), "false");
    screenshot ("preset-restored");
}

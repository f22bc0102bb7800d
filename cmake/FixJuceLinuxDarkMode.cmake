cmake_minimum_required(VERSION 3.25)
# Fixes JUCE 8.0.6's dark-mode detection on Linux (run by scripts/setup.sh as
# `cmake -DJUCE_MODULES_DIR=<dir> -P`).
#
# JUCE's desktop asked at its creation, the plug-in's first editor opening, whether the theme is
# dark. Where no XSETTINGS manager answers (bare window managers, a virtual X server) it runs
# `gsettings` to find out: a fork of the host and a wait of up to 0.2 s on its message thread,
# for an answer the plug-in never uses. The question is now asked when somebody first asks it;
# a theme change announced over XSETTINGS is still read and passed on.

include("${CMAKE_CURRENT_LIST_DIR}/JuceSourceFix.cmake")
begin_juce_fix("juce_gui_basics/native/juce_Windowing_linux.cpp" "Linux dark mode")

replace_once("the theme asked for when it is needed"
  [=[        if (auto* xSettings = windowSystem->getXSettings())
            xSettings->addListener (this);

        darkModeEnabled = windowSystem->isDarkModeActive();
    }]=]
  [=[        if (auto* xSettings = windowSystem->getXSettings())
            xSettings->addListener (this);
    }]=])

replace_once("the answer kept once asked"
  [=[    bool isDarkModeEnabled() const noexcept  { return darkModeEnabled; }]=]
  [=[    bool isDarkModeEnabled() const
    {
        if (! darkModeEnabled.has_value())
            darkModeEnabled = XWindowSystem::getInstance()->isDarkModeActive();

        return *darkModeEnabled;
    }]=])

replace_once("a theme change passed on"
  [=[            const auto wasDarkModeEnabled = std::exchange (darkModeEnabled, XWindowSystem::getInstance()->isDarkModeActive());

            if (darkModeEnabled != wasDarkModeEnabled)
                Desktop::getInstance().darkModeChanged();]=]
  [=[            const auto wasDarkModeEnabled = std::exchange (darkModeEnabled, XWindowSystem::getInstance()->isDarkModeActive());

            if (wasDarkModeEnabled.has_value() && darkModeEnabled != wasDarkModeEnabled)
                Desktop::getInstance().darkModeChanged();]=])

replace_once("the answer's storage"
  [=[    bool darkModeEnabled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativeDarkModeChangeDetectorImpl)]=]
  [=[    mutable std::optional<bool> darkModeEnabled;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativeDarkModeChangeDetectorImpl)]=])

end_juce_fix()

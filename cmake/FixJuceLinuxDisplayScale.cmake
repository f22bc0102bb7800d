cmake_minimum_required(VERSION 3.25)
# Fixes JUCE 8.0.6's display scale detection on Linux (run by scripts/setup.sh as
# `cmake -DJUCE_MODULES_DIR=<dir> -P`).
#
# In a plug-in JUCE throws the scale of each display away (the host's scale applies), yet it
# worked it out first: where no XSETTINGS manager answers (bare window managers such as openbox)
# it ran `dconf` and then `gsettings` for every display, forks of the host and waits of up to
# 0.2 s each on its message thread, at the plug-in's first editor opening and at every change of
# the displays. It is now worked out in an application only.

include("${CMAKE_CURRENT_LIST_DIR}/JuceSourceFix.cmake")
begin_juce_fix("juce_gui_basics/native/juce_XWindowSystem_linux.cpp" "Linux display scale")

replace_once("the scale worked out in an application only"
  [=[                                        auto scale = DisplayHelpers::getDisplayScale (output->name, d.dpi);
                                        scale = (scale <= 0.1 || ! JUCEApplicationBase::isStandaloneApp()) ? 1.0 : scale;]=]
  [=[                                        auto scale = JUCEApplicationBase::isStandaloneApp() ? DisplayHelpers::getDisplayScale (output->name, d.dpi) : 1.0;
                                        scale = scale <= 0.1 ? 1.0 : scale;]=])

end_juce_fix()

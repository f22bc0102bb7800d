# What the plug-in tells its hosts. JUCE reads these macros both in its modules and in the format
# wrappers, so they are public settings of the JUCE library the plug-in code links.
set(QUILLSCAN_VERSION 1.0.2)

set(QUILLSCAN_PLUGIN_DEFINITIONS
  JucePlugin_Name="Quillscan"
  JucePlugin_Desc="Wavetable synthesiser"
  JucePlugin_Manufacturer="Tamblor Audio"
  JucePlugin_ManufacturerWebsite=""
  JucePlugin_ManufacturerEmail=""
  JucePlugin_ManufacturerCode=0x546d626c # 'Tmbl'
  JucePlugin_PluginCode=0x5173636e       # 'Qscn'
  JucePlugin_IsSynth=1
  JucePlugin_WantsMidiInput=1
  JucePlugin_ProducesMidiOutput=0
  JucePlugin_IsMidiEffect=0
  JucePlugin_EditorRequiresKeyboardFocus=0
  JucePlugin_Version=${QUILLSCAN_VERSION}
  JucePlugin_VersionCode=0x10002
  JucePlugin_VersionString="${QUILLSCAN_VERSION}"
  JucePlugin_Vst3Category="Instrument|Synth"
  JucePlugin_Enable_ARA=0
  JucePlugin_Enable_IAA=0
  JucePlugin_VSTUniqueID=JucePlugin_PluginCode)

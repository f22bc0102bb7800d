cmake_minimum_required(VERSION 3.25)
# Fixes the run loop JUCE 8.0.6's VST3 hosting lends plug-ins on Linux (run by scripts/setup.sh as
# `cmake -DJUCE_MODULES_DIR=<dir> -P`). Only a host build compiles it (JUCE_PLUGINHOST_VST3): the
# host tests and the editor benchmark, which load the bundle as a DAW does; the plug-in is
# unchanged.
#
# Each descriptor a plug-in registers gets a callback that looks its handlers up in the run loop's
# table, which is shared by all instances and freed with the last one. JUCE's event loop gathers
# the callbacks of every ready descriptor before it calls any: when one of them deletes the last
# instance (a host's message doing so while the plug-in's helper has written to its channel), the
# next one read the freed table and the host crashed. The callback now does nothing once the table
# is gone.
#
# JUCE's host lends its run loop twice: through the host context it gives the plug-in's factory,
# and through the frame of each editor. Hosts that lend it only through the frame stop running
# the plug-in's messages once its last editor has closed (JUCE's plug-in wrapper then has no run
# loop, and its own message thread restarts only when every instance is gone). With
# QUILLSCAN_TEST_HOST_RUN_LOOP_ONLY_IN_FRAME set, the host context no longer offers it, so that a
# test can be such a host; unset, nothing changes.

include("${CMAKE_CURRENT_LIST_DIR}/JuceSourceFix.cmake")
begin_juce_fix("juce_audio_processors/format_types/juce_VST3PluginFormat.cpp" "VST3 host run loop")

replace_once("descriptor callbacks outlived by the handler table"
  [=[                LinuxEventLoop::registerFdCallback (fd, [this] (int descriptor)
                {
                    for (auto* h : eventHandlerMap[descriptor])]=]
  [=[                LinuxEventLoop::registerFdCallback (fd, [this, alive = std::weak_ptr<bool> (lifetime)] (int descriptor)
                {
                    // Gathered with other ready descriptors, this may run after one of them has
                    // deleted the last instance, and the table with it.
                    if (alive.expired())
                        return true;

                    for (auto* h : eventHandlerMap[descriptor])]=])

replace_once("the handler table's lifetime"
  [=[        std::unordered_map<Linux::FileDescriptor, std::vector<Linux::IEventHandler*>> eventHandlerMap;
        std::list<TimerCaller> timerCallers;
    };]=]
  [=[        std::unordered_map<Linux::FileDescriptor, std::vector<Linux::IEventHandler*>> eventHandlerMap;
        std::list<TimerCaller> timerCallers;
        std::shared_ptr<bool> lifetime = std::make_shared<bool> (true);
    };]=])

replace_once("a run loop lent only through the frame, when a test asks"
  [=[    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return testForMultiple (*this,
                                iid,
                                UniqueBase<Vst::IComponentHandler>{},]=]
  [=[    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
       #if JUCE_LINUX || JUCE_BSD
        // As hosts do that lend their run loop only through an editor's frame: nothing runs the
        // plug-in's messages while it has no editor open.
        if (std::getenv ("QUILLSCAN_TEST_HOST_RUN_LOOP_ONLY_IN_FRAME") != nullptr && doUIDsMatch (iid, Linux::IRunLoop::iid))
        {
            *obj = nullptr;
            return kNoInterface;
        }
       #endif

        return testForMultiple (*this,
                                iid,
                                UniqueBase<Vst::IComponentHandler>{},]=])

end_juce_fix()

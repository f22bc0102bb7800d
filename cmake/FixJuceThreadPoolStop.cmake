cmake_minimum_required(VERSION 3.25)
# Fixes how JUCE 8.0.6's ThreadPool stops its threads (run by scripts/setup.sh as
# `cmake -DJUCE_MODULES_DIR=<dir> -P`).
#
# Its destructor gave each thread half a second to leave, then killed it: on a busy machine a
# thread that has finished its last job may not run again within that time, and a thread killed
# by force ends the whole process (its unwinding through C++ code aborts). The plug-in's import
# pool goes with each instance, so deleting one on a loaded machine could take the host with it.
# By then no job is left (the pool waits for them first): each thread only has to be scheduled
# to leave, and the pool now waits for that.

include("${CMAKE_CURRENT_LIST_DIR}/JuceSourceFix.cmake")
begin_juce_fix("juce_core/threads/juce_ThreadPool.cpp" "thread pool stop")

replace_once("threads are waited for, never killed"
  [=[    for (auto* t : threads)
        t->stopThread (500);]=]
  [=[    // No job is left: a thread only has to be scheduled to leave. Killing it would end the process.
    for (auto* t : threads)
        t->stopThread (-1);]=])

end_juce_fix()

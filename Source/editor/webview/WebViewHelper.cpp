// The web view's helper program, embedded in the plug-in and shipped beside it in the bundle. A
// plug-in cannot run WebKitGTK inside its host, so for each editor the plug-in runs this program
// (from memory, see HelperProcess) as: helper <host's process id> <plug-in module> <entry
// function> <arguments...>. It loads the plug-in module in the new process and calls its entry
// function, which runs WebKitGTK and embeds the page's window in the editor.
//
// Two things it does beyond that trampoline:
//  - a watchdog thread ends the process when its host is gone: a host that crashes or is killed
//    must not leave the web view running without anyone to show it. The host says who it is: a
//    parent whose id is 1 is a host that runs as a container's first process as often as an
//    orphaning;
//  - it fixes GLib's program name before WebKit starts. WebKit names its cache and data folders
//    after it, and a program run from memory has no file name of its own to give: the openings
//    share one profile folder, and with it the page's local storage.
//
// It uses nothing but the C library and, at run time, the GLib that WebKitGTK needs anyway.

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>

namespace
{
constexpr const char* kProgramName = "Quillscan_WebView";
constexpr unsigned kWatchdogPeriodMicroseconds = 200000;

pid_t host = 0;

void* watchHost (void*)
{
    for (;;)
    {
        if (getppid() != host)
            _exit (0);
        usleep (kWatchdogPeriodMicroseconds);
    }
    return nullptr;
}

bool startHostWatchdog (const char* hostId)
{
    host = (pid_t) std::atol (hostId);
    if (host <= 0 || getppid() != host)
        return false; // orphaned before it even started

    pthread_t thread;
    if (pthread_create (&thread, nullptr, watchHost, nullptr) != 0)
        return false;
    pthread_detach (thread);
    return true;
}

void setProgramName()
{
    // The runtime package's versioned name: this must work where no development package is installed.
    if (auto* glib = dlopen ("libglib-2.0.so.0", RTLD_NOW | RTLD_GLOBAL))
        if (auto* setPrgname = reinterpret_cast<void (*) (const char*)> (dlsym (glib, "g_set_prgname")))
            setPrgname (kProgramName);
}
} // namespace

int main (int argc, const char* const* argv)
{
    if (argc < 4 || ! startHostWatchdog (argv[1]))
        return 1;

    setProgramName();

    if (auto* module = dlopen (argv[2], RTLD_LAZY))
        if (auto* entry = reinterpret_cast<int (*) (int, const char* const*)> (dlsym (module, argv[3])))
            return entry (argc - 4, argv + 4);

    return 1;
}

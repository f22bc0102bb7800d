// The web view's helper program, embedded in the plug-in. A plug-in cannot run WebKitGTK inside
// its host, so for each editor the plug-in runs these bytes from memory (HelperProcess) as:
// helper <plug-in module> <entry function> <arguments...>. It loads the plug-in module in the new
// process and calls its entry function, which runs WebKitGTK and embeds the page's window in the
// editor.
//
// Two things it does beyond that trampoline:
//  - a watchdog thread ends the process when its parent (the host) is gone: a host that crashes
//    or is killed must not leave the web view running without anyone to show it;
//  - it fixes GLib's program name before WebKit starts. WebKit names its cache and data folders
//    after it, and a program run from memory has no file name of its own to give: the openings
//    share one profile folder, and with it the page's local storage.
//
// It uses nothing but the C library and, at run time, the GLib that WebKitGTK needs anyway.

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

namespace
{
constexpr const char* kProgramName = "Quillscan_WebView";
constexpr unsigned kWatchdogPeriodMicroseconds = 200000;

pid_t originalParent = 0;

void* watchParent (void*)
{
    for (;;)
    {
        if (getppid() != originalParent)
            _exit (0);
        usleep (kWatchdogPeriodMicroseconds);
    }
    return nullptr;
}

bool startParentWatchdog()
{
    originalParent = getppid();
    if (originalParent == 1)
        return false; // orphaned before it even started

    pthread_t thread;
    if (pthread_create (&thread, nullptr, watchParent, nullptr) != 0)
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
    if (argc < 3 || ! startParentWatchdog())
        return 1;

    setProgramName();

    if (auto* module = dlopen (argv[1], RTLD_LAZY))
        if (auto* entry = reinterpret_cast<int (*) (int, const char* const*)> (dlsym (module, argv[2])))
            return entry (argc - 3, argv + 3);

    return 1;
}

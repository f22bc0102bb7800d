// Stands in for the web view's helper in HelperProcess's tests. On the socket whose number is its
// first argument it reports its arguments and the descriptors it has open, one per line, then
// waits there until the other side closes.

#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const int channel = std::atoi (argv[1]);

    std::string report;
    for (int i = 0; i < argc; ++i)
        report += std::string ("arg ") + argv[i] + "\n";

    if (auto* folder = opendir ("/proc/self/fd"))
    {
        while (const auto* entry = readdir (folder))
            if (entry->d_name[0] != '.' && std::atoi (entry->d_name) != dirfd (folder))
                report += std::string ("fd ") + entry->d_name + "\n";
        closedir (folder);
    }

    if (write (channel, report.data(), report.size()) != (ssize_t) report.size())
        return 3;
    shutdown (channel, SHUT_WR);

    char byte;
    while (read (channel, &byte, 1) > 0)
    {
    }
    return 0;
}

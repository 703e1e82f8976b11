// brovanta-editor-bench: what an open editor costs its host. Opens the built plug-in's editor in
// three hosts (JUCE's hosting with the VST3 bundle, and the plain VST3 and LV2 hosts built on Xlib
// and the formats' own headers), each in a process of its own, at display scales 1, 2 and 3, and
// measures the host process's CPU time (all threads, /proc/PID/stat) over a fixed time while the
// editor is left alone (idle: no audio running, nothing touched) and while the user drags the
// width up and down with the X server's pointer at 20 moves a second; on request also with the
// editor closed (the host alone: what the host costs by itself, which the idle figure includes).
// Prints the share of one core each takes, with the machine's load before and after.
//
// Needs an X display with the test extension and room for the window at scale 3 with its drag
// (1280 x 1800: xvfb-run -a -s "-screen 0 1280x1800x24" brovanta-editor-bench). Run it on a quiet
// machine: other processes' work shows in the figures only through the caches and the scheduler,
// but a busy machine moves them.
#include "CpuModel.h"
#include "HostProcess.h"
#include "JuceHostChild.h"
#include "ProcessCpu.h"
#include "XTestInput.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace brovanta::editorbench;
namespace xtest = brovanta::hosting::xtest;

namespace
{
const char* const usage = R"(usage: brovanta-editor-bench [options]
  --vst3 BUNDLE             the .vst3 bundle to measure (default: the one built with it)
  --lv2 BUNDLE              the .lv2 bundle to measure (default: the one built with it)
  --hosts LIST              any of juce,vst3,lv2 (default: all three)
  --scales LIST             display scales from 1 to 3 (default: 1,2,3)
  --modes LIST              any of alone,idle,drag (default: idle,drag); alone runs the
                            host with the plug-in loaded and its editor closed
  --seconds N               how long each measurement runs (default: 15)
  --plain-vst3-host PATH    the plain VST3 host program (default: the one built with it)
  --plain-lv2-host PATH     the plain LV2 host program (default: the one built with it)
)";

// Ends the run with a message: thrown, so that a host process already started is stopped on the
// way out.
struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail (const std::string& message)
{
    throw Failure (message);
}

std::vector<std::string> splitList (const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream stream (text);
    for (std::string item; std::getline (stream, item, ',');)
        if (! item.empty())
            items.push_back (item);
    return items;
}

bool exists (const std::string& path)
{
    return access (path.c_str(), F_OK) == 0;
}

std::string loadAverage()
{
    std::ifstream file ("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one + " (1 min), " + five + " (5 min)";
}

struct Options
{
    std::string vst3, lv2, plainVst3Host, plainLv2Host;
    std::vector<std::string> hosts{ "juce", "vst3", "lv2" };
    std::vector<float> scales{ 1.0f, 2.0f, 3.0f };
    bool alone = false, idle = true, drag = true;
    double seconds = 15.0;
};

Options parse (int argc, char** argv)
{
    Options options;
#ifdef BROVANTA_VST3_BUNDLE
    options.vst3 = BROVANTA_VST3_BUNDLE;
    options.lv2 = BROVANTA_LV2_BUNDLE;
#endif
#ifdef BROVANTA_PLAIN_VST3_HOST
    options.plainVst3Host = BROVANTA_PLAIN_VST3_HOST;
    options.plainLv2Host = BROVANTA_PLAIN_LV2_HOST;
#endif

    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];

        if (option == "--help" || option == "-h")
        {
            std::fputs (usage, stdout);
            std::exit (0);
        }

        if (i + 1 >= argc)
            fail ("unknown option or missing value: " + option + "\n" + usage);

        const std::string value = argv[++i];

        if (option == "--vst3")
            options.vst3 = value;
        else if (option == "--lv2")
            options.lv2 = value;
        else if (option == "--plain-vst3-host")
            options.plainVst3Host = value;
        else if (option == "--plain-lv2-host")
            options.plainLv2Host = value;
        else if (option == "--hosts")
        {
            options.hosts = splitList (value);
            for (const auto& host : options.hosts)
                if (host != "juce" && host != "vst3" && host != "lv2")
                    fail ("unknown host: " + host + " (juce, vst3 or lv2)");
        }
        else if (option == "--scales")
        {
            options.scales.clear();
            for (const auto& item : splitList (value))
            {
                char* end = nullptr;
                const auto scale = std::strtof (item.c_str(), &end);
                if (end == item.c_str() || *end != 0 || ! (scale >= 1.0f && scale <= 3.0f))
                    fail ("not a scale from 1 to 3: " + item);
                options.scales.push_back (scale);
            }
        }
        else if (option == "--modes")
        {
            options.alone = options.idle = options.drag = false;
            for (const auto& mode : splitList (value))
            {
                if (mode == "alone")
                    options.alone = true;
                else if (mode == "idle")
                    options.idle = true;
                else if (mode == "drag")
                    options.drag = true;
                else
                    fail ("unknown mode: " + mode + " (alone, idle or drag)");
            }
        }
        else if (option == "--seconds")
        {
            char* end = nullptr;
            options.seconds = std::strtod (value.c_str(), &end);
            if (end == value.c_str() || *end != 0 || ! (options.seconds >= 1.0 && options.seconds <= 3600.0))
                fail ("not a time from 1 to 3600 seconds: " + value);
        }
        else
        {
            fail ("unknown option: " + option + "\n" + usage);
        }
    }

    if (options.hosts.empty() || options.scales.empty() || ! (options.alone || options.idle || options.drag))
        fail ("nothing to measure");

    for (const auto& host : options.hosts)
    {
        const auto& bundle = host == "lv2" ? options.lv2 : options.vst3;
        if (bundle.empty() || ! exists (bundle))
            fail ("no bundle to open in the " + host + " host: " + (bundle.empty() ? std::string ("give one") : bundle));

        const auto& program = host == "vst3" ? options.plainVst3Host : options.plainLv2Host;
        if (host != "juce" && (program.empty() || ! exists (program)))
            fail ("no plain " + host + " host program: " + (program.empty() ? std::string ("give one") : program));
    }

    return options;
}

std::string thisProgram()
{
    char path[4096] = {};
    const auto length = readlink ("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        fail ("cannot find this program's own path");
    return std::string (path, (size_t) length);
}

// The width drag: pressed at 480 in the picture (the lower end of the width's track), moved up
// by 250 picture pixels (half the range, as the slider takes 500 pixels for all of it) to settle,
// then up and down by 100 picture pixels around there, one move of 5 picture pixels every 50 ms.
constexpr int dragX = 175, dragPressY = 480, dragCentreY = 230, dragSwing = 100, dragStep = 5;
constexpr auto movePeriod = std::chrono::milliseconds (50);

struct Pointer
{
    Display* display;
    const HostProcess& host;
    float scale;

    int screenX (int x) const { return host.windowX + (int) std::lround ((float) x * scale); }
    int screenY (int y) const { return host.windowY + (int) std::lround ((float) y * scale); }
};

enum class Activity
{
    alone, // the editor closed
    idle,
    drag
};

// One measurement: the host's CPU seconds over the time, as a share of one core.
double measure (const Options& options, const std::string& hostName, float scale, Activity activity, Display* display)
{
    std::vector<std::string> command;
    const auto hold = std::to_string (options.seconds + 30.0);
    char scaleText[16];
    std::snprintf (scaleText, sizeof scaleText, "%g", (double) scale);
    const auto drag = activity == Activity::drag;

    if (hostName == "juce")
        command = { thisProgram(), "--run-juce-host", options.vst3, scaleText, hold };
    else if (hostName == "vst3")
        command = { options.plainVst3Host, options.vst3, "--scale", scaleText, "--hold", hold };
    else
        command = { options.plainLv2Host, options.lv2, "--scale", scaleText, "--hold", hold };

    if (activity == Activity::alone)
        command.push_back ("--no-editor");

    std::string error;
    HostProcess host (command, 60.0, error);
    if (! error.empty())
        fail (error);

    const Pointer pointer{ display, host, scale };
    const auto letRun = [] (int milliseconds)
    { std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds)); };

    if (drag)
    {
        if (pointer.screenY (dragPressY) >= DisplayHeight (display, DefaultScreen (display)))
            fail ("the screen is too small for the drag at scale " + std::string (scaleText) + ": run under xvfb-run -a -s \"-screen 0 1280x1800x24\"");

        xtest::movePointer (display, pointer.screenX (dragX), pointer.screenY (dragPressY));
        letRun (100);
        XTestFakeButtonEvent (display, Button1, True, CurrentTime);
        XSync (display, False);

        for (int y = dragPressY; y > dragCentreY;)
        {
            y = std::max (dragCentreY, y - 25);
            letRun (50);
            xtest::movePointer (display, pointer.screenX (dragX), pointer.screenY (y));
        }
    }

    // Let the first drawing, the version check and the window system settle.
    letRun (1500);

    const auto start = std::chrono::steady_clock::now();
    const auto cpuAtStart = cpuSecondsOf (host.getPid());
    const auto end = start + std::chrono::duration<double> (options.seconds);

    if (drag)
    {
        // A triangle around the centre: up by the swing, down by twice it, up again.
        int offset = 0, direction = -1;
        auto next = start;

        while ((next += movePeriod) < end)
        {
            std::this_thread::sleep_until (next);

            if (std::abs (offset + direction * dragStep) > dragSwing)
                direction = -direction;

            offset += direction * dragStep;
            xtest::movePointer (display, pointer.screenX (dragX), pointer.screenY (dragCentreY + offset));
        }
    }

    std::this_thread::sleep_until (end);
    const auto cpuAtEnd = cpuSecondsOf (host.getPid());
    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    if (drag)
    {
        XTestFakeButtonEvent (display, Button1, False, CurrentTime);
        XSync (display, False);
    }

    if (! cpuAtStart.has_value() || ! cpuAtEnd.has_value())
        fail ("the " + hostName + " host ended during the measurement");

    return (*cpuAtEnd - *cpuAtStart) / elapsed;
}
} // namespace

namespace
{
int runBenchmark (int argc, char** argv);
}

int main (int argc, char** argv)
{
    // The benchmark's own child: the JUCE-hosting side of a run.
    if ((argc == 5 || (argc == 6 && std::strcmp (argv[5], "--no-editor") == 0)) && std::strcmp (argv[1], "--run-juce-host") == 0)
        return runJuceHost (argv[2], std::strtof (argv[3], nullptr), std::strtod (argv[4], nullptr), argc == 5);

    try
    {
        return runBenchmark (argc, argv);
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "brovanta-editor-bench: %s\n", failure.what());
        return 2;
    }
}

namespace
{
int runBenchmark (int argc, char** argv)
{
    const auto options = parse (argc, argv);

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        fail ("no X display (run under xvfb-run -a -s \"-screen 0 1280x1800x24\")");
    if (! xtest::available (display))
        fail ("the X server has no test extension (XTest) to drag with");

    std::printf ("Editor CPU, share of one core over %g s per measurement\n", options.seconds);
    std::printf ("CPU: %s, %ld cores online\n", brovanta::bench::cpuModel().c_str(), sysconf (_SC_NPROCESSORS_ONLN));
    std::printf ("VST3: %s\nLV2: %s\n", options.vst3.c_str(), options.lv2.c_str());
    std::printf ("load average before: %s\n\n", loadAverage().c_str());

    std::printf ("| host | scale |%s%s%s\n", options.alone ? " host alone (editor closed) |" : "", options.idle ? " idle |" : "",
                 options.drag ? " width drag, 20 changes/s |" : "");
    std::printf ("|---|---:|%s%s%s\n", options.alone ? "---:|" : "", options.idle ? "---:|" : "", options.drag ? "---:|" : "");
    std::fflush (stdout);

    for (const auto& host : options.hosts)
    {
        const auto hostTitle = host == "juce" ? "JUCE's hosting (VST3)" : host == "vst3" ? "plain VST3 host"
                                                                                          : "plain LV2 host";

        for (const auto scale : options.scales)
        {
            std::printf ("| %s | %g |", hostTitle, (double) scale);
            std::fflush (stdout);

            for (const auto& [wanted, activity] : { std::pair (options.alone, Activity::alone),
                                                    std::pair (options.idle, Activity::idle),
                                                    std::pair (options.drag, Activity::drag) })
            {
                if (! wanted)
                    continue;

                std::printf (" %.2f %% |", 100.0 * measure (options, host, scale, activity, display));
                std::fflush (stdout);
            }

            std::printf ("\n");
            std::fflush (stdout);
        }
    }

    std::printf ("\nload average after: %s\n", loadAverage().c_str());
    XCloseDisplay (display);
    return 0;
}
} // namespace

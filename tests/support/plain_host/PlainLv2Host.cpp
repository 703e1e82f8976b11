// brovanta_plain_lv2_host: a plug-in host made of nothing but Xlib and the LV2 headers, as the
// LV2 hosts of Linux DAWs are. It opens the built bundle's X11 editor the way such a host embeds
// one: the plug-in instantiated and running blocks of silence, its UI instantiated into the host's
// top-level X window (ui:parent) with direct access to the instance, and driven by the host's idle
// calls. The plug-in reports its parameters' changes on its output event port (patch:Set).
//
//   brovanta_plain_lv2_host BUNDLE.lv2 [--click-controls | --no-editor] [--scale S] [--desktop] [--cycles N] [--hold T]
//
// --no-editor runs the plug-in (its blocks every 5 ms) without its UI, for a host's own cost.
// --scale gives the UI a scale factor (ui:scaleFactor), as a host does on a scaled display.
// --cycles loads, uses (audio and the UI) and unloads the binary N times (LoadCycles.h).
// It reports (PlainHostWindow.h) whether the X server had seen a window manager, that the editor
// opened, and with --click-controls, for each control clicked with the server's own pointer,
// whether the UI told the host of the parameter's change and which window holds the X input focus
// afterwards; then where a key pressed afterwards arrived. Exit code 0 when the editor opened and
// closed and the host lived on; 1 when the bundle would not load.
#include "LoadCycles.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace brovanta::plainhost;

namespace
{
constexpr const char* programName = "brovanta_plain_lv2_host";
constexpr const char* pluginUri = "urn:varko-audio:brovanta";
constexpr const char* uiUri = "urn:varko-audio:brovanta:UI";

// URIDs, handed out in order of first use.
struct UridMap
{
    std::vector<std::string> uris;

    LV2_URID map (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) (i + 1);

        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    std::string unmap (LV2_URID urid) const { return urid >= 1 && urid <= uris.size() ? uris[urid - 1] : std::string(); }

    LV2_URID_Map feature{ this, [] (LV2_URID_Map_Handle self, const char* uri)
                          { return static_cast<UridMap*> (self)->map (uri); } };
};

// What the plug-in told the host: how many changes it reported for each parameter (patch:Set
// events on its output port), by the parameter's URI.
struct ParameterReports
{
    UridMap& urids;
    std::map<std::string, int> changesByProperty;

    void read (const LV2_Atom_Sequence& events)
    {
        LV2_ATOM_SEQUENCE_FOREACH (&events, event)
        {
            if (event->body.type != urids.map (LV2_ATOM__Object))
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != urids.map (LV2_PATCH__Set))
                continue;

            const LV2_Atom* property = nullptr;
            lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property, 0);

            if (property != nullptr && property->type == urids.map (LV2_ATOM__URID))
                ++changesByProperty[urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body)];
        }
    }
};

// The plug-in's ports, as the bundle's dsp.ttl numbers them: audio in and out, event in and out,
// latency, free-wheeling and enabled.
struct Ports
{
    static constexpr uint32_t block = 64;
    float audio[4][block]{};
    alignas (8) uint8_t eventsIn[256]{};
    alignas (8) uint8_t eventsOut[16384]{};
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;

    void connect (const LV2_Descriptor& plugin, LV2_Handle instance)
    {
        for (uint32_t i = 0; i < 4; ++i)
            plugin.connect_port (instance, i, audio[i]);

        plugin.connect_port (instance, 4, eventsIn);
        plugin.connect_port (instance, 5, eventsOut);
        plugin.connect_port (instance, 6, &latency);
        plugin.connect_port (instance, 7, &freeWheeling);
        plugin.connect_port (instance, 8, &enabled);
    }

    // Before each block: no events in, the whole output buffer offered for events out.
    void prepareEvents (UridMap& urids)
    {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (eventsIn);
        in->atom.type = urids.map (LV2_ATOM__Sequence);
        in->atom.size = sizeof (LV2_Atom_Sequence_Body);
        in->body.unit = 0;
        in->body.pad = 0;

        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (eventsOut);
        out->atom.type = urids.map (LV2_ATOM__Chunk);
        out->atom.size = sizeof (eventsOut) - sizeof (LV2_Atom);
    }

    const LV2_Atom_Sequence& eventsWritten() const { return *reinterpret_cast<const LV2_Atom_Sequence*> (eventsOut); }
};

template <typename Descriptor, typename Function>
const Descriptor* findDescriptor (void* module, const char* entry, const char* uri)
{
    auto list = reinterpret_cast<Function> (dlsym (module, entry));

    for (uint32_t i = 0; list != nullptr; ++i)
    {
        const auto* descriptor = list (i);
        if (descriptor == nullptr)
            break;
        if (std::strcmp (descriptor->URI, uri) == 0)
            return descriptor;
    }

    return nullptr;
}

// Runs blocks of stereo noise through the plug-in, as a playing track does. True when the plug-in
// changed the audio.
bool processSomeNoise (const LV2_Descriptor& plugin, LV2_Handle instance, Ports& ports, UridMap& urids)
{
    bool changed = false;
    unsigned noise = 1;
    for (int block = 0; block < 20; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (auto& sample : ports.audio[channel])
            {
                noise = noise * 1664525u + 1013904223u;
                sample = (float) (noise >> 8) / 16777216.0f - 0.5f;
            }

        ports.prepareEvents (urids);
        plugin.run (instance, Ports::block);
        changed = changed || std::memcmp (ports.audio[0], ports.audio[2], sizeof ports.audio[0]) != 0
                  || std::memcmp (ports.audio[1], ports.audio[3], sizeof ports.audio[1]) != 0;
    }

    for (int channel = 0; channel < 2; ++channel)
        std::fill (std::begin (ports.audio[channel]), std::end (ports.audio[channel]), 0.0f);

    return changed;
}

// One load of the binary as a host uses it: the plug-in instantiated and running, its UI opened in
// the host's window (and clicked, when asked), both cleaned up again.
int hostOnce (const Arguments& arguments, HostWindow& host, void* module)
{
    const auto bundle = arguments.bundle + "/";

    const auto* plugin = findDescriptor<LV2_Descriptor, LV2_Descriptor_Function> (module, "lv2_descriptor", pluginUri);
    const auto* ui = findDescriptor<LV2UI_Descriptor, LV2UI_DescriptorFunction> (module, "lv2ui_descriptor", uiUri);
    if (plugin == nullptr || ui == nullptr)
        return fail (programName, "no Brovanta plug-in and UI in " + bundle);

    UridMap urids;
    const int32_t maxBlock = 512;
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof maxBlock, urids.map (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    const LV2_Feature mapFeature{ LV2_URID__map, &urids.feature };
    const LV2_Feature optionsFeature{ LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature{ LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* pluginFeatures[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    auto* instance = plugin->instantiate (plugin, 48000.0, bundle.c_str(), pluginFeatures);
    if (instance == nullptr)
        return fail (programName, "the plug-in would not start");

    host.open (350, 572);

    LV2UI_Resize resize{ &host, [] (LV2UI_Feature_Handle handle, int width, int height)
                         {
                             static_cast<HostWindow*> (handle)->resize (width, height);
                             return 0;
                         } };
    const LV2_Feature parentFeature{ LV2_UI__parent, reinterpret_cast<void*> (host.window) };
    const LV2_Feature instanceFeature{ LV2_INSTANCE_ACCESS_URI, instance };
    const LV2_Feature idleFeature{ LV2_UI__idleInterface, nullptr };
    const LV2_Feature resizeFeature{ LV2_UI__resize, &resize };
    const auto scale = arguments.scale;
    const LV2_Options_Option uiOptions[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_UI__scaleFactor), sizeof scale, urids.map (LV2_ATOM__Float), &scale },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature uiOptionsFeature{ LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (uiOptions) };
    const LV2_Feature* uiFeatures[] = { &mapFeature, &parentFeature, &instanceFeature, &idleFeature, &resizeFeature, &uiOptionsFeature, nullptr };

    Ports ports;
    ports.connect (*plugin, instance);
    plugin->activate (instance);
    std::printf ("processed: %s\n", processSomeNoise (*plugin, instance, ports, urids) ? "yes" : "no");
    ParameterReports reports{ urids, {} };

    LV2UI_Widget widget = nullptr;
    const LV2UI_Write_Function ignoreWrites = [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
    auto* uiInstance = arguments.noEditor ? nullptr : ui->instantiate (ui, pluginUri, bundle.c_str(), ignoreWrites, nullptr, &widget, uiFeatures);
    if (uiInstance == nullptr && ! arguments.noEditor)
        return fail (programName, "the editor would not open in the host's window");

    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (ui->extension_data (LV2_UI__idleInterface));
    const auto letHostRun = [&] (int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        do
        {
            if (idle != nullptr && uiInstance != nullptr)
                idle->idle (uiInstance);

            ports.prepareEvents (urids);
            plugin->run (instance, Ports::block);
            reports.read (ports.eventsWritten());
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        } while (std::chrono::steady_clock::now() < end);
    };

    letHostRun (800);
    XWindowAttributes attributes{};
    XGetWindowAttributes (host.display, host.window, &attributes);
    if (uiInstance == nullptr)
        std::printf ("running without the editor\n");
    else
        std::printf ("editor opened: %dx%d\n", attributes.width, attributes.height);
    std::fflush (stdout);
    if (arguments.holdSeconds > 0.0)
        letHostRun ((int) (arguments.holdSeconds * 1000.0));

    if (arguments.clickControls && xtest::available (host.display))
        clickEveryControl (host, attributes.width, arguments.scale, letHostRun, [&] (const brovanta::parameters::Description& parameter)
                           { return std::to_string (reports.changesByProperty[std::string (pluginUri) + ":" + parameter.id]); });

    if (uiInstance != nullptr)
        ui->cleanup (uiInstance);
    XSync (host.display, False);
    plugin->deactivate (instance);
    plugin->cleanup (instance);

    std::printf ("host lived on: yes\n");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    return hostMain (argc, argv, programName, ".lv2", "/libBrovanta.so", hostOnce);
}

// brovanta_plain_vst3_host: a plug-in host made of nothing but Xlib and the VST3 SDK's interface
// headers, as many Linux DAWs are. It opens the built bundle's editor the way such a host embeds a
// plug-in: a top-level X window that holds the keyboard, the plug-in's view attached inside it,
// the plug-in's sockets and timers served from the host's own event loop (the SDK's Linux run
// loop interfaces).
//
//   brovanta_plain_vst3_host BUNDLE.vst3 [--click-controls | --no-editor] [--scale S] [--desktop] [--cycles N] [--hold T]
//
// --no-editor runs the host's loop without the plug-in's editor, for a host's own cost.
// --scale gives the editor a content scale, as a host does on a scaled display. --cycles loads,
// uses (a few blocks of audio, the editor) and unloads the module N times (LoadCycles.h).
// It reports (PlainHostWindow.h) whether the X server had seen a window manager, that the editor
// opened, and with --click-controls, for each control clicked with the server's own pointer,
// whether the parameter changed and which window holds the X input focus afterwards; then where
// a key pressed afterwards arrived. Exit code 0 when the editor opened and closed and the host
// lived on; 1 when the bundle would not load.
#define INIT_CLASS_IID
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#undef INIT_CLASS_IID

#include "LoadCycles.h"

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace brovanta::plainhost;

namespace
{
// An object the host owns for its whole run, offering one interface: reference counts do not
// matter to it, and it answers for that interface and FUnknown.
template <typename Interface>
class HostOwned : public Interface
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Interface::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

class HostApplication final : public HostOwned<Vst::IHostApplication>
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "Brovanta plain host";
        int i = 0;
        for (; text[i] != 0 && i < 127; ++i)
            name[i] = (Vst::TChar) text[i];
        name[i] = 0;
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kNotImplemented;
    }
};

// The host's event loop: the plug-in registers its sockets (its X connection, its message queue)
// and timers here, and the loop serves them while it waits.
class RunLoop final : public HostOwned<Linux::IRunLoop>
{
public:
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back ({ handler, fd });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const auto& h)
                                        { return h.handler == handler; }),
                        handlers.end());
        return kResultOk;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        timers.push_back ({ handler, std::max<Linux::TimerInterval> (1, milliseconds), now() });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const auto& t)
                                      { return t.handler == handler; }),
                      timers.end());
        return kResultOk;
    }

    // Serves the plug-in's sockets and timers for a while.
    void run (int milliseconds)
    {
        const auto end = now() + milliseconds;

        for (auto current = now(); current < end; current = now())
        {
            std::vector<pollfd> fds;
            const auto served = handlers;
            for (const auto& h : served)
                fds.push_back ({ h.fd, POLLIN, 0 });

            auto wait = end - current;
            for (const auto& t : timers)
                wait = std::min (wait, std::max<int64> (0, t.last + t.interval - current));

            poll (fds.data(), fds.size(), (int) wait);

            for (size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isRegistered (served[i].handler))
                    served[i].handler->onFDIsSet (served[i].fd);

            const auto due = timers;
            for (const auto& t : due)
            {
                if (now() >= t.last + t.interval && isTimer (t.handler))
                {
                    for (auto& stored : timers)
                        if (stored.handler == t.handler)
                            stored.last = now();
                    t.handler->onTimer();
                }
            }
        }
    }

private:
    struct Handler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };

    struct Timer
    {
        Linux::ITimerHandler* handler;
        Linux::TimerInterval interval;
        int64 last;
    };

    std::vector<Handler> handlers;
    std::vector<Timer> timers;

    static int64 now()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
    }

    bool isRegistered (Linux::IEventHandler* handler) const
    {
        return std::any_of (handlers.begin(), handlers.end(), [handler] (const auto& h)
                            { return h.handler == handler; });
    }

    bool isTimer (Linux::ITimerHandler* handler) const
    {
        return std::any_of (timers.begin(), timers.end(), [handler] (const auto& t)
                            { return t.handler == handler; });
    }
};

// The frame the view sits in: the host's window, which follows the view's size.
class Frame final : public HostOwned<IPlugFrame>
{
public:
    Frame (HostWindow& w, RunLoop& loop)
        : host (w), runLoop (loop) {}

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override
    {
        host.resize (size->getWidth(), size->getHeight());
        return view->onSize (size);
    }

    // The plug-in finds the host's run loop through its frame.
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *object = &runLoop;
            return kResultOk;
        }
        return HostOwned::queryInterface (iid, object);
    }

private:
    HostWindow& host;
    RunLoop& runLoop;
};

template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

std::string utf8Of (const Vst::String128 text)
{
    std::string result;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        result += (char) (text[i] < 128 ? text[i] : '?');
    return result;
}

constexpr const char* programName = "brovanta_plain_vst3_host";

// Runs the audio side as a host's engine does: stereo buses, set up for 48 kHz and blocks of 512,
// activated, a few blocks of noise processed in place. True when the plug-in changed the audio.
bool processSomeBlocks (Vst::IComponent& component)
{
    auto* processor = queryFrom<Vst::IAudioProcessor> (&component);
    if (processor == nullptr)
        return false;

    constexpr int blockSize = 512;
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    processor->setBusArrangements (&stereo, 1, &stereo, 1);
    Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, blockSize, 48000.0 };
    processor->setupProcessing (setup);
    component.activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component.activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    component.setActive (true);
    processor->setProcessing (true);

    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] = { left.data(), right.data() };
    Vst::AudioBusBuffers input{}, output{};
    input.numChannels = output.numChannels = 2;
    input.channelBuffers32 = output.channelBuffers32 = channels;

    Vst::ProcessData data{};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;

    bool changed = false;
    unsigned noise = 1;
    for (int block = 0; block < 20; ++block)
    {
        std::vector<float> before;
        for (auto* channel : channels)
            for (int i = 0; i < blockSize; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                channel[i] = (float) (noise >> 8) / 16777216.0f - 0.5f;
                before.push_back (channel[i]);
            }

        processor->process (data);
        changed = changed || ! std::equal (left.begin(), left.end(), before.begin()) || ! std::equal (right.begin(), right.end(), before.begin() + blockSize);
    }

    processor->setProcessing (false);
    component.setActive (false);
    processor->release();
    return changed;
}

// The editor opened in the host's window for a while (and clicked, when asked), then closed.
// Returns 0, or the exit code of a failure.
int showEditor (const Arguments& arguments, HostWindow& host, Vst::IEditController* controller, const std::map<std::string, Vst::ParamID>& parameterIds)
{
    auto* view = controller->createView (Vst::ViewType::kEditor);
    if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
        return fail (programName, "the plug-in has no X11 editor");

    if (auto* scaling = queryFrom<IPlugViewContentScaleSupport> (view))
    {
        scaling->setContentScaleFactor (arguments.scale);
        scaling->release();
    }

    ViewRect size{};
    view->getSize (&size);
    host.open (size.getWidth(), size.getHeight());

    RunLoop runLoop;
    Frame frame (host, runLoop);
    const auto letHostRun = [&runLoop] (int milliseconds)
    { runLoop.run (milliseconds); };

    view->setFrame (&frame);
    if (view->attached (reinterpret_cast<void*> (host.window), kPlatformTypeX11EmbedWindowID) != kResultOk)
        return fail (programName, "the editor would not attach to the host's window");

    letHostRun (800);
    view->getSize (&size);
    std::printf ("editor opened: %dx%d\n", size.getWidth(), size.getHeight());
    std::fflush (stdout);
    if (arguments.holdSeconds > 0.0)
        letHostRun ((int) (arguments.holdSeconds * 1000.0));

    if (arguments.clickControls && xtest::available (host.display))
        clickEveryControl (host, size.getWidth(), arguments.scale, letHostRun, [&] (const brovanta::parameters::Description& parameter)
                           {
                               const auto id = parameterIds.find (parameter.name);
                               return id == parameterIds.end() ? std::string ("none") : std::to_string (controller->getParamNormalized (id->second)); });

    view->removed();
    view->setFrame (nullptr);
    view->release();
    letHostRun (100);
    return 0;
}

// One load of the module as a host uses it: factory, component and controller, some audio, the
// editor opened in the host's window (and clicked, when asked), everything released again.
int hostOnce (const Arguments& arguments, HostWindow& host, void* module)
{
    const auto& bundle = arguments.bundle;

    using Entry = bool (*) (void*);
    using Exit = bool (*)();
    using GetFactory = IPluginFactory* (*) ();
    auto entry = reinterpret_cast<Entry> (dlsym (module, "ModuleEntry"));
    auto exitModule = reinterpret_cast<Exit> (dlsym (module, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));

    if (entry == nullptr || exitModule == nullptr || getFactory == nullptr || ! entry (module))
        return fail (programName, "not a VST3 module: " + bundle);

    auto* factory = getFactory();
    PClassInfo audioClass{};
    bool found = false;
    for (int32 i = 0; factory != nullptr && i < factory->countClasses() && ! found; ++i)
        found = factory->getClassInfo (i, &audioClass) == kResultOk && std::strcmp (audioClass.category, kVstAudioEffectClass) == 0;

    if (! found)
        return fail (programName, "no audio effect class in " + bundle);

    HostApplication application;
    Vst::IComponent* component = nullptr;
    if (factory->createInstance (audioClass.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component)) != kResultOk || component == nullptr || component->initialize (&application) != kResultOk)
        return fail (programName, "the component would not start");

    TUID controllerId{};
    Vst::IEditController* controller = nullptr;
    if (component->getControllerClassId (controllerId) != kResultOk || factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk || controller == nullptr || controller->initialize (&application) != kResultOk)
        return fail (programName, "the edit controller would not start");

    auto* componentConnection = queryFrom<Vst::IConnectionPoint> (component);
    auto* controllerConnection = queryFrom<Vst::IConnectionPoint> (controller);
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        controllerConnection->connect (componentConnection);
        componentConnection->connect (controllerConnection);
    }

    // The parameters by the names the plug-in shows.
    std::map<std::string, Vst::ParamID> parameterIds;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo (i, info) == kResultOk)
            parameterIds[utf8Of (info.title)] = info.id;
    }

    std::printf ("processed: %s\n", processSomeBlocks (*component) ? "yes" : "no");

    if (arguments.noEditor)
    {
        // Nothing of the plug-in's registers with the run loop before its editor opens.
        std::printf ("running without the editor\n");
        std::fflush (stdout);
        RunLoop().run ((int) (arguments.holdSeconds * 1000.0));
    }
    else if (const auto failed = showEditor (arguments, host, controller, parameterIds); failed != 0)
    {
        return failed;
    }

    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
        componentConnection->release();
        controllerConnection->release();
    }

    controller->terminate();
    controller->release();
    component->terminate();
    component->release();
    factory->release();
    exitModule();

    std::printf ("host lived on: yes\n");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    return hostMain (argc, argv, programName, ".vst3", "/Contents/x86_64-linux/Brovanta.so", hostOnce);
}

#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace brovanta::editorbench
{
// A host program run as a child process with the plug-in's editor open in it: started, waited for
// until it reports the editor open ("editor opened: WxH", and where the editor's window lies on
// the screen when it says "at: X Y"), and stopped when this object goes.
class HostProcess
{
public:
    // Starts `command` and waits up to `timeoutSeconds` for the editor. On failure `error` says
    // why and the process is gone.
    HostProcess (const std::vector<std::string>& command, double timeoutSeconds, std::string& error);
    ~HostProcess();

    pid_t getPid() const { return pid; }
    // Where the editor's window's top-left corner is on the screen.
    int windowX = 40, windowY = 40;
    int windowWidth = 0, windowHeight = 0;

    HostProcess (const HostProcess&) = delete;
    HostProcess& operator= (const HostProcess&) = delete;

private:
    pid_t pid = -1;
    int output = -1;

    void stop();
};
} // namespace brovanta::editorbench

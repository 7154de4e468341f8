// The sandbox of the validator's children (Linux): each child runs under
// Debian's bubblewrap in user, PID, mount, network, IPC and UTS namespaces of
// its own, the file system read-only but the child's own folder, in a
// session of its own, and ended with the validator. In its PID namespace a
// module sees none of the validator's processes, so it cannot signal or
// trace them, and whatever it starts ends with the child.
#pragma once

#include <string>
#include <vector>

namespace validator {

// Whether children can be sandboxed here: bwrap found on PATH and a trial
// sandbox ran (once per process; the answer is kept). Otherwise *why says
// what is missing.
bool SandboxAvailable(std::string* why);

// The command that runs the command after it in the sandbox, with `folder`
// writable (and the temporary folder of the child).
std::vector<std::string> SandboxCommand(const std::string& folder);

// What a command's --sandbox and --no-sandbox leave to use: the sandbox when
// asked for, none when refused, and by default the sandbox where it is
// available. False (with *error) when the sandbox is asked for and cannot
// run. *note says, for the header line, why a default run is not sandboxed.
bool ChooseSandbox(bool asked, bool refused, bool* use, std::string* note, std::string* error);

}  // namespace validator

// Reading what a child sent on its channel: its messages by kind, and the
// text of how it ended (the crash record, resolved to the module's source,
// or the report of an exit from a callback).
#pragma once

#include <string>
#include <vector>

#include "validator/child_process.h"

namespace validator {

// The texts of the messages of `kind` ("crash", "ended", "result", ...), in
// the order sent.
std::vector<std::string> MessagesOf(const std::vector<std::string>& messages,
                                    const std::string& kind);

// How a child that ended by a signal crashed: "signal 11 (SIGSEGV) in
// ovcTimestep of vessel V in frame 3; pc FUNCTION at FILE:LINE (module
// offset 0x1a2b)". The crash record is read only when the child did die by
// a signal: a record sent by a child that exited is not believed.
std::string CrashText(const ChildProcess& child, const std::vector<std::string>& messages,
                      const std::string& module);

// What the module wrote into a child's channel, for a report: "" when the
// channel held only the child's own messages and kept to its bound.
std::string ChannelTampering(const ChildProcess& child);

// How the module ended a child that exited: "the module called exit() from
// ovcTimestep of vessel V in frame 3", from the host's report of it; "" when
// there is none.
std::string EndedText(const std::vector<std::string>& messages);

}  // namespace validator

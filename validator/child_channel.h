// The child's side of its channel to the parent (child_process.h): the
// messages it sends, one a line, through the descriptor (POSIX) or file
// (Windows) the parent named with --channel. The crash record and the
// report of an exit from a callback go the same way.
#pragma once

#include <string>

namespace validator {

// Opens the channel the parent named; false (with *error) when it cannot.
bool OpenChannel(const std::string& spec, std::string* error);

// Sends one message: `kind`, a space and `text` (whose line ends are sent
// as spaces), then a line end; from any thread. Nothing when no channel is
// open.
void Send(const std::string& kind, const std::string& text);

// Sends the test's result once: a second result (the watchdog's, racing the
// test's own) is not sent.
void SendResultOnce(const std::string& kind, const std::string& text);

}  // namespace validator

// The call log as JSON Lines: one object per log entry.
//
//   {"v": NAME, "cb": CALLBACK, "args": [...]}          before a callback
//   {"v": NAME, "cb": CALLBACK, "ret": R}               after ovcInit / ovcConsumeBufferedKey
//   {"v": NAME, "op": OPERATION, "args": [...], "ret": R}  a host call of the module
//
// The text is written by hand, value by value, into a buffer: no JSON object
// is built per line. Doubles are written in their shortest form that reads
// back as the same double, with ".0" kept on integral values so that they
// stay JSON doubles; a float in the shortest form of the float; NaN and
// infinities as null. Strings are escaped as JSON needs (control bytes as
// \b \t \n \f \r or \u00XX); bytes that are not valid UTF-8 are written as
// U+FFFD, one for each invalid sequence, so that every line is valid UTF-8.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "headless/call_log.h"
#include "host/host_api.h"

namespace headless {

class JsonText;

// Appends one log entry as a line of JSON, with its "\n", naming its vessel
// by `vessel`.
HOST_API void AppendTraceLine(std::string& out, const Call& call, std::string_view vessel);

// One log entry as a single line of JSON, without the line ending, naming
// its vessel by `vessel` (Host::VesselName gives the host's name).
HOST_API std::string TraceLine(const Call& call, std::string_view vessel);

// Appends a string as a JSON string, quotes included.
HOST_API void AppendJsonString(std::string& out, std::string_view s);
// Appends a double as a JSON number (null when not finite).
HOST_API void AppendJsonNumber(std::string& out, double v);
HOST_API void AppendJsonNumber(std::string& out, float v);

// Streams log entries to a stream as they are made (Host::SetTrace), through
// a buffer that is handed to the stream whenever it fills and on Flush. The
// parts of a line that repeat from line to line are made once and kept: per
// vessel slot the line's opening with the vessel's escaped name, per
// operation or callback name and kind the part up to the first value, and
// the texts of the doubles written last, by their bits. A name given must
// keep its text where it lies while it is in use, as the host's names do
// (operation and callback names of static storage, a live vessel's name).
class HOST_API TraceWriter {
 public:
  explicit TraceWriter(std::ostream& out);
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;
  ~TraceWriter();

  // One line, naming the call's vessel by `vessel`.
  void Write(const Call& call, std::string_view vessel);
  void Write(const CallView& call, std::string_view vessel);
  // A line written straight from a call's own arguments, with no log entry
  // made: Open puts the line's opening, up to the first value (as Write
  // does), and returns the buffer that the rest goes in, values and closing
  // bracket; Close ends the line.
  // `name` is NUL-terminated, of static storage.
  JsonText& Open(Call::Kind kind, std::uint64_t vessel, std::string_view vessel_name,
                 const char* name);
  void Close();
  // The lines written so far.
  long long Lines() const;
  // Hands the buffer to the stream and flushes the stream.
  void Flush();
  // False once the stream has failed.
  bool Good() const;

 private:
  struct Texts;  // the buffer and the parts already made

  std::ostream& out_;
  std::unique_ptr<Texts> texts_;
};

// Shortest text that reads back as the same value.
HOST_API std::string ShortestText(double v);
HOST_API std::string ShortestText(float v);

}  // namespace headless

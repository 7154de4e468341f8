// The messages of a child.
#include "validator/child_report.h"

#include "validator/crash_place.h"

namespace validator {

std::vector<std::string> MessagesOf(const std::vector<std::string>& messages,
                                    const std::string& kind) {
  std::vector<std::string> out;
  const std::string head = kind + " ";
  for (const std::string& m : messages) {
    if (m.compare(0, head.size(), head) == 0) out.push_back(m.substr(head.size()));
  }
  return out;
}

std::string CrashText(const ChildProcess& child, const std::vector<std::string>& messages,
                      const std::string& module) {
  const std::vector<std::string> records = MessagesOf(messages, "crash");
  std::string text = child.crash;
  // The handler writes its record just before the signal ends the child:
  // the last one is the crash's.
  if (child.crashed && !records.empty() && !records.back().empty()) {
    std::string record = records.back();
    // Where, outside any callback, follows the signal directly.
    if (record.rfind("; ", 0) == 0) record = record.substr(2);
    text += " " + ResolveCrashPlaces(record, module);
  }
  return text;
}

std::string ChannelTampering(const ChildProcess& child) {
  if (child.Overflowed()) {
    return "the child sent more than " + std::to_string(kChannelBytes >> 20) +
           " MiB on its channel: the module wrote into it, and nothing it sent is believed";
  }
  if (child.Forged() > 0) {
    return "the child's channel carried " + std::to_string(child.Forged()) +
           " line(s) not of the child's own: the module wrote into it, and nothing it sent is "
           "believed";
  }
  return "";
}

std::string EndedText(const std::vector<std::string>& messages) {
  const std::vector<std::string> ended = MessagesOf(messages, "ended");
  if (ended.empty()) return "";
  std::string text = ended.back();
  const std::size_t colon = text.find(": ");
  // "ostrel-host: the module called ..." without the program's name.
  if (colon != std::string::npos && text.compare(0, colon, "ostrel-host") == 0) {
    text = text.substr(colon + 2);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace validator

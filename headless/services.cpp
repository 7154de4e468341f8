// The host services that belong to no vessel. They take no vessel argument,
// so their log entries go to the vessel whose callback is running.

#include <string>

#include "headless/host_state.h"
#include "headless/op_log.h"
#include "host/vessel_api.h"

using headless::Host;
using headless::Value;
using headless::detail::HandleValue;
using headless::detail::RecordOp;
using headless::detail::Text;

GlobalMeshHandle oapiLoadMeshGlobal(const char* fname) {
  Host& host = Host::instance();
  GlobalMeshHandle mesh = host.LoadMesh(fname != nullptr ? std::string(fname) : std::string());
  if (host.Logging())
    RecordOp(host.ActiveVessel(), "oapiLoadMeshGlobal", {Text(fname)}, HandleValue(mesh));
  return mesh;
}

double oapiGetSimStep() {
  Host& host = Host::instance();
  const double step = host.SimStep();
  if (host.Logging()) RecordOp(host.ActiveVessel(), "oapiGetSimStep", {}, Value(step));
  return step;
}

bool oapiReadScenario_nextline(ScenarioFileHandle scn, char*& line) {
  const bool more = scn != nullptr && scn->next < scn->lines.size();
  if (more) {
    const ScenarioLine& next = scn->lines[scn->next++];
    // The reader gets its own writable, NUL-terminated copy of the line.
    scn->buffer.assign(next.text.begin(), next.text.end());
    scn->buffer.push_back('\0');
    scn->current_line_number = next.line_number;
    line = scn->buffer.data();
  }
  Host& host = Host::instance();
  if (host.Logging()) {
    headless::Call call;
    call.kind = headless::Call::Kind::Operation;
    call.vessel = headless::detail::VesselName(host.ActiveVessel());
    call.name = "oapiReadScenario_nextline";
    call.args = {HandleValue(scn)};
    call.ret = Value(more);
    if (more) call.line = std::string(line);
    host.Record(std::move(call));
  }
  return more;
}

void oapiWriteScenario_string(ScenarioFileHandle scn, const char* item, const char* string) {
  if (scn != nullptr) {
    std::string text = item != nullptr ? item : "";
    text += ' ';
    text += string != nullptr ? string : "";
    const int number = static_cast<int>(scn->lines.size()) + 1;
    scn->lines.push_back(ScenarioLine{std::move(text), number});
  }
  Host& host = Host::instance();
  if (host.Logging()) {
    RecordOp(host.ActiveVessel(), "oapiWriteScenario_string",
             {HandleValue(scn), Text(item), Text(string)});
  }
}

// The call log's entries: one host call or callback with its arguments and
// result, as the log keeps it and as the trace writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/host_types.h"

namespace headless {

// A handle as the trace names it: a kind ("th", "thg", "ph", "ac", "mesh",
// "cfg", "scn", "st") and its number; number 0 with an empty kind is null.
struct HandleRef {
  std::string kind;
  int number = 0;
  bool operator==(const HandleRef&) const = default;
};

// A transform record as the host read it through its kind query.
struct TransformRef {
  int rec = 0;  // distinct records numbered by first appearance in the run
  int kind = 0;
  std::uint32_t mesh = 0;
  std::vector<std::uint32_t> groups;
  VECTOR3 ref{};
  VECTOR3 axis{};
  float angle = 0;
  VECTOR3 shift{};
  const MGROUP_TRANSFORM* address = nullptr;
};

struct Null {
  bool operator==(const Null&) const = default;
};

// One argument or result. Integers of any width are held as long long;
// a 32-bit float stays a float so that it is shown as one. A list of words
// (the modifier keys held during a key event) is a vector of strings.
using Value = std::variant<Null, bool, long long, double, float, std::string, VECTOR3, HandleRef,
                           std::vector<HandleRef>, TransformRef, std::vector<std::string>>;

// One entry of the call log.
struct Call {
  enum class Kind {
    Operation,       // a host call made by the module
    Callback,        // the host is about to call a module callback
    CallbackReturn,  // a module callback returned a result
  };
  Kind kind = Kind::Operation;
  // The vessel whose callback was running, by its handle's value (0 for
  // none); Host::VesselName gives its name.
  std::uint64_t vessel = 0;
  // Operation or callback name: always a name of static storage (the
  // operations' and callbacks' own names), so it is kept as a view.
  std::string_view name;
  std::vector<Value> args;
  std::optional<Value> ret;
  std::optional<std::string> line;  // oapiReadScenario_nextline: the line handed out
};

// A call as its maker holds it, before anything is copied: what the trace
// writes from directly, and what a Call is built from when one is kept.
struct CallView {
  Call::Kind kind = Call::Kind::Operation;
  std::uint64_t vessel = 0;
  std::string_view name;
  const Value* args = nullptr;
  std::size_t arg_count = 0;
  const Value* ret = nullptr;         // null: none
  const std::string* line = nullptr;  // null: none

  // The view of a log entry.
  static CallView Of(const Call& call) {
    CallView view;
    view.kind = call.kind;
    view.vessel = call.vessel;
    view.name = call.name;
    view.args = call.args.data();
    view.arg_count = call.args.size();
    view.ret = call.ret ? &*call.ret : nullptr;
    view.line = call.line ? &*call.line : nullptr;
    return view;
  }
};

}  // namespace headless

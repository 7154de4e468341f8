// The host's contract as a table: for every host operation and every
// callback, each argument, each value returned and everything lent, its
// domain, what the host does outside it, and the rules (contract.h) that a
// checked run applies to it. docs/validator.md shows the table as
// ContractTableMarkdown writes it (`ostrel-host validate --contract`), and a
// test holds both the document and the declarations in host/ to it.
#pragma once

#include <cstddef>
#include <string>

#include "host/host_api.h"

namespace headless {

struct ContractEntry {
  // The host operation or callback, as declared in host/; "VESSEL (every
  // member)" and "every callback" for what holds for all of them.
  const char* operation;
  // The argument's name as declared (several separated by ", "), "result"
  // for the value returned, "context" for where the call is made, or what a
  // callback is lent or must leave as it found it.
  const char* item;
  const char* domain;
  // What the host does with a value outside the domain; where there is no
  // such value, why not.
  const char* outside;
  // The rules that apply, separated by blanks, or kNoRule where no value
  // the module hands over can be outside (a value of the host's own, or a
  // domain that is the whole type).
  const char* rules;
};

inline constexpr const char* kNoRule = "-";

// Every entry, operations in the order of host/vessel_api.h, then the
// callbacks in the order of host/module_callbacks.h.
HOST_API const ContractEntry* ContractTable(std::size_t* count);

// The table in Markdown, as docs/validator.md holds it.
HOST_API std::string ContractTableMarkdown();

}  // namespace headless

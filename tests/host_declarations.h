// The declarations of host/ as the tests that hold a table to them read
// them: each operation's name, its parameters' names and whether it returns
// a value (tests/contract_test.cpp, tests/lint_numbers_test.cpp).
#pragma once

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel_test {

// A declaration of host/: its name, its parameters' names, and whether it
// returns a value.
struct Declared {
  std::string name;
  std::vector<std::string> params;
  bool returns = false;
};

// The text without its // comments, and with access labels ending a
// declaration as a ';' does.
inline std::string Plain(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
    }
    out += text[i];
  }
  for (const char* label : {"public:", "private:", "protected:"}) {
    for (std::size_t at = out.find(label); at != std::string::npos; at = out.find(label, at)) {
      out.replace(at, std::strlen(label), ";");
    }
  }
  return out;
}

inline bool Word(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

inline std::string Trimmed(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t\n");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\n") - first + 1);
}

// The identifier that ends `text` (before trailing blanks), or "".
inline std::string LastWord(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && !Word(text[end - 1]) &&
         std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) {
    --end;
  }
  std::size_t begin = end;
  while (begin > 0 && Word(text[begin - 1])) --begin;
  return text.substr(begin, end - begin);
}

// The last identifier of each parameter of a parameter list.
inline std::vector<std::string> ParamNames(const std::string& list) {
  std::vector<std::string> names;
  std::stringstream in(list);
  for (std::string p; std::getline(in, p, ',');) {
    const std::string name = LastWord(p);
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// A declaration "RET NAME(PARAMS) ..." as Declared; false for anything else
// (a deleted member, a destructor, an operator, no call at all).
inline bool AsDeclared(const std::string& statement, Declared* d) {
  const std::size_t open = statement.find('(');
  const std::size_t close = statement.find(')', open);
  if (open == std::string::npos || close == std::string::npos) return false;
  if (statement.find("delete", close) != std::string::npos) return false;
  const std::string head = statement.substr(0, open);
  const std::string name = LastWord(head);
  if (name.empty() || name == "operator") return false;
  std::string ret = Trimmed(head.substr(0, head.size() - name.size()));
  if (!ret.empty() && ret.back() == '~') return false;
  for (const char* word : {"HOST_API", "using"}) {
    const std::size_t at = ret.find(word);
    if (at != std::string::npos) ret.erase(at, std::strlen(word));
  }
  d->name = name;
  d->params = ParamNames(statement.substr(open + 1, close - open - 1));
  ret = Trimmed(ret);
  d->returns = !ret.empty() && ret != "void";
  return true;
}

// The members of VESSEL and the free functions of host/vessel_api.h, from
// its text.
inline std::vector<Declared> Operations(const std::string& header) {
  const std::string text = Plain(header);
  std::vector<Declared> out;
  std::string statement;
  for (const char c : text) {
    if (c != ';' && c != '{' && c != '}') {
      statement += c;
      continue;
    }
    Declared d;
    if (AsDeclared(statement, &d)) out.push_back(d);
    statement.clear();
  }
  return out;
}

// The callbacks of host/module_callbacks.h ("using OvcNameFn = RET(PARAMS);"),
// by their exported names, from its text.
inline std::vector<Declared> Callbacks(const std::string& header) {
  const std::string text = Plain(header);
  std::vector<Declared> out;
  for (std::size_t at = text.find("using Ovc"); at != std::string::npos;
       at = text.find("using Ovc", at + 1)) {
    const std::size_t fn = text.find("Fn", at);
    const std::size_t equals = text.find('=', at);
    const std::size_t open = text.find('(', at);
    const std::size_t close = text.find(')', at);
    if (fn == std::string::npos || equals == std::string::npos || open == std::string::npos ||
        close == std::string::npos) {
      continue;
    }
    Declared d;
    d.name = "ovc" + text.substr(at + 9, fn - at - 9);
    d.params = ParamNames(text.substr(open + 1, close - open - 1));
    d.returns = Trimmed(text.substr(equals + 1, open - equals - 1)) != "void";
    out.push_back(d);
  }
  return out;
}

}  // namespace ostrel_test

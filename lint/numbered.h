// Findings about numbered objects of one kind (tanks, thrusters, flares),
// merged: the objects whose findings say the same thing make one finding
// that names them all ("thrusters 1-10"), so that a craft of many like
// thrusters reads as one line per thing found.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lint/finding.h"

namespace lint {

// "thruster 3", or "thrusters 1-10, 12" for several; indices from 0, shown
// from 1.
std::string Numbered(const std::string& one, const std::string& many,
                     const std::vector<std::size_t>& indices);

class NumberedFindings {
 public:
  NumberedFindings(std::string one, std::string many)
      : one_(std::move(one)), many_(std::move(many)) {}

  void Add(std::size_t index, Severity severity, const std::string& check,
           const std::string& message, std::vector<Figure> figures = {});

  // One finding for each thing said, in the order first said, each naming
  // every object it was said of.
  void AppendTo(Findings& out) const;

 private:
  struct Said {
    Finding finding;
    std::vector<std::size_t> indices;
  };
  std::string one_;
  std::string many_;
  std::vector<Said> said_;
};

}  // namespace lint

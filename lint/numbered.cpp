/*
 * Merges findings that say the same of different numbered objects. Add either extends the index
 * list of an equal finding already kept or keeps a new one with an empty subject; AppendTo copies
 * each one out and lets Numbered build the subject from its indices.
 */
#include "lint/numbered.h"

#include <utility>

namespace lint {

namespace {

bool SameFigures(const std::vector<Figure>& a, const std::vector<Figure>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].value != b[i].value || a[i].unit != b[i].unit) return false;
  }
  return true;
}

}  // namespace

std::string Numbered(const std::string& one, const std::string& many,
                     const std::vector<std::size_t>& indices) {
  if (indices.size() == 1) return one + " " + std::to_string(indices[0] + 1);
  std::string text = many + " ";
  // Indices 0, 1, 2, 4, 5 give "1-3, 5, 6": the run of three is passed over as a whole, the pair
  // is written one by one.
  for (std::size_t i = 0; i < indices.size();) {
    std::size_t last = i;
    while (last + 1 < indices.size() && indices[last + 1] == indices[last] + 1) ++last;
    if (i > 0) text += ", ";
    text += std::to_string(indices[i] + 1);
    // A run of three or more as a range; two in a row stay a list.
    if (last >= i + 2) {
      text += "-" + std::to_string(indices[last] + 1);
      i = last + 1;
    } else {
      ++i;
    }
  }
  return text;
}

void NumberedFindings::Add(std::size_t index, Severity severity, const std::string& check,
                           const std::string& message, std::vector<Figure> figures) {
  for (Said& s : said_) {
    const Finding& f = s.finding;
    if (f.severity == severity && f.check == check && f.message == message &&
        SameFigures(f.figures, figures)) {
      s.indices.push_back(index);
      return;
    }
  }
  // The figures may be moved from only here, after the loop has compared them with the kept
  // findings.
  said_.push_back({{severity, check, "", message, std::move(figures)}, {index}});
}

void NumberedFindings::AppendTo(Findings& out) const {
  for (const Said& s : said_) {
    Finding f = s.finding;
    f.subject = Numbered(one_, many_, s.indices);
    out.push_back(std::move(f));
  }
}

}  // namespace lint

// same_numbers A.csv B.csv: whether two timelines hold the same rows, field
// for field, a number allowed to differ from its counterpart by 1e-9 of its
// size (1e-9 absolute below 1): what two builds' physics runs may differ by
// where their maths libraries round a last digit apart. Prints the first
// difference and exits 1; exits 0 when the files agree.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

bool Number(const std::string& s, double* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

bool Same(const std::string& a, const std::string& b) {
  if (a == b) return true;
  double x = 0;
  double y = 0;
  if (!Number(a, &x) || !Number(b, &y)) return false;
  return std::fabs(x - y) <= 1e-9 * std::fmax(1.0, std::fmax(std::fabs(x), std::fabs(y)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: same_numbers A.csv B.csv\n";
    return 2;
  }
  const std::vector<std::string> a = Lines(argv[1]);
  const std::vector<std::string> b = Lines(argv[2]);
  if (a.empty() || a.size() != b.size()) {
    std::cerr << argv[1] << ": " << a.size() << " lines, " << argv[2] << ": " << b.size() << '\n';
    return 1;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::vector<std::string> fa = Fields(a[i]);
    const std::vector<std::string> fb = Fields(b[i]);
    if (fa.size() != fb.size()) {
      std::cerr << "line " << i + 1 << ": " << fa.size() << " fields against " << fb.size() << '\n';
      return 1;
    }
    for (std::size_t k = 0; k < fa.size(); ++k) {
      if (!Same(fa[k], fb[k])) {
        std::cerr << "line " << i + 1 << ", field " << k + 1 << ": " << fa[k] << " against "
                  << fb[k] << '\n';
        return 1;
      }
    }
  }
  std::cout << a.size() << " lines agree\n";
  return 0;
}

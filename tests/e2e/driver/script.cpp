// Reading scenario files: splitting lines into words and replacing {NAME} references.
#include "tests/e2e/driver/script.h"

#include <fstream>

bool SplitWords(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') break;
    std::string word;
    if (c == '"') {
      ++i;
      for (;;) {
        if (i >= line.size()) return false;
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            word += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        word += line[i++];
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
    }
    words.push_back(word);
  }
  return true;
}

namespace {

// Replaces every {NAME} in `word`; false (with the name in `error`) for an unknown name.
bool Substitute(std::string& word, const std::map<std::string, std::string>& variables,
                std::string& error) {
  std::string out;
  size_t i = 0;
  while (i < word.size()) {
    if (word[i] != '{') {
      out += word[i++];
      continue;
    }
    size_t close = word.find('}', i);
    if (close == std::string::npos) {
      error = "unclosed { in " + word;
      return false;
    }
    std::string name = word.substr(i + 1, close - i - 1);
    auto found = variables.find(name);
    if (found == variables.end()) {
      error = "unknown name {" + name + "}";
      return false;
    }
    out += found->second;
    i = close + 1;
  }
  word = out;
  return true;
}

}  // namespace

bool LoadScenario(const std::string& path, const std::string& name,
                  std::map<std::string, std::string> variables, Scenario& scenario,
                  std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open scenario file " + path;
    return false;
  }
  variables["n"] = "\n";
  variables["t"] = "\t";
  variables["r"] = "\r";
  variables["lb"] = "{";
  variables["rb"] = "}";

  std::string line;
  int number = 0;
  bool inside = false, found = false;
  while (std::getline(in, line)) {
    ++number;
    std::string where = path + ":" + std::to_string(number) + ": ";
    std::vector<std::string> words;
    if (!SplitWords(line, words)) {
      error = where + "unterminated quote";
      return false;
    }
    if (words.empty()) continue;
    if (words[0] == "scenario") {
      if (words.size() != 2) {
        error = where + "scenario takes one name";
        return false;
      }
      inside = words[1] == name;
      if (inside && found) {
        error = where + "scenario " + name + " defined twice";
        return false;
      }
      found = found || inside;
      if (inside) scenario.Name = name;
      continue;
    }
    // Defines apply from where they stand, inside or outside scenarios.
    bool isDefine = words[0] == "define";
    if (!isDefine && !inside) continue;
    for (size_t w = 1; w < words.size(); ++w) {
      if (!Substitute(words[w], variables, error)) {
        error = where + error;
        return false;
      }
    }
    if (isDefine) {
      if (words.size() != 3) {
        error = where + "define takes a name and a value";
        return false;
      }
      variables[words[1]] = words[2];
      continue;
    }
    scenario.Steps.push_back(Step{path, number, words});
  }
  if (!found) {
    error = "no scenario " + name + " in " + path;
    return false;
  }
  return true;
}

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
bool Substitute(std::string& word, const std::map<std::string, std::string>& variables, std::string& error) {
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
    if (!name.empty() && name[0] == '$') {  // replaced when the step runs
      out += word.substr(i, close - i + 1);
      i = close + 1;
      continue;
    }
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

namespace {

// One line kept by `block`: where it stands and its words before substitution.
struct RawLine {
  std::string File;
  int Line;
  std::vector<std::string> Words;
};

struct Loader {
  std::string Name;                                    // the scenario sought
  std::map<std::string, std::string> Variables;        // predefined names and defines so far
  std::map<std::string, std::vector<RawLine>> Blocks;  // blocks by name
  Scenario* Target;                                    // the scenario being filled
  bool Found = false;                                  // the scenario has been met
  std::string Error;

  static std::string Where(const std::string& file, int line) { return file + ":" + std::to_string(line) + ": "; }

  // Substitutes the words (the verb too: a block may take it as an argument) and stores the
  // step; a `use` expands its block.
  bool AddStep(const std::string& file, int line, std::vector<std::string> words, int depth) {
    for (size_t w = 0; w < words.size(); ++w) {
      if (!Substitute(words[w], Variables, Error)) {
        Error = Where(file, line) + Error;
        return false;
      }
    }
    if (words[0] != "use") {
      Target->Steps.push_back(Step{file, line, words});
      return true;
    }
    if (words.size() < 2 || !Blocks.count(words[1])) {
      Error = Where(file, line) + "use names no block defined above";
      return false;
    }
    if (depth > 8) {
      Error = Where(file, line) + "blocks nested too deeply";
      return false;
    }
    std::map<std::string, std::string> saved = Variables;
    for (size_t a = 2; a < words.size(); ++a) Variables[std::to_string(a - 1)] = words[a];
    bool ok = true;
    for (const RawLine& raw : Blocks[words[1]]) {
      if (!(ok = AddStep(raw.File, raw.Line, raw.Words, depth + 1))) break;
    }
    Variables = saved;
    return ok;
  }

  // Reads one file. A scenario file holds defines, blocks, includes and scenarios; a file it
  // includes (`included`: a path beside the including file) holds defines, blocks and includes
  // only, the definitions that several scenario files share.
  bool ReadFile(const std::string& path, bool included, int depth) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      Error = (included ? "cannot open included file " : "cannot open scenario file ") + path;
      return false;
    }
    std::string line, block;  // block: the name of the block being read, if any
    int number = 0;
    bool inside = false;
    while (std::getline(in, line)) {
      ++number;
      const std::string where = Where(path, number);
      std::vector<std::string> words;
      if (!SplitWords(line, words)) return Fail(where + "unterminated quote");
      if (words.empty()) continue;
      if (!block.empty()) {
        if (words[0] == "end")
          block.clear();
        else
          Blocks[block].push_back(RawLine{path, number, words});
        continue;
      }
      if (words[0] == "include") {
        if (words.size() != 2) return Fail(where + "include takes one file name");
        if (depth > 8) return Fail(where + "includes nested too deeply");
        const size_t slash = path.find_last_of("/\\");
        const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        if (!ReadFile(folder + words[1], true, depth + 1)) return false;
        continue;
      }
      if (words[0] == "block" || (words[0] == "scenario" && !included)) {
        if (words.size() != 2) return Fail(where + words[0] + " takes one name");
        inside = false;
        if (words[0] == "block") {
          block = words[1];
          Blocks[block].clear();
          continue;
        }
        inside = words[1] == Name;
        if (inside && Found) return Fail(where + "scenario " + Name + " defined twice");
        Found = Found || inside;
        if (inside) Target->Name = Name;
        continue;
      }
      // Defines apply from where they stand, inside or outside scenarios.
      if (words[0] == "define") {
        if (words.size() != 3) return Fail(where + "define takes a name and a value");
        if (!Substitute(words[2], Variables, Error)) return Fail(where + Error);
        Variables[words[1]] = words[2];
        continue;
      }
      if (included) return Fail(where + "an included file holds only defines, blocks and includes");
      if (!inside) continue;
      if (!AddStep(path, number, words, 0)) return false;
    }
    if (!block.empty()) return Fail(path + ": block " + block + " has no end");
    return true;
  }

  bool Fail(const std::string& message) {
    Error = message;
    return false;
  }
};

}  // namespace

bool LoadScenario(const std::string& path, const std::string& name, std::map<std::string, std::string> variables,
                  Scenario& scenario, std::string& error) {
  Loader loader{name, std::move(variables), {}, &scenario, false, {}};
  static const std::map<std::string, std::string> kCharacters{
      {"n", "\n"}, {"t", "\t"}, {"r", "\r"}, {"lb", "{"}, {"rb", "}"}};
  loader.Variables.insert(kCharacters.begin(), kCharacters.end());
  if (!loader.ReadFile(path, false, 0)) {
    error = loader.Error;
    return false;
  }
  if (!loader.Found) {
    error = "no scenario " + name + " in " + path;
    return false;
  }
  return true;
}

bool SubstituteRunValues(std::string& word, const std::map<std::string, std::string>& values, std::string& error) {
  size_t at = 0;
  while ((at = word.find("{$", at)) != std::string::npos) {
    size_t close = word.find('}', at);
    if (close == std::string::npos) break;
    auto found = values.find(word.substr(at + 1, close - at - 1));
    if (found == values.end()) {
      error = "no value " + word.substr(at, close - at + 1) + " was set by an earlier step";
      return false;
    }
    word.replace(at, close - at + 1, found->second);
    at += found->second.size();
  }
  return true;
}

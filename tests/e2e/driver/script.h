// Scenario files: the text format the e2e driver runs (see tests/e2e/README.md).
//
// A file holds `define NAME VALUE` lines and `scenario NAME` blocks; every other line belongs to
// the scenario above it and is one step: a verb and its words. Words are separated by blanks;
// a word in double quotes may hold blanks, and "" inside it stands for one double quote.
// {NAME} inside any word is replaced: {n} line break, {t} tab, {lb} {rb} braces, the driver's
// folders ({bin}, {src}, {out}, {medium}) and every define made so far. '#' starts a comment.
// {$NAME} is left for the run to replace (a value a step found out, see `shortpath`).
//
// `block NAME` ... `end` keeps steps for reuse; `use NAME ARG...` inside a scenario puts them
// there, with {1}, {2}... replaced by the arguments.
// `include FILE` reads the defines and blocks of FILE (beside the including file) where it
// stands: the definitions that several scenario files share (scenarios/shared.defs).
#pragma once
#include <map>
#include <string>
#include <vector>

struct Step {
  std::string File;                // scenario file, for messages
  int Line = 0;                    // line of the step in that file
  std::vector<std::string> Words;  // the verb, then its arguments, substitutions done
};

struct Scenario {
  std::string Name;         // as written after "scenario"
  std::vector<Step> Steps;  // in file order
};

// Reads `path` and returns the scenario called `name` with every substitution done.
// `variables` holds the predefined names (without braces). On failure returns false and
// puts a message naming the file and line into `error`.
bool LoadScenario(const std::string& path, const std::string& name, std::map<std::string, std::string> variables,
                  Scenario& scenario, std::string& error);

// Replaces every {$NAME} in `word` by values[$NAME]; false for a name not set.
bool SubstituteRunValues(std::string& word, const std::map<std::string, std::string>& values, std::string& error);

// Splits one line into words (quotes resolved, substitutions not yet done). False on an
// unterminated quote.
bool SplitWords(const std::string& line, std::vector<std::string>& words);

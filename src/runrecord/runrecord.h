#pragma once
// The run record: OUTPUT.run.json beside a command-line run's output, naming
// the program, the command line, the settings, the inputs with their sizes and
// SHA-256 digests, the counts of the run and its times.

#include <cstdint>
#include <string>
#include <vector>

struct runrecord {
  std::string program, version;
  std::vector<std::string> arguments;  // the command line, the program's name first
  double step = 0;
  int sexes = 1;
  // The sex chromosome's map number (0: none) and whether the female is the
  // heterogametic sex (ZW); "sex_chromosome" and "heterogametic" are written
  // only for a run with a sex chromosome, and the companion tools take their
  // absence for none.
  int sexchromosome = 0;
  bool zw = false;
  std::vector<int> chromosomes;  // written, map numbers from 1
  unsigned int threads = 0;
  struct input {
    std::string role, path;
    uint64_t bytes = 0;
    std::string sha256;
    std::string record;  // for a merged file: the JSON text of its own record, or empty
  };
  std::vector<input> inputs;
  long long f2 = 0, corrections = 0, warnings = 0;
  std::string start, end;
};

// The record's name beside `output`.
std::string runrecordpath(const std::string& output);
// The time now in UTC, as 2026-12-21T20:45:01Z.
std::string utcnow();
// A JSON string literal of `s`.
std::string jsonstring(const std::string& s);
// The record as JSON text, one member per line.
std::string runrecordjson(const runrecord& r);
// Writes the record beside `output` through a temporary file and a rename;
// throws `inputerror` when it cannot be written.
void writerunrecord(const std::string& output, const runrecord& r);
// An input entry for the file at `path`: its size and digest.
runrecord::input describeinput(const std::string& role, const std::string& path);

// The record of a merge of the output files `inputs`, from their own records:
// the step, the number of sexes and the sex chromosome of theirs, every input
// with its size, its digest and its record. Null `found` when none has a
// record; throws `inputerror` when two records carry different steps or name
// different sex chromosomes (or heterogametic sexes); a record that names none
// takes the sex chromosome of those that do.
struct mergerecord {
  bool found = false;
  runrecord record;
};
mergerecord mergedrecord(const std::vector<std::string>& inputs);

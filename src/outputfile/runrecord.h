#pragma once
// What the companion tools read from the run record beside an output file
// (OUTPUT.run.json, written by the run that made the file): the step of the
// grid and, where the record names one, the sex chromosome.

#include <string>

struct recordsettings {
  bool found = false;   // the record exists
  std::string path;     // OUTPUT.run.json
  double step = 0;      // the step of the run in cM; 0 when the record has none
  int sexes = 0;        // the number of sexes of the map; 0 when the record has none
  int sexchromosome = 0;  // the map number of the sex chromosome; 0 for none
};

// The record beside `output`; `found` is false when there is none. Throws
// `inputerror` naming the record when it exists but cannot be read or is not
// a JSON object with a positive step.
recordsettings readrunrecord(const std::string& output);

// The step a companion tool works with: `given` (--step) when above 0, else
// the record's. With neither, it writes on standard error, once, that
// positions are in grid steps ("PROGRAM: ..."), and gives 0.
double steporrecord(const std::string& output, double given, const char* program);

#pragma once
// What the companion tools read from the run record beside an output file
// (OUTPUT.run.json, written by the run that made the file): the step of the
// grid and, where the record names one, the sex chromosome.

#include <string>

struct outputfile;

struct recordsettings {
  bool found = false;   // the record exists
  std::string path;     // OUTPUT.run.json
  double step = 0;      // the step of the run in cM; 0 when the record has none
  int sexes = 0;        // the number of sexes of the map; 0 when the record has none
  int sexchromosome = 0;  // the map number of the sex chromosome; 0 for none
  // The heterogametic sex ("heterogametic": "male" or "female"): true for
  // "female" (ZW, the chromosome line says Z), false for "male" or none (XY).
  bool zw = false;
};

// The record beside `output`; `found` is false when there is none. Throws
// `inputerror` naming the record when it exists but cannot be read or is not
// a JSON object with a positive step, or whose "heterogametic" member is
// neither "male" nor "female".
recordsettings readrunrecord(const std::string& output);

// Refuses (with `inputerror`, naming the file, the line and the record) a
// record that does not belong to `file` as to its sex chromosome: a chromosome
// line with X or Z while the record names no sex chromosome or another one, a
// plain chromosome line for the chromosome the record names, or the other
// letter than the record's heterogametic sex gives. A record of a run that
// named a sex chromosome the file does not hold (a run on other chromosomes)
// agrees. Nothing is checked when `record` was not found. `why` ends the
// message.
void checkrecordagrees(const outputfile& file, const std::string& output, const recordsettings& record,
                       const char* why = "the record belongs to another run");

// The step a companion tool works with: `given` (--step) when above 0, else
// the record's. With neither, it writes on standard error, once, that
// positions are in grid steps ("PROGRAM: ..."), and gives 0.
double steporrecord(const std::string& output, double given, const char* program);
// The same for a file that has been read: the record, where there is one, must
// agree with it as checkrecordagrees says. With `given` above 0 a record that
// cannot be read is passed over, as above.
double steporrecord(const outputfile& file, const std::string& output, double given, const char* program);

#pragma once
// The run-wide data: the settings of the dialogue, the marker map, the
// registry of individuals and the list of individuals to analyse. One object
// per run, made by main and handed to the readers, the correction loop and
// the driver. During the analysis the map and the registry are only read, so
// every engine state may read them at the same time.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model/individ.h"
#include "model/runoptions.h"

// The registry: a flat table of INDCAP record pointers indexed by individual
// number, all null at the start, and the records themselves, which it owns.
class registrytable {
 public:
  registrytable();
  ~registrytable();
  registrytable(const registrytable&) = delete;
  registrytable& operator=(const registrytable&) = delete;

  // The record with number n, or null; n must lie in 0 .. INDCAP - 1.
  individ* operator[](int n) const { return table_[n]; }
  // The numbers that have a record, in ascending order.
  std::vector<int> numbers() const;
  // The record with number n, created on first use; null for n < 1 and for
  // n >= INDCAP.
  individ* getind(int n);
  // Frees every record; the table is all null again.
  void clear();
  // Number of records made.
  std::size_t size() const { return records_.size(); }

 private:
  struct freer {
    void operator()(individ** p) const;
  };
  // Zero pages until a record is stored: a run with few individuals touches
  // little of the table.
  std::unique_ptr<individ*[], freer> table_;
  struct record {
    int n;  // its slot in the table
    std::unique_ptr<individ> p;
  };
  std::vector<record> records_;
};

struct rundata {
  // Settings from the dialogue.
  double discstep = 0.1;
  int sexc = 1;
  double baserec[2] = {0, 0};
  // How the run is carried out (the command line): threads, chromosomes,
  // console, progress.
  runoptions options;

  // Marker map: built by the map reader, never changed afterwards.
  std::vector<double> markerposes;
  std::vector<double> actrec[2];
  std::vector<unsigned int> chromstarts;
  std::vector<int> markertranslation;

  // Individuals: the registry and the individuals to analyse.
  registrytable individer;
  std::vector<individ*> dous;
  // The name of the pedigree file, for messages that name a line of it (set
  // by the pedigree reader).
  std::string pedfile;

  rundata() = default;
  rundata(const rundata&) = delete;
  rundata& operator=(const rundata&) = delete;

  // The record with number n, created on first use; null for n < 1. Numbers
  // of INDCAP and above have no slot: callers refuse them before asking.
  individ* getind(int n) { return individer.getind(n); }

  // Back to the data of a fresh run: default settings, no map, no records.
  void reset();
};

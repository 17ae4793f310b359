/*
 * Keeps the individuals in a table indexed by number, beside a list that owns them in order of
 * creation, and returns the run data to its starting state. A slot is filled only together with
 * its list entry, so listing and clearing visit the records made, not the whole table.
 */
#include "model/rundata.h"

#include <algorithm>
#include <cstdlib>
#include <new>

void registrytable::freer::operator()(individ** p) const { std::free(p); }

registrytable::registrytable()
    : table_(static_cast<individ**>(std::calloc(INDCAP, sizeof(individ*)))) {
  if (!table_) throw std::bad_alloc();
}

registrytable::~registrytable() = default;

individ* registrytable::getind(int n) {
  if (n < 1 || n >= INDCAP) return nullptr;
  if (!table_[n]) {
    records_.push_back(record{n, std::make_unique<individ>()});
    // The record stays put on the heap when records_ grows, so the table can keep its address.
    individ* p = records_.back().p.get();
    p->id = n;
    table_[n] = p;
  }
  return table_[n];
}

std::vector<int> registrytable::numbers() const {
  std::vector<int> v;
  v.reserve(records_.size());
  for (const record& r : records_) v.push_back(r.n);
  std::sort(v.begin(), v.end());
  return v;
}

void registrytable::clear() {
  for (const record& r : records_) table_[r.n] = nullptr;
  std::vector<record>().swap(records_);
}

void rundata::reset() {
  discstep = 0.1;
  sexc = 1;
  baserec[0] = baserec[1] = 0;
  options = runoptions();
  std::vector<double>().swap(markerposes);
  std::vector<double>().swap(actrec[0]);
  std::vector<double>().swap(actrec[1]);
  std::vector<unsigned int>().swap(chromstarts);
  std::vector<int>().swap(markertranslation);
  individer.clear();
  // Its pointers lead into the records just freed.
  std::vector<individ*>().swap(dous);
  std::string().swap(pedfile);
}

// The check after the three readers: whether the pedigree and the marker data
// leave F2 individuals to analyse.

#include <algorithm>
#include <string>
#include <vector>

#include "input/readers.h"
#include "model/globals.h"

namespace {

// Most individuals named in the warning.
constexpr size_t NAMEDF2 = 5;

// Some F2 without genotypes, not all: how many, and the first of them.
void ungenotyped(const rundata& run, const pedigreenotes& ped, const markerdatanotes& data,
                 long without) {
  // Holds each number once, in pedigree order, even if an individual is listed repeatedly. At most
  // six entries keep the linear search cheap.
  std::vector<int> ids;
  for (const individ* p : run.dous)
    if (p->markerdata.empty() && std::find(ids.begin(), ids.end(), p->id) == ids.end()) {
      // A sixth individual is not named; a 0 takes its place and is printed as the dots.
      // Individuals 1 to 7 without genotypes give "1, 2, 3, 4, 5, ...".
      if (ids.size() == NAMEDF2) {
        ids.push_back(0);
        break;
      }
      ids.push_back(p->id);
    }
  std::string named;
  for (size_t i = 0; i < ids.size(); i++)
    named += ids[i] ? formatmessage("%s%d", i ? ", " : "", ids[i]) : std::string(", ...");
  warning(run.options, formatmessage("%s: %ld of the %ld F2 of %s ha%s no record in this file and will not be "
                        "analysed: %s",
                        data.name.c_str(), without, (long)run.dous.size(), ped.name.c_str(),
                        without == 1 ? "s" : "ve", named.c_str()));
}

}  // namespace

// Warns first about the F2 that are missing, then about skipped pedigree lines as a possible
// cause. Branches that find enough F2 left, or no markers at all, return early, so the second part
// is reached only after a warning from the first.
void checkanalysed(const rundata& run, const pedigreenotes& ped, const markerdatanotes& data) {
  const std::vector<individ*>& dous = run.dous;
  const long listed = (long)dous.size();
  // readmarkerdata sizes an individual's genotypes to the map when it meets a record, so empty
  // genotypes mean no record, provided the map has markers.
  long without = 0;  // listed F2 without genotypes, which the analysis passes over
  for (const individ* p : dous)
    if (p->markerdata.empty()) without++;
  const char* pn = ped.name.c_str();
  const char* dn = data.name.c_str();
  // This case has to come first: with no F2 listed, `without == listed` would hold as 0 == 0 and
  // put the blame on the marker data.
  if (listed == 0) {
    if (ped.empty)
      warning(run.options, formatmessage("%s: the file is empty, so no F2 individual will be analysed", pn));
    else
      warning(run.options,
              formatmessage("%s: the pedigree lists no F2 individual, so none will be analysed", pn));
  } else if (run.markerposes.empty()) {
    // A map without markers gives no individual genotypes to have.
    return;
  } else if (without == listed) {
    if (data.empty)
      warning(run.options, formatmessage("%s: the file is empty, so none of the %ld F2 of %s will be analysed",
                            dn, listed, pn));
    else
      warning(run.options, formatmessage("%s: none of the %ld F2 of %s has a record in this file, so none "
                            "will be analysed",
                            dn, listed, pn));
  } else if (2 * without > listed) {
    // Doubling avoids a rounded half: 3 of 5 missing gives 6 > 5 and goes on to the skipped lines,
    // while 2 of 4 gives 4 > 4 and does not.
    ungenotyped(run, ped, data, without);
  } else {
    // With half or fewer missing, the individuals are still named, but skipped lines are not
    // mentioned.
    if (without > 0) ungenotyped(run, ped, data, without);
    return;
  }
  // The reader keeps only the first skipped line and a count, so several skipped lines are told by
  // that one text and their number.
  if (ped.skipped == 1)
    warning(run.options, formatmessage("%s, line %ld: 1 line was skipped because it does not start with three "
                          "numbers (values separated by commas? a header line?): \"%s\"",
                          pn, ped.firstskipped, ped.firstskippedtext.c_str()));
  else if (ped.skipped > 1)
    warning(run.options, formatmessage("%s, line %ld: %ld lines were skipped because they do not start with "
                          "three numbers (values separated by commas? a header line?); the "
                          "first: \"%s\"",
                          pn, ped.firstskipped, ped.skipped, ped.firstskippedtext.c_str()));
}

#pragma once
// The marker positions of the program's map file (the marker info file), for
// the marker ticks of the pictures: two integers K and M, per chromosome its
// number of markers and their columns, then per chromosome one position list
// per sex (an integer, the first marker's position and the distance of every
// further marker from the one before, in cM). A map of two sexes is told from
// one of one sex by the count of its numbers; each marker stands at the mean
// of its two positions, as in the program.

#include <cstdio>
#include <string>
#include <vector>

struct markermap {
  // Per chromosome (index 0: chromosome 1), the markers' positions in cM.
  std::vector<std::vector<double>> positions;
  // Per chromosome, the positions of every list of the file, in the order of
  // the sexes (one list, or the first sex's and the second's).
  std::vector<std::vector<std::vector<double>>> lists;

  // Places the markers of the sex chromosome `chromosome` (from 1) as the
  // program does: at the positions of the homogametic sex's list alone, the
  // second list under XY (`zw` false), the first under ZW; a map of one sex
  // keeps its one list. A chromosome beyond the map is left alone.
  void usesexchromosome(int chromosome, bool zw);
};

// Reads the map at `path`; throws `inputerror`, naming the file and the line,
// for a file that cannot be read or does not follow the layout.
markermap readmarkermap(const std::string& path);
// The same from an open stream; `name` is the file name used in messages.
markermap readmarkermap(FILE* f, const char* name);

#pragma once
// The work of the converter's fuzz targets (fuzz_import_*) on one input,
// shared by the fuzz programs and by the test that replays their seeds
// (tests/import/fuzzreplay_test.cpp). Each returns what LLVMFuzzerTestOneInput
// returns. A refusal (inputerror) is a correct answer to bad input; anything
// else that escapes is a fault. Where an input has several files, they are
// separated by a line "%%".

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzzcommon.h"
#include "import/families.h"
#include "import/markers.h"
#include "import/readers.h"
#include "import/tables.h"
#include "import/textinput.h"
#include "model/inputerror.h"

namespace fuzzing {

// The next part of an input, up to a line "%%" or the end.
inline std::string importpart(const char*& data, size_t& size) {
  const char* end = data + size;
  const char* p = data;
  while (p < end) {
    const bool linestart = p == data || p[-1] == '\n';
    if (linestart && end - p >= 3 && p[0] == '%' && p[1] == '%' && p[2] == '\n') break;
    p++;
  }
  std::string s(data, p);
  const char* next = p < end ? p + 3 : end;
  size = (size_t)(end - next);
  data = next;
  return s;
}

// What the conversion does after a reader: the map and the families,
// every founder taken as of line 1 unless the input names its line.
inline void afterreading(importer::crossinput& cross) {
  importer::notices quiet;
  quiet.quiet = true;
  importer::checkmarkernames(cross.markers);
  importer::placementoptions o;
  o.columnsource = "map";
  if (cross.positioncolumn) importer::placemarkers(cross.markers, o, quiet);
  importer::lineoptions lines;
  for (const importer::individual& i : cross.samples)
    if (i.line.empty()) lines.table.push_back({i.family, i.id, "1", "lines"});
  importer::pedigreesources src;
  src.bysampleorder = true;
  importer::planpedigree(cross.samples, cross.samples, src, lines, quiet);
}

template <class F>
int refusing(F work) {
  try {
    work();
  } catch (const inputerror&) {
  }
  return 0;
}

// PLINK binary: .fam, %%, .bim, %%, the bytes of .bed.
inline int importbed(const uint8_t* bytes, size_t size) {
  const char* data = reinterpret_cast<const char*>(bytes);
  const std::string fam = importpart(data, size), bim = importpart(data, size);
  const std::string bed(data, size);
  return refusing([&] {
    importer::crossinput cross;
    FILE* f = stream(fam.data(), fam.size());
    importer::fileguard gf(f);
    cross.samples = importer::readfam(f, "x.fam");
    FILE* b = stream(bim.data(), bim.size());
    importer::fileguard gb(b);
    cross.markers = importer::readbim(b, "x.bim");
    FILE* d = stream(bed.data(), bed.size());
    importer::fileguard gd(d);
    importer::readbed(d, "x.bed", cross.samples, "x.fam", cross.markers, "x.bim", cross.calls);
    cross.parentcolumns = cross.positioncolumn = true;
    afterreading(cross);
  });
}

// PLINK text: .map, %%, .ped.
inline int importped(const uint8_t* bytes, size_t size) {
  const char* data = reinterpret_cast<const char*>(bytes);
  const std::string map = importpart(data, size);
  const std::string ped(data, size);
  return refusing([&] {
    importer::crossinput cross;
    FILE* m = stream(map.data(), map.size());
    importer::fileguard gm(m);
    cross.markers = importer::readplinkmap(m, "x.map", cross.positioncolumn);
    FILE* p = stream(ped.data(), ped.size());
    importer::fileguard gp(p);
    importer::readpedrows(p, "x.ped", cross);
    cross.parentcolumns = true;
    afterreading(cross);
  });
}

// VCF or BCF, plain or bgzipped: the bytes of the file, read through htslib
// from a temporary file of the process.
inline int importvcf(const uint8_t* bytes, size_t size) {
  static std::string path;
  if (path.empty()) {
    char name[] = "/tmp/fuzz_import_vcf-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) abort();
    close(fd);
    path = name;
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size > 0 && fwrite(bytes, 1, size, f) != size) abort();
  fclose(f);
  return refusing([&] { importer::readvcf(path); });
}

// R/qtl csv: the file.
inline int importrqtl(const uint8_t* bytes, size_t size) {
  return refusing([&] {
    FILE* f = stream(reinterpret_cast<const char*>(bytes), size);
    importer::fileguard g(f);
    importer::crossinput cross = importer::readrqtlcsv(f, "cross.csv", "");
    afterreading(cross);
  });
}

// The tables: the first byte picks the pedigree table, the table of lines or
// the genetic map (whose interpolation is then asked at a few base pairs).
inline int importtables(const uint8_t* bytes, size_t size) {
  if (size == 0) return -1;
  const int which = bytes[0] % 3;
  return refusing([&] {
    FILE* f = stream(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    importer::fileguard g(f);
    if (which == 0) {
      importer::notices quiet;
      quiet.quiet = true;
      const std::vector<importer::individual> table = importer::readpedigreetable(f, "pedigree.csv");
      importer::pedigreesources src;
      src.pedigree = "pedigree.csv";
      importer::planpedigree(table, {}, src, importer::lineoptions(), quiet);
    } else if (which == 1) {
      importer::readlinestable(f, "lines.csv");
    } else {
      const importer::geneticmap m = importer::readgeneticmap(f, "map.txt");
      bool outside;
      for (const auto& [key, points] : m.points)
        for (long long bp : {-1LL, 0LL, 1000LL, points.front().first, points.back().first + 1})
          importer::interpolate(points, bp, outside);
    }
  });
}

}  // namespace fuzzing

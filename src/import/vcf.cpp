// VCF and BCF files, plain or bgzipped, read through htslib: the samples of
// the header and the GT field of every record. A haploid call and a
// half-call (./1) are kept as one allele and a missing one.

#include <htslib/hts.h>
#include <htslib/hts_log.h>
#include <htslib/vcf.h>

#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "import/readers.h"
#include "model/inputerror.h"

namespace importer {

namespace {

// The htslib objects of one reading, released when it ends.
struct vcfhandles {
  // The members start null so that the destructor can run after a throw at any point of the
  // reading, when some of them were never created.
  htsFile* file = nullptr;
  bcf_hdr_t* header = nullptr;
  bcf1_t* record = nullptr;
  int32_t* gt = nullptr;
  int ngt = 0;
  // The record and the header go before the file they were read with. The genotype buffer is
  // allocated by htslib with the C allocator, hence free, which accepts null.
  ~vcfhandles() {
    free(gt);
    if (record) bcf_destroy(record);
    if (header) bcf_hdr_destroy(header);
    if (file) hts_close(file);
  }
};

std::string variantname(const std::string& path, size_t v, const marker& m) {
  return formatmessage("%s, variant %zu (%s at %s:%lld)", path.c_str(), v, m.name.c_str(), m.chromosome.c_str(), m.bp);
}

// Fills cross.samples in the header's column order, so that index s there is also the place of
// sample s in the genotype values that recordcalls reads.
void readsamples(const std::string& path, const bcf_hdr_t* h, crossinput& cross) {
  const int n = bcf_hdr_nsamples(h);
  std::unordered_set<std::string> seen;
  for (int i = 0; i < n; i++) {
    individual s;
    s.id = h->samples[i];
    s.where = formatmessage("%s, sample %d", path.c_str(), i + 1);
    if (!seen.insert(s.id).second)
      throw inputerror(formatmessage("%s: the sample %s is listed twice", s.where.c_str(), s.id.c_str()));
    cross.samples.push_back(std::move(s));
  }
  // An unknown name gives -1, which the check below takes as absent. The check asks for a FORMAT
  // definition, so a GT defined only as an INFO field does not pass.
  const int gt = bcf_hdr_id2int(h, BCF_DT_ID, "GT");
  if (!bcf_hdr_idinfo_exists(h, BCF_HL_FMT, gt))
    throw inputerror(
        formatmessage("%s: the header defines no GT field: the file holds no genotype calls", path.c_str()));
}

// What htslib found wrong with a record; undefined contigs and fields are
// no fault (htslib defines them as it reads).
std::string recordfault(int errcode) {
  // The error code is a set of bits, so several texts may be joined: the first and third together
  // give "too few columns, a character that is not allowed". With none of these bits set the
  // result is empty, which the caller takes as no fault.
  const std::pair<int, const char*> faults[] = {{BCF_ERR_NCOLS, "too few columns"},
                                                {BCF_ERR_LIMITS, "a value beyond what htslib can hold"},
                                                {BCF_ERR_CHAR, "a character that is not allowed"},
                                                {BCF_ERR_CTG_INVALID, "an invalid chromosome name"},
                                                {BCF_ERR_TAG_INVALID, "an invalid field"}};
  std::string what;
  for (const auto& [bit, text] : faults)
    if (errcode & bit) what += (what.empty() ? "" : ", ") + std::string(text);
  return what;
}

marker recordmarker(const std::string& path, const bcf_hdr_t* h, bcf1_t* r, size_t v) {
  // The ID and the allele texts are decoded only on request; r->d.id and r->d.allele must not be
  // read before this call.
  bcf_unpack(r, BCF_UN_STR);
  marker m;
  m.chromosome = bcf_hdr_id2name(h, r->rid);
  // htslib counts positions from 0. A POS of 1 is held as 0 and becomes 1 again here, while a POS
  // of 0 is held as -1, becomes 0 and is refused.
  m.bp = (long long)r->pos + 1;
  if (m.bp < 1)
    throw inputerror(formatmessage("%s, variant %zu: the position (POS) is not a number from 1", path.c_str(), v));
  // A variant without an ID is named after its place, such as "2:1500".
  m.name = r->d.id && strcmp(r->d.id, ".") != 0 ? r->d.id : m.chromosome + ":" + std::to_string(m.bp);
  m.where = formatmessage("%s, variant %zu", path.c_str(), v);
  // Checked once the name, chromosome and position are set, because variantname puts all three
  // into the message.
  if (r->n_allele > MAXALLELES)
    throw inputerror(formatmessage("%s: %d alleles, more than the %d that the allele codes can hold",
                                   variantname(path, v, m).c_str(), (int)r->n_allele, MAXALLELES));
  // The reference allele comes first and the alternatives follow, so the allele number of a GT
  // value indexes m.alleles directly.
  for (int a = 0; a < r->n_allele; a++) m.alleles.emplace_back(r->d.allele[a]);
  return m;
}

// The allele code of one GT value: 0 for a missing allele.
uint8_t gtcode(int32_t value, const marker& m, const std::string& context) {
  // Must come before the range check: a missing value decodes to allele -1, which would be refused
  // as out of range.
  if (bcf_gt_is_missing(value)) return 0;
  const int a = bcf_gt_allele(value);
  if (a < 0 || a >= (int)m.alleles.size())
    throw inputerror(formatmessage("%s: allele %d is called, but the variant has %zu alleles (0 to %zu)",
                                   context.c_str(), a, m.alleles.size(), m.alleles.size() - 1));
  // Codes are shifted by one to keep 0 for missing: the reference allele 0 becomes 1 and the first
  // alternative becomes 2.
  return (uint8_t)(a + 1);
}

// The calls of one record into the pair codes of `row`.
void recordcalls(const std::string& path, vcfhandles& hv, const marker& m, size_t v, crossinput& cross, uint8_t* row) {
  const size_t n = cross.samples.size();
  // htslib enlarges hv.gt when needed and keeps its capacity in hv.ngt, so one buffer serves all
  // records. The result is the number of values over all samples, or negative when there are none
  // to give.
  const int k = bcf_get_genotypes(hv.header, hv.record, &hv.gt, &hv.ngt);
  if (k <= 0 || n == 0) return;  // no GT in this record: every call missing
  // Each sample takes as many values as the longest call of the record. With 3 samples and k = 6
  // the ploidy is 2, and the values of sample 2 begin at index 4.
  const size_t ploidy = (size_t)k / n;
  for (size_t s = 0; s < n; s++) {
    const int32_t* g = hv.gt + s * ploidy;
    // A call shorter than the record's ploidy is filled up with the end-of-vector value, so a
    // haploid call among diploid ones counts 1 here.
    size_t calls = 0;
    while (calls < ploidy && g[calls] != bcf_int32_vector_end) calls++;
    auto context = [&] { return variantname(path, v, m) + formatmessage(", sample %s", cross.samples[s].id.c_str()); };
    if (calls > 2)
      throw inputerror(formatmessage("%s: a call of %zu alleles; only haploid and diploid calls can be converted",
                                     context().c_str(), calls));
    row[2 * s] = calls > 0 ? gtcode(g[0], m, context()) : 0;
    row[2 * s + 1] = calls > 1 ? gtcode(g[1], m, context()) : 0;
    // True when exactly one of the two codes is missing. A haploid call satisfies it too, so the
    // half-call count below also asks for two values.
    const bool one = (row[2 * s] == 0) != (row[2 * s + 1] == 0);
    // A haploid call counts only when its allele is known; a lone "." does not. The marker is
    // stored as an index from 0, while v counts from 1.
    if (calls == 1 && row[2 * s]) {
      cross.haploidcalls++;
      cross.haploid.push_back({s, v - 1});
    }
    if (calls == 2 && one) cross.halfcalls++;
  }
}

}  // namespace

crossinput readvcf(const std::string& path) {
  hts_set_log_level(HTS_LOG_OFF);
  crossinput cross;
  vcfhandles hv;
  // Cleared so that a failure that sets no errno gets the fallback text and not the reason of some
  // earlier error.
  errno = 0;
  hv.file = hts_open(path.c_str(), "r");
  if (!hv.file)
    throw inputerror(formatmessage("cannot open VCF file \"%s\": %s", path.c_str(),
                                   errno ? strerror(errno) : "not a file that htslib can read"));
  // hts_open also accepts other formats it recognises, such as alignment files, so the format is
  // settled before a variant header is read.
  const htsExactFormat format = hts_get_format(hv.file)->format;
  if (format != vcf && format != bcf) {
    // The description is allocated for the caller.
    char* seen = hts_format_description(hts_get_format(hv.file));
    const std::string what = seen ? seen : "an unknown format";
    free(seen);
    throw inputerror(formatmessage("%s: neither a VCF nor a BCF file (htslib sees %s)", path.c_str(), what.c_str()));
  }
  hv.header = bcf_hdr_read(hv.file);
  if (!hv.header) throw inputerror(formatmessage("%s: the header cannot be read", path.c_str()));
  readsamples(path, hv.header, cross);
  hv.record = bcf_init();
  const size_t n = cross.samples.size();
  // The samples must be known by now: their number fixes the width of every record's row at 2 * n
  // codes.
  cross.calls.reset(n, 0, false);
  int r;
  while ((r = bcf_read(hv.file, hv.header, hv.record)) == 0) {
    const size_t v = cross.markers.size() + 1;
    // A record can be returned as read and still carry error bits, so these are looked at before
    // its fields are used.
    const std::string fault = recordfault(hv.record->errcode);
    if (!fault.empty())
      throw inputerror(formatmessage("%s, variant %zu: the record cannot be read: %s", path.c_str(), v, fault.c_str()));
    cross.markers.push_back(recordmarker(path, hv.header, hv.record, v));
    cross.calls.markers++;
    // Makes room for one more row before the pointer to it is taken, since growing may move the
    // codes. With 3 samples, variant 2 starts at code 6.
    cross.calls.codes.resize(cross.calls.markers * n * 2);
    recordcalls(path, hv, cross.markers.back(), v, cross, cross.calls.codes.data() + (v - 1) * n * 2);
  }
  // -1 is the ordinary end of the file; anything lower is a failed read of the record after the
  // last one stored.
  if (r < -1) {
    const std::string fault = recordfault(hv.record->errcode);
    throw inputerror(
        formatmessage("%s, variant %zu: the record cannot be read: %s", path.c_str(), cross.markers.size() + 1,
                      fault.empty() ? "a damaged or truncated file, or a field htslib cannot parse" : fault.c_str()));
  }
  cross.description = std::string(format == bcf ? "BCF" : "VCF") + " file " + path;
  cross.samplesource = path;
  cross.notes.push_back(formatmessage("read %zu samples and %zu variants from ", n, cross.markers.size()) + path +
                        " (the GT field only)");
  return cross;
}

}  // namespace importer

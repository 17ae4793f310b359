/*
 * Builds the JSON text of a run's record, writes it beside the output, and combines the records of
 * several outputs into one for a merge. Text members go through one escaping helper, while a
 * nested record is inserted as it stands, so it must already be JSON. For a merge, each input is
 * described first, then its own record, if found, is checked against what earlier ones set before
 * its text is embedded. The merge returns a partly filled record and writes nothing itself.
 */
#include "runrecord/runrecord.h"

#include <cstdio>
#include <ctime>

#include "model/inputerror.h"
#include "outputfile/runrecord.h"
#include "outputfile/safeoutput.h"
#include "runrecord/sha256.h"

std::string runrecordpath(const std::string& output) { return output + ".run.json"; }

std::string utcnow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &t);
  return text;
}

std::string jsonstring(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

namespace {

// Seventeen significant digits bring back the same double when read, so 0.1 is written as
// 0.10000000000000001. The value must be finite, as JSON has no form for infinity or NaN.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string inputsjson(const std::vector<runrecord::input>& inputs) {
  std::string s = "[";
  for (size_t i = 0; i < inputs.size(); i++) {
    const runrecord::input& in = inputs[i];
    s += i ? ",\n    {" : "\n    {";
    s += "\"role\": " + jsonstring(in.role) + ", \"path\": " + jsonstring(in.path) +
         ", \"bytes\": " + std::to_string(in.bytes) + ", \"sha256\": " + jsonstring(in.sha256);
    // Added without quotes, since it is an object and not a string; an empty one leaves the member
    // out.
    if (!in.record.empty()) s += ", \"record\": " + in.record;
    s += "}";
  }
  return s + (inputs.empty() ? "]" : "\n  ]");
}

}  // namespace

std::string runrecordjson(const runrecord& r) {
  std::string args = "[", chroms = "[";
  // Both lists stay open here and get their closing bracket where they are joined to the text
  // below.
  for (size_t i = 0; i < r.arguments.size(); i++) args += (i ? ", " : "") + jsonstring(r.arguments[i]);
  for (size_t i = 0; i < r.chromosomes.size(); i++) chroms += (i ? ", " : "") + std::to_string(r.chromosomes[i]);
  std::string s = "{\n";
  s += "  \"program\": " + jsonstring(r.program) + ",\n";
  s += "  \"version\": " + jsonstring(r.version) + ",\n";
  s += "  \"command_line\": " + args + "],\n";
  s += "  \"step\": " + number(r.step) + ",\n";
  s += "  \"sexes\": " + std::to_string(r.sexes) + ",\n";
  if (r.sexchromosome > 0) {
    s += "  \"sex_chromosome\": " + std::to_string(r.sexchromosome) + ",\n";
    s += std::string("  \"heterogametic\": ") + (r.zw ? "\"female\"" : "\"male\"") + ",\n";
  }
  s += "  \"chromosomes\": " + chroms + "],\n";
  s += "  \"threads\": " + std::to_string(r.threads) + ",\n";
  s += "  \"inputs\": " + inputsjson(r.inputs) + ",\n";
  s += "  \"f2\": " + std::to_string(r.f2) + ",\n";
  s += "  \"corrections\": " + std::to_string(r.corrections) + ",\n";
  s += "  \"warnings\": " + std::to_string(r.warnings) + ",\n";
  s += "  \"start\": " + jsonstring(r.start) + ",\n";
  s += "  \"end\": " + jsonstring(r.end) + "\n";
  return s + "}\n";
}

void writerunrecord(const std::string& output, const runrecord& r) {
  safeoutput out(runrecordpath(output), "run record");
  const std::string text = runrecordjson(r);
  std::fwrite(text.data(), 1, text.size(), out.stream());
  // The commit comes last, once the whole text has been handed to the stream.
  out.commit();
}

// The `record` member stays empty; a merge fills it in afterwards.
runrecord::input describeinput(const std::string& role, const std::string& path) {
  const filedigest d = digestfile(path);
  runrecord::input in;
  in.role = role;
  in.path = path;
  in.bytes = d.bytes;
  in.sha256 = d.hex;
  return in;
}

namespace {

// The bytes of a record, without its last line end, to stand inside another.
std::string recordtext(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  // A record that cannot be opened gives empty text, which drops the member from the entry.
  if (!f) return text;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, got);
  std::fclose(f);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // The members of the inner record one level deeper.
  std::string indented;
  // A member indented by two spaces ends up at six and the closing brace at four. Line feeds
  // inside strings written by `jsonstring` are escaped, so only layout breaks are moved.
  for (char c : text) indented += c == '\n' ? std::string("\n    ") : std::string(1, c);
  return indented;
}

// The sex chromosome of a record in words: "none", "3 (X)", "3 (Z)".
std::string sexchromosometext(int chromosome, bool zw) {
  if (chromosome <= 0) return "none";
  return std::to_string(chromosome) + (zw ? " (Z)" : " (X)");
}

}  // namespace

// The version, arguments, chromosomes, threads, counts and end time keep their defaults here.
mergerecord mergedrecord(const std::vector<std::string>& inputs) {
  mergerecord m;
  m.record.program = "originprob-merge";
  m.record.start = utcnow();
  std::string stepfrom, sexfrom;
  for (const std::string& path : inputs) {
    const recordsettings r = readrunrecord(path);
    runrecord::input in = describeinput("merged", path);
    if (r.found) {
      // The step starts at 0, so it is compared only once a record has set it. The comparison is
      // exact, which the 17 digits written for a step allow.
      if (m.found && r.step != m.record.step)
        throw inputerror(formatmessage("%s: the step of the run is %g, but %s gives %g; only files of runs with "
                                       "the same step can be merged",
                                       r.path.c_str(), r.step, stepfrom.c_str(), m.record.step));
      // A run without a sex chromosome may have run on other chromosomes than
      // the sex chromosome of another: only two that name one must agree.
      if (r.sexchromosome > 0 && m.record.sexchromosome > 0 &&
          (r.sexchromosome != m.record.sexchromosome || r.zw != m.record.zw))
        throw inputerror(formatmessage("%s: the run's sex chromosome is %s, but %s gives %s; only files of runs with "
                                       "the same sex chromosome can be merged",
                                       r.path.c_str(), sexchromosometext(r.sexchromosome, r.zw).c_str(),
                                       sexfrom.c_str(),
                                       sexchromosometext(m.record.sexchromosome, m.record.zw).c_str()));
      // Taken from the first record that names one, which need not be the first found: with none,
      // 3 (X), none, the result is 3 (X) and `sexfrom` is the second file's record. A later 3 (Z)
      // is then refused.
      if (r.sexchromosome > 0 && m.record.sexchromosome == 0) {
        m.record.sexchromosome = r.sexchromosome;
        m.record.zw = r.zw;
        sexfrom = r.path;
      }
      // The first record found sets these, and `stepfrom` keeps its path for the message about a
      // differing step.
      if (!m.found) {
        m.found = true;
        m.record.step = r.step;
        m.record.sexes = r.sexes;
        stepfrom = r.path;
      }
      in.record = recordtext(r.path);
    }
    // An input without a record is still listed, with its size and digest, in the order given.
    m.record.inputs.push_back(in);
  }
  return m;
}

/*
 * Turns a ConfigImage into report text, with every label and format taken from the language
 * strings of engine_services by id. config_report_lines builds the list for the window: a count
 * line, then one block per logical drive covering its state, policies, stripe, arms, capacity and
 * its drives grouped by span. write_config_report joins those lines with CR LF after an empty
 * first line, writes them to console_report_path, and shows a message naming the file and the open
 * error when writing fails.
 */
#include "console/config/config_report.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "console/access/activity_log.h"
#include "console/access/engine_services.h"
#include "platform/kit/format.h"
#include "platform/system/file_io.h"

namespace {

constexpr int kCountLine = 638;
constexpr int kLdHeading = 200;
constexpr int kLabelState = 480, kLabelLevel = 481, kLabelWrite = 482, kLabelStripe = 483,
              kLabelArms = 484, kLabelCapacity = 485, kLabelRead = 486, kLabelCache = 487;
// Indexed by LdState; states above 2 are shown with the failed name.
constexpr int kStateNames[] = {391, 392, 463};
constexpr int kWriteThrough = 488, kWriteBack = 489;
constexpr int kReadPolicyFirst = 292;
constexpr int kCachePolicyFirst = 389;
constexpr int kStripeSmallest = 396;
constexpr int kStripeLine = 490;
constexpr int kCapacityLine = 491;
constexpr int kDrivesLine = 492;
constexpr int kSpanHeading = 493;
constexpr int kDriveLine = 494;
constexpr int kCannotCreateText = 28;
constexpr int kCannotWriteFile = 892;

std::string text(int id) { return engine_services().LanguageString(id); }

// "%s %s " with a label and a name.
std::string labelled(int label, const std::string& value) { return text(label) + " " + value + " "; }

void add_logical_drive(std::vector<std::string>& lines, const LdRecord& ld, int number) {
  lines.push_back(" ");
  lines.push_back(kit::Sprintf(text(kLdHeading), {number}));
  lines.push_back(labelled(kLabelState, text(kStateNames[ld.state <= 2 ? ld.state : 2])));
  // The RAID level is shown as one character counted from '0'.
  lines.push_back(labelled(kLabelLevel, std::string(1, static_cast<char>('0' + ld.raid_level))));
  lines.push_back(labelled(kLabelWrite, text((ld.stripe & WRITE_POLICY_BIT) != 0 ? kWriteBack : kWriteThrough)));
  // Read policies 0 to 2 and cache policies 0 and 1 have names; any other value leaves the value
  // blank after its label.
  lines.push_back(labelled(kLabelRead, ld.read_policy <= 2 ? text(kReadPolicyFirst + ld.read_policy) : ""));
  lines.push_back(labelled(kLabelCache, ld.cache_policy <= 1 ? text(kCachePolicyFirst + ld.cache_policy) : ""));
  const int stripe = ld.stripe & STRIPE_CODE_MASK;
  // Stripe code 1 has its own text for the smallest stripe. All other codes go through
  // stripe_size_kb, so codes outside 2 to 9 print as 0.
  if (stripe == 1) {
    lines.push_back(text(kLabelStripe) + " " + text(kStripeSmallest));
  } else {
    lines.push_back(kit::Sprintf(text(kStripeLine), {text(kLabelStripe), stripe_size_kb(stripe)}));
  }
  lines.push_back(text(kLabelArms) + " " + std::to_string(ld.arms) + " ");
  lines.push_back(kit::Sprintf(text(kCapacityLine), {text(kLabelCapacity), ld_capacity_mb(ld)}));
  lines.push_back(text(kDrivesLine));
  lines.push_back(" ");
  // Drives are listed by span: the heading for span n appears only when arm 0 has that span. Each
  // arm's drive in span n follows, and the listing stops at the first arm that lacks span n.
  for (int n = 0; n < MAX_SPANS; ++n) {
    if (ld.arms > 0 && ld.arm[0].span_count > n) lines.push_back(kit::Sprintf(text(kSpanHeading), {n}));
    for (int j = 0; j < ld.arms && j < MAX_ARMS && ld.arm[j].span_count > n; ++j) {
      const std::uint8_t drive = ld.arm[j].drive[n];
      lines.push_back(kit::Sprintf(text(kDriveLine), {drive_channel(drive), drive_target(drive)}));
    }
  }
}

}  // namespace

std::vector<std::string> config_report_lines(const ConfigImage& image) {
  std::vector<std::string> lines;
  lines.push_back(kit::Sprintf(text(kCountLine), {static_cast<int>(image.ld_count)}));
  // Logical drives are numbered from 0 in their headings.
  for (int i = 0; i < image.ld_count && i < MAX_LOGICAL_DRIVES; ++i) add_logical_drive(lines, image.ld[i], i);
  return lines;
}

bool write_config_report(const ConfigImage& image) {
  // The leading CR LF gives the file its empty first line, which config_report_lines leaves out.
  std::string report = "\r\n";
  for (const std::string& line : config_report_lines(image)) report += line + "\r\n";
  // A FIFO, a directory or no access in its place is said, as a report that cannot be made,
  // naming the file and what stands there.
  if (!rs::sys::write_regular(console_report_path(), O_TRUNC | O_CREAT, report)) {
    // errno is read immediately after the failed write, before ShowText can change it.
    const std::string why = rs::sys::open_error_text(errno);
    // Its answer is not used: the callers go on either way.
    engine_services().ShowText(text(kCannotCreateText), kit::Sprintf(text(kCannotWriteFile), {console_report_path(), why}),
                               SEVERITY_INFORMATION, true);
    return false;
  }
  return true;
}

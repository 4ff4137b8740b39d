/*
 * Warns the user when a key file's password is near or past its allowed age. The file's
 * modification time stands for the last change, so anything that rewrites the file restarts the
 * count. AxWarnPasswordAge checks the file and shows the notice; AxPasswordAgeText does the date
 * arithmetic on the times passed to it and returns an empty text when no notice is due.
 */
#include <ctime>
#include <string>

#include "control/certset_ops/certset_ops.h"
#include "control/certset_ops/certset_texts.h"
#include "control/message_box.h"
#include "env/result.h"
#include "plat/clock.h"
#include "plat/file.h"

namespace {

constexpr int kNoFileName = 20007;
constexpr int kNoFile = 20001;
constexpr int kNoTime = 20000;
constexpr time_t kDay = 86400;

std::string local_time_text(time_t t) {
  std::tm parts{};
#ifdef _WIN32
  // The two platforms' functions take these arguments in opposite order.
  localtime_s(&parts, &t);
#else
  localtime_r(&t, &parts);
#endif
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// Fills the notice's "%d" with the days and its "%s" in turn with a and b.
std::string format(const char* pattern, int days, const std::string& a, const std::string& b) {
  std::string out;
  const std::string* texts[] = {&a, &b};
  std::size_t next = 0;
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 'd') {
      out += std::to_string(days);
      ++p;
    } else if (p[0] == '%' && p[1] == 's' && next < 2) {
      // After both texts are used, a further "%s" is copied as it stands.
      out += *texts[next++];
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

std::string AxPasswordAgeText(time_t changed, time_t now, int validDays, int alarmDays) {
  const time_t deadline = changed + static_cast<time_t>(validDays) * kDay;
  // With 90 valid and 7 alarm days the notice starts on day 83. At day 85.5, 2.5 days have passed,
  // rounded to 3, so 4 are reported left.
  const time_t warnFrom = deadline - static_cast<time_t>(alarmDays) * kDay;
  if (now > deadline)
    return format(kAxPasswordAgePassedFormat, validDays, local_time_text(changed), {});
  if (now < warnFrom) return {};
  // Rounded to whole days, so the last twelve hours read as 0 days left.
  const int left = alarmDays - static_cast<int>((now - warnFrom + kDay / 2) / kDay);
  return format(kAxPasswordAgeLeftFormat, left, local_time_text(changed),
                local_time_text(deadline));
}

int AxWarnPasswordAge(T_CONTEXT* ctx, const char* keyFile, int validDays, int alarmDays) {
  if (ctx == nullptr) return -1;
  if (keyFile == nullptr || keyFile[0] == '\0') return TI_SetResult(ctx, kNoFileName);
  if (!plat::file_exists(keyFile)) return TI_SetResult(ctx, kNoFile);
  const std::optional<int64_t> changed = plat::modification_time(keyFile);
  if (!changed) return TI_SetResult(ctx, kNoTime);
  const std::string text = AxPasswordAgeText(static_cast<time_t>(*changed),
                                             static_cast<time_t>(plat::now()), validDays, alarmDays);
  if (!text.empty())
    AxMessageBox(text.c_str(), kAxPasswordAgeCaption, ui::kIconInformation | ui::kTaskModal);
  return 0;
}

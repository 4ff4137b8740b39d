// Processor features: what cpuid reports agrees with the kernel's own
// reading of the processor, and the limit that tests use to reach the
// portable code holds back exactly what it says.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "plat/cpu.h"

namespace {

TEST(Cpu, LimitHoldsBackFeaturesAndIsRestored) {
  const uint32_t detected = plat::cpu_detected();
  EXPECT_TRUE(plat::cpu_has(0));
  const uint32_t before = plat::cpu_limit(0);
  EXPECT_EQ(before, ~0u);
  for (uint32_t bit = 1; bit != 0; bit <<= 1) {
    EXPECT_FALSE(plat::cpu_has(bit) && (detected & bit) != 0) << bit;
  }
  plat::cpu_limit(plat::kCpuAesNi);
  EXPECT_EQ(plat::cpu_has(plat::kCpuAesNi), (detected & plat::kCpuAesNi) != 0);
  EXPECT_FALSE(plat::cpu_has(plat::kCpuAesNi | plat::kCpuSha));
  EXPECT_EQ(plat::cpu_limit(before), plat::kCpuAesNi);
  EXPECT_EQ(plat::cpu_has(detected), true);
}

#if TK_X86_FAST_PATHS && defined(__linux__)
// The flags line of /proc/cpuinfo, as its words.
std::string cpuinfo_flags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::string words(1, ' ');
    words.append(line, line.find(':') + 1);
    words.push_back(' ');
    return words;
  }
  return "";
}

TEST(Cpu, DetectionAgreesWithTheKernel) {
  const std::string flags = cpuinfo_flags();
  ASSERT_FALSE(flags.empty());
  const struct {
    const char* name;
    uint32_t bit;
  } kFeatures[] = {{"ssse3", plat::kCpuSsse3}, {"sse4_1", plat::kCpuSse41},
                   {"aes", plat::kCpuAesNi},   {"sha_ni", plat::kCpuSha},
                   {"bmi2", plat::kCpuBmi2},   {"adx", plat::kCpuAdx}};
  for (const auto& f : kFeatures) {
    std::string word(1, ' ');
    word.append(f.name).push_back(' ');
    const bool listed = flags.find(word) != std::string::npos;
    EXPECT_EQ((plat::cpu_detected() & f.bit) != 0, listed) << f.name;
  }
}
#endif

}  // namespace

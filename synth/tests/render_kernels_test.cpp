/*
 * Checks how render kernel sets are detected, listed and chosen. FeaturesOf turns CPU feature
 * words into a CpuFeatures pair; AllRenderKernels gives the table that FindRenderKernels searches
 * by exact name; BestRenderKernels picks the fastest set for a feature pair, and
 * ChooseRenderKernels weighs an optional requested name against it, reporting a refusal and a
 * message when the request cannot be used. The x86-64 tests expect the four sets this build makes
 * there.
 */
#include "synth/render_kernels.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace playqrt {
namespace {

constexpr uint32_t Avx = 1u << 28;
constexpr uint32_t Avx2 = 1u << 5;
// The cases need these five bits together: clearing only bit 30 (the "without BW" case) already
// drops the second feature.
constexpr uint32_t Avx512Ebx = (1u << 16) | (1u << 17) | (1u << 28) | (1u << 30) | (1u << 31);
constexpr uint32_t Vbmi = 1u << 1;

// The CPU must have the instructions and the system must save their
// registers: either alone is not enough.
TEST(CpuFeaturesTest, InstructionsCountOnlyWithTheirRegistersSaved) {
  // The expected pair holds the AVX2 result first and the AVX-512 VBMI result second, as the case
  // names show.
  const struct {
    const char* what;
    CpuidWords words;
    CpuFeatures expected;
  } cases[] = {
      {"nothing", {}, {}},
      {"AVX2, ymm saved", {Avx, Avx2, 0, 0x7}, {true, false}},
      {"AVX2, system saves only xmm", {Avx, Avx2, 0, 0x3}, {false, false}},
      {"AVX2 bit without AVX", {0, Avx2, 0, 0x7}, {false, false}},
      {"AVX-512 VBMI, zmm saved", {Avx, Avx2 | Avx512Ebx, Vbmi, 0xE7}, {true, true}},
      {"AVX-512 VBMI, system saves only ymm", {Avx, Avx2 | Avx512Ebx, Vbmi, 0x7}, {true, false}},
      {"AVX-512 without VBMI", {Avx, Avx2 | Avx512Ebx, 0, 0xE7}, {true, false}},
      {"AVX-512 without BW", {Avx, Avx2 | (Avx512Ebx & ~(1u << 30)), Vbmi, 0xE7}, {true, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(FeaturesOf(c.words), c.expected) << c.what;
}

TEST(RenderKernelsTest, TheTableHasEverySetThisBuildCanMakeOnceEach) {
  std::set<std::string> names;
  for (const RenderKernels& kernels : AllRenderKernels()) {
    // insert reports false for a name already seen, so a set listed twice fails here.
    EXPECT_TRUE(names.insert(kernels.name).second) << kernels.name;
    EXPECT_EQ(FindRenderKernels(kernels.name), &kernels);
    EXPECT_NE(kernels.mix, nullptr) << kernels.name;
    // Every voice kernel slot must be filled, not only the mixer.
    for (VoiceKernel voice : *kernels.voice) EXPECT_NE(voice, nullptr) << kernels.name;
  }
  // The portable set comes first, and this machine must be able to run it.
  EXPECT_EQ(AllRenderKernels()[0].name, std::string("portable"));
  EXPECT_TRUE(RunsHere(AllRenderKernels()[0]));
#if defined(__x86_64__)
  EXPECT_EQ(names, (std::set<std::string>{"portable", "baseline", "avx2", "avx512"}));
#endif
  EXPECT_EQ(FindRenderKernels("AVX2"), nullptr);  // names are exact
}

#if defined(__x86_64__)
TEST(RenderKernelsTest, TheBestSetIsTheFastestTheCpuRuns) {
  // With no features the best set is baseline, not portable.
  EXPECT_STREQ(BestRenderKernels(CpuFeatures{}).name, "baseline");
  EXPECT_STREQ(BestRenderKernels(CpuFeatures{true, false}).name, "avx2");
  EXPECT_STREQ(BestRenderKernels(CpuFeatures{true, true}).name, "avx512");
}

TEST(RenderKernelsTest, ARequestIsHonouredOnlyWhereTheCpuRunsIt) {
  const CpuFeatures avx2Only{true, false};
  const struct {
    const char* requested;
    const char* used;
    KernelChoice::Refusal refusal;
    const char* said;  // a part of the message, or "" for none
  } cases[] = {
      {nullptr, "avx2", KernelChoice::Refusal::None, ""},
      {"", "avx2", KernelChoice::Refusal::None, ""},
      {"baseline", "baseline", KernelChoice::Refusal::None, ""},
      {"portable", "portable", KernelChoice::Refusal::None, ""},
      {"avx2", "avx2", KernelChoice::Refusal::None, ""},
      {"avx512", "avx2", KernelChoice::Refusal::NotOnThisCpu,
       "PLAYQRT_KERNELS=avx512: this CPU cannot run that kernel set; using avx2"},
      {"sse9", "avx2", KernelChoice::Refusal::UnknownName,
       "PLAYQRT_KERNELS=sse9: no such kernel set (this build has portable, baseline, avx2, avx512); using avx2"},
  };
  // A null or empty request takes the best set; a known, runnable name is used even when slower;
  // anything else falls back to the best set, and the message names both the request and the set
  // used.
  for (const auto& c : cases) {
    const KernelChoice choice = ChooseRenderKernels(c.requested, avx2Only);
    const std::string what = c.requested ? c.requested : "(unset)";
    EXPECT_STREQ(choice.kernels->name, c.used) << what;
    EXPECT_EQ(choice.refusal, c.refusal) << what;
    EXPECT_EQ(choice.Message(), c.said) << what;
  }
}
#endif

}  // namespace
}  // namespace playqrt

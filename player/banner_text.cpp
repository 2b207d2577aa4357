#include "player/banner_text.h"

#include <string>

#include "playqrt/version.h"

namespace playqrt {
namespace {

// The build tag is the project's version, from the build. The title's 31
// columns are fixed by the layout: a version of another length needs other
// words here, and the build stops rather than shift the blocks.
constexpr std::string_view Title = "playqrt - PlayQRT - build " QRT_VERSION_STRING;
constexpr std::string_view Tagline = "Kalvio song player";
static_assert(Title.size() == 31, "the banner's title text must be 31 characters; reword it for this version");
static_assert(Tagline.size() == 18);

std::string MakeBanner() {
  std::string b;
  b += "\xDB\xDB ";
  b += Title;
  b += std::string(16, ' ');
  b += Tagline;
  b += ' ';
  b += std::string(5, '\xDB');
  b += std::string(3, '\xB2');
  b += std::string(2, '\xB1');
  b += '\xB0';
  return b;
}

}  // namespace

std::string_view BannerText() {
  static const std::string banner = MakeBanner();
  return banner;
}

}  // namespace playqrt

#include "player/banner_text.h"

#include <string>

namespace playqrt {
namespace {

constexpr std::string_view Title = "playqrt - PlayQRT - build 0.1.0";
constexpr std::string_view Tagline = "Kalvio song player";
static_assert(Title.size() == 31 && Tagline.size() == 18);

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

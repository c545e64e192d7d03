#include "pages.h"

#include <string_view>

namespace pages {

namespace {

// Where a page's text takes its data.
constexpr std::string_view kDataMarker = "<!--DATA-->";

}  // namespace

std::string with_data(const unsigned char* page, std::size_t size, const std::string& data) {
  const std::string_view text(reinterpret_cast<const char*>(page), size);
  const std::size_t at = text.find(kDataMarker);
  std::string filled(text.substr(0, at));
  filled += data;
  filled += text.substr(at + kDataMarker.size());
  return filled;
}

}  // namespace pages

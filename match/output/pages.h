// The pages built into vesk-match: report_page.html and rating_list_page.html, compiled in at
// build time (cmake/embed_file.cmake), so that the runner writes them wherever it runs from.
#pragma once

#include <cstddef>
#include <string>

namespace pages {

extern const unsigned char kReportPage[];
extern const std::size_t kReportPageSize;
extern const unsigned char kRatingListPage[];
extern const std::size_t kRatingListPageSize;

// The page of `size` bytes at `page` with `data` (its JSON) in place of the page's data marker.
std::string with_data(const unsigned char* page, std::size_t size, const std::string& data);

}  // namespace pages

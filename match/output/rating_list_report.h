// A rating list as vesk-match shows it: a table on the terminal, JSON for scripts (--results) and
// a page (--report) with the table and each engine's interval drawn. The page's text lives in
// rating_list_page.html, built into the program.
#pragma once

#include <cstdio>
#include <string>

#include "rating_list.h"

void print_rating_list(std::FILE* out, const RatingList& list);

std::string rating_list_json(const RatingList& list);

std::string rating_list_page(const RatingList& list);

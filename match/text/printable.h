// Text that an engine sent, made safe to show: a control byte could move a terminal's cursor,
// clear its screen or end a record's line, so each is written out as \xNN.
#pragma once

#include <string>
#include <string_view>

std::string printable(std::string_view text);

// What `name` and `version` answer, in every protocol.
#pragma once

constexpr const char* kEngineName = "Vesk";
constexpr const char* kEngineVersion = "1.0.0";
// What UGI's `id author` answers.
constexpr const char* kEngineAuthor = "the Vesk developers";

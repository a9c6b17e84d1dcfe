// Parameterised tests are named by their case: a table row's `name`.
#pragma once

#include <string>

inline constexpr auto case_name = [](const auto &info) { return std::string(info.param.name); };

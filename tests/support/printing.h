// Parameter records print as their Name, so that test lists (and ctest)
// name each case instead of dumping its bytes. GoogleTest finds PrintTo by
// argument-dependent lookup, so a test file says `using harness::PrintTo;`
// in the namespace of its records.
#pragma once

#include <concepts>
#include <ostream>
#include <string_view>

namespace harness {

template <class Row>
requires requires(const Row& row) {
    { row.Name } -> std::convertible_to<std::string_view>;
}
void PrintTo(const Row& row, std::ostream* out) { *out << std::string_view(row.Name); }

}  // namespace harness

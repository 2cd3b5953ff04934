// Parameter records print as their Name, so that test lists (and ctest)
// name each case instead of dumping its bytes. GoogleTest finds PrintTo by
// argument-dependent lookup, so a test file says `using harness::PrintTo;`
// in the namespace of its records. CaseName names the cases the same way.
#pragma once

#include <cctype>
#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace harness {

template <class Row>
requires requires(const Row& row) {
    { row.Name } -> std::convertible_to<std::string_view>;
}
void PrintTo(const Row& row, std::ostream* out) { *out << std::string_view(row.Name); }

// The last argument of INSTANTIATE_TEST_SUITE_P: each case is called by its
// row's Name, with '_' for whatever a test name may not hold.
struct CaseName {
    template <class Info>
    std::string operator()(const Info& info) const {
        std::string name;
        for (char c : std::string_view(info.param.Name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    }
};

}  // namespace harness

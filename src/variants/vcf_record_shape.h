// The shape of one VCF text record, checked before htslib parses it.
//
// htslib's text parser trusts a record's columns to match the header: an
// empty FORMAT or sample column, or more or fewer columns than the header
// names, can make it write past its buffers. A record that passes
// RecordShapeProblem has no NUL byte, exactly the header's columns (the
// eight fixed ones, FORMAT and one per sample), no empty column, no empty
// FORMAT key, and no sample with more fields than FORMAT names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// What is wrong with the record `line` of a VCF whose header names
// `samples`, in words that follow "the record ... : ", or nothing.
std::optional<std::string> RecordShapeProblem(std::string_view line, const std::vector<std::string>& samples);

}  // namespace halvorn

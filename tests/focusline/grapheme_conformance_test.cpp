// Checks the character limits against Unicode's own conformance data for extended grapheme
// clusters: for every test string, cutting after k characters must end exactly at the k-th
// break the data marks.

#include "json_line.hpp"
#include "text.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace focusline {
namespace {

struct Sample {
    int lineNumber = 0;
    std::string text;
    std::vector<std::size_t> clusterEnds; // byte offsets where each cluster ends
};

// One line of the data: "÷ 0020 × 0308 ÷ 0020 ÷ # comment".
Sample parseLine(const std::string& line, int number) {
    Sample sample;
    sample.lineNumber = number;
    std::istringstream fields(line.substr(0, line.find('#')));
    std::string field;
    bool first = true;
    while (fields >> field) {
        if (field == "\xc3\xb7") { // ÷, a break
            if (!first) {
                sample.clusterEnds.push_back(sample.text.size());
            }
        } else if (field != "\xc3\x97") { // not ×: a code point
            appendUtf8(sample.text, static_cast<char32_t>(std::stoul(field, nullptr, 16)));
        }
        first = false;
    }
    return sample;
}

std::vector<Sample> loadSamples() {
    std::ifstream in(GRAPHEME_BREAK_TEST_FILE);
    std::vector<Sample> samples;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line[0] != '#') {
            samples.push_back(parseLine(line, number));
        }
    }
    return samples;
}

TEST(GraphemeConformance, CutsAtEveryMarkedBreak) {
    auto samples = loadSamples();
    ASSERT_GT(samples.size(), 500u) << "cannot read " << GRAPHEME_BREAK_TEST_FILE;
    for (const auto& sample : samples) {
        for (std::size_t k = 0; k <= sample.clusterEnds.size() + 1; ++k) {
            std::size_t expected =
                k == 0 ? 0 : sample.clusterEnds[std::min(k, sample.clusterEnds.size()) - 1];
            EXPECT_EQ(firstCharacters(sample.text, k).size(), expected)
                << "line " << sample.lineNumber << ", " << k << " characters";
        }
    }
}

} // namespace
} // namespace focusline

// The inputs kept from fuzzing, inputs/<entry>/<case>, each fed to its entry the way
// the fuzz target feeds it: nothing may crash, leak or break the entry's properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzEntries.h"
#include "tests/support/TestSupport.h"

namespace talvern::fuzz {
namespace {

namespace fs = std::filesystem;

// One kept input: the name of its folder under the inputs directory, which FindEntry must know,
// and the path of the case file itself.
struct StoredCase {
    std::string entry;
    fs::path file;
};

void PrintTo(const StoredCase& c, std::ostream* os) {
    *os << c.file.string();
}

// The error code lets a missing or unreadable inputs folder give an empty list instead of
// throwing, while the inner iterator still throws on error. Sorting by path fixes the order, and
// with it each test's index, whatever order the directory lists its files in.
std::vector<StoredCase> StoredCases() {
    std::vector<StoredCase> cases;
    std::error_code ec;
    for (const auto& folder : fs::directory_iterator(TALVERN_FUZZ_INPUTS, ec)) {
        if (!folder.is_directory()) continue;
        for (const auto& file : fs::directory_iterator(folder.path()))
            if (file.is_regular_file())
                cases.push_back({folder.path().filename().string(), file.path()});
    }
    std::sort(cases.begin(), cases.end(),
              [](const auto& a, const auto& b) { return a.file < b.file; });
    return cases;
}

// Test names may hold only letters, digits and underscores, so every other character becomes an
// underscore: entry bmp with case crash-1.bin gives bmp_crash_1.
std::string CaseName(const testing::TestParamInfo<StoredCase>& info) {
    std::string name = info.param.entry + "_" + info.param.file.stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class StoredInput : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredInput, RunsCleanThroughItsEntry) {
    PrepareEntries();
    const Entry* entry = FindEntry(GetParam().entry);
    ASSERT_NE(entry, nullptr) << "no entry named " << GetParam().entry;
    const std::string bytes = talvern::test::ReadFileBytes(GetParam().file);
    EXPECT_EQ(entry->run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Kept, StoredInput, testing::ValuesIn(StoredCases()), CaseName);

}  // namespace
}  // namespace talvern::fuzz

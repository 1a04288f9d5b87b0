// The mini map names the relation rows it knows; the others are missing and said to be.
#include <gtest/gtest.h>

#include <string>

#include "gpu/navi_map.h"

namespace vl {
namespace {

TEST(NaviRows, TheLogLineNamesTheKnownRowsOfAllRows) {
    const std::string line = navi_rows_missing();
    EXPECT_EQ(line.rfind("relation rows known for 5 of 390 (region/piece/direction): 0/0/0 0/0/1 6/16/0 6/16/1 9/5/0;", 0),
              0u)
        << line;
    EXPECT_NE(line.find("missing"), std::string::npos);
}

}  // namespace
}  // namespace vl

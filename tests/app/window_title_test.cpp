#include "app/window_title.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowTitleTest, PartsAreJoinedAfterTheNameAndEmptyOnesLeftOut) {
    const struct {
        std::vector<std::string> parts;
        const char* title;
    } cases[] = {
        {{}, "Cantovo"},
        {{"", "", ""}, "Cantovo"},
        {{"key -2"}, "Cantovo - key -2"},
        {{"", "party at http://10.0.0.2:8080/"}, "Cantovo - party at http://10.0.0.2:8080/"},
        {{"key -2, tempo 80%", "", "score on"}, "Cantovo - key -2, tempo 80%, score on"},
    };
    for (const auto& c : cases) EXPECT_EQ(window_title_of(c.parts), c.title);
}

}  // namespace

// Every test of the machine runs in UTC unless it installs a zone of its own, so that no
// local time depends on the machine the tests run on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

class UtcEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

const ::testing::Environment* const kUtc = ::testing::AddGlobalTestEnvironment(new UtcEnvironment);

}  // namespace

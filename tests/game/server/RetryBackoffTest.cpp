/*
 * Checks the retry pauses after failed requests, with times passed in as plain numbers so that
 * nothing has to wait. A failure opens or lengthens a streak, a success ends it, and a started
 * request inside a streak blocks further tries until it is answered.
 */
#include "game/server/RetryBackoff.h"

#include <gtest/gtest.h>

TEST(RetryBackoffTest, PausesDoubleFromOneSecondUpToThirty) {
    RetryBackoff backoff;
    EXPECT_TRUE(backoff.mayTry(0));
    const double pauses[] = {1, 2, 4, 8, 16, 30, 30};
    double now = 100;
    // Each failure comes at the first moment a try is allowed: failing at 100 refuses 100.99 and
    // allows 101, where the next failure sets a pause of 2.
    for (size_t i = 0; i < sizeof(pauses) / sizeof(pauses[0]); ++i) {
        EXPECT_EQ(backoff.failed(now), i == 0) << "only the first failure of a streak is news";
        EXPECT_EQ(backoff.pause(), pauses[i]) << i;
        EXPECT_FALSE(backoff.mayTry(now + pauses[i] - 0.01)) << i;
        EXPECT_TRUE(backoff.mayTry(now + pauses[i])) << i;
        now += pauses[i];
    }
    EXPECT_TRUE(backoff.succeeded());
    EXPECT_FALSE(backoff.succeeded()) << "a streak ends once";
    EXPECT_TRUE(backoff.mayTry(now));
    EXPECT_TRUE(backoff.failed(now)) << "a new streak";
    EXPECT_EQ(backoff.pause(), 1);
}

// In a streak one request is the try: the others wait for its answer, whatever it is.
TEST(RetryBackoffTest, AStreakTriesOneRequestAtATime) {
    RetryBackoff backoff;
    backoff.started();
    backoff.started();
    EXPECT_TRUE(backoff.mayTry(0)) << "while the server answers, any number go out";
    backoff.failed(0);
    EXPECT_FALSE(backoff.mayTry(0.5));
    EXPECT_TRUE(backoff.mayTry(1));
    backoff.started();
    EXPECT_FALSE(backoff.mayTry(1)) << "the try is out";
    EXPECT_FALSE(backoff.mayTry(50));
    // The pause counts from the failure, not from the start of the try: failing at 50 with a pause
    // of 2 allows the next at 52.
    backoff.failed(50);
    EXPECT_FALSE(backoff.mayTry(51));
    EXPECT_TRUE(backoff.mayTry(52));
    backoff.started();
    EXPECT_TRUE(backoff.succeeded());
    EXPECT_TRUE(backoff.mayTry(52));
}

/*
 * Checks the scheduler's order, timing and behaviour under changes in mid-pass, by calling update
 * with chosen delta times and comparing the log of calls. One pass runs the per-frame callbacks by
 * priority, then the interval timers target by target, then the functions posted for the main
 * thread. A timer's first pass only arms it and its time does not count, so many tests begin with
 * a pass of 0. Targets write lines such as a.tick:0.5 into the fixture's log, which take and run
 * empty between checks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ember/core/Scheduler.h"

using namespace ember;

namespace {

// A scheduling target that records every call as "name:argument".
class Target : public Ref {
public:
    Target(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}

    void update(float dt) { record("update", dt); }
    // Recorded before the hook runs, so a hook that removes the timer still leaves this call in
    // the log.
    void tick(float dt) {
        record("tick", dt);
        if (onTick) onTick();
    }
    void tock(float dt) { record("tock", dt); }

    void record(const char* what, float dt) {
        char buffer[64];
        // %g drops trailing zeros and rounds to six digits, so 0.25f gives 0.25, 1 gives 1, and
        // small float errors do not show.
        snprintf(buffer, sizeof buffer, "%s.%s:%g", name.c_str(), what, dt);
        log->push_back(buffer);
    }

    std::string name;
    std::vector<std::string>* log;
    std::function<void()> onTick;
};

class SchedulerTest : public ::testing::Test {
protected:
    // The scheduler goes first, so its entries are gone before the targets they point to.
    ~SchedulerTest() override {
        scheduler->release();
        for (Target* t : targets) t->release();
    }
    // The fixture keeps the one reference and releases it at the end; tests must not release a
    // target themselves.
    Target* target(const std::string& name) {
        targets.push_back(new Target(name, &log));
        return targets.back();
    }
    // The swap leaves the log empty, so each check sees only the calls since the one before.
    std::vector<std::string> take() {
        std::vector<std::string> result;
        result.swap(log);
        return result;
    }
    // One pass per delta time; the log of all passes.
    std::vector<std::string> run(std::initializer_list<float> dts) {
        for (float dt : dts) scheduler->update(dt);
        return take();
    }

    Scheduler* scheduler = new Scheduler();
    std::vector<Target*> targets;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(SchedulerTest, PerFrameUpdatesRunByPriorityThenRegistrationOrder) {
    Target* zeroA = target("zeroA");
    Target* pos5 = target("pos5");
    Target* neg1 = target("neg1");
    Target* pos2 = target("pos2");
    Target* zeroB = target("zeroB");
    Target* neg1b = target("neg1b");
    Target* lowest = target("lowest");
    // Registered out of order: the lowest priority runs first, and equal ones keep the order of
    // these calls, so neg1 comes before neg1b and zeroA before zeroB.
    scheduler->scheduleUpdate(zeroA, 0, false);
    scheduler->scheduleUpdate(pos5, 5, false);
    scheduler->scheduleUpdate(neg1, -1, false);
    scheduler->scheduleUpdate(pos2, 2, false);
    scheduler->scheduleUpdate(zeroB, 0, false);
    scheduler->scheduleUpdate(neg1b, -1, false);
    scheduler->scheduleUpdate(lowest, Scheduler::PRIORITY_SYSTEM, false);

    EXPECT_EQ(run({0.25f}), (Log{"lowest.update:0.25", "neg1.update:0.25", "neg1b.update:0.25", "zeroA.update:0.25",
                                 "zeroB.update:0.25", "pos2.update:0.25", "pos5.update:0.25"}));
}

TEST_F(SchedulerTest, PerFrameRegistrationPauseAndRemoval) {
    Target* a = target("a");
    scheduler->scheduleUpdate(a, 0, false);
    // Same priority again: the first registration (not paused) stays.
    scheduler->schedulePerFrame([](float) { FAIL() << "second callback must be ignored"; }, a, 0, true);
    EXPECT_EQ(run({0.5f}), Log{"a.update:0.5"});

    // Pausing keeps the entry, so resuming needs no new registration.
    scheduler->pauseTarget(a);
    EXPECT_TRUE(scheduler->isTargetPaused(a));
    EXPECT_EQ(run({0.5f}), Log{});
    scheduler->resumeTarget(a);

    // Another priority moves the entry.
    Target* b = target("b");
    scheduler->scheduleUpdate(b, 1, false);
    // At 0 a would run ahead of b; moved to 2 it runs behind b's 1, and only once.
    scheduler->scheduleUpdate(a, 2, false);
    EXPECT_EQ(run({1}), (Log{"b.update:1", "a.update:1"}));

    scheduler->unscheduleUpdate(a);
    scheduler->unscheduleUpdate(a); // twice: nothing
    // Null and targets without an entry are accepted and change nothing.
    scheduler->unscheduleUpdate(nullptr);
    scheduler->pauseTarget(target("never"));
    EXPECT_EQ(run({1}), Log{"b.update:1"});
}

TEST_F(SchedulerTest, PerFrameChangesDuringThePass) {
    Target* a = target("a");
    Target* b = target("b");
    Target* c = target("c");
    Target* late = target("late");
    // a removes b (later in the list) and adds a new entry behind c.
    scheduler->schedulePerFrame(
        [&](float dt) {
            a->update(dt);
            // b is next in line while a runs, so taking it out must not break the walk to c.
            scheduler->unscheduleUpdate(b);
            // Goes to the end of priority 0. It is reached in the same pass here because other
            // entries still stand behind a.
            scheduler->scheduleUpdate(late, 0, false);
        },
        a, 0, false);
    scheduler->scheduleUpdate(b, 0, false);
    scheduler->scheduleUpdate(c, 0, false);
    EXPECT_EQ(run({1}), (Log{"a.update:1", "c.update:1", "late.update:1"}));

    // An entry that removes itself and the entry after it.
    scheduler->schedulePerFrame(
        [&](float dt) {
            c->update(dt);
            scheduler->unscheduleUpdate(c);
            scheduler->unscheduleUpdate(late);
        },
        c, 1, false);
    // At priority 1 c runs after late, so late still gets its call before c removes it. In the
    // second pass a is alone and adds late again, but late does not run: what the last entry of
    // its line adds waits for the next pass.
    EXPECT_EQ(run({1, 1}), (Log{"a.update:1", "late.update:1", "c.update:1", "a.update:1"}));
}

TEST_F(SchedulerTest, IntervalTimerStartsNextPassAndCatchesUp) {
    Target* t = target("t");
    scheduler->schedule(EMBER_SCHEDULE_SELECTOR(Target::tick), t, 0.5f, REPEAT_FOREVER, 0, false);
    // The arming pass does not count; 0.4 + 0.1 reaches the interval.
    EXPECT_EQ(run({0.3f, 0.4f}), Log{});
    // The argument is the interval, not the 0.1 of this pass.
    EXPECT_EQ(run({0.1f}), Log{"t.tick:0.5"});
    // 1.2 s: two runs with the interval as argument, 0.2 s (plus rounding) left.
    EXPECT_EQ(run({1.2f}), (Log{"t.tick:0.5", "t.tick:0.5"}));
    // 0.2 + 0.25 = 0.45 falls short of 0.5; the next 0.06 brings it to 0.51.
    EXPECT_EQ(run({0.25f}), Log{});
    EXPECT_EQ(run({0.06f}), Log{"t.tick:0.5"});
}

// One row: the timer's settings, the delta time of each pass, and the calls they must give. The
// name becomes part of the test's name, so it must be unique and made of letters and digits.
struct RepeatCase {
    const char* name;
    float interval;
    unsigned int repeat;
    float delay;
    std::vector<float> dts;
    Log expected;
};

class SchedulerRepeatTest : public SchedulerTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(SchedulerRepeatTest, RunsTheExpectedTimes) {
    const RepeatCase& c = GetParam();
    Target* t = target("t");
    scheduler->schedule(EMBER_SCHEDULE_SELECTOR(Target::tick), t, c.interval, c.repeat, c.delay, false);
    for (float dt : c.dts) scheduler->update(dt);
    EXPECT_EQ(take(), c.expected);
    // A timer with a limited count must have removed itself by now; one that repeats forever is
    // exempt.
    EXPECT_FALSE(scheduler->isScheduled(EMBER_SCHEDULE_SELECTOR(Target::tick), t) && c.repeat != REPEAT_FOREVER);
}

// The leading 0 in each row is the arming pass. In "once", 0.25 + 0.25 reaches the delay of 0.5,
// and the later passes find no timer. In "everyPassDelayed", 0.5 + 0.75 = 1.25 gives one run with
// the delay of 1 and one with the 0.25 left over; the last pass then adds a run with its own 0.25.
INSTANTIATE_TEST_SUITE_P(Timers, SchedulerRepeatTest,
                         ::testing::Values(
                             // scheduleOnce: repeat 0 with a delay runs once with the delay as argument.
                             RepeatCase{"once", 0, 0, 0.5f, {0, 0.25f, 0.25f, 1, 1}, {"t.tick:0.5"}},
                             // repeat N runs N + 1 times.
                             RepeatCase{"repeat2", 1, 2, 0, {0, 1, 1, 1, 1, 1}, {"t.tick:1", "t.tick:1", "t.tick:1"}},
                             // repeat 2 caught up in one long frame still stops after 3 runs.
                             RepeatCase{"repeat2CatchUp", 1, 2, 0, {0, 10}, {"t.tick:1", "t.tick:1", "t.tick:1"}},
                             // interval 0 with a delay: delay run plus a run with the rest, then every pass.
                             RepeatCase{"everyPassDelayed",
                                        0,
                                        REPEAT_FOREVER,
                                        1,
                                        {0, 0.5f, 0.75f, 0.25f},
                                        {"t.tick:1", "t.tick:0.25", "t.tick:0.25"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerTest, ReschedulingUpdatesTheLiveTimerAndRestartsItsClock) {
    Target* t = target("t");
    scheduler->schedule(EMBER_SCHEDULE_SELECTOR(Target::tick), t, 1, REPEAT_FOREVER, 0, false);
    EXPECT_EQ(run({0, 0.9f}), Log{});
    // Were the 0.9 s already gathered kept, the 0.2 pass below would run the timer at once.
    scheduler->schedule(EMBER_SCHEDULE_SELECTOR(Target::tick), t, 0.25f, REPEAT_FOREVER, 0, true);
    // Clock restarts (arming pass again); no second timer runs; paused is ignored.
    EXPECT_EQ(run({0.2f, 0.25f}), Log{"t.tick:0.25"});
}

TEST_F(SchedulerTest, TimersRunTargetByTargetInFirstScheduledOrderAfterUpdates) {
    Target* b = target("b");
    Target* a = target("a");
    scheduler->schedule(EMBER_SCHEDULE_SELECTOR(Target::tick), b, 0, REPEAT_FOREVER, 0, false);
    scheduler->schedule(EMBER_SCHEDULE_SELECTOR(Target::tick), a, 0, REPEAT_FOREVER, 0, false);
    scheduler->schedule(EMBER_SCHEDULE_SELECTOR(Target::tock), b, 0, REPEAT_FOREVER, 0, false);
    scheduler->scheduleUpdate(a, 10, false);
    // The arming pass; take drops the a.update:0 it logs.
    scheduler->update(0);
    take();
    // b was scheduled first, so its tock runs ahead of a's tick although it was added later.
    // Updates precede timers whatever their priority, hence a's 10 comes first.
    EXPECT_EQ(run({0.5f}), (Log{"a.update:0.5", "b.tick:0.5", "b.tock:0.5", "a.tick:0.5"}));

    // Pausing a target stops all its timers, here both tick and tock.
    scheduler->pauseTarget(b);
    EXPECT_EQ(run({0.5f}), (Log{"a.update:0.5", "a.tick:0.5"}));
}

TEST_F(SchedulerTest, TimeScaleMultipliesEveryDeltaTime) {
    Target* t = target("t");
    scheduler->setTimeScale(2);
    scheduler->scheduleUpdate(t, 0, false);
    scheduler->schedule(EMBER_SCHEDULE_SELECTOR(Target::tick), t, 1, REPEAT_FOREVER, 0, false);
    // Doubled, the passes are 0, 1 and 2: the timer arms, runs once, then runs twice to catch up.
    // Updates receive the doubled time as well.
    EXPECT_EQ(run({0, 0.5f, 1}), (Log{"t.update:0", "t.update:1", "t.tick:1", "t.update:2", "t.tick:1", "t.tick:1"}));
}

TEST_F(SchedulerTest, TimerUnschedulingItselfDoesNotSkipTheNextTimer) {
    Target* t = target("t");
    t->onTick = [&] { scheduler->unschedule(EMBER_SCHEDULE_SELECTOR(Target::tick), t); };
    scheduler->schedule(EMBER_SCHEDULE_SELECTOR(Target::tick), t, 0, REPEAT_FOREVER, 0, false);
    scheduler->schedule(EMBER_SCHEDULE_SELECTOR(Target::tock), t, 0, REPEAT_FOREVER, 0, false);
    // tock stands right behind the timer that removes itself, and must still run in that same
    // pass.
    EXPECT_EQ(run({0, 1, 1}), (Log{"t.tick:1", "t.tock:1", "t.tock:1"}));
    EXPECT_FALSE(scheduler->isScheduled(EMBER_SCHEDULE_SELECTOR(Target::tick), t));
}

TEST_F(SchedulerTest, TimerUnschedulingAllOfItsTargetAndOthersDuringThePass) {
    Target* a = target("a");
    Target* b = target("b");
    Target* c = target("c");
    a->onTick = [&] {
        // Takes away the running tick, the tock waiting behind it and the per-frame update of a.
        scheduler->unscheduleAllForTarget(a);
        scheduler->unscheduleAllForTarget(b); // the next record, removed while a is current
    };
    for (Target* t : {a, b, c})
        scheduler->schedule(EMBER_SCHEDULE_SELECTOR(Target::tick), t, 0, REPEAT_FOREVER, 0, false);
    scheduler->schedule(EMBER_SCHEDULE_SELECTOR(Target::tock), a, 0, REPEAT_FOREVER, 0, false);
    scheduler->scheduleUpdate(a, 0, false);
    // The pass of 0 logs a's update and arms the timers. In the next pass that update comes before
    // the timers, so it still runs; then a.tick clears a and b, and c alone goes on.
    EXPECT_EQ(run({0, 1, 1}), (Log{"a.update:0", "a.update:1", "a.tick:1", "c.tick:1", "c.tick:1"}));

    // A target removed wholly during the pass can be scheduled again.
    scheduler->schedule(EMBER_SCHEDULE_SELECTOR(Target::tock), a, 0, REPEAT_FOREVER, 0, false);
    // c is armed already and runs in both passes, while a's new tock spends the first one arming.
    EXPECT_EQ(run({0, 1}), (Log{"c.tick:0", "c.tick:1", "a.tock:1"}));
}

TEST_F(SchedulerTest, TimerReschedulingItselfAfterUnscheduleKeepsTheNewTimer) {
    Target* t = target("t");
    int runs = 0;
    // Replaces the running timer with a new one for the same method. The old one has repeat 0 and
    // is finished after this call; its clean-up must not take the new one along.
    t->onTick = [&] {
        // Keeps the second timer from creating a third.
        if (++runs > 1) return;
        scheduler->unschedule(EMBER_SCHEDULE_SELECTOR(Target::tick), t);
        scheduler->schedule(EMBER_SCHEDULE_SELECTOR(Target::tick), t, 1, 0, 0, false);
    };
    scheduler->schedule(EMBER_SCHEDULE_SELECTOR(Target::tick), t, 1, 0, 0, false);
    EXPECT_EQ(run({0, 1}), Log{"t.tick:1"});
    EXPECT_TRUE(scheduler->isScheduled(EMBER_SCHEDULE_SELECTOR(Target::tick), t));
    // The replacement needs its own arming pass, then runs after 1 s.
    EXPECT_EQ(run({0, 1}), Log{"t.tick:1"});
}

TEST_F(SchedulerTest, UnscheduleAllRemovesTimersAndEveryPriority) {
    Target* t = target("t");
    Target* u = target("u");
    Target* v = target("v");
    // One entry each below, at and above priority 0, plus a timer, so that every kind has
    // something to lose.
    scheduler->scheduleUpdate(t, Scheduler::PRIORITY_SYSTEM, false);
    scheduler->scheduleUpdate(u, 0, false);
    scheduler->scheduleUpdate(v, 7, false);
    scheduler->schedule(EMBER_SCHEDULE_SELECTOR(Target::tick), v, 0, REPEAT_FOREVER, 0, false);
    scheduler->unscheduleAll();
    EXPECT_EQ(run({0, 1}), Log{});
    // Null is accepted here too.
    scheduler->unschedule(EMBER_SCHEDULE_SELECTOR(Target::tick), nullptr);
    scheduler->unscheduleAllForTarget(nullptr);
}

TEST_F(SchedulerTest, UnscheduleAllWithMinPriorityKeepsLowerEntries) {
    Target* system = target("system");
    Target* neg = target("neg");
    Target* zero = target("zero");
    Target* pos = target("pos");
    scheduler->scheduleUpdate(system, Scheduler::PRIORITY_SYSTEM, false);
    scheduler->scheduleUpdate(neg, -3, false);
    scheduler->scheduleUpdate(zero, 0, false);
    scheduler->scheduleUpdate(pos, 4, false);
    // Removes the entries at or above the given priority, here -3, 0 and 4, and keeps those below
    // it, such as PRIORITY_SYSTEM.
    scheduler->unscheduleAllWithMinPriority(Scheduler::PRIORITY_NON_SYSTEM_MIN);
    EXPECT_EQ(run({1}), Log{"system.update:1"});
}

TEST_F(SchedulerTest, PerformFunctionInMainThreadFromWorkerThreads) {
    Target* t = target("t");
    scheduler->schedule(EMBER_SCHEDULE_SELECTOR(Target::tick), t, 0, REPEAT_FOREVER, 0, false);
    // Arms the timer, so that the pass under test has a tick to compare the posted functions with.
    scheduler->update(0);

    const int threads = 4, perThread = 50;
    std::vector<std::thread> workers;
    std::atomic<int> ran{0};
    // One list per worker: the order between threads is open, but each thread's own functions must
    // keep theirs.
    std::vector<std::vector<int>> seen(threads);
    std::thread::id mainThread = std::this_thread::get_id();
    // A plain bool and plain vectors are enough as long as the posted functions run one after
    // another inside update on this thread.
    bool allOnMain = true;
    for (int w = 0; w < threads; ++w) {
        // w is copied because the loop goes on changing it while the worker runs. The posted
        // function copies w and i for the same reason: it runs long after both loops.
        workers.emplace_back([&, w] {
            for (int i = 0; i < perThread; ++i)
                scheduler->performFunctionInMainThread([&, w, i] {
                    allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
                    seen[w].push_back(i);
                    ++ran;
                });
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(ran.load(), 0); // nothing runs before the next pass

    scheduler->performFunctionInMainThread([&] {
        log.push_back("posted");
        // Posted while the queue runs: waits for the following pass.
        scheduler->performFunctionInMainThread([&] { log.push_back("nested"); });
    });
    // Runs all 4 * 50 = 200 worker functions and "posted" in one pass. They refer to locals of
    // this test, so they must run before it ends.
    scheduler->update(1);
    EXPECT_EQ(ran.load(), threads * perThread);
    EXPECT_TRUE(allOnMain);
    for (int w = 0; w < threads; ++w) {
        ASSERT_EQ(seen[w].size(), size_t(perThread));
        for (int i = 0; i < perThread; ++i) EXPECT_EQ(seen[w][i], i); // posting order per thread
    }
    EXPECT_EQ(take(), (Log{"t.tick:1", "posted"})); // after this pass's timers
    EXPECT_EQ(run({1}), (Log{"t.tick:1", "nested"}));
}

TEST_F(SchedulerTest, EmptyPerFrameCallbackThrows) {
    Target* t = target("t");
    // An empty callback is accepted at registration; the exception comes when the pass calls it,
    // and it leaves update for the caller.
    scheduler->schedulePerFrame(std::function<void(float)>(), t, 0, false);
    EXPECT_THROW(scheduler->update(1), std::bad_function_call);
}

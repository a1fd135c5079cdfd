#pragma once

#include <functional>

namespace testing_support {
// Makes the director (and so the scheduler) on the calling thread, before any worker may ask for it.
void startMainThread();
// Ends that director, so the tests after it start without one (and without its console).
void stopMainThread();
// Runs the director's scheduler, as frames would, until `done` holds or
// `seconds` pass; returns whether it held. Functions other threads posted run here.
bool pumpMainThreadUntil(const std::function<bool()>& done, double seconds = 30.0);
// A few scheduler passes, for checking that nothing more arrives.
void pumpMainThread(int passes = 5);
} // namespace testing_support

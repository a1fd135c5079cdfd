/*
 * Runs per-frame callbacks, selector timers and functions posted from other threads, all from
 * update. A pass calls negative, zero and positive priorities in that order, then each target's
 * timers, then the posted functions. Callbacks may unschedule anything mid-pass, so per-frame
 * entries are unlinked at once but deleted after the timers, and the entry of the target being
 * served outlives its own loop. Each target with timers sits in a linked list for order and in a
 * hash for lookup. Posting goes through mutexes; the timer and callback lists have no lock and
 * belong to the updating thread.
 */
#include "ember/core/Scheduler.h"

#include <mutex>
#include <new>

#include "ember/core/EngineBootstrap.h"
#include "ember/core/ObjectArray.h"

namespace ember {

namespace {
Scheduler* s_currentScheduler = nullptr;
// Where worker threads post: the current scheduler until it starts to go away. Kept apart from
// the current one so that code run by the dying scheduler still finds it.
Scheduler* s_postTarget = nullptr;
// Held for the whole of a post, so the destructor, which takes it too, waits until a worker is
// done with the scheduler.
std::mutex s_postTargetMutex;
uint64_t s_runCounter = 0;
uint64_t s_postRun = 0; // guarded by s_postTargetMutex, as s_postTarget
} // namespace

Scheduler* Scheduler::getCurrent() {
    // The pointer is read again after the bootstrap, so the result is still null if that installed
    // no scheduler.
    if (!s_currentScheduler) runEngineBootstrap();
    return s_currentScheduler;
}

void Scheduler::setCurrent(Scheduler* instance) {
    s_currentScheduler = instance;
    std::lock_guard<std::mutex> lock(s_postTargetMutex);
    // The number changes only when the target does. A first scheduler gets run 1, clearing it
    // gives 0, and the next one gets 2, so work tagged with 1 is refused by the second. Setting
    // the same instance again keeps its number.
    if (instance != s_postTarget) s_postRun = instance ? ++s_runCounter : 0;
    s_postTarget = instance;
}

bool Scheduler::performInCurrentMainThread(std::function<void()> function) {
    std::lock_guard<std::mutex> lock(s_postTargetMutex);
    if (!s_postTarget) return false;
    // Takes _performMutex while s_postTargetMutex is held. Keep to that order; taking them the
    // other way round elsewhere could deadlock.
    s_postTarget->performFunctionInMainThread(std::move(function));
    return true;
}

uint64_t Scheduler::currentRun() {
    std::lock_guard<std::mutex> lock(s_postTargetMutex);
    return s_postRun;
}

// `run` is a value read earlier from currentRun. It is compared under the lock that also covers
// the post, so the scheduler cannot be swapped between the two.
bool Scheduler::performInMainThreadOfRun(uint64_t run, std::function<void()> function) {
    std::lock_guard<std::mutex> lock(s_postTargetMutex);
    if (!s_postTarget || s_postRun != run) return false;
    s_postTarget->performFunctionInMainThread(std::move(function));
    return true;
}

// ---- Timer ----

void Timer::setupTimerWithInterval(float seconds, unsigned int repeat, float delay) {
    // -1 marks a clock not yet started; update turns it into 0 on its first call.
    _elapsed = -1.0f;
    _interval = seconds;
    _delay = delay;
    _useDelay = delay > 0.0f;
    _repeat = repeat;
    _runForever = repeat == REPEAT_FOREVER;
    _timesExecuted = 0;
}

void Timer::update(float dt) {
    // The first update only starts the clock; the frame it was armed in is not counted.
    if (_elapsed == -1.0f) {
        _elapsed = 0.0f;
        _timesExecuted = 0;
        return;
    }

    _elapsed += dt;

    // The first trigger comes after the delay, and the surplus counts towards the interval. With
    // delay 2, interval 0.5 and 2.75 elapsed, it triggers with 2, keeps 0.75, then triggers once
    // more below with 0.5 and keeps 0.25, unless it is exhausted or aborted on the way.
    if (_useDelay) {
        if (_elapsed < _delay) return;
        ++_timesExecuted;
        trigger(_delay);
        _elapsed -= _delay;
        _useDelay = false;
        if (isExhausted()) {
            // A callback that unscheduled this timer has already taken it out;
            // cancelling again could hit a timer scheduled anew under the same selector.
            if (!_aborted) cancel();
            return;
        }
    }

    // An interval of 0 means once per update, with all the time elapsed.
    float interval = _interval > 0.0f ? _interval : _elapsed;
    // A long frame is caught up in steps: interval 0.25 and 1 second elapsed give four triggers of
    // 0.25 each. The abort test is repeated because any trigger may unschedule this timer.
    while (_elapsed >= interval && !_aborted) {
        ++_timesExecuted;
        trigger(interval);
        _elapsed -= interval;
        if (isExhausted()) {
            if (!_aborted) cancel();
            return;
        }
        // With interval 0 and a dt of 0 both sides of the loop condition are 0, and it would hold
        // forever without this exit.
        if (_elapsed <= 0.0f) break;
    }
}

bool TimerTargetSelector::initWithSelector(Scheduler* scheduler, SEL_SCHEDULE selector, Ref* target, float seconds,
                                           unsigned int repeat, float delay) {
    _scheduler = scheduler;
    // No reference is taken, so a target must be unscheduled before it is destroyed.
    _target = target;
    _selector = selector;
    _aborted = false;
    setupTimerWithInterval(seconds, repeat, delay);
    return true;
}

void TimerTargetSelector::trigger(float dt) {
    if (_target && _selector) (_target->*_selector)(dt);
}

void TimerTargetSelector::cancel() { _scheduler->unschedule(_selector, _target); }

// ---- Scheduler ----

Scheduler::Scheduler() {
    _functionsToPerform.reserve(30);
    _functionsRunning.reserve(30);
    _updateDeleteVector.reserve(16);
}

Scheduler::~Scheduler() {
    {
        // Withdrawn before anything is torn down, so no worker posts into a dying scheduler.
        // Another instance may already have taken over as post target, and that one is left alone.
        std::lock_guard<std::mutex> lock(s_postTargetMutex);
        if (s_postTarget == this) {
            s_postTarget = nullptr;
            s_postRun = 0;
        }
    }
    unscheduleAll();
    for (ListEntry* entry : _updateDeleteVector) delete entry;
}

// `paused` counts only when the target has no entry yet; an existing entry keeps its state.
// Scheduling a selector that is already active re-arms its timer from the start.
void Scheduler::schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned int repeat, float delay,
                         bool paused) {
    HashTimerEntry* element = findTimerEntry(target);
    if (!element) {
        // Linked at the tail, so targets are served in the order they first scheduled. The array
        // starts with room for 10, which is why only the other branch has to make room.
        element = new HashTimerEntry{objectArrayNew(10), target, 0, nullptr, paused, _timersTail, nullptr};
        if (_timersTail)
            _timersTail->next = element;
        else
            _timersHead = element;
        _timersTail = element;
        _hashForTimers.emplace(target, element);
    } else {
        for (int64_t i = 0; i < element->timers->count; ++i) {
            auto* timer = dynamic_cast<TimerTargetSelector*>(element->timers->items[i]);
            // An exhausted timer is about to be cancelled by its own update, so re-arming it would
            // be lost. A callback that schedules its selector again on its last run gets a new
            // timer, placed after the old one, and cancel takes out the first match.
            if (timer && timer->getSelector() == selector && !timer->isExhausted()) {
                timer->setupTimerWithInterval(interval, repeat, delay);
                return;
            }
        }
        objectArrayEnsureExtraCapacity(element->timers, 1);
    }

    auto* timer = new (std::nothrow) TimerTargetSelector();
    if (!timer) return;
    timer->initWithSelector(this, selector, target, interval, repeat, delay);
    objectArrayAppendObject(element->timers, timer);
    // Drops the constructor's reference: 1 when made, 2 after the append, 1 here, so leaving the
    // array deletes the timer.
    timer->release();
}

void Scheduler::scheduleForever(SEL_SCHEDULE selector, Ref* target, float interval, bool paused) {
    schedule(selector, target, interval, REPEAT_FOREVER, 0.0f, paused);
}

void Scheduler::unschedule(SEL_SCHEDULE selector, Ref* target) {
    if (!target || !selector) return;
    HashTimerEntry* element = findTimerEntry(target);
    if (!element) return;

    for (int64_t i = 0; i < element->timers->count; ++i) {
        auto* timer = dynamic_cast<TimerTargetSelector*>(element->timers->items[i]);
        if (!timer || timer->getSelector() != selector) continue;

        // The running timer must outlive its own update call.
        if (timer == element->currentTimer && !timer->isAborted()) {
            timer->retain();
            timer->setAborted();
        }
        objectArrayRemoveObjectAtIndex(element->timers, i, true);
        // Keeps update's loop from skipping a timer. If the timer at index 2 removes itself, the
        // index drops to 1, and the loop's increment returns it to 2, where the former third
        // neighbour now sits.
        if (element->timerIndex >= i) --element->timerIndex;

        if (element->timers->count == 0) {
            // update is still reading this entry, so it is only flagged here and freed once its
            // timer loop has ended.
            if (_currentTarget == element)
                _currentTargetSalvaged = true;
            else
                removeHashElement(element);
        }
        return;
    }
}

bool Scheduler::isScheduled(SEL_SCHEDULE selector, Ref* target) const {
    HashTimerEntry* element = findTimerEntry(target);
    if (!element) return false;
    for (int64_t i = 0; i < element->timers->count; ++i) {
        auto* timer = dynamic_cast<TimerTargetSelector*>(element->timers->items[i]);
        if (timer && timer->getSelector() == selector) return true;
    }
    return false;
}

void Scheduler::schedulePerFrame(const std::function<void(float)>& callback, void* target, int priority, bool paused) {
    auto it = _hashForUpdates.find(target);
    if (it != _hashForUpdates.end()) {
        // The same priority leaves the existing registration as it is: the new callback and
        // `paused` are ignored. A different priority replaces the registration.
        if (it->second.entry->priority == priority) return;
        unscheduleUpdate(target);
    }
    if (priority == 0)
        appendIn(_updates0List, callback, target, paused);
    else if (priority < 0)
        priorityIn(_updatesNegList, callback, target, priority, paused);
    else
        priorityIn(_updatesPosList, callback, target, priority, paused);
}

void Scheduler::appendIn(UpdateList& list, const std::function<void(float)>& callback, void* target, bool paused) {
    auto* entry = new ListEntry{list.tail, nullptr, callback, target, 0, paused, false};
    if (list.tail)
        list.tail->next = entry;
    else
        list.head = entry;
    list.tail = entry;
    _hashForUpdates.emplace(target, HashUpdateEntry{&list, entry, target});
}

void Scheduler::priorityIn(UpdateList& list, const std::function<void(float)>& callback, void* target, int priority,
                           bool paused) {
    auto* entry = new ListEntry{nullptr, nullptr, callback, target, priority, paused, false};
    // Ascending order, with equals in order of arrival: adding 3 to 1, 3, 5 puts it between 3 and
    // 5.
    ListEntry* after = list.head;
    while (after && after->priority <= priority) after = after->next;
    if (after) {
        entry->next = after;
        entry->prev = after->prev;
        if (after->prev)
            after->prev->next = entry;
        else
            list.head = entry;
        after->prev = entry;
    } else {
        entry->prev = list.tail;
        if (list.tail)
            list.tail->next = entry;
        else
            list.head = entry;
        list.tail = entry;
    }
    _hashForUpdates.emplace(target, HashUpdateEntry{&list, entry, target});
}

// The entry keeps its own links, so a pass that already read it as the next
// entry can still step past it.
void Scheduler::unlink(UpdateList& list, ListEntry* entry) {
    if (entry->prev)
        entry->prev->next = entry->next;
    else
        list.head = entry->next;
    if (entry->next)
        entry->next->prev = entry->prev;
    else
        list.tail = entry->prev;
}

void Scheduler::unscheduleUpdate(void* target) {
    if (!target) return;
    auto it = _hashForUpdates.find(target);
    if (it == _hashForUpdates.end()) return;
    ListEntry* entry = it->second.entry;
    unlink(*it->second.list, entry);
    _hashForUpdates.erase(it);
    // runList may be inside this entry's callback or hold it as the next one, so during a pass it
    // is only parked. The hash record is already gone, so the target can be scheduled again right
    // away.
    if (_updateHashLocked) {
        entry->markedForDeletion = true;
        _updateDeleteVector.push_back(entry);
    } else {
        delete entry;
    }
}

void Scheduler::unscheduleAllForTarget(void* target) {
    if (!target) return;
    if (HashTimerEntry* element = findTimerEntry(target)) removeAllTimersOf(element);
    unscheduleUpdate(target);
}

void Scheduler::abortCurrentTimerOf(HashTimerEntry* element) {
    Timer* running = element->currentTimer;
    // Must come before the array lets go of its timers, or the running one would be deleted inside
    // its own update. The aborted flag limits this to one retain, matching the single release in
    // update.
    if (running && !running->isAborted() && objectArrayContainsObject(element->timers, running)) {
        running->retain();
        running->setAborted();
    }
}

void Scheduler::removeAllTimersOf(HashTimerEntry* element) {
    abortCurrentTimerOf(element);
    objectArrayRemoveAllObjects(element->timers);
    if (_currentTarget == element)
        _currentTargetSalvaged = true;
    else
        removeHashElement(element);
}

void Scheduler::unscheduleAll() { unscheduleAllWithMinPriority(PRIORITY_SYSTEM); }

// The limit applies to per-frame callbacks alone; selector timers have no priority and all go.
// With 1, for instance, the negative and zero lists stay untouched.
void Scheduler::unscheduleAllWithMinPriority(int minPriority) {
    for (HashTimerEntry* element = _timersHead; element;) {
        // Read first, because removing the timers may free the element.
        HashTimerEntry* next = element->next;
        removeAllTimersOf(element);
        element = next;
    }

    auto removeFrom = [this](UpdateList& list, int minimum) {
        for (ListEntry* entry = list.head; entry;) {
            ListEntry* next = entry->next;
            if (entry->priority >= minimum) unscheduleUpdate(entry->target);
            entry = next;
        }
    };
    if (minPriority < 0) removeFrom(_updatesNegList, minPriority);
    if (minPriority <= 0) removeFrom(_updates0List, minPriority);
    removeFrom(_updatesPosList, minPriority);
}

// A paused target's timers are not updated, so their clocks stand still and nothing is caught up
// on resuming.
void Scheduler::pauseTarget(void* target) {
    if (HashTimerEntry* element = findTimerEntry(target)) element->paused = true;
    auto it = _hashForUpdates.find(target);
    if (it != _hashForUpdates.end()) it->second.entry->paused = true;
}

void Scheduler::resumeTarget(void* target) {
    if (HashTimerEntry* element = findTimerEntry(target)) element->paused = false;
    auto it = _hashForUpdates.find(target);
    if (it != _hashForUpdates.end()) it->second.entry->paused = false;
}

bool Scheduler::isTargetPaused(void* target) const {
    // The timers' flag decides when a target has both kinds, as each was set by its own schedule
    // call and they may differ.
    if (HashTimerEntry* element = findTimerEntry(target)) return element->paused;
    auto it = _hashForUpdates.find(target);
    return it != _hashForUpdates.end() && it->second.entry->paused;
}

void Scheduler::performFunctionInMainThread(const std::function<void()>& function) {
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.push_back(function);
}

Scheduler::HashTimerEntry* Scheduler::findTimerEntry(void* target) const {
    auto it = _hashForTimers.find(target);
    return it == _hashForTimers.end() ? nullptr : it->second;
}

void Scheduler::removeHashElement(HashTimerEntry* element) {
    if (element->prev)
        element->prev->next = element->next;
    else
        _timersHead = element->next;
    if (element->next)
        element->next->prev = element->prev;
    else
        _timersTail = element->prev;
    _hashForTimers.erase(element->target);
    objectArrayFree(&element->timers);
    delete element;
}

void Scheduler::runList(UpdateList& list, float dt) {
    for (ListEntry* entry = list.head; entry;) {
        // Read before the callback, so an entry appended by the last callback of a list waits for
        // the next pass. The entry read may be unscheduled meanwhile; it stays allocated and its
        // mark makes the loop skip it.
        ListEntry* next = entry->next;
        if (!entry->paused && !entry->markedForDeletion) entry->callback(dt);
        entry = next;
    }
}

void Scheduler::update(float dt) {
    // Stays set through the timers too, since they may unschedule per-frame callbacks.
    _updateHashLocked = true;
    dt *= _timeScale;

    runList(_updatesNegList, dt);
    runList(_updates0List, dt);
    runList(_updatesPosList, dt);

    for (HashTimerEntry* element = _timersHead; element;) {
        _currentTarget = element;
        _currentTargetSalvaged = false;
        // Tested once per target: a timer that pauses its own target does not stop the timers
        // after it in this pass.
        if (!element->paused) {
            for (element->timerIndex = 0; element->timerIndex < element->timers->count; ++element->timerIndex) {
                auto* timer = static_cast<Timer*>(element->timers->items[element->timerIndex]);
                element->currentTimer = timer;
                timer->update(dt);
                // Balances the retain taken when it was unscheduled while running.
                if (timer->isAborted()) timer->release();
                element->currentTimer = nullptr;
            }
        }
        // Unlike in runList, read after the callbacks: a timer may have removed the following
        // element, and that one is freed at once.
        HashTimerEntry* next = element->next;
        // The count is checked again because a callback may have scheduled something new after the
        // removal.
        if (_currentTargetSalvaged && element->timers->count == 0) removeHashElement(element);
        element = next;
    }

    for (ListEntry* entry : _updateDeleteVector) delete entry;
    _updateDeleteVector.clear();
    _updateHashLocked = false;
    // No list is being walked from here on, so posted functions that unschedule free their entries
    // directly.
    _currentTarget = nullptr;

    {
        std::lock_guard<std::mutex> lock(_performMutex);
        if (_functionsToPerform.empty()) return;
        // Takes the whole batch under the lock and leaves an empty vector behind. A function
        // posted while the batch runs waits for the next update, so one that reposts itself cannot
        // hold up the frame.
        _functionsRunning.swap(_functionsToPerform);
    }
    // Run without the lock, so that a function may post the next one.
    for (const auto& function : _functionsRunning) function();
    _functionsRunning.clear();
}

} // namespace ember

#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "ember/core/Ref.h"

namespace ember {

class Scheduler;
struct ObjectArray;

// A member function of the target run with the delta time.
typedef void (Ref::*SEL_SCHEDULE)(float);
#ifndef EMBER_SCHEDULE_SELECTOR
#define EMBER_SCHEDULE_SELECTOR(selector) static_cast<::ember::SEL_SCHEDULE>(&selector)
#endif

// Repeat value of a timer that runs until it is unscheduled.
constexpr unsigned int REPEAT_FOREVER = 0xFFFFFFFEu;

class Timer : public Ref {
public:
    void setupTimerWithInterval(float seconds, unsigned int repeat, float delay);
    // Steps the timer by an already scaled delta time; may trigger several
    // times to catch up when more than one interval fits.
    void update(float dt);

    virtual void trigger(float dt) = 0;
    virtual void cancel() = 0;

    float getInterval() const { return _interval; }
    void setInterval(float interval) { _interval = interval; }
    bool isAborted() const { return _aborted; }
    void setAborted() { _aborted = true; }
    bool isExhausted() const { return !_runForever && _timesExecuted > _repeat; }
    unsigned int getTimesExecuted() const { return _timesExecuted; }

protected:
    Timer() = default;

    Scheduler* _scheduler = nullptr;
    float _elapsed = -1.0f;
    bool _runForever = false;
    bool _useDelay = false;
    unsigned int _timesExecuted = 0;
    unsigned int _repeat = 0;
    float _delay = 0.0f;
    float _interval = 0.0f;
    bool _aborted = false;
};

class TimerTargetSelector : public Timer {
public:
    TimerTargetSelector() = default;
    bool initWithSelector(Scheduler* scheduler, SEL_SCHEDULE selector, Ref* target, float seconds, unsigned int repeat,
                          float delay);

    SEL_SCHEDULE getSelector() const { return _selector; }
    Ref* getTarget() const { return _target; }

    void trigger(float dt) override;
    void cancel() override;

private:
    Ref* _target = nullptr;
    SEL_SCHEDULE _selector = nullptr;
};

// The engine's clock: per-frame updates by priority, then interval timers
// target by target in first-scheduled order, then functions posted from
// other threads. Main thread only, except performFunctionInMainThread.
class Scheduler : public Ref {
public:
    // The scheduler of the running engine (the director's).
    static Scheduler* getCurrent();
    static void setCurrent(Scheduler* instance);
    // From any thread: queues the function on the current main loop; false (and nothing queued)
    // when no engine runs. Never starts one.
    static bool performInCurrentMainThread(std::function<void()> function);
    // Which engine run is current: a new number each time a scheduler becomes current, 0 while
    // none is. Work begun under one run posts with it, so a later engine never receives it.
    static uint64_t currentRun();
    // As above, but false (and nothing queued) unless the given run is still the current one.
    static bool performInMainThreadOfRun(uint64_t run, std::function<void()> function);

    static constexpr int PRIORITY_SYSTEM = INT32_MIN;
    static constexpr int PRIORITY_NON_SYSTEM_MIN = PRIORITY_SYSTEM + 1;

    Scheduler();
    ~Scheduler() override;

    float getTimeScale() const { return _timeScale; }
    void setTimeScale(float timeScale) { _timeScale = timeScale; }

    void update(float dt);

    void schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned int repeat, float delay, bool paused);
    void scheduleForever(SEL_SCHEDULE selector, Ref* target, float interval, bool paused);
    void unschedule(SEL_SCHEDULE selector, Ref* target);
    bool isScheduled(SEL_SCHEDULE selector, Ref* target) const;

    void schedulePerFrame(const std::function<void(float)>& callback, void* target, int priority, bool paused);
    template <class T>
    void scheduleUpdate(T* target, int priority, bool paused) {
        schedulePerFrame([target](float dt) { target->update(dt); }, target, priority, paused);
    }
    void unscheduleUpdate(void* target);

    void unscheduleAllForTarget(void* target);
    void unscheduleAll();
    void unscheduleAllWithMinPriority(int minPriority);

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    // The one hand-off point between threads: callable from any thread; the
    // function runs on the main thread at the end of the next update pass.
    void performFunctionInMainThread(const std::function<void()>& function);

private:
    struct ListEntry {
        ListEntry* prev;
        ListEntry* next;
        std::function<void(float)> callback;
        void* target;
        int priority;
        bool paused;
        bool markedForDeletion;
    };
    struct UpdateList {
        ListEntry* head = nullptr;
        ListEntry* tail = nullptr;
    };
    struct HashUpdateEntry {
        UpdateList* list;
        ListEntry* entry;
        void* target;
    };
    struct HashTimerEntry {
        ObjectArray* timers;
        void* target;
        int timerIndex;
        Timer* currentTimer;
        bool paused;
        // Insertion order of the timer table.
        HashTimerEntry* prev;
        HashTimerEntry* next;
    };

    void appendIn(UpdateList& list, const std::function<void(float)>& callback, void* target, bool paused);
    void priorityIn(UpdateList& list, const std::function<void(float)>& callback, void* target, int priority,
                    bool paused);
    static void unlink(UpdateList& list, ListEntry* entry);
    void removeUpdateFromHash(ListEntry* entry);
    void runList(UpdateList& list, float dt);

    HashTimerEntry* findTimerEntry(void* target) const;
    void removeHashElement(HashTimerEntry* element);
    void abortCurrentTimerOf(HashTimerEntry* element);
    void removeAllTimersOf(HashTimerEntry* element);

    float _timeScale = 1.0f;
    UpdateList _updatesNegList;
    UpdateList _updates0List;
    UpdateList _updatesPosList;
    std::unordered_map<void*, HashUpdateEntry> _hashForUpdates;
    std::vector<ListEntry*> _updateDeleteVector;
    std::unordered_map<void*, HashTimerEntry*> _hashForTimers;
    HashTimerEntry* _timersHead = nullptr;
    HashTimerEntry* _timersTail = nullptr;
    HashTimerEntry* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
    bool _updateHashLocked = false;
    std::vector<std::function<void()>> _functionsToPerform;
    // Spare storage the queue is swapped into, so a pass does not allocate.
    std::vector<std::function<void()>> _functionsRunning;
    std::mutex _performMutex;
};

} // namespace ember
